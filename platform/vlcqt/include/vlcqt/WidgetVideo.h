// A frame that shows the pictures of a media player (VlcMediaPlayer::setVideoWidget),
// scaled to fit and centred on black. GUI thread.
#pragma once

#include <QFrame>
#include <QPointer>

class VlcVideoFrames;

// What a player draws into.
class VlcVideoDelegate {
 public:
  virtual ~VlcVideoDelegate() = default;
  // The player's pictures from now on; the frames object belongs to the player.
  virtual void request(VlcVideoFrames* frames) = 0;
  virtual void release() = 0;
};

class VlcWidgetVideo : public QFrame, public VlcVideoDelegate {
  Q_OBJECT

 public:
  explicit VlcWidgetVideo(QWidget* parent = nullptr);
  ~VlcWidgetVideo() override;

  void request(VlcVideoFrames* frames) override;
  void release() override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPointer<VlcVideoFrames> m_pFrames;
};
