// A flat picture button without text. Its pictures come from the compiled-in resources
// under ":/icons/", named after the button: PNG pictures (plain or "-2x") as a stretched
// border image at the scales 1 and 2, the SVG picture as the icon at any other scale.
// GUI thread only.
#pragma once

#include <QPushButton>

#include <memory>

class QIconPushButton : public QPushButton {
  Q_OBJECT

 public:
  // Empty hover and pressed names mean name + "-hover" and name + "-active".
  QIconPushButton(QWidget* parent, bool svgAllowed, const QString& name,
                  const QString& hover = QString(), const QString& pressed = QString());
  ~QIconPushButton() override;

  // New pictures, applied at once at the current scale.
  void SetIcons(const QString& name, const QString& hover = QString(),
                const QString& pressed = QString());
  // Chooses PNG or SVG pictures for the scale; unforced, a change below 0.05 does nothing.
  void ApplyScale(double scale, bool force = false);

  bool IsSvgMode() const;
  const QString& GetName() const;
  const QString& GetHoverName() const;
  const QString& GetPressedName() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void SetSvgIcon(const QString& path);

  struct Private;
  std::unique_ptr<Private> m_pInternal;
};
