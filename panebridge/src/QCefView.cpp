#include <panebridge/QCefView.h>

#include <win/toplevel.h>

#include <QEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOption>

#include <cstdio>

QCefView::QCefView(QWidget* parent, const QSize& size) : QWidget(parent) {
  if (!size.isEmpty()) resize(size);
  // Queued: the core reports loads and closes from its own threads.
  connect(this, SIGNAL(_loaded()), this, SLOT(_loadedSlot()), Qt::QueuedConnection);
  connect(this, SIGNAL(_closed()), this, SLOT(_closedSlot()), Qt::QueuedConnection);
  installEventFilter(this);
}

QCefView::~QCefView() = default;

void QCefView::RecordNativeGeometry() {
  cef_handle = reinterpret_cast<HWND>(winId());
  cef_width = width();
  cef_height = height();
}

void QCefView::Create(CKelApplicationManager* manager, CefViewWrapperType type) {
  if (manager && type == cvwtSimple) m_pCefView = manager->CreateCefView(this);
  if (manager && type == cvwtEditor) m_pCefView = manager->CreateCefEditor(this);
  RecordNativeGeometry();
}

void QCefView::CreateReporter(CKelApplicationManager* manager, CKelReporterData* data) {
  // The reporter loads inside the call and reads the handle and size then.
  RecordNativeGeometry();
  if (manager) m_pCefView = manager->CreateCefPresentationReporter(this, data);
  else delete data;
}

void QCefView::Init() {
  RecordNativeGeometry();
}

CCefView* QCefView::GetCefView() {
  return m_pCefView;
}

QWidget* QCefView::GetViewWidget() {
  if (m_pViewWidget) return m_pViewWidget.data();
  return this;
}

void QCefView::SetViewWidget(QWidget* widget) {
  m_pViewWidget = widget;
}

void QCefView::SetBackgroundCefColor(unsigned char r, unsigned char g, unsigned char b) {
  char sheet[32];
  std::snprintf(sheet, sizeof sheet, "background-color:#%02x%02x%02x;", r, g, b);
  setStyleSheet(QString::fromLatin1(sheet));
}

void QCefView::SetCaptionMaskSize(int) {}

bool QCefView::IsSupportLayers() {
  return true;
}

bool QCefView::setFocusToCef() {
  if (!m_pCefView || m_pCefView->IsDestroy()) return false;
  // Another application's window in front keeps its focus.
  if (!IsChild(GetForegroundWindow(), reinterpret_cast<HWND>(winId()))) return false;
  m_pCefView->focus(true);
  return true;
}

void QCefView::OnMediaStart(NSEditorApi::CKelExternalMedia*) {}

void QCefView::OnMediaEnd(bool) {}

void QCefView::UpdateSize() {
  // Null until the browser window exists; SetWindowPos then does nothing.
  HWND browser = GetWindow(reinterpret_cast<HWND>(winId()), GW_CHILD);
  const int w = width();
  const int h = height();
  // Asked last: the double-resize question consumes the core's one-shot state.
  if (CKelApplicationManager::IsUseSystemScaling() && w > 2 && h > 2 && m_pCefView &&
      m_pCefView->isDoubleResizeEvent())
    SetWindowPos(browser, nullptr, 0, 0, w - 1, h - 1, SWP_NOZORDER);
  SetWindowPos(browser, nullptr, 0, 0, w, h, SWP_NOZORDER);
}

void QCefView::AfterCreate() {}

void QCefView::OnLoaded() {
  emit _loaded();
}

void QCefView::OnRelease() {
  emit _closed();
}

void QCefView::_loadedSlot() {}

void QCefView::_closedSlot() {
  OnMediaEnd(false);
}

bool QCefView::eventFilter(QObject* watched, QEvent* event) {
  // Only this widget's own resizes end media, not those of its children.
  if (watched == this && event->type() == QEvent::Resize) OnMediaEnd(true);
  return QWidget::eventFilter(watched, event);
}

void QCefView::focusInEvent(QFocusEvent*) {
  if (m_pCefView) m_pCefView->focus(true);
}

void QCefView::focusOutEvent(QFocusEvent*) {}

void QCefView::paintEvent(QPaintEvent*) {
  QStyleOption option;
  option.initFrom(this);
  QPainter painter(this);
  style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void QCefView::moveEvent(QMoveEvent* event) {
  if (m_pCefView) m_pCefView->moveEvent();
  QWidget::moveEvent(event);
}

void QCefView::resizeEvent(QResizeEvent*) {
  // The default handler is left out on purpose; media widgets call this with no event.
  cef_width = width();
  cef_height = height();
  if (m_pViewWidget) m_pViewWidget->setGeometry(0, 0, cef_width, cef_height);
  if (m_pCefView) m_pCefView->resizeEvent();
}

void QCefView::closeEvent(QCloseEvent* event) {
  emit closeWidget(event);
}
