// A media player of a libVLC instance: opens a media, plays, pauses, stops and seeks it, and
// reports its state and time.
//
// Lives on the GUI thread. Its signals are raised on libVLC's threads (receivers on the GUI
// thread get them queued); deleting the player stops it and waits for a signal being raised.
// With an instance without libVLC every operation does nothing.
#pragma once

#include "Enums.h"

#include <QObject>

#include <memory>

struct libvlc_media_player_t;
struct libvlc_event_t;
class VlcAudio;
class VlcInstance;
class VlcMedia;
class VlcVideo;
class VlcVideoDelegate;
class VlcVideoFrames;

class VlcMediaPlayer : public QObject {
  Q_OBJECT

 public:
  explicit VlcMediaPlayer(VlcInstance* instance);
  ~VlcMediaPlayer() override;

  libvlc_media_player_t* core() const { return m_pCore; }
  // Borrowed, owned by the player; null without libVLC.
  VlcAudio* audio() const { return m_pAudio.get(); }
  VlcVideo* video() const { return m_pVideo.get(); }

  // Decoded pictures go to the delegate from now on.
  void setVideoWidget(VlcVideoDelegate* delegate);

  // Makes the media the current one and starts it. The player keeps its own reference, so the
  // VlcMedia object may go afterwards.
  void open(VlcMedia* media);
  void play();
  void pause();
  void stop();
  // Milliseconds from the start.
  void setTime(int time);
  int time() const;
  // Milliseconds; -1 when not known.
  int length() const;
  Vlc::State state() const;

 signals:
  // Any change of state; state() tells which.
  void stateChanged();
  void timeChanged(int time);
  void lengthChanged(int length);
  // The media plays something: a picture output opened, or a sound track was chosen. A file
  // libVLC takes for a picture but cannot decode ends without it.
  void outputOpened();
  void playing();
  void paused();
  void stopped();
  void end();
  void error();

 private:
  static void OnEvent(const libvlc_event_t* event, void* self);
  static void Raise(const libvlc_event_t* event, VlcMediaPlayer* player);

  libvlc_media_player_t* m_pCore = nullptr;
  std::unique_ptr<VlcAudio> m_pAudio;
  std::unique_ptr<VlcVideo> m_pVideo;
  std::unique_ptr<VlcVideoFrames> m_pFrames;
};
