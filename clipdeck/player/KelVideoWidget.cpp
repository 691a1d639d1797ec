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

#include <QKeyEvent>

namespace {

VlcInstance* Library() { return static_cast<VlcInstance*>(NSBaseVideoLibrary::GetLibrary()); }

}  // namespace

QKelVideoWidget::QKelVideoWidget(QWidget* parent) : VlcWidgetVideo(parent), m_pParent(parent) {
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  m_pVlcPlayer = new VlcMediaPlayer(Library());
  m_pVlcPlayer->setVideoWidget(this);
  connect(m_pVlcPlayer, SIGNAL(stateChanged()), this, SLOT(slotVlcStateChanged()));
  connect(m_pVlcPlayer, SIGNAL(timeChanged(int)), this, SLOT(slotVlcTimeChanged(int)));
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

void QKelVideoWidget::ApplyVolume() {
  if (m_pVlcPlayer->audio()) m_pVlcPlayer->audio()->setVolume(2 * m_nVolume);
}

bool QKelVideoWidget::hasVideo() const {
  return m_pVlcPlayer && m_pVlcPlayer->video() && m_pVlcPlayer->video()->trackCount() != 0;
}

void QKelVideoWidget::slotVlcStateChanged() {
  switch (m_pVlcPlayer->state()) {
    case Vlc::Playing:
      ApplyVolume();
      emit stateChanged(QMediaPlayer::PlayingState);
      break;
    case Vlc::Paused: emit stateChanged(QMediaPlayer::PausedState); break;
    case Vlc::Ended: emit stateChanged(QMediaPlayer::StoppedState); break;
    default: break;
  }
}

// Until the media library knows the duration there is no position to report.
void QKelVideoWidget::slotVlcTimeChanged(int time) {
  const qint64 duration = MediaDuration();
  if (duration <= 0) return;
  emit posChanged(int(time / double(duration) * 100000 + 0.5));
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

