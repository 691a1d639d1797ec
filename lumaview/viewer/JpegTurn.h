// Quarter turns of JPEG files without decoding them: libjpeg-turbo's lossless transform turns
// the compressed blocks and copies every extra marker (EXIF, ICC profile, comments), so
// neither quality nor metadata is lost. Any thread; nothing throws.
#pragma once

#include <QByteArray>

namespace NSLumaview {

// `degrees`: 90, 180 or -90, clockwise as the picture is shown. `mirrored`: the file's EXIF
// orientation shows the stored picture mirrored, so the stored blocks turn the other way
// (the orientation marker is copied unchanged). A partial block row or column at the right
// or bottom edge cannot be turned losslessly and is dropped (less than 16 pixels).
// Answers the new file's bytes; empty when libjpeg-turbo cannot read the file.
QByteArray TurnJpeg(const QByteArray& jpeg, int degrees, bool mirrored);

}  // namespace NSLumaview
