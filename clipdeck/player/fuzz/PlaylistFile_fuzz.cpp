// Fuzz target of the playlist file: any bytes in "settings.xml" load as some list, or as
// none, and never crash or read out of bounds. Seeds: files the player writes.
#include "VideoPlaylist.h"

#include <QApplication>
#include <QFile>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

// One panel serves every input; its rows are cleared before each. The application and the
// panel stay until the process ends (reachable, as Qt expects of its application object);
// the scratch data folder is removed at exit.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QVideoPlaylist* panel = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "PlaylistFile_fuzz";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    static QTemporaryDir home;
    setenv("XDG_DATA_HOME", home.path().toUtf8().constData(), 1);
    return new QVideoPlaylist(nullptr);
  }();
  QVideoPlaylist& playlist = *panel;
  playlist.slotButtonClear();
  QFile file(playlist.PlaylistFilePath());
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
  file.write(reinterpret_cast<const char*>(data), qint64(size));
  file.close();
  playlist.Load();
  if (playlist.Model()->rowCount() > int(size)) std::abort();
  return 0;
}
