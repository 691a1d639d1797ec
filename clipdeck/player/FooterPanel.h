// Not part of the interface: the player's control bar: play/pause, volume, full-screen and
// playlist buttons and the seek slider. The player widget connects them. GUI thread.
#pragma once

#include <QWidget>

class QIconPushButton;
class QVideoSlider;

class QFooterPanel : public QWidget {
  Q_OBJECT

 public:
  explicit QFooterPanel(QWidget* parent);

  // "play" while nothing plays (true), else "pause"; hovered and pressed: name + "-active".
  void setPlayPauseIcon(bool paused);

  QIconPushButton* m_pPlayPause = nullptr;
  QIconPushButton* m_pVolume = nullptr;
  QIconPushButton* m_pFullScreen = nullptr;
  QIconPushButton* m_pPlaylistButton = nullptr;
  QVideoSlider* m_pSeek = nullptr;
  int m_nHeight = 40;  // at scale 1
  bool m_bIsPlaylistUsed = true;
  bool m_bIsFullScreenUsed = true;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
};
