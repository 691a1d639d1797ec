// Not part of the interface: the player's slider (seek and volume), which can jump to the
// clicked place and restyles itself for the widget's scale ("native_dpi"). GUI thread.
#pragma once

#include <QSlider>

class QVideoSlider : public QSlider {
  Q_OBJECT

 public:
  explicit QVideoSlider(QWidget* parent);

  // A press beside the handle moves the value there before the drag starts.
  void setJumpToClick(bool on) { m_bIsJumpToClick = on; }
  // Restyles for a new scale; the player widget also calls it with no event.
  void resizeEvent(QResizeEvent* event) override;

  // The sheet at the scale, with the given corner radius of the disabled handle.
  static QString StyleSheet(double scale, int disabledHandleRadius);

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  bool m_bIsJumpToClick = false;
  double m_dDpi = 1.0;
};
