/*
 * Builds libVLC's start arguments and sets the environment variable for its plug-in search.
 */
#include "vlcqt/Common.h"

#include <tessel/SystemUtils.h>

#include <QDir>
#include <QRegularExpression>

#include <cstdlib>

namespace VlcCommon {

QStringList args() {
  QStringList list = {QStringLiteral("--intf=dummy"),       QStringLiteral("--ignore-config"),
                      QStringLiteral("--no-video-title-show"), QStringLiteral("--no-osd"),
                      QStringLiteral("--no-stats"),          QStringLiteral("--no-media-library"),
                      QStringLiteral("--no-xlib"),           QStringLiteral("--quiet")};
  const QString extra = qEnvironmentVariable("KEL_VLC_ARGS");
  // Blanks at the ends add no empty words: " --aout=dummy " adds one, an unset variable none.
  list += extra.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
  return list;
}

bool setPluginPath(const QString& path) {
  // QDir takes an empty path for the current folder, which exists, so test for it first.
  if (path.isEmpty() || !QDir(path).exists()) return false;
  // libVLC splits the variable at ':': such a folder would name other, relative folders.
  const QString folder = QDir::cleanPath(QDir(path).absolutePath());
  // Checked on the absolute path, as a parent folder's name may hold the ':'.
  if (!NSSystemUtils::IsPathListEntry(folder.toStdWString())) return false;
  return qputenv("VLC_PLUGIN_PATH", QFile::encodeName(folder));
}

}  // namespace VlcCommon
