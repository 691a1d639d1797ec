// PNG through libpng (with the alpha plane when there is one), and MNG as a one-frame MNG
// stream around that PNG's chunks.
#include "encoders_p.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

namespace cximage {
namespace {

struct PngSink {
  std::vector<uint8_t>* bytes = nullptr;  // into memory, or
  FILE* file = nullptr;                   // straight onto the stream
  bool failed = false;
};

void WriteToSink(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  if (sink->bytes) {
    sink->bytes->insert(sink->bytes->end(), data, data + length);
  } else if (!sink->failed && std::fwrite(data, 1, length, sink->file) != length) {
    sink->failed = true;
  }
}

void FlushNothing(png_structp) {}

size_t ChannelsOf(const CxRaster& r) {
  return !r.alpha.empty() ? 4 : r.grey ? 1 : 3;
}

// Row y of the raster in the PNG's sample layout; rgb rows are used as they are.
const uint8_t* RowSamples(const CxRaster& r, uint32_t y, uint8_t* row) {
  const size_t channels = ChannelsOf(r);
  const uint8_t* rgb = &r.rgb[size_t(y) * r.width * 3];
  if (channels == 3) return rgb;
  const uint8_t* alpha = channels == 4 ? &r.alpha[size_t(y) * r.width] : nullptr;
  for (uint32_t x = 0; x < r.width; ++x) {
    if (channels == 1) {
      row[x] = rgb[size_t(x) * 3];
      continue;
    }
    std::memcpy(row + size_t(x) * 4, rgb + size_t(x) * 3, 3);
    row[size_t(x) * 4 + 3] = alpha[x];
  }
  return row;
}

// What a PNG is written from: its colour type and colour table, and its rows, either held
// as the PNG has them (`rows`, `stride` bytes apart) or made from a raster.
struct PngSource {
  uint32_t width = 0;
  uint32_t height = 0;
  int colourType = PNG_COLOR_TYPE_RGB;
  png_color colours[256] = {};
  int colourCount = 0;
  const uint8_t* rows = nullptr;
  size_t stride = 0;
  const CxRaster* raster = nullptr;  // when `rows` is null
};

// The colour table as PNG colours, padded with black to the largest of `count` indices.
int PaletteOf(const uint8_t* indices, size_t count, const std::vector<CxRgbQuad>& entries,
              png_color* colours) {
  const int used = count == 0 ? 1 : *std::max_element(indices, indices + count) + 1;
  const int size = std::max<int>(used, int(std::min<size_t>(entries.size(), 256)));
  for (int i = 0; i < size; ++i) {
    const CxRgbQuad c = size_t(i) < entries.size() ? entries[size_t(i)] : CxRgbQuad{0, 0, 0, 0};
    colours[i] = png_color{c.red, c.green, c.blue};
  }
  return size;
}

// Kept free of objects with destructors: libpng leaves it by longjmp on errors. `row`: room
// for one row of samples made from a raster.
bool WritePng(const PngSource& source, uint8_t* row, bool forSpeed, PngSink* sink) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_set_write_fn(png, sink, WriteToSink, FlushNothing);
  png_set_IHDR(png, info, source.width, source.height, 8, source.colourType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (source.colourType == PNG_COLOR_TYPE_PALETTE)
    png_set_PLTE(png, info, source.colours, source.colourCount);
  if (forSpeed) {
    // One filter instead of trying five on every row, and zlib's run-length matching: drawn
    // pages are mostly runs and repeated rows, which the Up filter turns into runs of zeros
    // that it packs well without the hashing of even the fastest level.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_level(png, Z_BEST_SPEED);
    png_set_compression_strategy(png, Z_RLE);
  }
  png_write_info(png, info);
  for (uint32_t y = 0; y < source.height; ++y) {
    const uint8_t* samples =
        source.rows ? source.rows + size_t(y) * source.stride : RowSamples(*source.raster, y, row);
    png_write_row(png, const_cast<png_bytep>(samples));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool WriteSource(const PngSource& source, size_t rowBytes, bool forSpeed, PngSink* sink,
                 std::string& error) {
  std::vector<uint8_t> row(rowBytes);
  if (!WritePng(source, row.data(), forSpeed, sink)) {
    error = "PNG encoder error";
    return false;
  }
  if (sink->failed) {
    error = "write error";
    return false;
  }
  return true;
}

// `indexed`: null, or the indices and table of an 8-bit image. Written for speed, an opaque
// image of colours with a table goes out as a palette image; a grey ramp's indices are the
// grey samples when the raster holds no colours.
bool WritePngTo(const CxRaster& r, bool forSpeed, const CxIndexed* indexed, PngSink* sink,
                std::string& error) {
  const bool indices =
      indexed && indexed->indices && indexed->indices->size() == size_t(r.width) * r.height;
  const bool palette = forSpeed && indices && indexed->entries && !indexed->entries->empty();
  const bool greyLevels = indices && r.grey && r.rgb.empty();
  PngSource source;
  source.width = r.width;
  source.height = r.height;
  source.raster = &r;
  source.colourType = !r.alpha.empty() ? PNG_COLOR_TYPE_RGB_ALPHA
                      : r.grey         ? PNG_COLOR_TYPE_GRAY
                      : palette        ? PNG_COLOR_TYPE_PALETTE
                                       : PNG_COLOR_TYPE_RGB;
  if (source.colourType == PNG_COLOR_TYPE_PALETTE)
    source.colourCount = PaletteOf(indexed->indices->data(), indexed->indices->size(),
                                   *indexed->entries, source.colours);
  if (source.colourType == PNG_COLOR_TYPE_PALETTE ||
      (source.colourType == PNG_COLOR_TYPE_GRAY && greyLevels)) {
    source.rows = indexed->indices->data();
    source.stride = r.width;
  }
  return WriteSource(source, size_t(r.width) * ChannelsOf(r), forSpeed, sink, error);
}

}  // namespace

bool EncodePngToMemory(const CxRaster& r, std::vector<uint8_t>& png, std::string& error) {
  png.clear();
  PngSink sink;
  sink.bytes = &png;
  return WritePngTo(r, false, nullptr, &sink, error);
}

bool EncodePng(const CxRaster& r, FILE* out, bool forSpeed, std::string& error,
               const CxIndexed* indexed) {
  PngSink sink;
  sink.file = out;
  return WritePngTo(r, forSpeed, indexed, &sink, error);
}

}  // namespace cximage

bool CxEncodePngRows(FILE* stream, const uint8_t* rows, uint32_t width, uint32_t height,
                     uint32_t channels, const std::vector<CxRgbQuad>& palette, bool forSpeed,
                     std::string* error) {
  std::string reason;
  if (!stream || !rows || width == 0 || height == 0 || (channels != 1 && channels != 3) ||
      (channels == 3 && !palette.empty()) || width > CxImage::kMaxSide ||
      height > CxImage::kMaxSide || uint64_t(width) * height > CxImage::kMaxPixels) {
    reason = "bad rows";
  } else {
    cximage::PngSource source;
    source.width = width;
    source.height = height;
    source.rows = rows;
    source.stride = size_t(width) * channels;
    source.colourType = channels == 3     ? PNG_COLOR_TYPE_RGB
                        : palette.empty() ? PNG_COLOR_TYPE_GRAY
                                          : PNG_COLOR_TYPE_PALETTE;
    if (source.colourType == PNG_COLOR_TYPE_PALETTE)
      source.colourCount =
          cximage::PaletteOf(rows, size_t(width) * height, palette, source.colours);
    cximage::PngSink sink;
    sink.file = stream;
    try {
      if (cximage::WriteSource(source, 0, forSpeed, &sink, reason)) return true;
    } catch (const std::bad_alloc&) {
      reason = "out of memory";
    }
  }
  if (error) *error = reason;
  return false;
}

namespace cximage {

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
