/*
 * Draws a picture button in one of two modes and switches between them as the scale changes.
 * SetIcons settles the three names and forces ApplyScale, which picks the mode. In PNG mode one
 * style sheet covers the normal, hover and pressed pictures; in SVG mode event() swaps the icon as
 * the mouse enters and leaves. resizeEvent feeds in the widget's own scale.
 */
#include "QIconPushButton.h"

#include "Scale.h"

#include <QEvent>
#include <QIcon>
#include <QResizeEvent>

#include <cmath>

struct QIconPushButton::Private {
  QString name;
  QString hover;
  QString pressed;
  bool svgAllowed = false;
  bool svgMode = false;
  // 0 until a scale is applied. It counts as near whole below, so a new button starts in PNG mode.
  double scale = 0;
};

QIconPushButton::QIconPushButton(QWidget* parent, bool svgAllowed, const QString& name,
                                 const QString& hover, const QString& pressed)
    : QPushButton(parent), m_pInternal(std::make_unique<Private>()) {
  m_pInternal->svgAllowed = svgAllowed;
  SetIcons(name, hover, pressed);
}

QIconPushButton::~QIconPushButton() = default;

void QIconPushButton::SetIcons(const QString& name, const QString& hover, const QString& pressed) {
  m_pInternal->name = name;
  // The suffixes are added when both names are empty. With one given, an empty pressed name takes
  // the hover name.
  if (hover.isEmpty() && pressed.isEmpty()) {
    m_pInternal->hover = name + "-hover";
    m_pInternal->pressed = name + "-active";
  } else {
    m_pInternal->hover = hover;
    m_pInternal->pressed = pressed.isEmpty() ? hover : pressed;
  }
  ApplyScale(m_pInternal->scale, true);
}

void QIconPushButton::ApplyScale(double scale, bool force) {
  Private& d = *m_pInternal;
  // A dropped step leaves d.scale alone, so small steps add up: 1.0 to 1.04 is ignored, but a
  // following 1.08 is measured from 1.0 and applied.
  if (!force && std::fabs(scale - d.scale) < 0.05) return;
  d.scale = scale;
  const bool nearWhole = std::fabs(scale) <= 0.05 || std::fabs(scale - 1) <= 0.05 ||
                         std::fabs(scale - 2) <= 0.05;
  d.svgMode = d.svgAllowed && !nearWhole;
  if (d.svgMode) {
    setStyleSheet(QStringLiteral("QPushButton { background-color: transparent; border: none; "
                                 "margin:0; padding:0; outline:none; }"));
    SetSvgIcon(":/icons/" + d.name + ".svg");
    update();
    return;
  }
  // Removes the icon left from SVG mode, which would be drawn over the border image.
  setIcon(QIcon());
  // This band is wider than the 0.05 above: at 1.92 a button without SVG takes the "-2x" picture,
  // since 2 - 1.92 = 0.08.
  const QString suffix = std::fabs(2 - scale) < 0.1 ? QStringLiteral("-2x.png")
                                                    : QStringLiteral(".png");
  const QString tail =
      QStringLiteral(") 0 0 0 0 stretch stretch;margin:0;padding:0;outline:none;}");
  setStyleSheet("QPushButton {border-image:url(:/icons/" + d.name + suffix + tail +
                "QPushButton::hover {border-image:url(:/icons/" + d.hover + suffix + tail +
                "QPushButton::pressed {border-image:url(:/icons/" + d.pressed + suffix + tail);
}

void QIconPushButton::SetSvgIcon(const QString& path) {
  QIcon icon;
  icon.addFile(path, size(), QIcon::Normal, QIcon::Off);
  setIcon(icon);
  setIconSize(size());
}

void QIconPushButton::resizeEvent(QResizeEvent* event) {
  QPushButton::resizeEvent(event);
  ApplyScale(NSKelScale::NativeDpi(this));
}

bool QIconPushButton::event(QEvent* event) {
  const bool result = QPushButton::event(event);
  if (m_pInternal && m_pInternal->svgMode) {
    if (event->type() == QEvent::Enter) SetSvgIcon(":/icons/" + m_pInternal->hover + ".svg");
    if (event->type() == QEvent::Leave) SetSvgIcon(":/icons/" + m_pInternal->name + ".svg");
  }
  return result;
}

bool QIconPushButton::IsSvgMode() const { return m_pInternal->svgMode; }
const QString& QIconPushButton::GetName() const { return m_pInternal->name; }
const QString& QIconPushButton::GetHoverName() const { return m_pInternal->hover; }
const QString& QIconPushButton::GetPressedName() const { return m_pInternal->pressed; }
