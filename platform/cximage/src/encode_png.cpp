// PNG through libpng (with the alpha plane when there is one), and MNG as a one-frame MNG
// stream around that PNG's chunks.
#include "encoders_p.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>

namespace cximage {
namespace {

struct PngSink {
  std::vector<uint8_t>* bytes;
};

void WriteToSink(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  sink->bytes->insert(sink->bytes->end(), data, data + length);
}

void FlushNothing(png_structp) {}

// Kept free of objects with destructors: libpng leaves it by longjmp on errors.
bool WritePng(const CxRaster& r, const std::vector<png_bytep>& rows, PngSink* sink) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_set_write_fn(png, sink, WriteToSink, FlushNothing);
  const int colourType = !r.alpha.empty() ? PNG_COLOR_TYPE_RGB_ALPHA
                         : r.grey         ? PNG_COLOR_TYPE_GRAY
                                          : PNG_COLOR_TYPE_RGB;
  png_set_IHDR(png, info, r.width, r.height, 8, colourType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_rows(png, const_cast<png_bytepp>(rows.data()), r.height);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool EncodePngToMemory(const CxRaster& r, std::vector<uint8_t>& png, std::string& error) {
  const size_t channels = !r.alpha.empty() ? 4 : r.grey ? 1 : 3;
  std::vector<uint8_t> samples(size_t(r.width) * r.height * channels);
  for (size_t i = 0; i < size_t(r.width) * r.height; ++i) {
    uint8_t* dst = &samples[i * channels];
    if (channels == 1) {
      dst[0] = r.rgb[i * 3];
      continue;
    }
    std::memcpy(dst, &r.rgb[i * 3], 3);
    if (channels == 4) dst[3] = r.alpha[i];
  }
  std::vector<png_bytep> rows(r.height);
  for (uint32_t y = 0; y < r.height; ++y) rows[y] = &samples[size_t(y) * r.width * channels];
  png.clear();
  PngSink sink{&png};
  if (!WritePng(r, rows, &sink)) {
    error = "PNG encoder error";
    return false;
  }
  return true;
}

bool EncodePng(const CxRaster& r, FILE* out, std::string& error) {
  std::vector<uint8_t> png;
  return EncodePngToMemory(r, png, error) && WriteAll(out, png, error);
}

namespace {

void AppendChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  PutBe32(out, uint32_t(data.size()));
  const size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutBe32(out, uint32_t(crc32(0, &out[typeAt], uInt(out.size() - typeAt))));
}

}  // namespace

// MNG-VLC: MHDR, the PNG datastream's chunks, MEND.
bool EncodeMng(const CxRaster& r, FILE* out, std::string& error) {
  std::vector<uint8_t> png;
  if (!EncodePngToMemory(r, png, error)) return false;
  static const uint8_t kSignature[8] = {0x8A, 'M', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<uint8_t> file(kSignature, kSignature + 8);
  std::vector<uint8_t> header;
  PutBe32(header, r.width);
  PutBe32(header, r.height);
  PutBe32(header, 1);  // ticks per second
  PutBe32(header, 1);  // layers
  PutBe32(header, 1);  // frames
  PutBe32(header, 1);  // play time
  PutBe32(header, 1);  // simplicity: VLC profile, nothing else declared
  AppendChunk(file, "MHDR", header);
  file.insert(file.end(), png.begin() + 8, png.end());
  AppendChunk(file, "MEND", {});
  return WriteAll(out, file, error);
}

}  // namespace cximage
