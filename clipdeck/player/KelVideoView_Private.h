// Not part of the interface: the parts and flags of one QKelVideoView.
#pragma once

#include <QPointer>
#include <QPropertyAnimation>

class QFooterPanel;
class QKelVideoWidget;
class QVideoPlaylist;
class QVideoSlider;
class QWidget;

class QKelVideoView_Private {
 public:
  QFooterPanel* m_pFooter = nullptr;
  QWidget* m_pVolumeControl = nullptr;
  QVideoSlider* m_pVolumeSlider = nullptr;
  QVideoPlaylist* m_pPlaylist = nullptr;
  QKelVideoWidget* m_pPlayer = nullptr;
  bool m_bIsPlaylistShown = false;
  bool m_bIsPause = true;
  bool m_bIsSeekEnabled = true;
  bool m_bIsPlaylistUsed = true;
  bool m_bIsFullScreenUsed = true;
  bool m_bIsPresentationMode = false;
  bool m_bIsVideoShown = false;
  bool m_bIsStopped = false;
  QWidget* m_pHolder = nullptr;
  // The playlist's slide while it runs; a layout in the meantime moves its end point.
  QPointer<QPropertyAnimation> m_pSlide;
};
