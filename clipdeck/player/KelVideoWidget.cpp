#include "KelVideoWidget.h"

#include "KelVideoView_Private.h"
#include "VideoPlaylist.h"

#include <clipdeck/BaseVideoLibrary.h>
#include <clipdeck/QKelVideoView.h>

#include <vlcqt/Audio.h>
#include <vlcqt/Instance.h>
#include <vlcqt/Media.h>
#include <vlcqt/MediaPlayer.h>
#include <vlcqt/Video.h>

#include <QFileInfo>
#include <QKeyEvent>
#include <QPainter>

#include <cstdio>

namespace {

VlcInstance* Library() { return static_cast<VlcInstance*>(NSBaseVideoLibrary::GetLibrary()); }

}  // namespace

QKelVideoWidget::QKelVideoWidget(QWidget* parent) : VlcWidgetVideo(parent), m_pParent(parent) {
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  m_pVlcPlayer = new VlcMediaPlayer(Library());
  m_pVlcPlayer->setVideoWidget(this);
  connect(m_pVlcPlayer, SIGNAL(stateChanged()), this, SLOT(slotVlcStateChanged()));
  connect(m_pVlcPlayer, SIGNAL(timeChanged(int)), this, SLOT(slotVlcTimeChanged(int)));
  connect(m_pVlcPlayer, SIGNAL(error()), this, SLOT(slotVlcError()));
  connect(m_pVlcPlayer, SIGNAL(outputOpened()), this, SLOT(slotVlcOutputOpened()));
}

// Released at once, not later: after the program's event loop has ended a deferred deletion
// would never run, and the player would outlive the media library.
QKelVideoWidget::~QKelVideoWidget() {
  m_pVlcPlayer->stop();
  delete m_pVlcPlayer;
  delete m_pMedia;
}

void QKelVideoWidget::open(const QString& path) {
  m_sCurrentFile = path;
  if (path.isEmpty()) {
    m_pVlcPlayer->stop();
    return;
  }
  m_sMessage.clear();
  m_bPlayedSomething = false;
  update();
  // The player holds its own reference to the media it plays; only the latest is kept here.
  VlcMedia* previous = m_pMedia;
  m_pMedia = new VlcMedia(path, true, Library());
  m_pVlcPlayer->open(m_pMedia);
  delete previous;
}

void QKelVideoWidget::play() {
  if (m_sCurrentFile.isEmpty()) {
    if (m_pView) m_pView->m_pInternal->m_pPlaylist->PlayCurrent();
    return;
  }
  m_pVlcPlayer->play();
}

void QKelVideoWidget::pause() { m_pVlcPlayer->pause(); }

void QKelVideoWidget::stop() {
  if (m_pVlcPlayer) m_pVlcPlayer->stop();
}

qint64 QKelVideoWidget::MediaDuration() const { return m_pMedia ? m_pMedia->duration() : 0; }

void QKelVideoWidget::setSeek(int pos) {
  m_pVlcPlayer->setTime(int(pos / 100000.0 * double(MediaDuration())));
}

void QKelVideoWidget::setVolume(int volume) {
  m_nVolume = volume;
  ApplyVolume();
}

// libVLC keeps no volume while no audio output runs (a stop closes it, a new media opens
// its own later than the playing report), and a new output starts at the old level: the
// chosen level is set again whenever the read-back differs from it.
void QKelVideoWidget::ApplyVolume() {
  VlcAudio* audio = m_pVlcPlayer->audio();
  if (audio && audio->volume() != 2 * m_nVolume) audio->setVolume(2 * m_nVolume);
}

bool QKelVideoWidget::hasVideo() const {
  return m_pVlcPlayer && m_pVlcPlayer->video() && m_pVlcPlayer->video()->trackCount() != 0;
}

void QKelVideoWidget::slotVlcStateChanged() {
  switch (m_pVlcPlayer->state()) {
    case Vlc::Playing:
      if (!m_sMessage.isEmpty()) {
        m_sMessage.clear();
        update();
      }
      ApplyVolume();
      emit stateChanged(QMediaPlayer::PlayingState);
      break;
    case Vlc::Paused: emit stateChanged(QMediaPlayer::PausedState); break;
    case Vlc::Ended:
      // A cut file may open and end at once without a word from libVLC, and a file libVLC
      // takes for a picture by its name ends with a duration but nothing shown.
      if (!m_bPlayedSomething && m_sMessage.isEmpty() && !m_sCurrentFile.isEmpty())
        slotVlcError();
      emit stateChanged(QMediaPlayer::StoppedState);
      break;
    default: break;
  }
}

// Until the media library knows the duration there is no position to report. The time
// reports also come once an audio output runs, so the volume is checked there.
void QKelVideoWidget::slotVlcTimeChanged(int time) {
  if (time > 0) m_bPlayedSomething = true;
  ApplyVolume();
  const qint64 duration = MediaDuration();
  if (duration <= 0) return;
  emit posChanged(int(time / double(duration) * 100000 + 0.5));
}

void QKelVideoWidget::slotVlcOutputOpened() {
  m_bPlayedSomething = true;
  ApplyVolume();
}

// A stop (the empty path) may come between libVLC's report and this slot: nothing to name.
void QKelVideoWidget::slotVlcError() {
  if (m_sCurrentFile.isEmpty()) return;
  ShowProblem(m_sCurrentFile, QFileInfo::exists(m_sCurrentFile)
                                  ? QStringLiteral("it is not a media file, or it is damaged")
                                  : QStringLiteral("there is no such file"));
}

void QKelVideoWidget::ShowProblem(const QString& path, const QString& problem) {
  const QString message =
      QStringLiteral("Cannot play \"%1\": %2.").arg(QFileInfo(path).fileName(), problem);
  if (message == m_sMessage) return;  // libVLC reports an error and then the end
  m_sMessage = message;
  std::fprintf(stderr, "clipdeck: %s\n", qUtf8Printable(m_sMessage));
  update();
}

void QKelVideoWidget::paintEvent(QPaintEvent* event) {
  VlcWidgetVideo::paintEvent(event);
  if (m_sMessage.isEmpty()) return;
  QPainter painter(this);
  painter.setPen(QColor(200, 200, 200));
  painter.drawText(rect().adjusted(10, 10, -10, -10), Qt::AlignCenter | Qt::TextWordWrap,
                   m_sMessage);
}

void QKelVideoWidget::setFullScreen(bool on) {
  QKelVideoView* view = m_pView;
  if (!view || on == view->getMainWindowFullScreen()) return;
  if (on) {
    view->setMainWindowFullScreen(true);
    return;
  }
  view->setMainWindowFullScreen(false);
  QKelVideoView_Private& d = *view->m_pInternal;
  m_pParent->stackUnder(d.m_pVolumeControl);
  m_pParent->stackUnder(d.m_pPlaylist);
  d.m_pVolumeControl->raise();
  d.m_pPlaylist->raise();
  setGeometry(0, 0, m_pParent->width(), m_pParent->height());
  view->resizeEvent(nullptr);
}

void QKelVideoWidget::keyPressEvent(QKeyEvent* event) {
  const bool full = m_pView && m_pView->getMainWindowFullScreen();
  if (event->key() == Qt::Key_Escape && full) {
    setFullScreen(false);
    event->accept();
    return;
  }
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      (event->modifiers() & Qt::AltModifier)) {
    setFullScreen(!full);
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void QKelVideoWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  if (m_pView && !m_pView->m_pInternal->m_bIsPresentationMode)
    setFullScreen(!m_pView->getMainWindowFullScreen());
  event->accept();
}

