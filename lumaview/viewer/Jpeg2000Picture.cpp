/*
 * Recognises JPEG 2000 data by its first bytes and decodes it from memory with OpenJPEG into a
 * QImage. DecodeJpeg2000 reads the header, checks size and layout, and only then decodes; ToQImage
 * builds each pixel from Sample, which relies on those checks. The result carries a picture, a
 * problem text or the tooLarge flag.
 */
#include "Jpeg2000Picture.h"

#include <cximage/OpenJpegHandles.h>
#include <cximage/OpenJpegMemoryStream.h>

#include <algorithm>
#include <cstdint>

namespace NSLumaview {

namespace {

// Its length is taken with sizeof less the closing zero, because the text starts with zero bytes
// and would count as empty.
const char kJp2Signature[] = "\x00\x00\x00\x0CjP  \r\n\x87\n";
const char kJ2kSignature[] = "\xFF\x4F\xFF\x51";

// Keeps OpenJPEG's first error as the reason; its warnings and information are dropped.
void KeepError(const char* message, void* data) {
  auto* reason = static_cast<QString*>(data);
  if (reason->isEmpty()) *reason = QString::fromUtf8(message).trimmed();
}
void Quiet(const char*, void*) {}

// One to four components (grey, grey and alpha, RGB or RGBA) of 1 to 16 bits, as the header
// declares them; decoded samples are checked apart.
bool UsableLayout(const opj_image_t& image) {
  if (image.numcomps < 1 || image.numcomps > 4 || !image.comps) return false;
  for (OPJ_UINT32 c = 0; c < image.numcomps; ++c) {
    const opj_image_comp_t& comp = image.comps[c];
    if (comp.prec < 1 || comp.prec > 16 || comp.dx < 1 || comp.dy < 1 || comp.w < 1 || comp.h < 1)
      return false;
  }
  return true;
}

bool Decoded(const opj_image_t& image) {
  for (OPJ_UINT32 c = 0; c < image.numcomps; ++c)
    if (!image.comps[c].data) return false;
  return true;
}

// Component c's sample for picture pixel (x, y), scaled to 0..255: the sample whose area
// on the reference grid holds the pixel, which lies the image's origin further on (the
// edge's sample for pixels before the component's first).
int Sample(const opj_image_t& image, const opj_image_comp_t& comp, OPJ_UINT32 x, OPJ_UINT32 y) {
  const uint64_t gridX = uint64_t(image.x0) + x, gridY = uint64_t(image.y0) + y;
  // With an origin of 0 and a step of 2, pixels 4 and 5 both take sample 2.
  const uint64_t cx =
      std::clamp<uint64_t>(gridX / comp.dx, comp.x0, uint64_t(comp.x0) + comp.w - 1);
  const uint64_t cy =
      std::clamp<uint64_t>(gridY / comp.dy, comp.y0, uint64_t(comp.y0) + comp.h - 1);
  int value = comp.data[size_t(cy - comp.y0) * comp.w + size_t(cx - comp.x0)];
  // Signed samples are shifted to start at 0: with 8 bits, -128 becomes 0 and 127 becomes 255.
  if (comp.sgnd) value += 1 << (comp.prec - 1);
  const int top = (1 << comp.prec) - 1;
  // For 12 bits the top is 4095, so 2048 becomes 127.
  return std::clamp(value, 0, top) * 255 / top;
}

// Chroma is centred on 128: y 100, cb 128, cr 228 gives red 240, green 28, blue 100.
QRgb YccToRgb(int y, int cb, int cr) {
  cb -= 128;
  cr -= 128;
  return qRgb(std::clamp(int(y + 1.402 * cr), 0, 255),
              std::clamp(int(y - 0.344136 * cb - 0.714136 * cr), 0, 255),
              std::clamp(int(y + 1.772 * cb), 0, 255));
}

QImage ToQImage(const opj_image_t& image) {
  const OPJ_UINT32 width = image.x1 - image.x0, height = image.y1 - image.y0;
  const bool alpha = image.numcomps == 2 || image.numcomps == 4;
  const bool ycc = image.color_space == OPJ_CLRSPC_SYCC && image.numcomps >= 3;
  QImage out(int(width), int(height), alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  // Qt gives a null image when it cannot allocate one; DecodeJpeg2000 reports that as too large.
  if (out.isNull()) return out;
  for (OPJ_UINT32 y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(int(y)));
    for (OPJ_UINT32 x = 0; x < width; ++x) {
      const int first = Sample(image, image.comps[0], x, y);
      QRgb pixel = qRgb(first, first, first);
      if (image.numcomps >= 3) {
        const int second = Sample(image, image.comps[1], x, y);
        const int third = Sample(image, image.comps[2], x, y);
        pixel = ycc ? YccToRgb(first, second, third) : qRgb(first, second, third);
      }
      // Alpha is the last component, the second of two or the fourth of four.
      const int a = alpha ? Sample(image, image.comps[image.numcomps - 1], x, y) : 255;
      line[x] = qRgba(qRed(pixel), qGreen(pixel), qBlue(pixel), a);
    }
  }
  return alpha ? out.convertToFormat(QImage::Format_ARGB32_Premultiplied) : out;
}

}  // namespace

bool IsJpeg2000(const QByteArray& bytes) {
  return bytes.startsWith(QByteArray(kJp2Signature, sizeof kJp2Signature - 1)) ||
         bytes.startsWith(QByteArray(kJ2kSignature, sizeof kJ2kSignature - 1));
}

Jpeg2000Result DecodeJpeg2000(const QByteArray& bytes, qint64 maxBytes) {
  Jpeg2000Result result;
  const bool jp2 = bytes.startsWith(QByteArray(kJp2Signature, sizeof kJp2Signature - 1));
  cximage::OpenJpegCodec codec(opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
  QString reason;
  // The handler writes through this pointer, so the string must live through the decoding calls.
  opj_set_error_handler(codec.get(), KeepError, &reason);
  opj_set_warning_handler(codec.get(), Quiet, nullptr);
  opj_set_info_handler(codec.get(), Quiet, nullptr);
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  cximage::OpenJpegMemory memory{reinterpret_cast<const unsigned char*>(bytes.constData()),
                                 size_t(bytes.size())};
  auto stream = cximage::OpenJpegMemoryStream(&memory);
  opj_image_t* header = nullptr;
  const auto damaged = [&] {
    result.problem = QStringLiteral("it is a damaged JPEG 2000 picture");
    if (!reason.isEmpty()) result.problem += " (" + reason + ")";
    return result;
  };
  const bool read = stream && opj_setup_decoder(codec.get(), &parameters) &&
                    opj_read_header(stream.get(), codec.get(), &header);
  // Takes the header image over before the checks, so the early returns need no clean-up of their
  // own.
  cximage::OpenJpegImage image(header);
  if (!read || !image || image->x1 <= image->x0 || image->y1 <= image->y0) return damaged();
  // Declared sizes and layout are checked before OpenJPEG allocates the samples.
  if (qint64(image->x1 - image->x0) * (image->y1 - image->y0) * 4 > maxBytes) {
    result.tooLarge = true;
    return result;
  }
  if (!UsableLayout(*image)) {
    result.problem = QStringLiteral("its JPEG 2000 components are not grey, RGB or RGBA");
    return result;
  }
  // Success of both calls is not taken as proof of samples: Decoded makes sure that each component
  // has its data before Sample reads it.
  if (!opj_decode(codec.get(), stream.get(), image.get()) ||
      !opj_end_decompress(codec.get(), stream.get()) || !Decoded(*image))
    return damaged();
  result.image = ToQImage(*image);
  result.tooLarge = result.image.isNull();
  return result;
}

}  // namespace NSLumaview
