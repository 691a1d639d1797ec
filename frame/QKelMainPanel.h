// The caption bar (title and minimise, maximise and close buttons) above the content area
// where a program places its widgets. Sizes follow the panel's "native_dpi". GUI thread only.
#pragma once

#include "MainWindowParams.h"

#include <QWidget>

class CKelMainWindow;
class ICaptionInterface;
class QIconPushButton;
class QLabel;

// The content area: presses inside it never start a window move.
class CMainArea : public QWidget {
  Q_OBJECT

 public:
  explicit CMainArea(QWidget* parent);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
};

class QKelMainPanel : public QWidget {
  Q_OBJECT

 public:
  QKelMainPanel(QWidget* parent, const CMainWindowParams& params);

  void SetMainWindow(CKelMainWindow* window) { m_pMainWindow = window; }
  void SetCaptionInterface(ICaptionInterface* caption) { m_pCaption = caption; }
  // The maximise button shows "max2" while maximised, "max1" otherwise.
  void SetMaximized(bool maximized);
  void SetTitle(const QString& text);
  void UpdateLayout();

  CMainArea* GetContentArea() const { return m_pContentArea; }
  QLabel* GetTitleLabel() const { return m_pTitle; }
  QIconPushButton* GetMinimizeButton() const { return m_pMinimize; }
  QIconPushButton* GetMaximizeButton() const { return m_pMaximize; }
  QIconPushButton* GetCloseButton() const { return m_pClose; }

 public slots:
  void pushButtonMinimizeClicked();
  void pushButtonMaximizeClicked();
  void pushButtonCloseClicked();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  float m_fFontPixelSize;
  int m_nCaptionHeight;
  double m_dAppliedScale = 0;
  CKelMainWindow* m_pMainWindow = nullptr;
  ICaptionInterface* m_pCaption = nullptr;
  QWidget* m_pCentral;
  QLabel* m_pTitle;
  QIconPushButton* m_pMinimize;
  QIconPushButton* m_pMaximize;
  QIconPushButton* m_pClose;
  CMainArea* m_pContentArea;
};
