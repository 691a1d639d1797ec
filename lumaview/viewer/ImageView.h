// The picture area of lumaview: shows one picture fitted or zoomed, browses the pictures of
// its folder with wrap-around, turns the picture in quarter turns and writes the turn back
// when the picture is left by the arrows or a drop (not over a file saved again since it was
// read), prints, moves the picture to the trash (one the trash refuses stays shown) and opens
// a dropped one.
// GUI thread only.
#pragma once

#include "PictureFiles.h"

#include <QImage>
#include <QStringList>
#include <QWidget>

class CTitleChanger;
class QFooterPanel;
class QLabel;

class QKelImageView : public QWidget {
  Q_OBJECT

 public:
  enum ZoomMode { ZoomFit = 0, ZoomFree = 1 };

  QKelImageView(QWidget* parent, QFooterPanel* footer);

  // Opens a picture; with `scan` the folder list is built anew. True when a picture was read;
  // otherwise the view says why, in its area and on stderr. Virtual so that a test can watch
  // the path it is given.
  virtual bool OpenFile(const QString& path, bool scan);
  // Shows, in place of a picture, why `path` cannot be shown, and says it on stderr.
  void ShowProblem(const QString& path, const QString& problem);
  // Writes the current picture turned into its file when a turn is pending.
  void SaveRotation();
  void PlacePicture(int x, int y, int width, int height);
  bool IsPictureLarger() const;
  void SetTitleChanger(CTitleChanger* changer) { m_pTitleChanger = changer; }
  // The key handling of the view, for keys that reach the window elsewhere.
  void HandleKey(QKeyEvent* event) { keyPressEvent(event); }

  const QStringList& GetFiles() const { return m_arFiles; }
  int GetCurrentIndex() const { return m_nCurrentIndex; }
  int GetRotation() const { return m_nRotation; }
  ZoomMode GetZoomMode() const { return m_eZoomMode; }
  QRect GetPictureRect() const;
  // The picture as decoded: a large JPEG is decoded at the size it is shown fitted, and whole
  // once it is shown larger (zoomed, turned into a wider view, printed or written back).
  const QImage& GetImage() const { return m_oImage; }
  // The whole picture's size, as shown before any turn.
  QSize GetFullSize() const { return m_oFullSize; }
  // The text shown in place of a picture; empty while a picture (or nothing) is shown.
  QString GetMessage() const;

 public slots:
  void slotZoomIn();
  void slotZoomOut();
  void slotZoom100();
  void slotRotateLeft();
  void slotRotateRight();
  void slotPrev();
  void slotNext();
  void slotPrint();
  void slotRemove();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void UpdateLayout();
  // Decodes the whole picture when the label shows more pixels than the decoded one has.
  void DecodeWholeIfShownLarger();
  void DecodeWhole();
  QSize ShownSize() const;
  int Extent() const;
  void Zoom(double factor);
  void SetZoomMode(ZoomMode mode);
  void UpdateCursor(bool dragging);
  void Step(int delta);

  QLabel* m_pLabel;
  QImage m_oImage;
  QSize m_oFullSize;
  QString m_sPath;
  NSLumaview::FileStamp m_oStamp;  // of the file when it was read
  QString m_sFormat;
  bool m_bMirrored = false;
  QStringList m_arFiles;
  int m_nCurrentIndex = -1;
  int m_nRotation = 0;
  ZoomMode m_eZoomMode = ZoomFit;
  bool m_bDragging = false;
  QPoint m_oPressPoint;
  int m_nPressLabelX = 0;
  int m_nPressLabelY = 0;
  QFooterPanel* m_pFooter;
  CTitleChanger* m_pTitleChanger = nullptr;
};
