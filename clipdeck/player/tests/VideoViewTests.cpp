// The player widget: playback of ffmpeg-made clips through libVLC with dummy outputs (play,
// pause, seek through the slider, next at the end), layout, drops, keys and presentation
// mode.
#include "ClipSuite.h"
#include "FooterPanel.h"
#include "KelVideoView_Private.h"
#include "KelVideoWidget.h"
#include "VideoPlaylist.h"
#include "VideoSlider.h"

#include <clipdeck/BaseVideoLibrary.h>
#include <clipdeck/QKelVideoView.h>

#include <QIconPushButton.h>
#include <kel_test/HostileStrings.h>
#include <kel_test/MediaClips.h>
#include <kel_test/TempFolder.h>
#include <vlcqt/MediaPlayer.h>

#include <gtest/gtest.h>

#include <QAbstractAnimation>
#include <QKeyEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QUrl>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <unistd.h>

// Drives a player widget built fresh for each test and checks both what it reports and its private
// state, which the access class reaches along with the event handlers. The fixture puts a host
// view inside a plain window, while the clips and the libVLC setup are opened once and shared by
// the whole suite. Tests that play media call the view, wait until libVLC's reports have changed
// the state, then compare icon, slider, row or message. Layout, drop and key tests call the
// handlers directly and check the result at once.
class QKelVideoViewTestAccess {
 public:
  static QKelVideoView_Private& Of(QKelVideoView& view) { return *view.m_pInternal; }
  // Passes a null event, so this works only while resizeEvent does not read its argument. Tests
  // use it to apply flags that changed without a change of size, for which Qt sends no resize.
  static void Layout(QKelVideoView& view) { view.resizeEvent(nullptr); }
  static void Key(QKelVideoView& view, QKeyEvent* event) { view.keyPressEvent(event); }
  static void Drag(QKelVideoView& view, QDragEnterEvent* event) { view.dragEnterEvent(event); }
  static void Drop(QKelVideoView& view, QDropEvent* event) { view.dropEvent(event); }
  static void Release(QKelVideoView& view, QMouseEvent* event) { view.mouseReleaseEvent(event); }
};

namespace {

using Access = QKelVideoViewTestAccess;
using kel_test::WaitFor;

QString Q(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// What the process writes to stderr while it lives, through a file in the folder. GoogleTest's
// capture flushes every stream (fflush(NULL)), which deadlocks in glibc against libVLC's Lua
// module reopening a file on its input thread; this flushes stderr alone.
class StderrCapture {
 public:
  // The flush comes first so that text already buffered goes to the old destination and not into
  // the file. Mode "w" empties the file, so one path can serve several captures in turn.
  explicit StderrCapture(const std::filesystem::path& file) : file_(file) {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    std::FILE* sink = std::fopen(file.c_str(), "w");
    if (sink) {
      // Redirects the descriptor itself, so what libraries write straight to it is caught too.
      // Descriptor 2 then keeps the file open, which is why the stream can be closed at once.
      dup2(fileno(sink), STDERR_FILENO);
      std::fclose(sink);
    }
  }
  // Puts stderr back when a test leaves before calling Take; after Take it does nothing.
  ~StderrCapture() { Restore(); }
  // A copy would hold the same saved descriptor, and both objects would restore and close it.
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Ends the capture before reading: restoring flushes the last buffered text into the file, which
  // would otherwise be absent from the result.
  std::string Take() {
    Restore();
    std::ifstream in(file_);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    // Must run before dup2, or text still buffered would come out on the restored stderr instead
    // of in the file.
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    // Marks the restore as done, so a second call neither switches descriptors again nor closes a
    // number that may by then belong to another file.
    saved_ = -1;
  }
  std::filesystem::path file_;
  int saved_ = -1;
};

// A host that owns full screen, as the player program does.
class FullScreenHost : public QKelVideoView {
 public:
  explicit FullScreenHost(QWidget* parent) : QKelVideoView(parent, 49, 52, 55) {}
  bool getMainWindowFullScreen() override { return full; }
  // Only records the request and flips the flag; no window changes size. Tests that need the state
  // without a recorded request set the flag directly.
  void setMainWindowFullScreen(bool on) override {
    full = on;
    calls << on;
  }
  bool full = false;
  QList<bool> calls;
};

// Holds one window and one view per test. The window owns the view as its Qt child, so the raw
// pointer is valid until TearDown resets the window, which happens before the suite is closed.
class VideoViewTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ClipSuite::Open("--aout=adummy --vout=vdummy", "clipdeck-view");
  }
  static void TearDownTestSuite() { ClipSuite::Close(); }
  void SetUp() override {
    window_ = std::make_unique<QWidget>();
    window_->resize(640, 400);
    view_ = new FullScreenHost(window_.get());
    view_->resize(640, 400);
    // Qt calls a child visible only when its window is shown, and the footer checks rely on that.
    window_->show();
  }
  void TearDown() override { window_.reset(); }

  QKelVideoView_Private& d() { return Access::Of(*view_); }

  const kel_test::MediaClips& clips_ = ClipSuite::clips();
  std::unique_ptr<QWidget> window_;
  FullScreenHost* view_ = nullptr;
};

// The caption names the whole file: a backslash is a character of a Linux file name, not a
// folder's end. Names no file has are not opened, so they change no caption.
TEST_F(VideoViewTest, TheTitleIsTheWholeFileNameOfEachHostileName) {
  QSignalSpy titles(view_, &QKelVideoView::OnTitleChanged);
  for (const kel_test::HostileString& row : kel_test::HostileStrings()) {
    SCOPED_TRACE(row.name);
    const int before = titles.count();
    view_->setMedia(QString::fromStdWString(L"/kel-no-such-folder/" + row.text + L".mp4"));
    // A name with an embedded null or a lone surrogate must leave the signal count as it was;
    // every other name must add exactly one title, during the call itself.
    if (row.text.find(L'\0') != std::wstring::npos || kel_test::HoldsLoneSurrogate(row.text)) {
      EXPECT_EQ(titles.count(), before);
      continue;
    }
    ASSERT_EQ(titles.count(), before + 1);
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole text is kept. With
    // one, "a/b" gives "b.mp4", because the slash really does end a folder.
    const std::wstring name = row.text.substr(row.text.rfind(L'/') + 1) + L".mp4";
    EXPECT_TRUE(titles.last().at(0).toString().toStdWString() == name)
        << titles.last().at(0).toString().toStdString();
  }
}

TEST_F(VideoViewTest, PlaysPausesAndSeeksThroughTheSlider) {
  ASSERT_TRUE(clips_.made) << "ffmpeg could not make the clips";
  QSignalSpy titles(view_, &QKelVideoView::OnTitleChanged);
  view_->setMedia(Q(clips_.video));
  ASSERT_EQ(titles.count(), 1);
  EXPECT_EQ(titles.at(0).at(0).toString(), "clip.mp4");
  // The pause flag follows libVLC's report and not the call, so it has to be waited for before the
  // icon is read.
  ASSERT_TRUE(WaitFor([&] { return !d().m_bIsPause; }));
  EXPECT_EQ(d().m_pFooter->m_pPlayPause->GetName(), "pause");
  EXPECT_TRUE(d().m_pPlayer->hasVideo());

  view_->PlayPause();
  ASSERT_TRUE(WaitFor([&] { return d().m_bIsPause; }));
  EXPECT_EQ(d().m_pFooter->m_pPlayPause->GetName(), "play");

  d().m_pFooter->m_pSeek->setValue(75000);  // three quarters of 8 s
  VlcMediaPlayer* player = d().m_pPlayer->player();
  // 75000 on the slider means 6000 ms of the clip, and 5900 leaves 100 ms of slack. Playback is
  // paused here, so only the seek can bring the time this far.
  EXPECT_TRUE(WaitFor([&] { return player->time() >= 5900; })) << player->time();

  view_->PlayPause();
  ASSERT_TRUE(WaitFor([&] { return !d().m_bIsPause; }));
  // The value was set to 75000 by hand, so going past it shows that the slider follows playback
  // again.
  ASSERT_TRUE(WaitFor([&] { return d().m_pFooter->m_pSeek->value() > 75000; }));
  view_->Stop();
  EXPECT_TRUE(d().m_bIsStopped);
  // Checked without a wait: libVLC must already be stopped when Stop returns.
  EXPECT_EQ(player->state(), Vlc::Stopped);
  EXPECT_EQ(d().m_pFooter->m_pPlayPause->GetName(), "pause") << "a stop reports no state";
  view_->PlayPause();  // after a stop the button plays again
  EXPECT_TRUE(WaitFor([&] { return player->state() == Vlc::Playing; }, 10000))
      << player->state();
}

TEST_F(VideoViewTest, AtTheEndOfAMediaTheNextEntryPlaysAndAfterTheLastPlaybackStops) {
  ASSERT_TRUE(clips_.made) << "ffmpeg could not make the clips";
  // The same file twice, so the path cannot tell the entries apart and the row number has to show
  // the move from 0 to 1.
  QStringList files = {Q(clips_.audio), Q(clips_.audio)};
  view_->AddFilesToPlaylist(files, true);
  EXPECT_EQ(d().m_pPlayer->currentFile(), Q(clips_.audio));
  EXPECT_EQ(d().m_pPlaylist->CurrentRow(), 0);
  ASSERT_TRUE(WaitFor([&] { return d().m_pPlaylist->CurrentRow() == 1; }));
  EXPECT_EQ(d().m_pPlayer->currentFile(), Q(clips_.audio));
  VlcMediaPlayer* player = d().m_pPlayer->player();
  // Running past the last entry is recognised by the current file becoming empty.
  ASSERT_TRUE(WaitFor([&] { return d().m_pPlayer->currentFile().isEmpty(); }))
      << player->state() << " " << player->time();
}

TEST_F(VideoViewTest, PlayWithNothingOpenPlaysTheSelectedRow) {
  ASSERT_TRUE(clips_.made) << "ffmpeg could not make the clips";
  QStringList files = {Q(clips_.audio), Q(clips_.video)};
  view_->AddFilesToPlaylist(files, false);
  // Selects the second row, so that simply starting the first entry would fail the test.
  d().m_pPlaylist->Table()->setCurrentIndex(d().m_pPlaylist->Model()->index(1, 0));
  view_->PlayPause();
  EXPECT_EQ(d().m_pPlayer->currentFile(), Q(clips_.video));
  ASSERT_TRUE(WaitFor([&] { return !d().m_bIsPause; }));
}

TEST_F(VideoViewTest, MediaThatCannotPlaySayWhyInTheVideoAreaAndOnStderr) {
  ASSERT_TRUE(clips_.made) << "ffmpeg could not make the clips";
  std::ofstream(ClipSuite::folder()->Path() / "text.mp4") << "not a media file";
  // libVLC takes it for a picture by its name, gives it a duration and ends without a word.
  std::ofstream(ClipSuite::folder()->Path() / "text.png") << "not a media file";
  const struct {
    std::filesystem::path file;
    const char* problem;
  } cases[] = {{clips_.damaged, "it is not a media file, or it is damaged"},
               {clips_.empty, "it is not a media file, or it is damaged"},
               {ClipSuite::folder()->Path() / "text.mp4", "it is not a media file, or it is damaged"},
               {ClipSuite::folder()->Path() / "text.png", "it is not a media file, or it is damaged"},
               {ClipSuite::folder()->Path() / "missing.mp4", "there is no such file"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.string());
    // Both values go in with one arg call, which replaces the markers in a single pass; a percent
    // sign in a file name is then not taken for a marker.
    const QString expected = QStringLiteral("Cannot play \"%1\": %2.")
                                 .arg(QString::fromStdString(c.file.filename().string()), c.problem);
    // Starts before the media is set, so a message written during that call is caught as well.
    StderrCapture capture(ClipSuite::folder()->Path() / "stderr.txt");
    view_->setMedia(Q(c.file));
    // The result is kept and asserted only after Take, so stderr is back in place and the captured
    // text can be part of the failure message.
    const bool said = WaitFor([&] { return d().m_pPlayer->message() == expected; });
    const std::string written = capture.Take();
    ASSERT_TRUE(said) << d().m_pPlayer->message().toStdString() << written;
    EXPECT_NE(written.find("clipdeck: " + expected.toStdString()), std::string::npos) << written;
    // The end libVLC reports next moves the playlist on, past its last entry: a stop.
    ASSERT_TRUE(WaitFor([&] { return d().m_pPlayer->currentFile().isEmpty(); }));
    EXPECT_EQ(d().m_pPlayer->message(), expected);
  }
  // The text is painted over the black surface.
  const QImage shown = d().m_pPlayer->grab().toImage();
  // The surface is black, so one pixel with a grey value above 100 of 255 is enough to prove that
  // text was painted; both loops stop at the first one.
  bool text = false;
  for (int y = 0; y < shown.height() && !text; ++y)
    for (int x = 0; x < shown.width() && !text; ++x) text = qGray(shown.pixel(x, y)) > 100;
  EXPECT_TRUE(text);
  // A media that plays takes it away.
  bool played = false;
  // Remembers the playing state from the signal, so a short play that ends between two polls still
  // counts.
  QObject::connect(d().m_pPlayer, &QKelVideoWidget::stateChanged, view_,
                   [&played](QMediaPlayer_State state) {
                     played = played || state == QMediaPlayer::PlayingState;
                   });
  view_->setMedia(Q(clips_.audio));
  ASSERT_TRUE(WaitFor([&] { return played; }));
  EXPECT_TRUE(d().m_pPlayer->message().isEmpty());
}

TEST_F(VideoViewTest, ThePlaylistPanelHidesTheVideoBehindIt) {
  ASSERT_TRUE(clips_.made) << "ffmpeg could not make the clips";
  view_->setMedia(Q(clips_.video));
  ASSERT_TRUE(WaitFor([&] { return !d().m_bIsPause; }));
  view_->Playlist(0);
  // The panel is 250 wide, so in a view of 640 it has arrived when its left edge is at 390.
  ASSERT_TRUE(WaitFor([&] { return d().m_pPlaylist->x() == view_->width() - 250; }));
  // Below the two entries' rows and above the buttons: the panel's own background.
  const QImage shown = view_->grab().toImage();
  // Halfway across the panel, x = 390 + 125 = 515, and 60 pixels above its lower edge. Video
  // showing through would give another colour than the panel's grey.
  const QPoint inside(d().m_pPlaylist->x() + 125, d().m_pPlaylist->height() - 60);
  EXPECT_EQ(QColor(shown.pixel(inside)), QColor(34, 34, 34));
}

// A press, a resize or full screen while the panel slides: once the slide ends the panel is
// where the layout puts it for the flag the player reports.
TEST_F(VideoViewTest, APanelStillSlidingEndsWhereTheLayoutPutsIt) {
  // The size and the full screen flag are applied while the slide runs, so its end position,
  // worked out for the old width, is no longer right.
  const struct {
    const char* name;
    bool shownBefore;  // the slide hides the panel when it was shown
    int presses;       // presses during the slide (each turns it again)
    bool fullScreen;
    QSize size;
  } cases[] = {
      {"hiding, then full screen", true, 0, true, {1280, 720}},
      {"hiding, then wider", true, 0, false, {840, 400}},
      {"showing, then wider", false, 0, false, {840, 400}},
      {"showing, then narrower", false, 0, false, {500, 300}},
      {"showing, pressed again", false, 1, false, {640, 400}},
      {"hiding, pressed twice, then wider", true, 2, false, {900, 500}},
  };
  // True when no animation under the view is running, also when there is none. The children are
  // looked up on each poll, so animations made or deleted in between do no harm.
  auto still = [&] {
    for (QAbstractAnimation* slide : view_->findChildren<QAbstractAnimation*>())
      if (slide->state() != QAbstractAnimation::Stopped) return false;
    return true;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    view_->resize(640, 400);
    // Turns the panel only if the previous case left it in the other state; the wait after it
    // keeps that slide out of the one being tested.
    if (c.shownBefore != d().m_bIsPlaylistShown) view_->Playlist(0);
    ASSERT_TRUE(WaitFor(still));
    // Nothing waits between here and the next WaitFor, so the presses and the resize arrive before
    // the slide can finish.
    view_->Playlist(100);
    for (int i = 0; i < c.presses; ++i) view_->Playlist(100);
    view_->full = c.fullScreen;
    view_->resize(c.size);
    // Lays out again for the full screen flag, and for the case whose size stays 640 by 400 and so
    // causes no resize event.
    Access::Layout(*view_);
    ASSERT_TRUE(WaitFor(still));
    // The panel is turned 1 + presses times, so an even number of presses flips the starting
    // state. Shown with 2 presses is three turns and ends hidden; hidden with 1 press is two turns
    // and stays hidden.
    const bool shown = c.shownBefore != (c.presses % 2 == 0);
    EXPECT_EQ(d().m_bIsPlaylistShown, shown);
    // A hidden panel is parked just outside the right edge. At a width of 840 it is at 590 when
    // shown and at 840 when hidden.
    EXPECT_EQ(d().m_pPlaylist->x(), shown ? c.size.width() - 250 : c.size.width());
    view_->full = false;
  }
}

TEST_F(VideoViewTest, LayoutFollowsScaleButtonsAndFullScreen) {
  // The footer is 40 high times the scale, so at scale 2 the video ends at 400 - 80 = 320. Without
  // the two buttons the popup's gap shrinks from 135 to 65. Full screen takes the footer's height
  // to 0, while presentation mode keeps the footer and lays the video under it over the full 400.
  const struct {
    const char* name;
    double scale;
    bool playlist, fullScreenButton, fullScreen, presentation;
    QRect footer, video;
    int popupRightGap, playlistWidth, playlistHeight;
  } cases[] = {
      {"plain", 1, true, true, false, false, {0, 360, 640, 40}, {0, 0, 640, 360}, 135, 250, 360},
      {"scale 2", 2, true, true, false, false, {0, 320, 640, 80}, {0, 0, 640, 320}, 270, 500, 320},
      {"two buttons off", 1, false, false, false, false, {0, 360, 640, 40}, {0, 0, 640, 360},
       65, 250, 360},
      {"full screen", 1, true, true, true, false, {0, 400, 640, 0}, {0, 0, 640, 400}, 135, 250,
       400},
      {"presentation", 1, true, true, false, true, {0, 360, 640, 40}, {0, 0, 640, 400}, 135,
       250, 360},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    view_->setProperty("native_dpi", c.scale);
    // Qt does not pass a dynamic property on to child widgets, so the slider needs its own copy of
    // the scale.
    d().m_pVolumeSlider->setProperty("native_dpi", c.scale);
    view_->setPlayListUsed(c.playlist);
    view_->setFullScreenUsed(c.fullScreenButton);
    view_->full = c.fullScreen;
    view_->setPresentationMode(c.presentation);
    Access::Layout(*view_);
    EXPECT_EQ(d().m_pFooter->geometry(), c.footer);
    EXPECT_EQ(d().m_pPlayer->geometry(), c.video);
    EXPECT_EQ(640 - d().m_pVolumeControl->x(), c.popupRightGap);
    // The panel is never opened here, so it must wait at x = 640 in each case, with its height
    // ending where the footer begins.
    EXPECT_EQ(d().m_pPlaylist->geometry(), QRect(640, 0, c.playlistWidth, c.playlistHeight));
    EXPECT_GE(d().m_pVolumeSlider->height(), 30);
  }
}

TEST_F(VideoViewTest, DragAcceptsOnAnyMediaSuffixAndDropAddsLocalFilesOnly) {
  const struct {
    const char* name;
    QList<QUrl> urls;
    bool accepted;
  } cases[] = {
      {"capital suffix", {QUrl::fromLocalFile("/m/A.MP4")}, true},
      {"text alone", {QUrl::fromLocalFile("/m/notes.txt")}, false},
      {"text before audio", {QUrl::fromLocalFile("/m/notes.txt"), QUrl::fromLocalFile("/m/b.mp3")},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QMimeData data;
    data.setUrls(c.urls);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Starts out refused, so an accepted event can only come from the handler.
    enter.setAccepted(false);
    Access::Drag(*view_, &enter);
    EXPECT_EQ(enter.isAccepted(), c.accepted);
  }
  QMimeData data;
  // The web address is left out, but the text file is added: a drop does not filter by suffix,
  // although a drag of that file alone is refused. The first added entry becomes the current one.
  data.setUrls({QUrl::fromLocalFile("/m/notes.txt"), QUrl("https://example.org/x.mp4"),
                QUrl::fromLocalFile("/m/b.mp3")});
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  Access::Drop(*view_, &drop);
  QStandardItemModel* model = d().m_pPlaylist->Model();
  ASSERT_EQ(model->rowCount(), 2);
  EXPECT_EQ(model->item(0, 0)->text(), "notes.txt");
  EXPECT_EQ(model->item(1, 0)->text(), "b.mp3");
  EXPECT_EQ(d().m_pPlaylist->CurrentRow(), 0);
}

// A dropped file whose name is not UTF-8 (the address keeps its bytes percent-encoded) is not
// added: Qt's text for it, with U+FFFD for the bytes, names another file.
TEST_F(VideoViewTest, ADroppedNameNotInUtf8IsNotAddedAsAnotherFile) {
  QMimeData data;
  // The byte FF never occurs in UTF-8. The second file shows that one refused name does not
  // discard the rest of the drop.
  data.setUrls({QUrl(QStringLiteral("file:///m/a%FF.mp3")), QUrl::fromLocalFile("/m/b.mp3")});
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  Access::Drop(*view_, &drop);
  QStandardItemModel* model = d().m_pPlaylist->Model();
  ASSERT_EQ(model->rowCount(), 1);
  EXPECT_EQ(model->item(0, 0)->text(), "b.mp3");
}

TEST_F(VideoViewTest, KeysAndDoubleClickSwitchFullScreenOnlyThroughTheHost) {
  // Outside full screen, Escape must stay unaccepted and make no request to the host.
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  escape.setAccepted(false);
  d().m_pPlayer->keyPressEvent(&escape);
  EXPECT_FALSE(escape.isAccepted());
  EXPECT_TRUE(view_->calls.isEmpty());

  QKeyEvent altEnter(QEvent::KeyPress, Qt::Key_Enter, Qt::AltModifier);
  // The host's flag is now true, which is what lets the next Escape ask to leave full screen.
  Access::Key(*view_, &altEnter);
  EXPECT_EQ(view_->calls, QList<bool>({true}));
  QKeyEvent escapeAgain(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  Access::Key(*view_, &escapeAgain);
  EXPECT_EQ(view_->calls, QList<bool>({true, false}));

  view_->setPresentationMode(true);
  QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(d().m_pPlayer, &twice);
  EXPECT_EQ(view_->calls.size(), 2) << "a double click in presentation mode switches nothing";

  // The arrow key is sent to the slider and handled before sendEvent returns, so the step of 1000,
  // a hundredth of the range, can be read straight away.
  const int before = d().m_pFooter->m_pSeek->value();
  QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  QCoreApplication::sendEvent(d().m_pFooter->m_pSeek, &right);  // through the view's filter
  EXPECT_EQ(d().m_pFooter->m_pSeek->value(), before + 1000);
}

TEST_F(VideoViewTest, PresentationModeTogglesTheFooterAndRewindsOnAnEmptyPath) {
  QMouseEvent click(QEvent::MouseButtonRelease, QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                    Qt::NoModifier);
  Access::Release(*view_, &click);
  EXPECT_TRUE(d().m_pFooter->isVisible()) << "outside presentation mode a click changes nothing";
  view_->setPresentationMode(true);
  // In presentation mode each release turns the footer's visibility over, so two clicks bring it
  // back.
  Access::Release(*view_, &click);
  EXPECT_FALSE(d().m_pFooter->isVisible());
  Access::Release(*view_, &click);
  EXPECT_TRUE(d().m_pFooter->isVisible());

  // These tests make no such file; only the stored path matters, and it is read without a wait. An
  // empty path keeps it open in presentation mode and closes it outside that mode.
  view_->slotOpenFile(Q(ClipSuite::folder()->Path() / "kept.mp4"));
  view_->slotOpenFile(QString());
  EXPECT_EQ(d().m_pPlayer->currentFile(), Q(ClipSuite::folder()->Path() / "kept.mp4"));
  view_->setPresentationMode(false);
  view_->slotOpenFile(QString());
  EXPECT_TRUE(d().m_pPlayer->currentFile().isEmpty());
}

}  // namespace
