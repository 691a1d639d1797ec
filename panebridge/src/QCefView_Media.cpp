#include <panebridge/QCefView_Media.h>

#include <clipdeck/QKelVideoView.h>
#include <deskhub/MenuEvents.h>

#include <QTimer>

namespace {

// The player's parts read their scale from "native_dpi", so every object below gets it.
void SetNativeDpiBelow(QObject* top, double scale) {
  top->setProperty("native_dpi", scale);
  for (QObject* object : top->findChildren<QObject*>()) object->setProperty("native_dpi", scale);
}

}  // namespace

QCefView_Media::QCefView_Media(QWidget* parent) : QCefView(parent, QSize()) {}

QCefView_Media::~QCefView_Media() {
  OnMediaEnd(false);
}

double QCefView_Media::DeviceScale() {
  return m_pCefView ? m_pCefView->GetDeviceScale() : 1.0;
}

void QCefView_Media::OnMediaStart(NSEditorApi::CKelExternalMedia* data) {
  if (m_pMediaView || !data) return;
  m_pMediaView = new QKelVideoView(this, 49, 52, 55);
  m_pMediaView->setPlayListUsed(false);
  m_pMediaView->setFullScreenUsed(false);
  m_pMediaView->setPresentationMode(true);
  SetNativeDpiBelow(this, DeviceScale());
  m_pMediaView->setGeometry(data->get_Left(), data->get_Top(), data->get_Width(),
                            data->get_Height());
  m_pMediaView->setMedia(QString::fromStdWString(data->get_Path()));
}

void QCefView_Media::OnMediaEnd(bool isFromResize) {
  if (!m_pMediaView) return;
  m_pMediaView->hide();
  m_pMediaView->Stop();
  m_pMediaView->deleteLater();
  m_pMediaView = nullptr;
  // With this widget as context the timer is dropped when the widget goes first.
  if (isFromResize) QTimer::singleShot(100, this, [this] { resizeEvent(nullptr); });
}
