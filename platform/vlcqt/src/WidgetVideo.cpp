/*
 * Paints the newest picture of a frame source, centred on black, and repaints whenever that source
 * announces a change.
 */
#include "vlcqt/WidgetVideo.h"

#include "vlcqt/VideoFrames.h"

#include <QPainter>

VlcWidgetVideo::VlcWidgetVideo(QWidget* parent) : QFrame(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

VlcWidgetVideo::~VlcWidgetVideo() = default;

void VlcWidgetVideo::request(VlcVideoFrames* frames) {
  release();
  m_pFrames = frames;
  // frameReady can be emitted on a libVLC thread; queuing makes update() run on the widget's own
  // thread.
  if (frames)
    connect(frames, &VlcVideoFrames::frameReady, this, qOverload<>(&QWidget::update),
            Qt::QueuedConnection);
  update();
}

void VlcWidgetVideo::release() {
  if (m_pFrames) disconnect(m_pFrames, nullptr, this, nullptr);
  m_pFrames = nullptr;
  update();
}

void VlcWidgetVideo::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  const QImage picture = m_pFrames ? m_pFrames->latest() : QImage();
  if (picture.isNull()) return;
  // A 640x360 picture in an 800x800 widget becomes 800x450, drawn from y = 175.
  const QSize fitted = picture.size().scaled(size(), Qt::KeepAspectRatio);
  const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                     fitted);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, picture);
}
