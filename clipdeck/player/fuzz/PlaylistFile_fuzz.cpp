// Fuzz target of the playlist file: any bytes in "settings.xml" load as some list, or as
// none, and never crash or read out of bounds. Seeds: files the player writes.
#include "VideoPlaylist.h"

#include <QApplication>
#include <QFile>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QTemporaryDir* home = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "PlaylistFile_fuzz";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    auto* folder = new QTemporaryDir();
    setenv("XDG_DATA_HOME", folder->path().toUtf8().constData(), 1);
    return folder;
  }();
  (void)home;
  QVideoPlaylist playlist(nullptr);
  QFile file(playlist.PlaylistFilePath());
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
  file.write(reinterpret_cast<const char*>(data), qint64(size));
  file.close();
  playlist.Load();
  if (playlist.Model()->rowCount() > int(size)) std::abort();
  return 0;
}
