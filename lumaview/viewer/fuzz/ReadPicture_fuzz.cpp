// Fuzz target of the viewer's picture reading: any bytes, in any of the formats Qt's image
// plug-ins recognise, give a picture or a null image and never crash or read out of bounds.
// The seeds are 6 x 4 gradients made with ImageMagick (convert -size 6x4 gradient:red-blue
// -depth 8 -strip seed.EXT) and a two-shape SVG written by hand.
#include "PictureFiles.h"

#include <QBuffer>
#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QGuiApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "ReadPicture_fuzz";
    static char* argv[] = {name, nullptr};
    return new QGuiApplication(argc, argv);
  }();
  (void)app;
  QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  const NSLumaview::Picture picture = NSLumaview::ReadPicture(&buffer);
  if (!picture.image.isNull() && picture.image.sizeInBytes() > NSLumaview::kMaxPictureBytes)
    std::abort();
  return 0;
}
