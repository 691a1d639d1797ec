// PNG through libpng (with the alpha plane when there is one), and MNG as a one-frame MNG
// stream around that PNG's chunks.
#include "encoders_p.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <new>

namespace cximage {
namespace {

struct PngSink {
  std::vector<uint8_t>* bytes = nullptr;  // into memory, or
  FILE* file = nullptr;                   // straight onto the stream
  bool failed = false;
};

// libpng calls it through C frames, which no exception may cross: bytes memory cannot hold
// leave by libpng's own error path, which frees what it holds.
void WriteToSink(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  if (sink->bytes) {
    bool kept = true;
    try {
      sink->bytes->insert(sink->bytes->end(), data, data + length);
    } catch (const std::bad_alloc&) {
      kept = false;
    }
    if (!kept) png_error(png, "out of memory");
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

// Row y of a grey picture kept as indices alone: each index's level through the table
// (the grey ramp when there is none; indices beyond it are black).
const uint8_t* GreyFromIndices(const CxRaster& r, const CxIndexed& indexed, uint32_t y,
                               uint8_t* row) {
  const uint8_t* indices = indexed.indices + size_t(y) * r.width;
  const std::vector<CxRgbQuad>& entries = *indexed.entries;
  if (entries.empty()) return indices;
  uint8_t level[256] = {};
  for (size_t i = 0; i < entries.size() && i < 256; ++i) level[i] = entries[i].red;
  for (uint32_t x = 0; x < r.width; ++x) row[x] = level[indices[x]];
  return row;
}

// Row y as the PNG holds it: palette indices, grey levels of a picture kept as indices, the
// caller's red-green-blue rows of a colour picture without colours of its own, or the
// samples of RowSamples.
const uint8_t* WrittenRow(const CxRaster& r, const CxIndexed* indexed, bool palette, uint32_t y,
                          uint8_t* row) {
  if (palette) return indexed->indices + size_t(y) * r.width;
  if (r.rgb.empty() && r.grey) return GreyFromIndices(r, *indexed, y, row);
  if (r.rgb.empty()) return indexed->indices + size_t(y) * r.width * 3;
  return RowSamples(r, y, row);
}

// The bytes zlib at level 1 makes of `data` with `strategy`; SIZE_MAX when it cannot.
size_t PackedSize(std::vector<uint8_t>& data, int strategy) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15, 8, strategy) != Z_OK) return SIZE_MAX;
  std::vector<uint8_t> out(deflateBound(&z, uLong(data.size())));
  z.next_in = data.data();
  z.avail_in = uInt(data.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  const bool done = deflate(&z, Z_FINISH) == Z_STREAM_END;
  const size_t size = z.total_out;
  deflateEnd(&z);
  return done ? size : SIZE_MAX;
}

// zlib's strategy for a picture written for speed, from four bands of two rows (Up-filtered
// as they will be) packed both ways. Run-length matching is the quickest on runs and on
// pictures where nothing repeats (photographs); rows that repeat a short period (tiling
// patterns, hatching) it leaves as literals, which hashed matching packs many times smaller
// in a third of the time.
int StrategyForSpeed(const CxRaster& r, const CxIndexed* indexed, bool palette, size_t rowBytes) {
  constexpr uint32_t kBands = 4, kBandRows = 2;
  if (r.height < 4 * kBands * kBandRows) return Z_RLE;  // too small to be worth a probe
  std::vector<uint8_t> sample, above(rowBytes), row(rowBytes);
  sample.reserve(kBands * kBandRows * (rowBytes + 1));
  for (uint32_t band = 0; band < kBands; ++band) {
    const uint32_t top = uint32_t(uint64_t(r.height) * (2 * band + 1) / (2 * kBands));
    for (uint32_t y = top; y < top + kBandRows; ++y) {
      const uint8_t* over = WrittenRow(r, indexed, palette, y - 1, above.data());
      const uint8_t* samples = WrittenRow(r, indexed, palette, y, row.data());
      sample.push_back(PNG_FILTER_VALUE_UP);
      for (size_t i = 0; i < rowBytes; ++i) sample.push_back(uint8_t(samples[i] - over[i]));
    }
  }
  const size_t runs = PackedSize(sample, Z_RLE), hashed = PackedSize(sample, Z_DEFAULT_STRATEGY);
  return hashed < runs / 2 ? Z_DEFAULT_STRATEGY : Z_RLE;
}

// The colour table as PNG colours, padded with black to the largest index used.
int PaletteOf(const CxIndexed& indexed, png_color* colours) {
  const std::vector<CxRgbQuad>& entries = *indexed.entries;
  uint8_t top = 0;  // a plain loop the compiler turns into wide compares
  for (size_t i = 0; i < indexed.count; ++i)
    top = indexed.indices[i] > top ? indexed.indices[i] : top;
  const int used = top + 1;
  const int count = std::max<int>(used, int(std::min<size_t>(entries.size(), 256)));
  for (int i = 0; i < count; ++i) {
    const CxRgbQuad c = size_t(i) < entries.size() ? entries[size_t(i)] : CxRgbQuad{0, 0, 0, 0};
    colours[i] = png_color{c.red, c.green, c.blue};
  }
  return count;
}

// Kept free of objects with destructors: libpng leaves it by longjmp on errors. `indexed`:
// null, or the picture's indices and table; `palette`: they are written as a palette image.
// `strategy`: zlib's, for a picture written for speed, or -1 for libpng's defaults.
bool WritePng(const CxRaster& r, uint8_t* row, int strategy, const CxIndexed* indexed, bool palette,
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
                         : palette        ? PNG_COLOR_TYPE_PALETTE
                                          : PNG_COLOR_TYPE_RGB;
  png_set_IHDR(png, info, r.width, r.height, 8, colourType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    png_color colours[256];
    png_set_PLTE(png, info, colours, PaletteOf(*indexed, colours));
  }
  if (strategy >= 0) {
    // One filter instead of trying five on every row, and zlib's fastest level: drawn pages
    // are mostly runs and repeated rows, which the Up filter turns into runs of zeros.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_level(png, Z_BEST_SPEED);
    png_set_compression_strategy(png, strategy);
  }
  png_write_info(png, info);
  for (uint32_t y = 0; y < r.height; ++y)
    png_write_row(png, const_cast<png_bytep>(WrittenRow(r, indexed, palette, y, row)));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// How a picture goes out: which of the caller's arrays hold its samples.
struct PngForm {
  bool hasIndices = false;  // one index a pixel, with a colour table
  bool palette = false;     // written as a palette image
  bool rgbRows = false;     // red-green-blue rows the caller holds (CxEncodePngRows)
};

PngForm FormOf(const CxRaster& r, bool forSpeed, const CxIndexed* indexed) {
  PngForm form;
  const size_t pixels = size_t(r.width) * r.height;
  form.hasIndices = indexed && indexed->indices && indexed->entries && indexed->count == pixels;
  // A colour picture of a colour table goes out as its indices.
  form.palette = forSpeed && form.hasIndices && !indexed->entries->empty() && r.alpha.empty() &&
                 !r.grey;
  form.rgbRows = indexed && indexed->indices && r.rgb.empty() && r.alpha.empty() && !r.grey &&
                 !form.palette && indexed->count == pixels * 3;
  return form;
}

// A picture kept as indices alone is written as grey levels or as a palette image.
bool HasColoursToWrite(const CxRaster& r, const PngForm& form) {
  return !r.rgb.empty() || form.rgbRows ||
         (form.hasIndices && r.alpha.empty() && (r.grey || form.palette));
}

bool WritePngTo(const CxRaster& r, bool forSpeed, const CxIndexed* indexed, PngSink* sink,
                std::string& error) {
  const PngForm form = FormOf(r, forSpeed, indexed);
  if (!HasColoursToWrite(r, form)) {
    error = "no colours to write";
    return false;
  }
  std::vector<uint8_t> row(size_t(r.width) * ChannelsOf(r));
  const CxIndexed* table = form.hasIndices || form.rgbRows ? indexed : nullptr;
  const size_t sampledRow = form.palette ? r.width : row.size();
  const int strategy = forSpeed ? StrategyForSpeed(r, table, form.palette, sampledRow) : -1;
  if (!WritePng(r, row.data(), strategy, table, form.palette, sink)) {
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

bool CxEncodePngRows(FILE* stream, const uint8_t* rows, uint32_t width, uint32_t height,
                     uint32_t channels, const std::vector<CxRgbQuad>& palette, std::string* error) {
  std::string reason = "bad rows";
  if (stream && rows && width > 0 && height > 0 && width <= CxImage::kMaxSide &&
      height <= CxImage::kMaxSide && uint64_t(width) * height <= CxImage::kMaxPixels &&
      (channels == 1 || (channels == 3 && palette.empty()))) {
    CxRaster raster;
    raster.width = width;
    raster.height = height;
    // The rows are grey levels, indices into the table, or red-green-blue samples.
    raster.grey = channels == 1 && palette.empty();
    const cximage::CxIndexed indexed{rows, size_t(width) * height * channels, &palette};
    try {
      if (cximage::EncodePng(raster, stream, true, reason, &indexed)) return true;
    } catch (const std::bad_alloc&) {
      reason = "out of memory";
    }
  }
  if (error) *error = reason;
  return false;
}
