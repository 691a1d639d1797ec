/*
 * Creates the nine buttons once and lays them out again on each resize, scaled to the widget's
 * DPI. The zoom and rotation buttons stand at the left, printing and deleting at the right, and
 * browsing around the middle.
 */
#include "FooterPanel.h"

#include <QIconPushButton.h>
#include <Scale.h>

QFooterPanel::QFooterPanel(QWidget* parent) : QWidget(parent) {
  // In the order of the Button enum, whose values index both arrays.
  static const char* const kIcons[ButtonCount] = {
      "zoom-in",  "zoom-out", "zoom-to-actual-pixels", "rotate-ccw", "rotate-cw",
      "previous", "next",     "print",                 "trash"};
  for (int i = 0; i < ButtonCount; ++i) {
    const QString name = QString::fromLatin1(kIcons[i]);
    m_arButtons[i] = new QIconPushButton(this, true, name, name + "-active", name + "-active");
  }
}

void QFooterPanel::SetActualSizeIcon(bool actual) {
  if (actual == m_bActualSizeIcon) return;
  m_bActualSizeIcon = actual;
  const QString name = actual ? QStringLiteral("zoom-to-actual-pixels")
                              : QStringLiteral("zoom-to-window-size");
  m_arButtons[ZoomToggle]->SetIcons(name, name + "-active", name + "-active");
}

void QFooterPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  using NSKelScale::Scaled;
  const double s = NSKelScale::NativeDpi(this);
  const int a = Scaled(30, s), b = Scaled(5, s), c = Scaled(10, s), d = Scaled(50, s);
  const int w = width();
  // At scale 1 this is 50 + 360 + 120 = 530: at that width or less only Previous and Next stay
  // visible.
  const bool hide = d + 12 * a + 12 * c >= w;
  const Button sides[] = {ZoomIn, ZoomOut, ZoomToggle, RotateLeft, RotateRight, Print, Delete};
  for (Button button : sides) m_arButtons[button]->setVisible(!hide);
  if (!hide) {
    // Relies on ZoomIn to RotateRight being consecutive; at scale 1 they start at 10, 50, 90, 130
    // and 170.
    for (int i = 0; i < 5; ++i) m_arButtons[ZoomIn + i]->setGeometry(i * a + (i + 1) * c, b, a, a);
    m_arButtons[Delete]->setGeometry(w - c - a, b, a, a);
    m_arButtons[Print]->setGeometry(w - 2 * c - 2 * a, b, a, a);
  }
  m_arButtons[Previous]->setGeometry(w / 2 - d / 2 - a, b, a, a);
  m_arButtons[Next]->setGeometry(w / 2 + d / 2, b, a, a);
}
