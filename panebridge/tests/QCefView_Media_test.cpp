// Media over a document: the player laid over the view on ffmpeg-made clips through libVLC
// with dummy outputs, its removal on end and on resize, the delayed re-layout and the scale
// handed to the player's parts.
#include <panebridge/QCefView_Media.h>

#include <clipdeck/BaseVideoLibrary.h>
#include <clipdeck/QKelVideoView.h>
#include <deskhub/MenuEvents.h>

#include <kel_test/MediaClips.h>
#include <kel_test/TempFolder.h>

#include <gtest/gtest.h>

#include <QPointer>
#include <QResizeEvent>
#include <QStandardItemModel>

#include <memory>

namespace {

using kel_test::WaitFor;

// Counts the re-layouts that come with no event and stands in for the core view's scale.
class MediaView : public QCefView_Media {
 public:
  using QCefView_Media::QCefView_Media;
  double scale = 1.0;
  int relayouts = 0;

 protected:
  double DeviceScale() override { return scale; }
  void resizeEvent(QResizeEvent* event) override {
    if (!event) ++relayouts;
    QCefView_Media::resizeEvent(event);
  }
};

// The core's media request: the rectangle in the view's pixels and the file.
struct MediaRequest : NSEditorApi::CKelExternalMedia {
  MediaRequest(const std::filesystem::path& file, int left, int top, int width, int height) {
    put_Left(left);
    put_Top(top);
    put_Width(width);
    put_Height(height);
    put_Path(file.wstring());
  }
};

class QCefViewMediaTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    qputenv("KEL_VLC_ARGS", "--aout=adummy --vout=vdummy");
    folder_ = new kel_test::TempFolder("panebridge-media");
    clips_ = kel_test::MakeMediaClips(folder_->Path());
  }
  static void TearDownTestSuite() {
    NSBaseVideoLibrary::Destroy();
    delete folder_;
  }
  void SetUp() override {
    ASSERT_TRUE(clips_.made) << "ffmpeg could not make the clips";
    window_ = std::make_unique<QWidget>();
    window_->resize(400, 300);
    view_ = new MediaView(window_.get());
    view_->resize(400, 300);
    window_->show();
  }
  void TearDown() override {
    window_.reset();
    // The removed players go on the next pass of the loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  QList<QKelVideoView*> Players() const { return view_->findChildren<QKelVideoView*>(); }

  static kel_test::TempFolder* folder_;
  static kel_test::MediaClips clips_;
  std::unique_ptr<QWidget> window_;
  MediaView* view_ = nullptr;
};

kel_test::TempFolder* QCefViewMediaTest::folder_ = nullptr;
kel_test::MediaClips QCefViewMediaTest::clips_;

TEST_F(QCefViewMediaTest, ASecondStartKeepsTheFirstPlayerPlayingTheFirstFile) {
  MediaRequest video(clips_.video, 20, 30, 160, 120);
  MediaRequest audio(clips_.audio, 0, 0, 50, 50);
  view_->OnMediaStart(&video);
  view_->OnMediaStart(&audio);
  ASSERT_EQ(Players().size(), 1);
  QKelVideoView* player = Players().first();
  EXPECT_EQ(player->geometry(), QRect(20, 30, 160, 120));
  const auto* playlist = player->findChild<QStandardItemModel*>();
  ASSERT_NE(playlist, nullptr);
  ASSERT_EQ(playlist->rowCount(), 1);
  EXPECT_EQ(playlist->item(0, 0)->data(Qt::AccessibleTextRole).toString(),
            QString::fromStdString(clips_.video.string()));
  // Presentation mode: the player shows itself once the video plays.
  EXPECT_TRUE(WaitFor([&] { return player->isVisible(); }));
}

TEST_F(QCefViewMediaTest, AnEmptyRectangleStillCreatesAndStartsThePlayer) {
  for (const QSize size : {QSize(0, 120), QSize(160, 0)}) {
    MediaRequest video(clips_.video, 10, 10, size.width(), size.height());
    view_->OnMediaStart(&video);
    ASSERT_EQ(Players().size(), 1) << size.width() << "x" << size.height();
    QKelVideoView* player = Players().first();
    EXPECT_TRUE(player->geometry().isEmpty());
    EXPECT_TRUE(WaitFor([&] { return player->isVisible(); }));
    view_->OnMediaEnd(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Players().isEmpty());
  }
}

TEST_F(QCefViewMediaTest, EndWithoutAPlayerStartsNoReLayout) {
  for (bool fromResize : {false, true}) view_->OnMediaEnd(fromResize);
  WaitFor([] { return false; }, 250);
  EXPECT_EQ(view_->relayouts, 0);
}

TEST_F(QCefViewMediaTest, EndRemovesThePlayerAndOnlyTheResizeFlagReLaysOut) {
  for (bool fromResize : {false, true}) {
    MediaRequest video(clips_.video, 0, 0, 160, 120);
    view_->OnMediaStart(&video);
    QPointer<QKelVideoView> player = Players().first();
    ASSERT_TRUE(WaitFor([&] { return player->isVisible(); }));
    view_->relayouts = 0;
    view_->OnMediaEnd(fromResize);
    EXPECT_FALSE(player->isVisible()) << "hidden at once";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(player.isNull());
    WaitFor([] { return false; }, 250);
    EXPECT_EQ(view_->relayouts, fromResize ? 1 : 0);
  }
}

TEST_F(QCefViewMediaTest, AResizeWhilePlayingRemovesThePlayerAndTheViewFillsTheWidgetAgain) {
  QWidget* inner = new QWidget(view_);
  inner->setGeometry(0, 0, 400, 300);
  view_->SetViewWidget(inner);
  MediaRequest video(clips_.video, 40, 40, 160, 120);
  view_->OnMediaStart(&video);
  QPointer<QKelVideoView> player = Players().first();
  ASSERT_TRUE(WaitFor([&] { return player->isVisible(); }));

  view_->resize(500, 350);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(player.isNull());
  // Whatever moved the inner view meanwhile, the delayed re-layout fills the widget again.
  inner->setGeometry(40, 40, 160, 120);
  ASSERT_TRUE(WaitFor([&] { return view_->relayouts == 1; }, 5000));
  EXPECT_EQ(inner->geometry(), QRect(0, 0, 500, 350));
  EXPECT_EQ(view_->cef_width, 500);
  EXPECT_EQ(view_->cef_height, 350);
}

TEST_F(QCefViewMediaTest, TheViewScaleReachesThePlayerAndEveryObjectBelowIt) {
  for (double scale : {1.0, 2.0}) {
    view_->scale = scale;
    MediaRequest video(clips_.video, 0, 0, 160, 120);
    view_->OnMediaStart(&video);
    EXPECT_EQ(view_->property("native_dpi").toDouble(), scale);
    const QList<QObject*> below = view_->findChildren<QObject*>();
    ASSERT_FALSE(below.isEmpty());
    for (const QObject* object : below)
      EXPECT_EQ(object->property("native_dpi"), QVariant(scale))
          << object->metaObject()->className() << " " << object->objectName().toStdString();
    view_->OnMediaEnd(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// The player is a child widget: the host may delete it while it plays (deleting the
// view's children, say). The view must then neither touch it again nor refuse new media.
TEST_F(QCefViewMediaTest, APlayerDeletedWhilePlayingIsForgotten) {
  MediaRequest video(clips_.video, 0, 0, 160, 120);
  view_->OnMediaStart(&video);
  QPointer<QKelVideoView> player = Players().first();
  ASSERT_TRUE(WaitFor([&] { return player->isVisible(); }));
  delete player.data();
  view_->relayouts = 0;
  view_->resize(420, 310);  // would end the deleted player
  view_->OnMediaEnd(true);
  WaitFor([] { return false; }, 250);
  EXPECT_EQ(view_->relayouts, 0) << "no player was left to end";
  view_->OnMediaStart(&video);
  ASSERT_EQ(Players().size(), 1);
  QPointer<QKelVideoView> next = Players().first();
  EXPECT_TRUE(WaitFor([&] { return next->isVisible(); }));
}

TEST_F(QCefViewMediaTest, DestroyingTheWidgetWithAPendingReLayoutIsSafe) {
  MediaRequest video(clips_.video, 0, 0, 160, 120);
  view_->OnMediaStart(&video);
  view_->OnMediaEnd(true);
  window_.reset();
  WaitFor([] { return false; }, 250);  // the timer's time passes; nothing may fire
  // Ending media in the destructor also removes a player that still plays.
  auto other = std::make_unique<MediaView>(nullptr);
  other->OnMediaStart(&video);
  other.reset();
}

}  // namespace
