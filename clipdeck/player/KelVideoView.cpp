/*
 * Joins the player's parts: the view builds the footer, video surface, playlist panel and volume
 * popup and routes their signals. The playlist names a file, slotOpenFile opens it in the surface,
 * and the surface's reports come back to set the play/pause icon and the seek slider; the end of a
 * file asks the playlist for its next entry. The flags these steps share live in m_pInternal,
 * which must outlast the child widgets. Full screen goes through virtual hooks that do nothing
 * here until a subclass overrides them.
 */
#include <clipdeck/QKelVideoView.h>

#include "BackgroundColour.h"
#include "FooterPanel.h"
#include "KelVideoView_Private.h"
#include "KelVideoWidget.h"
#include "MediaSuffixes.h"
#include "VideoPlaylist.h"
#include "VideoSlider.h"

#include <clipdeck/BaseVideoLibrary.h>

#include <vlcqt/MediaPlayer.h>

#include <FileNameText.h>
#include <QIconPushButton.h>
#include <Scale.h>
#include <tessel/NoMemory.h>

#include <cstdio>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QPropertyAnimation>
#include <QUrl>

#include <algorithm>

// The library's icons; a static library's resources need naming once.
static void InitPlayerResources() {
  Q_INIT_RESOURCE(clipdeck);
}

// Calls from the host, its events and its signals do nothing when memory runs out, rather
// than let std::bad_alloc out of the library.
using NSNoMemory::OrNothing;

QKelVideoView::QKelVideoView(QWidget* parent, int r, int g, int b)
    : QWidget(parent), m_pInternal(nullptr) {
  // Comes first because the video surface created below builds its VLC player on this instance.
  NSBaseVideoLibrary::Init(parent);
  InitPlayerResources();
  m_pInternal = new QKelVideoView_Private();
  QKelVideoView_Private& d = *m_pInternal;
  NSPlayerColours::SetBackgroundColor(this, 34, 34, 34);

  // The order of creation sets the stacking: later siblings lie above earlier ones, which puts the
  // playlist and the volume popup over the video.
  d.m_pFooter = new QFooterPanel(this);
  NSPlayerColours::SetBackgroundColor(d.m_pFooter, r, g, b);
  setStyleSheet(QStringLiteral("QFrame {border: none;}"));

  d.m_pHolder = new QWidget(this);
  d.m_pHolder->setGeometry(0, 0, width(), height());
  d.m_pPlayer = new QKelVideoWidget(d.m_pHolder);
  d.m_pPlayer->setView(this);
  d.m_pPlayer->installEventFilter(this);

  d.m_pPlaylist = new QVideoPlaylist(this);
  // Starts just past the right edge, in line with m_bIsPlaylistShown being false. The sizes here
  // are provisional; resizeEvent sets the scaled ones.
  d.m_pPlaylist->setGeometry(width(), 0, 250, height());

  d.m_pVolumeControl = new QWidget(this);
  d.m_pVolumeControl->hide();
  d.m_pVolumeControl->setGeometry(0, 0, 60, 160);
  d.m_pVolumeControl->setStyleSheet(QStringLiteral("border: none; background-color:#111111"));
  d.m_pVolumeSlider = new QVideoSlider(d.m_pVolumeControl);
  d.m_pVolumeSlider->setOrientation(Qt::Vertical);
  d.m_pVolumeSlider->setGeometry(15, 20, 30, 120);
  d.m_pVolumeSlider->setRange(0, 100);
  // Set before the signal is connected, so this value does not reach slotVolumeChanged.
  d.m_pVolumeSlider->setValue(50);

  connect(d.m_pPlaylist, SIGNAL(fileChanged(QString)), this, SLOT(slotOpenFile(QString)));
  connect(d.m_pVolumeSlider, SIGNAL(valueChanged(int)), this, SLOT(slotVolumeChanged(int)));
  connect(d.m_pFooter->m_pPlayPause, SIGNAL(clicked(bool)), this, SLOT(slotPlayPause()));
  connect(d.m_pFooter->m_pVolume, SIGNAL(clicked(bool)), this, SLOT(slotVolume()));
  connect(d.m_pFooter->m_pFullScreen, SIGNAL(clicked(bool)), this, SLOT(slotFullscreen()));
  connect(d.m_pFooter->m_pPlaylistButton, SIGNAL(clicked(bool)), this, SLOT(slotPlaylist()));
  connect(d.m_pFooter->m_pSeek, SIGNAL(valueChanged(int)), this, SLOT(slotSeekChanged(int)));
  connect(d.m_pPlayer, SIGNAL(stateChanged(QMediaPlayer_State)), this,
          SLOT(slotPlayerStateChanged(QMediaPlayer_State)));
  connect(d.m_pPlayer, SIGNAL(posChanged(int)), this, SLOT(slotPlayerPosChanged(int)));
  setAcceptDrops(true);

  UpdatePlayPause();
  d.m_bIsSeekEnabled = true;
  // With the filter on these controls a key press does the same whichever of them has the focus,
  // and the focused control does not act on it as well.
  for (QObject* watched : std::initializer_list<QObject*>{
           d.m_pFooter, d.m_pFooter->m_pPlayPause, d.m_pFooter->m_pVolume,
           d.m_pFooter->m_pFullScreen, d.m_pFooter->m_pPlaylistButton, d.m_pFooter->m_pSeek})
    watched->installEventFilter(this);
}

QKelVideoView::~QKelVideoView() {
  // The surface's player goes with the children; the record must outlive them.
  qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
  delete m_pInternal;
}

void QKelVideoView::setMedia(QString path) {
  OrNothing([&] {
    QStringList files{path};
    m_pInternal->m_pPlaylist->AddFiles(files, true);
  });
}

void QKelVideoView::AddFilesToPlaylist(QStringList& files, bool play) {
  OrNothing([&] { m_pInternal->m_pPlaylist->AddFiles(files, play); });
}

void QKelVideoView::LoadPlaylist() {
  OrNothing([&] {
    // Asked for here because a virtual call in the constructor would reach this class's version,
    // not the subclass's.
    m_pInternal->m_pPlaylist->m_pMainWindow = getMainWindow();
    m_pInternal->m_pPlaylist->Load();
  });
}

void QKelVideoView::SavePlaylist() {
  OrNothing([&] { m_pInternal->m_pPlaylist->Save(); });
}

void QKelVideoView::SavePlayListAddons(const QString& suffix) {
  OrNothing([&] { m_pInternal->m_pPlaylist->m_sSavePlaylistAddon = suffix; });
}

namespace {

// Where the layout puts the playlist panel's left edge for the shown flag.
int PlaylistX(const QKelVideoView& view, bool shown) {
  // At scale 1 a view 1000 wide gives 750 for shown and 1000, just out of sight, for hidden.
  return shown ? view.width() - NSKelScale::Scaled(250, NSKelScale::NativeDpi(&view))
               : view.width();
}

}  // namespace

// One slide at a time: a press during a slide turns it from where the panel is.
void QKelVideoView::Playlist(double ms) {
  OrNothing([&] {
    QKelVideoView_Private& d = *m_pInternal;
    d.m_bIsPlaylistShown = !d.m_bIsPlaylistShown;
    // The old slide deletes itself on stopping, so m_pSlide can simply take the new one.
    if (d.m_pSlide) d.m_pSlide->stop();
    auto* slide = new QPropertyAnimation(d.m_pPlaylist, "pos", this);
    slide->setDuration(int(ms));
    slide->setStartValue(d.m_pPlaylist->pos());
    slide->setEndValue(QPoint(PlaylistX(*this, d.m_bIsPlaylistShown), 0));
    d.m_pSlide = slide;
    slide->start(QAbstractAnimation::DeleteWhenStopped);
  });
}

void QKelVideoView::Fullscreen() {
  OrNothing([&] { m_pInternal->m_pPlayer->setFullScreen(true); });
}

// A stop reports no state, so the flag may still say playing: libVLC's own state decides.
void QKelVideoView::PlayPause() {
  OrNothing([&] {
    const Vlc::State state = m_pInternal->m_pPlayer->player()->state();
    // libVLC's own state first: its report reaches the flag later, and a press in between
    // must not pause a player that is already paused.
    if (m_pInternal->m_bIsPause || state == Vlc::Paused || state == Vlc::Stopped ||
        state == Vlc::Ended)
      m_pInternal->m_pPlayer->play();
    else
      m_pInternal->m_pPlayer->pause();
  });
}

void QKelVideoView::Stop() {
  OrNothing([&] {
    // Keeps ShowIfVideo from showing the view when a playing report arrives after the stop.
    m_pInternal->m_bIsStopped = true;
    m_pInternal->m_pPlayer->stop();
  });
}

void QKelVideoView::Volume() {
  OrNothing([&] {
    QWidget* popup = m_pInternal->m_pVolumeControl;
    // isHidden looks at the popup's own state; isVisible would also be false while a parent is
    // hidden, and the toggle would go wrong.
    popup->setVisible(popup->isHidden());
  });
}

void QKelVideoView::setFooterVisible(bool visible) {
  OrNothing([&] { m_pInternal->m_pFooter->setVisible(visible); });
}

void QKelVideoView::setFullScreenUsed(bool used) {
  OrNothing([&] {
    // The flag is kept twice: the view's copy places the volume popup, the footer's copy places
    // its buttons. Both are read at the next resize.
    m_pInternal->m_bIsFullScreenUsed = used;
    m_pInternal->m_pFooter->m_bIsFullScreenUsed = used;
    m_pInternal->m_pFooter->m_pFullScreen->setVisible(used);
  });
}

void QKelVideoView::setPlayListUsed(bool used) {
  OrNothing([&] {
    m_pInternal->m_bIsPlaylistUsed = used;
    m_pInternal->m_pFooter->m_bIsPlaylistUsed = used;
    m_pInternal->m_pFooter->m_pPlaylistButton->setVisible(used);
  });
}

void QKelVideoView::setPresentationMode(bool on) {
  // In this mode the first playing report may show the view, the video takes the full height with
  // the footer over it, a left click toggles the footer, and a double click does not switch full
  // screen.
  OrNothing([&] { m_pInternal->m_bIsPresentationMode = on; });
}

void QKelVideoView::ShowProblem(const QString& path, const QString& problem) {
  OrNothing([&] { m_pInternal->m_pPlayer->ShowProblem(path, problem); });
}

void QKelVideoView::UpdatePlayPause() {
  m_pInternal->m_pFooter->setPlayPauseIcon(m_pInternal->m_bIsPause);
}

// The defaults suit a view without a main window: full screen is always reported as off, and a
// request for it changes nothing.
bool QKelVideoView::getMainWindowFullScreen() {
  return false;
}
void QKelVideoView::setMainWindowFullScreen(bool) {}
QWidget* QKelVideoView::getMainWindow() {
  return nullptr;
}

void QKelVideoView::slotPlayPause() {
  PlayPause();
}
void QKelVideoView::slotVolume() {
  Volume();
}
void QKelVideoView::slotPlaylist() {
  Playlist(100);
}

// Closes the playlist, with no slide time, and the volume popup before the switch, so neither
// stays over the full-screen picture. Fullscreen() leaves them as they are.
void QKelVideoView::slotFullscreen() {
  OrNothing([&] {
    if (m_pInternal->m_bIsPlaylistShown) Playlist(0);
    if (m_pInternal->m_pVolumeControl->isVisible()) m_pInternal->m_pVolumeControl->hide();
    m_pInternal->m_pPlayer->setFullScreen(true);
  });
}

void QKelVideoView::slotVolumeChanged(int nValue) {
  OrNothing([&] { m_pInternal->m_pPlayer->setVolume(nValue); });
}

void QKelVideoView::slotSeekChanged(int nValue) {
  OrNothing([&] {
    if (m_pInternal->m_bIsSeekEnabled) m_pInternal->m_pPlayer->setSeek(nValue);
  });
}

void QKelVideoView::slotOpenFile(QString sFile) {
  OrNothing([&] {
    QKelVideoView_Private& d = *m_pInternal;
    // An empty name in presentation mode rewinds and keeps the media open. Otherwise it goes on to
    // open(), which stops the player, and the title stays as it was.
    if (sFile.isEmpty() && d.m_bIsPresentationMode) {
      if (d.m_bIsSeekEnabled) d.m_pPlayer->setSeek(0);
      return;
    }
    d.m_pPlayer->open(sFile);
    // Only '/' ends a folder: a backslash is a character of a Linux file name.
    if (!sFile.isEmpty()) emit OnTitleChanged(QFileInfo(sFile).fileName());
  });
}

void QKelVideoView::slotPlayerPosChanged(int nPos) {
  OrNothing([&] {
    // setValue makes the slider emit valueChanged. With the flag off slotSeekChanged ignores it;
    // otherwise a position report would come back to the player as a seek.
    m_pInternal->m_bIsSeekEnabled = false;
    m_pInternal->m_pFooter->m_pSeek->setValue(nPos);
    m_pInternal->m_bIsSeekEnabled = true;
  });
}

void QKelVideoView::ShowIfVideo() {
  QKelVideoView_Private& d = *m_pInternal;
  if (!d.m_bIsPresentationMode || d.m_bIsVideoShown) return;
  // Set at the first call in presentation mode whether or not the view is then shown, so later
  // reports do not bring back a view the host has hidden.
  d.m_bIsVideoShown = true;
  if (d.m_pPlayer->hasVideo() && !d.m_bIsStopped) show();
}

void QKelVideoView::slotPlayerStateChanged(QMediaPlayer_State state) {
  OrNothing([&] {
    QKelVideoView_Private& d = *m_pInternal;
    // Paused and ended both count as pause: the icon offers play, and PlayPause starts the player.
    d.m_bIsPause = state != QMediaPlayer::PlayingState;
    UpdatePlayPause();
    if (state == QMediaPlayer::PlayingState) {
      // In presentation mode the video covers the whole view, so a visible footer must be raised
      // above it.
      if (d.m_pFooter->isVisible()) d.m_pFooter->raise();
      ShowIfVideo();
    }
    // The surface sends this state when a file ends, not after Stop(), so a stop does not move the
    // playlist on.
    if (state == QMediaPlayer::StoppedState) d.m_pPlaylist->Next();
  });
}

void QKelVideoView::slotVideoAvailableChanged(bool) {
  ShowIfVideo();
}

bool QKelVideoView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    keyPressEvent(static_cast<QKeyEvent*>(event));
    // Consumed means accepted too: an ignored key press would travel on to the parents,
    // through this filter again.
    event->accept();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void QKelVideoView::keyPressEvent(QKeyEvent* event) {
  OrNothing([&] {
    QKelVideoView_Private& d = *m_pInternal;
    // The surface takes Escape and Alt+Enter for full screen. The arrow keys then move the seek
    // slider by one step, and its valueChanged signal does the seeking.
    d.m_pPlayer->keyPressEvent(event);
    // The slider's own key handling, without passing its event filter (this view) again.
    if (event->key() == Qt::Key_Left)
      d.m_pFooter->m_pSeek->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (event->key() == Qt::Key_Right)
      d.m_pFooter->m_pSeek->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  });
}

void QKelVideoView::mousePressEvent(QMouseEvent* event) {
  OrNothing([&] {
    QKelVideoView_Private& d = *m_pInternal;
    // Any button closes the volume popup, but only the left one closes the playlist.
    if (d.m_pVolumeControl->isVisible()) d.m_pVolumeControl->hide();
    if (event->button() == Qt::LeftButton && d.m_bIsPlaylistShown) Playlist(100);
    setFocus(Qt::OtherFocusReason);
  });
}

void QKelVideoView::mouseReleaseEvent(QMouseEvent* event) {
  OrNothing([&] {
    QKelVideoView_Private& d = *m_pInternal;
    if (event->button() != Qt::LeftButton || !d.m_bIsPresentationMode) return;
    d.m_pFooter->setVisible(d.m_pFooter->isHidden());
    if (d.m_pFooter->isVisible()) d.m_pFooter->raise();
  });
}

void QKelVideoView::paintEvent(QPaintEvent*) {
  NSPlayerColours::PaintStyledBackground(this);
}

void QKelVideoView::resizeEvent(QResizeEvent*) {
  OrNothing([&] {
    using NSKelScale::Scaled;
    QKelVideoView_Private& d = *m_pInternal;
    const int w = width();
    const int h = height();
    const double s = NSKelScale::NativeDpi(this);
    // A height of 0 in full screen gives the footer's strip to the video.
    const int footer = getMainWindowFullScreen() ? 0 : Scaled(40, s);
    d.m_pFooter->setGeometry(0, h - footer, w, footer);
    // At scale 1 a view 600 high has its footer at 560. Normally the video and "free", the height
    // for the playlist and popup, are both 560; in presentation mode the video gets 600 and "free"
    // stays 560.
    const int area = d.m_bIsPresentationMode ? h : h - footer;
    d.m_pHolder->setGeometry(0, 0, w, area);
    d.m_pPlayer->setGeometry(0, 0, w, area);
    const int free = d.m_bIsPresentationMode ? area - footer : area;
    const int popup = std::min(Scaled(160, s), free);
    d.m_pVolumeControl->resize(Scaled(60, s), popup);
    // A full popup of 160 leaves the slider 120; in a low view the popup shrinks, but the slider
    // keeps at least 30.
    d.m_pVolumeSlider->setGeometry(Scaled(15, s), Scaled(20, s), Scaled(30, s),
                                   std::max(popup - Scaled(40, s), 30));
    // At scale 1 with both optional buttons used, the volume button lies from w - 120 to w - 90,
    // so the popup, 60 wide, is centred over it at w - 135. An unused button moves the popup 35 to
    // the right.
    int offset = Scaled(135, s);
    if (!d.m_bIsPlaylistUsed) offset -= Scaled(35, s);
    if (!d.m_bIsFullScreenUsed) offset -= Scaled(35, s);
    d.m_pVolumeControl->move(w - offset, free - popup);
    d.m_pVolumeSlider->resizeEvent(nullptr);
    const int x = PlaylistX(*this, d.m_bIsPlaylistShown);
    d.m_pPlaylist->setGeometry(x, 0, Scaled(250, s), free);
    // Without this a running slide would end at the place worked out for the old width.
    if (d.m_pSlide) d.m_pSlide->setEndValue(QPoint(x, 0));
  });
}

void QKelVideoView::dragEnterEvent(QDragEnterEvent* event) {
  OrNothing([&] {
    // One media file among the dragged URLs is enough to accept them all; dropEvent does not test
    // the suffixes again.
    for (const QUrl& url : event->mimeData()->urls()) {
      if (CMediaSuffixes::IsMedia(QFileInfo(url.toString()).suffix())) {
        event->acceptProposedAction();
        return;
      }
    }
  });
}

// Only local files: a dropped URL of any other scheme is not added.
void QKelVideoView::dropEvent(QDropEvent* event) {
  OrNothing([&] {
    QStringList files;
    for (const QUrl& url : event->mimeData()->urls()) {
      QString path;
      // A failure that still fills in the path is reported as a name that is not UTF-8; one with
      // an empty path is passed over in silence.
      if (DroppedFileText(url, &path)) {
        files << path;
      } else if (!path.isEmpty()) {
        std::fprintf(stderr, "clipdeck: \"%s\" is not added to the playlist: its name is not "
                             "UTF-8\n", qUtf8Printable(path));
      }
    }
    m_pInternal->m_pPlaylist->AddFiles(files, true);
    event->acceptProposedAction();
  });
}
