// Not part of the interface: the file suffixes the player offers and accepts by drop.
#pragma once

#include <QStringList>

namespace CMediaSuffixes {

// Lower case, without the dot, in the order the add dialog lists them.
const QStringList& Video();
const QStringList& Audio();
// Whether the lower-cased suffix is in either list.
bool IsMedia(const QString& suffix);
// The add dialog's filter: video files, audio files, all files.
QString DialogFilter();

}  // namespace CMediaSuffixes
