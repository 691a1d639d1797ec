// The Qt widget that hosts one core view (a plain view, an editor or a presentation
// reporter). The widget is the view's host window: the core makes the browser as a child of
// its native window, reads its handle and size from the CCefViewWidgetImpl fields, and calls
// it back to resize the browser, after the first navigation and when the browser closed.
// The widget passes its own moves, resizes and focus to the core view and paints its
// style-sheet background under the browser.
//
// Ownership: the host owns the widget and the core view; the widget never deletes the view
// (the host closes it through the manager).
// Threads: the GUI thread. OnLoaded and OnRelease may come from the core's threads: they
// only emit signals, which queued connections deliver on the widget's thread.
#pragma once

#include <panebridge/PanebridgeExport.h>

#include <deskhub/ApplicationManager.h>
#include <deskhub/CefView.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QCloseEvent;
namespace NSEditorApi {
class CKelExternalMedia;
class CKelSignatureConfirm;
}  // namespace NSEditorApi

class PANEBRIDGE_EXPORT QCefView : public QWidget, public CCefViewWidgetImpl {
  Q_OBJECT

 public:
  // A child of `parent`, resized to `size` unless the size is empty.
  QCefView(QWidget* parent, const QSize& size = QSize());
  ~QCefView() override;

  // Type 0 asks the manager for a plain view, type 1 for an editor; others make none. In
  // every case the native handle and the size are recorded afterwards. The view loads its
  // page when the host asks it to.
  void Create(CKelApplicationManager* manager, CefViewWrapperType type);
  // Records handle and size first (the reporter starts loading inside the call), then asks
  // the manager for a reporter view; the manager takes over and deletes `data`.
  void CreateReporter(CKelApplicationManager* manager, CKelReporterData* data);
  // For subclasses that make their view themselves: records handle and size only.
  void Init();

  // The core view, or null before Create.
  CCefView* GetCefView();
  // The inner widget the host set while it lives, else this widget.
  QWidget* GetViewWidget();
  // Sets the widget the host wants to fill this one (may be null).
  void SetViewWidget(QWidget* widget);

  // Style sheet "background-color:#rrggbb;" (lower-case hex digits).
  void SetBackgroundCefColor(unsigned char r, unsigned char g, unsigned char b);
  void SetCaptionMaskSize(int size);
  static bool IsSupportLayers();
  // Gives the core view the keyboard focus when it exists, is not closing and this widget
  // lies in the foreground window; answers whether it did.
  bool setFocusToCef();

  // Media over the document; nothing here (see QCefView_Media).
  virtual void OnMediaStart(NSEditorApi::CKelExternalMedia* data);
  virtual void OnMediaEnd(bool isFromResize = false);
  // The core's question whether the page may sign with a certificate it chose itself
  // (MenuEventType::ConfirmSignature, 9002, raised by this widget's view): the host calls
  // this on the GUI thread with the event's record, which stays the caller's. Asks
  // AskSignatureConfirm and applies the answer (the record's id, certificate texts and
  // put_Answer) to the core view as the same event type. Without a record or a core view, or
  // once the view is closing, nothing is applied; the core refuses unanswered signings when
  // its settings' signatureConfirmTimeoutMs has passed, so an answer after that does nothing.
  void OnSignatureConfirm(const NSEditorApi::CKelSignatureConfirm* question);

  // CCefViewWidgetImpl
  // Sizes the browser window (this widget's first native child window) to the widget.
  void UpdateSize() override;
  void AfterCreate() override;
  void OnLoaded() override;
  void OnRelease() override;

 signals:
  void onDropFiles(QList<QString> files);
  // From closeEvent; a receiver connected directly may ignore the event to keep the widget.
  void closeWidget(QCloseEvent* event);
  void _loaded();
  void _closed();

 public slots:
  void _loadedSlot();
  void _closedSlot();

 public:
  bool eventFilter(QObject* watched, QEvent* event) override;

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  // Accepts a null event (media widgets call it so).
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

  // Stores the native handle and the size into the widget-implementation fields.
  void RecordNativeGeometry();
  // The user's yes or no: a modal question over this widget naming the certificate (No by
  // default). A subclass may answer otherwise. GUI thread.
  virtual bool AskSignatureConfirm(const NSEditorApi::CKelSignatureConfirm& question);

  // The core view is the interface's m_pCefView.
  QPointer<QWidget> m_pViewWidget;
};
