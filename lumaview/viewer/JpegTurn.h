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
// (the orientation marker is copied unchanged). Answers the new file's bytes; empty when
// libjpeg-turbo cannot read the file (or it is CMYK and cannot turn losslessly).
QByteArray TurnJpeg(const QByteArray& jpeg, int degrees, bool mirrored);

}  // namespace NSLumaview
