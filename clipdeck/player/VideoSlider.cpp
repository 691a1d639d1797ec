/*
 * Styles a slider with a generated sheet and turns a press beside the handle into a new value. The
 * sheet is rebuilt only when the scale changes. A press first moves the value, then goes on to
 * QSlider, which finds the handle under the pointer and starts its usual drag.
 */
#include "VideoSlider.h"

#include <Scale.h>

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>

#include <cmath>

namespace {

QString Px(double scale, int value) { return QString::number(int(std::trunc(value * scale))) + "px"; }

}  // namespace

QVideoSlider::QVideoSlider(QWidget* parent) : QSlider(parent) {
  setStyleSheet(StyleSheet(1.0, 8));
}

// Pixel sizes are scaled and cut to whole numbers, except disabledHandleRadius, which is written
// as given, so the caller scales it.
QString QVideoSlider::StyleSheet(double s, int disabledHandleRadius) {
  auto n = [s](int v) { return Px(s, v); };
  auto page = [&](const QString& colour) {
    return "{background-color: " + colour + "; border: " + n(1) + " solid " + colour +
           "; border-radius: " + n(3) + ";}\n";
  };
  return "QSlider::groove:horizontal {background-color: transparent; border: " + n(1) +
         " solid transparent; border-radius: " + n(3) + "; background: transparent; height: " +
         n(16) + "; margin-top: -" + n(5) + "; margin-bottom: -" + n(5) +
         "; margin-left: 0px; margin-right: 0px;}\n"
         "QSlider::groove:vertical {background-color: transparent; border: " + n(1) +
         " solid transparent; border-radius: " + n(3) + "; background: transparent; width: " +
         n(16) + "; margin-left: -" + n(5) + "; margin-right: -" + n(5) +
         "; margin-top: 0px; margin-bottom: 0px;}\n"
         "QSlider::sub-page:horizontal " + page("#9B9B9B") +
         "QSlider::add-page:horizontal " + page("#545454") +
         "QSlider::sub-page:vertical " + page("#545454") +
         "QSlider::add-page:vertical " + page("#9B9B9B") +
         "QSlider::handle {background-color: #FFFFFF; border: " + n(1) +
         " solid #FFFFFF; border-radius: " + n(7) + "; width: " + n(14) + "; height: " + n(14) +
         "; margin-top: 0px; margin-bottom: 0px;}\n"
         "QSlider::sub-page:disabled {background: #545454; border-color: #545454;}\n"
         "QSlider::add-page:disabled {background: #545454; border-color: #545454;}\n"
         "QSlider::handle:disabled {background: #545454; border: " + n(1) +
         " solid #545454; border-radius: " + QString::number(disabledHandleRadius) + "px;}\n";
}

void QVideoSlider::resizeEvent(QResizeEvent* event) {
  const double s = NSKelScale::NativeDpi(this);
  // m_dDpi starts at 1.0, the scale of the constructor's sheet, so that sheet stays until another
  // scale is met.
  if (std::fabs(s - m_dDpi) > 0.01) {
    m_dDpi = s;
    setStyleSheet(StyleSheet(s, int(std::trunc(7 * s))));
  }
  if (event) QSlider::resizeEvent(event);
}

void QVideoSlider::mousePressEvent(QMouseEvent* event) {
  if (!m_bIsJumpToClick) {
    QSlider::mousePressEvent(event);
    return;
  }
  QStyleOptionSlider option;
  initStyleOption(&option);
  const QRect handle =
      style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
  const bool horizontal = orientation() == Qt::Horizontal;
  // Half the handle is kept free at both ends, as its centre cannot reach the edges. A vertical
  // position is counted from the bottom.
  const double half = (horizontal ? handle.width() : handle.height()) * 0.5 + 0.5;
  const double length = horizontal ? width() : height();
  // A slider no longer than its handle has no track to jump along.
  if (event->button() == Qt::LeftButton && !handle.contains(event->pos()) &&
      length - 2 * half > 0) {
    double p = horizontal ? event->pos().x() : height() - event->pos().y();
    if (half > p)
      p = int(half);
    else if (p > length - half)
      p = int(length - half);
    // With a 14-pixel handle half is 7.5, so a length of 215 leaves a track of 200. For a range of
    // 0 to 100, x = 57 gives 49.5 / 200 * 100 = 24.75, rounded to 25; x = 3 is first raised to 7
    // and gives 0.
    int value = qRound((p - half) / (length - 2 * half) * (maximum() - minimum())) + minimum();
    if (invertedAppearance()) value = maximum() - value;
    setValue(value);
  }
  QSlider::mousePressEvent(event);
}
