#include "core/JpxDecode.h"

#include <cximage/OpenJpegHandles.h>
#include <cximage/OpenJpegMemoryStream.h>

#include <algorithm>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <memory>
#include <new>
#include <numeric>
#include <vector>

#include "core/YccPixel.h"

namespace {

const unsigned char kJp2Signature[12] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50,
                                         0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
const unsigned char kJp2FileType[16] = {0x00, 0x00, 0x00, 0x00, 0x66, 0x74, 0x79, 0x70,
                                        0x6A, 0x70, 0x32, 0x20, 0x00, 0x00, 0x00, 0x00};

// The first reason names the cause. A reason memory cannot hold is given as a short one,
// which fits an empty string's own room.
void keepFirstReason(std::string* error, const char* message) noexcept {
  if (!error->empty()) return;
  try {
    *error = message;
  } catch (const std::bad_alloc&) {
    *error = "out of memory";
  }
}

// OpenJPEG calls it through its C frames, which no exception may cross.
void keepError(const char* message, void* user) {
  std::string* error = static_cast<std::string*>(user);
  if (!error->empty()) return;
  keepFirstReason(error, message);
  while (!error->empty() && (error->back() == '\n' || error->back() == '\r')) error->pop_back();
}

void ignoreMessage(const char*, void*) {}

uint32_t jp2EnumeratedSpace(const unsigned char* data, size_t length);
uint64_t declaredTiles(const unsigned char* data, size_t length);

// One pass of OpenJPEG over the coded bytes: stream, decompressor and the image its
// header describes. Not movable: OpenJPEG keeps the cursor's address.
class Decoder {
 public:
  Decoder(const unsigned char* data, size_t length, std::string* error) : error_(error) {
    cursor_.data = data;
    cursor_.length = length;
  }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // Builds the stream and the decompressor and reads the header.
  bool open(int reduce);
  bool setArea(int x0, int y0, int x1, int y1) {
    return opj_set_decode_area(codec_.get(), image_.get(), x0, y0, x1, y1) ||
           fail("cannot set the decoded area");
  }
  bool decode() {
    return (opj_decode(codec_.get(), stream_.get(), image_.get()) &&
            opj_end_decompress(codec_.get(), stream_.get())) ||
           fail("the image data cannot be decoded");
  }
  int resolutions();
  // Decodes at the resolution halved levels times.
  bool reduceBy(int levels) {
    return opj_set_decoded_resolution_factor(codec_.get(), static_cast<OPJ_UINT32>(levels)) ||
           fail("cannot reduce the resolution");
  }
  const opj_image_t* image() const { return image_.get(); }
  opj_image_t* image() { return image_.get(); }
  uint32_t enumeratedSpace() const { return enumerated_; }
  bool fail(const char* message) {
    keepFirstReason(error_, message);
    return false;
  }

 private:
  cximage::OpenJpegMemory cursor_;
  std::string* error_;
  uint32_t enumerated_ = 0;
  cximage::OpenJpegStream stream_;
  cximage::OpenJpegCodec codec_;
  cximage::OpenJpegImage image_;
};

bool Decoder::open(int reduce) {
  const int kind = DetectJpxFormat(cursor_.data, cursor_.length);
  if (kind < 0) return fail("neither a JP2 file nor a JPEG 2000 codestream");
  if (kind == 2) enumerated_ = jp2EnumeratedSpace(cursor_.data, cursor_.length);
  // OpenJPEG sets up every tile while it reads the header.
  if (declaredTiles(cursor_.data, cursor_.length) > kMaxJpxTiles) return fail("too many tiles");
  stream_ = cximage::OpenJpegMemoryStream(&cursor_);
  if (!stream_) return fail("out of memory");
  codec_.reset(opj_create_decompress(kind == 2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
  if (!codec_) return fail("out of memory");
  opj_set_error_handler(codec_.get(), keepError, error_);
  opj_set_warning_handler(codec_.get(), ignoreMessage, nullptr);
  opj_set_info_handler(codec_.get(), ignoreMessage, nullptr);
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  parameters.cp_reduce = static_cast<OPJ_UINT32>(std::max(reduce, 0));
  if (!opj_setup_decoder(codec_.get(), &parameters)) return fail("cannot set up the decoder");
  opj_image_t* image = nullptr;
  const bool headerRead = opj_read_header(stream_.get(), codec_.get(), &image);
  image_.reset(image);
  return (headerRead && image_) || fail("the header cannot be read");
}

int Decoder::resolutions() {
  opj_codestream_info_v2_t* info = opj_get_cstr_info(codec_.get());
  if (!info) return 1;
  int levels = info->m_default_tile_info.tccp_info
                   ? static_cast<int>(info->m_default_tile_info.tccp_info[0].numresolutions)
                   : 1;
  opj_destroy_cstr_info(&info);
  return std::max(levels, 1);
}

// Channels a colour space of the file holds, 0 when the file names none.
int channelsOf(OPJ_COLOR_SPACE space) {
  switch (space) {
    case OPJ_CLRSPC_GRAY:
      return 1;
    case OPJ_CLRSPC_SRGB:
    case OPJ_CLRSPC_SYCC:
    case OPJ_CLRSPC_EYCC:
      return 3;
    case OPJ_CLRSPC_CMYK:
      return 4;
    default:
      return 0;
  }
}

uint32_t bigEndian32(const unsigned char* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// The enumerated colour space of a JP2 file's colour box (16 sRGB, 17 grey, 18 sYCC,
// 12 CMYK), 0 when there is none. OpenJPEG names the space only after decoding.
uint32_t jp2EnumeratedSpace(const unsigned char* data, size_t length) {
  size_t pos = 0, end = length;
  while (pos + 8 <= end) {
    const uint64_t size = bigEndian32(data + pos);
    const bool header = !std::memcmp(data + pos + 4, "jp2h", 4);
    if (!std::memcmp(data + pos + 4, "colr", 4))
      return size >= 15 && pos + 15 <= end && data[pos + 8] == 1 ? bigEndian32(data + pos + 11) : 0;
    if (header) {  // walk the header's boxes
      end = size >= 8 && pos + size <= end ? pos + size : end;
      pos += 8;
      continue;
    }
    if (size < 8) return 0;  // a box to the end of the file, or damaged
    pos += size;
  }
  return 0;
}

// The codestream's first bytes: the data itself, or the content of a JP2 file's
// contiguous-codestream box.
size_t codestreamStart(const unsigned char* data, size_t length) {
  if (length > 3 && data[0] == 0xFF && data[1] == 0x4F) return 0;
  size_t pos = 0;
  while (pos + 8 <= length) {
    const uint64_t size = bigEndian32(data + pos);
    if (!std::memcmp(data + pos + 4, "jp2c", 4)) return pos + 8;
    if (size < 8) break;
    pos += size;
  }
  return length;
}

// Tiles the image and tile sizes of the SIZ marker make; 0 when it cannot be read.
uint64_t declaredTiles(const unsigned char* data, size_t length) {
  const size_t at = codestreamStart(data, length);
  if (at > length || length - at < 40 || data[at + 2] != 0xFF || data[at + 3] != 0x51) return 0;
  const unsigned char* siz = data + at + 8;  // Xsiz, Ysiz, XOsiz, YOsiz, XTsiz, YTsiz, XTOsiz, YTOsiz
  const uint64_t x = bigEndian32(siz), y = bigEndian32(siz + 4);
  const uint64_t tileW = bigEndian32(siz + 16), tileH = bigEndian32(siz + 20);
  const uint64_t tileX = bigEndian32(siz + 24), tileY = bigEndian32(siz + 28);
  if (tileW == 0 || tileH == 0 || x <= tileX || y <= tileY) return 0;
  return ((x - tileX + tileW - 1) / tileW) * ((y - tileY + tileH - 1) / tileH);
}

int channelsOfEnumerated(uint32_t space) {
  switch (space) {
    case 17:
      return 1;
    case 16:
    case 18:
    case 24:
      return 3;
    case 12:
      return 4;
    default:
      return 0;
  }
}

// From the space OpenJPEG names, else the file's colour box, else the count: one
// channel grey (two with opacity), three RGB, four CMYK.
int colourChannelsOf(const opj_image_t* image, uint32_t enumerated) {
  const int comps = static_cast<int>(image->numcomps);
  int named = channelsOf(image->color_space);
  if (named == 0) named = channelsOfEnumerated(enumerated);
  if (named > 0) return std::min(named, comps);
  if (comps <= 2) return 1;
  return comps >= 4 ? 4 : 3;
}

// Which decoded components become colour channels and which the opacity: the one
// the file marks, else the first one beyond the colour channels.
struct ChannelLayout {
  std::vector<int> colour;
  int alpha = -1;
};

ChannelLayout layoutOf(const opj_image_t* image, uint32_t enumerated) {
  ChannelLayout layout;
  const int wanted = colourChannelsOf(image, enumerated);
  int extra = -1;
  for (OPJ_UINT32 c = 0; c < image->numcomps; ++c) {
    if (image->comps[c].alpha) {
      if (layout.alpha < 0) layout.alpha = static_cast<int>(c);
    } else if (static_cast<int>(layout.colour.size()) < wanted) {
      layout.colour.push_back(static_cast<int>(c));
    } else if (extra < 0) {
      extra = static_cast<int>(c);
    }
  }
  if (layout.alpha < 0) layout.alpha = extra;
  return layout;
}

// One component's samples to 8 bits: signed samples shifted to unsigned and clamped to
// the precision, then the high byte of a deeper sample, or a shallower one stretched to
// 0..255 through a table. Set up once per component, not per sample.
class To8Bits {
 public:
  explicit To8Bits(const opj_image_comp_t& comp) {
    const int prec = static_cast<int>(std::min<OPJ_UINT32>(std::max<OPJ_UINT32>(comp.prec, 1), 31));
    offset_ = comp.sgnd ? int64_t(1) << (prec - 1) : 0;
    top_ = (int64_t(1) << prec) - 1;
    shift_ = std::max(prec - 8, 0);
    for (int v = 0; v <= 255; ++v)
      stretched_[v] = static_cast<uint8_t>(prec >= 8 ? v : std::min<int64_t>(v, top_) * 255 / top_);
  }
  bool plain() const { return offset_ == 0 && top_ == 255; }
  // count samples of in to out, one every `step` bytes.
  void Row(const OPJ_INT32* in, int count, uint8_t* out, size_t step) const {
    if (offset_ == 0 && top_ == 255) {  // the common case: unsigned 8-bit samples
      for (int x = 0; x < count; ++x) out[x * step] = static_cast<uint8_t>(std::clamp(in[x], 0, 255));
      return;
    }
    for (int x = 0; x < count; ++x) {
      const int64_t v = std::clamp<int64_t>(int64_t(in[x]) + offset_, 0, top_);
      out[x * step] = stretched_[static_cast<size_t>(v >> shift_)];
    }
  }

 private:
  int64_t offset_ = 0;
  int64_t top_ = 255;
  int shift_ = 0;
  uint8_t stretched_[256];
};

#ifdef __SSE2__
// Sixteen samples from p, clamped to 0..255 by saturating packs.
inline __m128i sixteenBytes(const OPJ_INT32* p) {
  const __m128i* v = reinterpret_cast<const __m128i*>(p);
  const __m128i low = _mm_packs_epi32(_mm_loadu_si128(v), _mm_loadu_si128(v + 1));
  const __m128i high = _mm_packs_epi32(_mm_loadu_si128(v + 2), _mm_loadu_si128(v + 3));
  return _mm_packus_epi16(low, high);
}

// Four pixels of 0RGB-ordered words written as 12 bytes R, G, B: each 4-byte store
// leaves its last byte to the next one, so one byte past the twelfth is written too.
inline void fourPixels(__m128i rgbx, uint8_t* out) {
  for (int i = 0; i < 4; ++i, out += 3) {
    const uint32_t word = static_cast<uint32_t>(_mm_cvtsi128_si32(rgbx));
    std::memcpy(out, &word, 4);
    rgbx = _mm_srli_si128(rgbx, 4);
  }
}
#endif

// Unsigned 8-bit red, green and blue rows to interleaved pixels in one pass; answers how
// many pixels it did (the rest go sample by sample), always leaving the last pixel, whose
// bytes must not be overrun.
int interleaveRgb(const OPJ_INT32* r, const OPJ_INT32* g, const OPJ_INT32* b, int width,
                  uint8_t* out) {
  int x = 0;
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  for (; x + 16 < width; x += 16, out += 48) {
    const __m128i red = sixteenBytes(r + x), green = sixteenBytes(g + x), blue = sixteenBytes(b + x);
    const __m128i rgLow = _mm_unpacklo_epi8(red, green), rgHigh = _mm_unpackhi_epi8(red, green);
    const __m128i bLow = _mm_unpacklo_epi8(blue, zero), bHigh = _mm_unpackhi_epi8(blue, zero);
    fourPixels(_mm_unpacklo_epi16(rgLow, bLow), out);
    fourPixels(_mm_unpackhi_epi16(rgLow, bLow), out + 12);
    fourPixels(_mm_unpacklo_epi16(rgHigh, bHigh), out + 24);
    fourPixels(_mm_unpackhi_epi16(rgHigh, bHigh), out + 36);
  }
#endif
  return x;
}

std::vector<int> usedComponents(const ChannelLayout& layout) {
  std::vector<int> used = layout.colour;
  if (layout.alpha >= 0) used.push_back(layout.alpha);
  return used;
}

// Every used component must be decoded, on a grid of whole samples.
bool decodedWhole(const opj_image_t* image, const ChannelLayout& layout) {
  const std::vector<int> used = usedComponents(layout);
  if (used.empty()) return false;
  for (int c : used) {
    const opj_image_comp_t& comp = image->comps[c];
    if (!comp.data || comp.w == 0 || comp.h == 0 || comp.dx == 0 || comp.dy == 0) return false;
  }
  return true;
}

// x / 2^levels rounded up, as the decoder sizes reduced resolutions.
int64_t ceilHalvings(int64_t x, OPJ_UINT32 levels) {
  levels = std::min<OPJ_UINT32>(levels, 31);
  return (x + (int64_t(1) << levels) - 1) >> levels;
}

// The decoded image's size at its resolution: the reference grid's edges halved.
void gridSize(const opj_image_t* image, const ChannelLayout& layout, int* width, int* height) {
  const OPJ_UINT32 levels = image->comps[layout.colour[0]].factor;
  *width = static_cast<int>(ceilHalvings(image->x1, levels) - ceilHalvings(image->x0, levels));
  *height = static_cast<int>(ceilHalvings(image->y1, levels) - ceilHalvings(image->y0, levels));
}

// Every used component has one sample per pixel of the grid (the fast paths' case).
bool alignedToGrid(const opj_image_t* image, const ChannelLayout& layout, int width, int height) {
  for (int c : usedComponents(layout)) {
    const opj_image_comp_t& comp = image->comps[c];
    if (comp.dx != 1 || comp.dy != 1 || static_cast<int>(comp.w) != width ||
        static_cast<int>(comp.h) != height)
      return false;
  }
  return true;
}

// Where a component's samples lie on the grid: pixel (x, y) takes the sample whose area on
// the reference grid (dx x dy points, at the decoded resolution) holds the pixel's point.
class ComponentGrid {
 public:
  ComponentGrid(const opj_image_t* image, const opj_image_comp_t& comp, int width)
      : dy_(comp.dy),
        top_(ceilHalvings(image->y0, comp.factor)),
        sampleTop_(ceilHalvings(comp.y0, comp.factor)),
        rows_(static_cast<int64_t>(comp.h)) {
    const int64_t left = ceilHalvings(image->x0, comp.factor);
    const int64_t sampleLeft = ceilHalvings(comp.x0, comp.factor);
    const int64_t last = static_cast<int64_t>(comp.w) - 1;
    columns_.resize(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x)
      columns_[x] =
          static_cast<int>(std::clamp((left + x) / comp.dx - sampleLeft, int64_t(0), last));
  }
  size_t rowOf(int y) const {
    return static_cast<size_t>(std::clamp((top_ + y) / dy_ - sampleTop_, int64_t(0), rows_ - 1));
  }
  // One grid row of the component's samples.
  void row(const opj_image_comp_t& comp, int y, OPJ_INT32* out) const {
    const OPJ_INT32* samples = comp.data + rowOf(y) * comp.w;
    for (size_t x = 0; x < columns_.size(); ++x) out[x] = samples[columns_[x]];
  }

 private:
  int64_t dy_, top_, sampleTop_, rows_;
  std::vector<int> columns_;
};

// copyRows for components of other sizes than the grid's: each output row is gathered from
// the samples that cover it.
void copyWidenedRows(const opj_image_t* image, const ChannelLayout& layout, int firstRow, int rows,
                     JpxImage* out) {
  const int width = out->width;
  const size_t channels = layout.colour.size();
  std::vector<OPJ_INT32> gathered(static_cast<size_t>(width));
  const std::vector<int> used = usedComponents(layout);
  for (size_t k = 0; k < used.size(); ++k) {
    const opj_image_comp_t& comp = image->comps[used[k]];
    const ComponentGrid grid(image, comp, width);
    const To8Bits convert(comp);
    const bool alpha = k == channels;
    for (int y = 0; y < rows; ++y) {
      const size_t row = static_cast<size_t>(firstRow + y);
      grid.row(comp, y, gathered.data());
      if (alpha)
        convert.Row(gathered.data(), width, out->alpha.data() + row * width, 1);
      else
        convert.Row(gathered.data(), width, out->colour.data() + row * width * channels + k,
                    channels);
    }
  }
}

// Copies the decoded rows of one pass to their place in the output, from row firstRow,
// each component's row at a time into its interleaved place.
void copyRows(const std::vector<OPJ_INT32*>& planes, const opj_image_t* image,
              const ChannelLayout& layout, int firstRow, JpxImage* out) {
  const opj_image_comp_t& first = image->comps[layout.colour[0]];
  const int rows = std::min(static_cast<int>(first.h), out->height - firstRow);
  const int width = static_cast<int>(first.w);
  const size_t channels = layout.colour.size();
  std::vector<To8Bits> colour;
  for (int c : layout.colour) colour.emplace_back(image->comps[c]);
  const To8Bits alpha(image->comps[layout.alpha >= 0 ? layout.alpha : layout.colour[0]]);
  for (int y = 0; y < rows; ++y) {
    const size_t row = static_cast<size_t>(firstRow + y);
    const size_t in = static_cast<size_t>(y) * width;
    uint8_t* pixels = out->colour.data() + row * out->width * channels;
    int done = 0;
    if (channels == 3 && colour[0].plain() && colour[1].plain() && colour[2].plain())
      done = interleaveRgb(planes[0] + in, planes[1] + in, planes[2] + in, width, pixels);
    for (size_t k = 0; k < channels; ++k)
      colour[k].Row(planes[k] + in + done, width - done, pixels + done * channels + k, channels);
    if (layout.alpha >= 0)
      alpha.Row(image->comps[layout.alpha].data + in, width, out->alpha.data() + row * out->width, 1);
  }
}

void copyRows(const opj_image_t* image, const ChannelLayout& layout, int firstRow,
              JpxImage* out) {
  std::vector<OPJ_INT32*> planes;
  for (int c : layout.colour) planes.push_back(image->comps[c].data);
  copyRows(planes, image, layout, firstRow, out);
}

bool withinLimit(const opj_image_t* image, Decoder* decoder) {
  const uint64_t width = image->x1 > image->x0 ? image->x1 - image->x0 : 0;
  const uint64_t height = image->y1 > image->y0 ? image->y1 - image->y0 : 0;
  if (width == 0 || height == 0 || image->numcomps == 0) return decoder->fail("empty image");
  if (width * height * image->numcomps > kMaxJpxSampleBytes)
    return decoder->fail("image too large");
  return true;
}

// Sizes the output after the first decoded pass: width x height pixels.
bool prepareOutput(const opj_image_t* image, int width, int height, JpxImage* out,
                   Decoder* decoder) {
  const ChannelLayout layout = layoutOf(image, decoder->enumeratedSpace());
  if (layout.colour.empty()) return decoder->fail("no colour channel");
  out->width = width;
  out->height = height;
  out->colourChannels = static_cast<int>(layout.colour.size());
  // Every row is written by the passes that follow (or the whole decode fails).
  out->colour.Allocate(static_cast<size_t>(width) * height * layout.colour.size());
  out->alpha.Allocate(layout.alpha >= 0 ? static_cast<size_t>(width) * height : 0);
  return true;
}

// The colour bytes of an image without opacity written over its first colour component's
// samples, which then become the output: each pixel's bytes lie at or before that
// component's sample of the same pixel, read before they are written (interleaveRgb loads
// sixteen samples of each component before it stores them), so no later sample is overrun.
// The decoder's image keeps the other components until it is destroyed.
bool bytesInPlace(opj_image_t* image, const ChannelLayout& layout, JpxImage* out) {
  if (layout.alpha >= 0 || layout.colour.size() > sizeof(OPJ_INT32)) return false;
  opj_image_comp_t& first = image->comps[layout.colour[0]];
  const size_t bytes = size_t(out->width) * size_t(out->height) * layout.colour.size();
  JpxImage view = JpxImage();
  view.width = out->width;
  view.height = out->height;
  view.colourChannels = out->colourChannels;
  view.colour.Adopt(reinterpret_cast<uint8_t*>(first.data), bytes, opj_image_data_free);
  first.data = nullptr;  // the first component is read through the view from here on
  std::vector<OPJ_INT32*> planes;
  for (int c : layout.colour) planes.push_back(image->comps[c].data);
  planes[0] = reinterpret_cast<OPJ_INT32*>(view.colour.data());
  copyRows(planes, image, layout, 0, &view);
  *out = std::move(view);
  return true;
}

bool decodeWhole(Decoder* decoder, JpxImage* out) {
  if (!decoder->decode()) return false;
  opj_image_t* image = decoder->image();
  const ChannelLayout layout = layoutOf(image, decoder->enumeratedSpace());
  if (layout.colour.empty()) return decoder->fail("no colour channel");
  if (!decodedWhole(image, layout)) return decoder->fail("a component was not decoded");
  int width = 0, height = 0;
  gridSize(image, layout, &width, &height);
  if (width <= 0 || height <= 0) return decoder->fail("empty image");
  if (!alignedToGrid(image, layout, width, height)) {
    if (!prepareOutput(image, width, height, out, decoder)) return false;
    copyWidenedRows(image, layout, 0, height, out);
    return true;
  }
  // Sized only: bytesInPlace puts its own buffer in place of this one.
  out->width = width;
  out->height = height;
  out->colourChannels = static_cast<int>(layout.colour.size());
  if (bytesInPlace(image, layout, out)) return true;
  if (!prepareOutput(image, width, height, out, decoder)) return false;
  copyRows(image, layout, 0, out);
  return true;
}

// The rows every sub-sampled component's sample rows start on: a strip that begins on one
// has each of its rows' samples inside the strip.
int64_t sampleRowPeriod(const opj_image_t* image) {
  int64_t period = 1;
  for (OPJ_UINT32 c = 0; c < image->numcomps && period <= (int64_t(1) << 20); ++c)
    period = std::lcm(period, static_cast<int64_t>(std::max<OPJ_UINT32>(image->comps[c].dy, 1)));
  return period;
}

// The strip after `top` (rows from the image's first) ends here: about stripRows further,
// on a row where the samples of every component start when that is near.
int stripEnd(const opj_image_t* header, int top, int stripRows, int height) {
  const int end = std::min(height, top + stripRows);
  const int64_t period = sampleRowPeriod(header);
  if (end >= height || period <= 1 || period >= stripRows) return end;
  const int64_t y0 = header->y0;
  const int aligned = static_cast<int>((y0 + end) / period * period - y0);
  return aligned > top ? aligned : end;
}

// Horizontal strips of the full-resolution image, decoded one after the other by the
// decoder that read the header; one that refuses a new area is built again once.
bool decodeStrips(const unsigned char* data, size_t length, Decoder* decoder, JpxImage* out,
                  std::string* error) {
  const opj_image_t* header = decoder->image();
  const int x0 = static_cast<int>(header->x0);
  const int x1 = static_cast<int>(header->x1);
  const int y0 = static_cast<int>(header->y0);
  const int height = static_cast<int>(header->y1 - header->y0);
  const int stripRows = std::max<int>(1, static_cast<int>(kJpxStripPixels / (x1 - x0)));
  std::unique_ptr<Decoder> rebuilt;
  for (int top = 0, end = 0; top < height; top = end) {
    end = stripEnd(decoder->image(), top, stripRows, height);
    const int rows = end - top;
    if (!decoder->setArea(x0, y0 + top, x1, y0 + end)) {
      error->clear();
      rebuilt = std::make_unique<Decoder>(data, length, error);
      decoder = rebuilt.get();
      if (!decoder->open(0) || !decoder->setArea(x0, y0 + top, x1, y0 + end)) return false;
    }
    if (!decoder->decode()) return false;
    const opj_image_t* image = decoder->image();
    const ChannelLayout layout = layoutOf(image, decoder->enumeratedSpace());
    if (layout.colour.empty()) return decoder->fail("no colour channel");
    int width = 0, stripHeight = 0;
    gridSize(image, layout, &width, &stripHeight);
    if (!decodedWhole(image, layout) || stripHeight != rows || (top > 0 && width != out->width))
      return decoder->fail("a component was not decoded");
    if (top == 0 && !prepareOutput(image, width, height, out, decoder)) return false;
    if (alignedToGrid(image, layout, width, rows))
      copyRows(image, layout, top, out);
    else
      copyWidenedRows(image, layout, top, rows, out);
  }
  return true;
}

// sYCC samples (a JP2 file's colour box says so) to RGB, in place.
void yccToRgb(JpxImage* image) {
  uint8_t* p = image->colour.data();
  const size_t pixels = static_cast<size_t>(image->width) * static_cast<size_t>(image->height);
  for (size_t i = 0; i < pixels; ++i, p += 3) yccPixel(p[0], p[1], p[2], 0, p, p + 1, p + 2);
}

bool isYcc(Decoder* decoder) {
  return decoder->enumeratedSpace() == 18 || decoder->image()->color_space == OPJ_CLRSPC_SYCC;
}

}  // namespace

int DetectJpxFormat(const unsigned char* data, size_t length) {
  if (length >= 32 && !std::memcmp(data, kJp2Signature, 12) &&
      !std::memcmp(data + 12, kJp2FileType, 3) && !std::memcmp(data + 16, kJp2FileType + 4, 12))
    return 2;
  if (length > 3 && data[0] == 0xFF && data[1] == 0x4F && data[2] == 0xFF && data[3] == 0x51)
    return 0;
  return -1;
}

bool ReadJpxHeader(const unsigned char* data, size_t length, JpxHeader* header,
                   std::string* error) {
  Decoder decoder(data, length, error);
  if (!decoder.open(0)) return false;
  const opj_image_t* image = decoder.image();
  if (!withinLimit(image, &decoder)) return false;
  header->width = static_cast<int>(image->x1 - image->x0);
  header->height = static_cast<int>(image->y1 - image->y0);
  header->x0 = image->x0;
  header->y0 = image->y0;
  header->colourChannels = colourChannelsOf(image, decoder.enumeratedSpace());
  header->hasAlpha = static_cast<int>(image->numcomps) > header->colourChannels;
  header->resolutions = decoder.resolutions();
  return true;
}

bool DecodeJpx(const unsigned char* data, size_t length, int reduce, JpxImage* image,
               std::string* error) {
  *image = JpxImage();
  Decoder decoder(data, length, error);
  if (!decoder.open(0)) return false;
  const opj_image_t* header = decoder.image();
  if (!withinLimit(header, &decoder)) return false;
  const uint64_t pixels =
      uint64_t(header->x1 - header->x0) * uint64_t(header->y1 - header->y0);
  const int levels = std::min(std::max(reduce, 0), decoder.resolutions() - 1);
  bool done;
  if (levels > 0) {
    done = decoder.reduceBy(levels) && decodeWhole(&decoder, image);
  } else if (pixels > kJpxStripPixels) {
    done = decodeStrips(data, length, &decoder, image, error);
  } else {
    done = decodeWhole(&decoder, image);
  }
  if (done && image->colourChannels == 3 && isYcc(&decoder)) yccToRgb(image);
  if (!done) *image = JpxImage();
  return done;
}

void JpxReducedSize(const JpxHeader& header, int levels, int* width, int* height) {
  const OPJ_UINT32 r = static_cast<OPJ_UINT32>(std::max(levels, 0));
  *width = static_cast<int>(ceilHalvings(header.x0 + header.width, r) - ceilHalvings(header.x0, r));
  *height =
      static_cast<int>(ceilHalvings(header.y0 + header.height, r) - ceilHalvings(header.y0, r));
}
