/*
 * Holds the video and audio suffix lists and derives from them both the add dialog's filter text
 * and the suffix test, so a suffix added to a list reaches both uses.
 */
#include "MediaSuffixes.h"

namespace CMediaSuffixes {
namespace {

QString Patterns(const QStringList& suffixes) {
  QStringList patterns;
  for (const QString& suffix : suffixes) patterns << "*." + suffix;
  return patterns.join(' ');
}

}  // namespace

const QStringList& Video() {
  static const QStringList list = {"webm", "mkv", "flv", "ogg", "avi", "mov", "wmv",
                                   "mp4",  "mpg", "mpeg", "mpe", "mpv", "m2v", "m4v",
                                   "3gp",  "3g2", "f4v",  "m2ts", "mts"};
  return list;
}

const QStringList& Audio() {
  static const QStringList list = {"flac", "mp3", "ogg", "wav", "wma", "ape", "mp2"};
  return list;
}

// The lists are lower case, so the argument is lowered first: "MP4" matches, while ".mp4" with its
// dot does not.
bool IsMedia(const QString& suffix) {
  const QString lower = suffix.toLower();
  return Video().contains(lower) || Audio().contains(lower);
}

QString DialogFilter() {
  return "All Video Files (" + Patterns(Video()) + ");;All Audio Files (" + Patterns(Audio()) +
         ");;All files (*.*)";
}

}  // namespace CMediaSuffixes
