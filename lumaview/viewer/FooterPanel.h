// The viewer's tool bar along the bottom of the window: nine picture buttons for zoom, the
// actual-size/fit toggle, rotation, browsing, printing and deleting. The panel owns and
// places the buttons; the picture view connects to them. GUI thread only.
#pragma once

#include <QWidget>

#include <array>

class QIconPushButton;

class QFooterPanel : public QWidget {
  Q_OBJECT

 public:
  enum Button {
    ZoomIn,
    ZoomOut,
    ZoomToggle,
    RotateLeft,
    RotateRight,
    Previous,
    Next,
    Print,
    Delete,
    ButtonCount
  };
  static constexpr int kFooterHeight = 40;  // pixels at scale 1

  explicit QFooterPanel(QWidget* parent);

  // true: the toggle offers the actual size ("zoom-to-actual-pixels"); false: fitting.
  void SetActualSizeIcon(bool actual);
  bool IsActualSizeIcon() const { return m_bActualSizeIcon; }
  QIconPushButton* GetButton(Button button) const { return m_arButtons[button]; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::array<QIconPushButton*, ButtonCount> m_arButtons{};
  bool m_bActualSizeIcon = true;
};
