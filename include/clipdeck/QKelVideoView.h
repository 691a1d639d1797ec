// QKelVideoView: a whole media player as one Qt widget: the video, a footer bar with
// play/pause, volume, full-screen and playlist buttons and a seek slider, a volume pop-up,
// and a playlist panel that slides in from the right edge.
//
// GUI thread only. Create it with a parent widget (its constructor sets up the process's
// media library, NSBaseVideoLibrary::Init, with that parent), or after Init ran with one.
// Nothing throws; media that cannot be opened simply do not play.
//
// The widget never touches a window itself: a host that owns full screen or a window
// overrides the three hooks. Scale: the host sets the double property "native_dpi" on the
// view and on every widget below it (1 when absent).
#pragma once

#include "ClipdeckExport.h"

#include <QMediaPlayer>
#include <QStringList>
#include <QWidget>

typedef QMediaPlayer::State QMediaPlayer_State;

class QKelVideoView_Private;

class KEL_CLIPDECK_EXPORT QKelVideoView : public QWidget {
  Q_OBJECT

 public:
  // r, g and b (0 to 255) colour the footer bar.
  QKelVideoView(QWidget* parent, int r, int g, int b);
  ~QKelVideoView() override;

  // Appends the path to the playlist and plays it.
  void setMedia(QString path);
  // Appends the paths (neither tested nor filtered); with play the first of them plays.
  void AddFilesToPlaylist(QStringList& files, bool play);
  // The playlist file "settings.xml" in the user's data folder followed by the suffix
  // (default "/Vantor/ClipDeck"). Loading a missing or damaged file loads nothing; saving
  // replaces the file atomically and reports no failure.
  void LoadPlaylist();
  void SavePlaylist();
  void SavePlayListAddons(const QString& suffix);

  // Slides the playlist panel in or out over ms milliseconds.
  void Playlist(double ms);
  void Fullscreen();
  void PlayPause();
  void Stop();
  void Volume();
  void setFooterVisible(bool visible);
  void setFullScreenUsed(bool used);
  void setPlayListUsed(bool used);
  // Shows the view only once media with video plays; an empty path from the playlist then
  // rewinds instead of stopping.
  void setPresentationMode(bool on);
  // Says, in the video area and on stderr, why `path` cannot be played ('Cannot play
  // "NAME": PROBLEM.'); the next media that plays takes the text away.
  void ShowProblem(const QString& path, const QString& problem);

  bool eventFilter(QObject* watched, QEvent* event) override;

  // Hooks for the host; the library's answer false, do nothing and answer null.
  virtual bool getMainWindowFullScreen();
  virtual void setMainWindowFullScreen(bool on);
  virtual QWidget* getMainWindow();

 signals:
  // The file name of a media that was just opened.
  void OnTitleChanged(const QString& sTitle);

 public slots:
  void slotPlayPause();
  void slotVolume();
  void slotFullscreen();
  void slotPlaylist();
  void slotVolumeChanged(int nValue);
  void slotSeekChanged(int nValue);
  void slotOpenFile(QString sFile);
  void slotPlayerPosChanged(int nPos);
  void slotPlayerStateChanged(QMediaPlayer_State state);
  void slotVideoAvailableChanged(bool videoAvailable);

 protected:
  void UpdatePlayPause();

  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  friend class QKelVideoWidget;
  friend class QKelVideoViewTestAccess;
  void ShowIfVideo();

  QKelVideoView_Private* m_pInternal;
};
