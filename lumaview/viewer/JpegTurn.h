// Quarter turns of JPEG files without decoding them: libjpeg-turbo's lossless transform turns
// the compressed blocks and copies every extra marker (EXIF, ICC profile, comments), so
// neither quality nor metadata is lost. Any thread; nothing throws.
//
// A picture whose partial edge blocks would have to move to the left or top (a 600-row
// picture of 16-row blocks turned clockwise) cannot turn losslessly: it is decoded, turned
// and encoded again at about its own quality and subsampling, with the same markers, so it
// keeps every pixel row and its metadata.
#pragma once

#include <QByteArray>

namespace NSLumaview {

// `degrees`: 90, 180 or -90, clockwise as the picture is shown. `mirrored`: the file's EXIF
// orientation shows the stored picture mirrored, so the stored blocks turn the other way
// (the orientation marker is copied unchanged). Bytes after the picture's end marker (the
// motion clip phones append, a second picture) follow the turned picture unchanged. Answers
// the new file's bytes; empty when libjpeg-turbo cannot read the file (or it is CMYK and
// cannot turn losslessly), or when where the picture ends cannot be found (JpegEnd), since
// the bytes after it could not be kept.
QByteArray TurnJpeg(const QByteArray& jpeg, int degrees, bool mirrored);

// The offset just past the end marker that closes the picture, found by walking its
// segments and its entropy-coded data (an EXIF thumbnail's own end marker does not count);
// -1 when the walk cannot prove where the picture ends: no end marker, or other bytes where
// a marker must stand (stray bytes that libjpeg skips with a warning).
qsizetype JpegEnd(const QByteArray& jpeg);

}  // namespace NSLumaview
