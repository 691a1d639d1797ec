// Not part of the interface: the video surface of the player widget. It owns the media
// player, opens, plays, pauses, stops and seeks, and turns libVLC's state and time into the
// player widget's signals (a Qt Multimedia state, a position from 0 to 100000). Escape,
// Alt+Return and a double click switch full screen through the player widget's hooks.
//
// GUI thread; libVLC's notifications reach the slots queued.
#pragma once

#include <vlcqt/WidgetVideo.h>

#include <QMediaPlayer>

typedef QMediaPlayer::State QMediaPlayer_State;

class QKelVideoView;
class VlcMedia;
class VlcMediaPlayer;

class QKelVideoWidget : public VlcWidgetVideo {
  Q_OBJECT

 public:
  explicit QKelVideoWidget(QWidget* parent);
  ~QKelVideoWidget() override;

  void setView(QKelVideoView* view) { m_pView = view; }

  // An empty path stops; any other opens a new media and starts it.
  void open(const QString& path);
  // With no file open, the playlist plays its current entry.
  void play();
  void pause();
  void stop();
  // pos from 0 to 100000 of the media's duration.
  void setSeek(int pos);
  // 0 to 100; libVLC gets twice as much (50 is the media's own level).
  void setVolume(int volume);
  bool hasVideo() const;
  void setFullScreen(bool on);

  const QString& currentFile() const { return m_sCurrentFile; }
  // Shows, over the black surface, why `path` cannot be played, and says it on stderr. The
  // next media that plays (or is opened) takes the text away.
  void ShowProblem(const QString& path, const QString& problem);
  const QString& message() const { return m_sMessage; }
  VlcMediaPlayer* player() const { return m_pVlcPlayer; }

  void keyPressEvent(QKeyEvent* event) override;

 signals:
  void stateChanged(QMediaPlayer_State state);
  void posChanged(int pos);

 public slots:
  void slotVlcStateChanged();
  void slotVlcTimeChanged(int time);
  void slotVlcError();
  void slotVlcOutputOpened();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  qint64 MediaDuration() const;
  void ApplyVolume();

  QString m_sCurrentFile;
  QString m_sMessage;
  bool m_bPlayedSomething = false;  // a time past the start or an output was reported
  VlcMediaPlayer* m_pVlcPlayer = nullptr;
  VlcMedia* m_pMedia = nullptr;
  int m_nVolume = 50;
  QWidget* m_pParent = nullptr;
  QKelVideoView* m_pView = nullptr;
};
