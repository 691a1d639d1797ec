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

size_t ChannelsOf(const CxRaster& r) { return !r.alpha.empty() ? 4 : r.grey ? 1 : 3; }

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

// The colour table as PNG colours, padded with black to the largest index used.
int PaletteOf(const CxIndexed& indexed, png_color* colours) {
  const std::vector<uint8_t>& indices = *indexed.indices;
  const std::vector<CxRgbQuad>& entries = *indexed.entries;
  const int used = indices.empty() ? 1 : *std::max_element(indices.begin(), indices.end()) + 1;
  const int count = std::max<int>(used, int(std::min<size_t>(entries.size(), 256)));
  for (int i = 0; i < count; ++i) {
    const CxRgbQuad c = size_t(i) < entries.size() ? entries[size_t(i)] : CxRgbQuad{0, 0, 0, 0};
    colours[i] = png_color{c.red, c.green, c.blue};
  }
  return count;
}

// Kept free of objects with destructors: libpng leaves it by longjmp on errors. `indexed`:
// null, or the indices and table to write as a palette image.
bool WritePng(const CxRaster& r, uint8_t* row, bool forSpeed, const CxIndexed* indexed,
              PngSink* sink) {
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
                         : indexed        ? PNG_COLOR_TYPE_PALETTE
                                          : PNG_COLOR_TYPE_RGB;
  png_set_IHDR(png, info, r.width, r.height, 8, colourType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    png_color colours[256];
    png_set_PLTE(png, info, colours, PaletteOf(*indexed, colours));
  }
  if (forSpeed) {
    // One filter instead of trying five on every row, and zlib's run-length matching: drawn
    // pages are mostly runs and repeated rows, which the Up filter turns into runs of zeros
    // that it packs well without the hashing of even the fastest level.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_level(png, Z_BEST_SPEED);
    png_set_compression_strategy(png, Z_RLE);
  }
  png_write_info(png, info);
  // Indices are the rows of a palette image, and of a grey one whose levels they are.
  const bool rowsAreIndices = colourType == PNG_COLOR_TYPE_PALETTE ||
                              (colourType == PNG_COLOR_TYPE_GRAY && indexed && r.rgb.empty());
  for (uint32_t y = 0; y < r.height; ++y) {
    const uint8_t* samples = rowsAreIndices ? indexed->indices->data() + size_t(y) * r.width
                                            : RowSamples(r, y, row);
    png_write_row(png, const_cast<png_bytep>(samples));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool WritePngTo(const CxRaster& r, bool forSpeed, const CxIndexed* indexed, PngSink* sink,
                std::string& error) {
  std::vector<uint8_t> row(size_t(r.width) * ChannelsOf(r));
  const bool indices = indexed && indexed->indices &&
                       indexed->indices->size() == size_t(r.width) * r.height;
  const bool palette = forSpeed && indices && indexed->entries && !indexed->entries->empty();
  // A grey ramp's indices stand in for colours that were never made.
  const bool greyLevels = indices && r.grey && r.rgb.empty();
  if (!WritePng(r, row.data(), forSpeed, palette || greyLevels ? indexed : nullptr, sink)) {
    error = "PNG encoder error";
    return false;
  }
  if (sink->failed) {
    error = "write error";
    return false;
  }
  return true;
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
