// JPEG 2000 pictures (JP2 files and bare J2K codestreams) decoded through OpenJPEG, which
// Debian's Qt has no image plug-in for. GUI thread or any other: no shared state.
// Failure: a null image and the reason in a few words; nothing throws.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace NSLumaview {

// True when the bytes start as a JP2 file or a J2K codestream.
bool IsJpeg2000(const QByteArray& bytes);

struct Jpeg2000Result {
  QImage image;           // null on failure
  bool tooLarge = false;  // refused for its size
  QString problem;        // else why it is null, in a few words
};

// Decodes grey, grey with alpha, RGB (or sYCC) and RGBA pictures at any sample depth up to
// 16 bits; components stored at a lower resolution are spread over the whole picture. A
// declared size above `maxBytes` of 32-bit samples is refused before any sample is decoded.
Jpeg2000Result DecodeJpeg2000(const QByteArray& bytes, qint64 maxBytes);

}  // namespace NSLumaview
