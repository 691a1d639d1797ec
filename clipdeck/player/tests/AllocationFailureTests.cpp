// The player library's interface when memory runs out: a player made beforehand is given
// files, its playlist saved and loaded, its panels moved and a problem shown, while the Nth
// allocation of the process fails, for N swept over the whole run. No exception may leave
// the library and the player stays usable: with nothing failing the same calls work.
#include <clipdeck/BaseVideoLibrary.h>
#include <clipdeck/QKelVideoView.h>

#include <gtest/gtest.h>
#include <kel_test/FailingAllocations.h>
#include <kel_test/TempFolder.h>

#include <QApplication>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <vector>

namespace {

// One pass over the calls a host makes; the texts are made beforehand, since what the
// pass allocates itself would fail too. setFooterVisible is left out: Qt's own polish of a
// widget shown or hidden keeps a reference to the style sheet's text when an allocation in
// it fails (a leak inside Qt, which is not exception-safe there).
struct Calls {
  QStringList files;
  QString single, addons, problem;

  void Run(QKelVideoView& view) {
    view.SavePlayListAddons(addons);
    view.AddFilesToPlaylist(files, false);
    view.setMedia(single);
    view.SavePlaylist();
    view.LoadPlaylist();
    view.Playlist(0);
    view.Playlist(0);
    view.ShowProblem(single, problem);
    view.Stop();
  }
};

}  // namespace

TEST(ClipdeckAllocationFailure, NoExceptionLeavesThePlayerWhateverAllocationFails) {
  qputenv("KEL_VLC_ARGS", "--aout=adummy --vout=vdummy");
  kel_test::TempFolder folder("clipdeck-allocation");
  Calls calls;
  for (const char* name : {"a.mp4", "b.mp3", "c\rd.mkv"})
    calls.files << QString::fromStdString((folder / name).string());
  calls.single = QString::fromStdString((folder / "missing.mp4").string());
  calls.addons = "/kel-tests/" + QString::fromStdString(folder.Path().filename().string());
  calls.problem = "it is not there";
  const std::filesystem::path saved =
      QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString() +
      calls.addons.toStdString();
  // Each run starts with a new player and no saved playlist, so that runs do not grow.
  std::unique_ptr<QWidget> window;
  QKelVideoView* view = nullptr;
  const auto fresh = [&] {
    window = std::make_unique<QWidget>();
    window->resize(320, 200);
    view = new QKelVideoView(window.get(), 49, 52, 55);
    view->resize(320, 200);
    std::filesystem::remove_all(saved);
  };
  const std::vector<uint64_t> escapes =
      kel_test::EscapesWhileAllocationsFail(fresh, [&] { calls.Run(*view); });
  EXPECT_TRUE(escapes.empty()) << "std::bad_alloc left the player when allocation "
                               << escapes.front() << " failed, and at " << escapes.size() - 1
                               << " more";
  // With nothing failing the calls save the playlist.
  fresh();
  calls.Run(*view);
  EXPECT_TRUE(std::filesystem::exists(saved / "settings.xml"));
  window.reset();
  std::filesystem::remove_all(saved);
  NSBaseVideoLibrary::Destroy();
}
