// BMP files: the Windows headers (core, info, V2 to V5), 1-, 4- and 8-bit palettes (plain,
// RLE8 and RLE4) and 16-, 24- and 32-bit direct colours with or without bit-field masks.
// Every offset and size is computed in 64 bits and checked against the file before use.
#include <algorithm>
#include <array>
#include <vector>

#include "ImageDecoders_p.h"

namespace NSPictorDecode {
namespace {

// Turns a BMP file, or a DIB without its file header, into a Raster of blue-green-red-alpha rows,
// top row first. DecodeDib only builds the file header it lacks and hands the joined bytes to
// DecodeBmp. There ReadHeader fills one Header that steers all later steps: ReadPalette, the size
// check, the allocation and then ReadPlain or ReadRle. The byte readers do no checking of their
// own, so each step relies on a Has test made before it, and the order of the steps matters.
constexpr uint64_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;

enum Compression : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  // Testing at first keeps size_ - at from wrapping, and no sum of at and count is formed that
  // could overflow.
  bool Has(uint64_t at, uint64_t count) const { return at <= size_ && count <= size_ - at; }
  // The three readers trust the caller to have asked Has for the range. The wider two put bytes
  // together lowest first, so the result doesn't depend on the byte order of the machine.
  uint8_t U8(uint64_t at) const { return data_[at]; }
  uint16_t U16(uint64_t at) const { return uint16_t(data_[at] | data_[at + 1] << 8); }
  uint32_t U32(uint64_t at) const { return uint32_t(U16(at)) | uint32_t(U16(at + 2)) << 16; }
  uint64_t Size() const { return size_; }

 private:
  const uint8_t* data_;
  size_t size_;
};

// One colour channel of a direct-colour pixel: its mask, widened to 8 bits by repeating
// its bits (a 5-bit 31 gives 255).
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;

  // Finds the lowest set bit and the length of the run above it: 0x03E0 gives shift 5 and bits 5.
  // A zero mask must leave early, because the first loop would never meet a set bit.
  static Channel Of(uint32_t mask) {
    Channel c;
    c.mask = mask;
    if (!mask) return c;
    while (!(mask & 1)) mask >>= 1, ++c.shift;
    while (mask & 1) mask >>= 1, ++c.bits;
    return c;
  }
  uint8_t Extract(uint32_t pixel) const {
    if (!bits) return 0;
    const uint32_t value = (pixel & mask) >> shift;
    if (bits >= 8) return uint8_t(value >> (bits - 8));
    uint32_t wide = 0;
    // Repeats the value until at least 8 bits are filled, then keeps the top 8. For 5 bits, 16
    // (10000) becomes 1000010000, which is 528; total is 10, so 528 >> 2 gives 132.
    for (int filled = 0; filled < 8; filled += bits) wide = (wide << bits) | value;
    const int total = ((8 + bits - 1) / bits) * bits;
    return uint8_t(wide >> (total - 8));
  }
};

struct Header {
  uint64_t pixelOffset = 0;
  uint32_t headerSize = 0;
  int64_t width = 0;
  // Held positive and in 64 bits, since the lowest 32-bit height has no positive 32-bit
  // counterpart; the row direction lives in topDown.
  int64_t height = 0;
  bool topDown = false;
  uint16_t bits = 0;
  uint32_t compression = kRgb;
  uint32_t colorsUsed = 0;
  // Counted from the start of the file, like pixelOffset.
  uint64_t paletteOffset = 0;
  uint32_t paletteEntrySize = 4;
  Channel red, green, blue, alpha;
};

using Palette = std::vector<std::array<uint8_t, 4>>;

bool ReadCoreOrInfo(const Bytes& in, Header& h) {
  const uint64_t at = kFileHeaderSize;
  if (h.headerSize == kCoreHeaderSize) {
    h.width = in.U16(at + 4);
    h.height = in.U16(at + 6);
    h.bits = in.U16(at + 10);
    // Core palettes hold three bytes a colour, the others four. Compression and colorsUsed keep
    // their defaults here, as this header has no such fields.
    h.paletteEntrySize = 3;
    return true;
  }
  h.width = int32_t(in.U32(at + 4));
  const int32_t height = int32_t(in.U32(at + 8));
  h.topDown = height < 0;
  // Widened before the sign changes, so -2147483648 becomes 2147483648 instead of overflowing.
  h.height = h.topDown ? -int64_t(height) : height;
  h.bits = in.U16(at + 14);
  h.compression = in.U32(at + 16);
  h.colorsUsed = in.U32(at + 32);
  return true;
}

// Masks sit just after the info header (a 40-byte header is followed by them) or inside the
// larger headers at the same place.
bool ReadMasks(const Bytes& in, Header& h) {
  const uint64_t at = kFileHeaderSize + kInfoHeaderSize;
  const bool fields = h.compression == kBitFields || h.compression == kAlphaBitFields;
  if (fields) {
    const uint32_t count = h.compression == kAlphaBitFields || h.headerSize >= 56 ? 4 : 3;
    if (!in.Has(at, 4ull * count)) return false;
    h.red = Channel::Of(in.U32(at));
    h.green = Channel::Of(in.U32(at + 4));
    h.blue = Channel::Of(in.U32(at + 8));
    if (count == 4) h.alpha = Channel::Of(in.U32(at + 12));
    // Only here do the masks lie between header and palette, so the palette starts 12 or 16 bytes
    // later. Larger headers count the masks in their own size.
    if (h.headerSize == kInfoHeaderSize) h.paletteOffset += 4ull * count;
  } else if (h.bits == 16) {
    // Without bit fields the masks are fixed: 5 bits a channel here, 8 bits for 32-bit pixels.
    // Alpha stays empty, which PutDirect turns into opaque.
    h.red = Channel::Of(0x7C00), h.green = Channel::Of(0x03E0), h.blue = Channel::Of(0x001F);
  } else if (h.bits == 32) {
    h.red = Channel::Of(0xFF0000), h.green = Channel::Of(0xFF00), h.blue = Channel::Of(0xFF);
  }
  return true;
}

// Ties each compression to its bit depths. ReadRle counts on this: RLE8 comes with a 256-entry
// palette and RLE4 with 16, so no index it forms can pass the end.
bool KnownLayout(const Header& h) {
  switch (h.compression) {
    case kRgb: return h.bits == 1 || h.bits == 4 || h.bits == 8 || h.bits == 16 || h.bits == 24 || h.bits == 32;
    case kRle8: return h.bits == 8;
    case kRle4: return h.bits == 4;
    case kBitFields:
    case kAlphaBitFields: return h.bits == 16 || h.bits == 32;
    default: return false;
  }
}

bool ReadHeader(const Bytes& in, Header& h, Aggplus::Status& status) {
  // The status is set ahead of each group of checks, so a plain return false carries the right
  // reason: an unknown kind of file here, a damaged one further down.
  status = Aggplus::UnknownImageFormat;
  if (!in.Has(0, kFileHeaderSize + 4) || in.U8(0) != 'B' || in.U8(1) != 'M') return false;
  h.pixelOffset = in.U32(10);
  h.headerSize = in.U32(kFileHeaderSize);
  const uint32_t known[] = {kCoreHeaderSize, kInfoHeaderSize, 52, 56, 108, 124};
  if (std::find(std::begin(known), std::end(known), h.headerSize) == std::end(known)) return false;
  status = Aggplus::GenericError;
  // Covers the whole header, so ReadCoreOrInfo can read its fields without asking again.
  if (!in.Has(kFileHeaderSize, h.headerSize)) return false;
  ReadCoreOrInfo(in, h);
  // Must be set before ReadMasks, which adds the size of the masks to it.
  h.paletteOffset = kFileHeaderSize + h.headerSize;
  if (h.headerSize != kCoreHeaderSize && !ReadMasks(in, h)) return false;
  status = Aggplus::UnknownImageFormat;
  if (!KnownLayout(h)) return false;
  status = Aggplus::GenericError;
  return h.width > 0 && h.height > 0;
}

bool ReadPalette(const Bytes& in, const Header& h, Palette& palette) {
  if (h.bits > 8) return true;
  const uint32_t most = 1u << h.bits;
  // Zero stands for a full palette, and a larger count is cut to what the bit depth can address:
  // 300 colours at 8 bits are read as 256.
  const uint32_t count = h.colorsUsed == 0 ? most : std::min(h.colorsUsed, most);
  if (!in.Has(h.paletteOffset, uint64_t(count) * h.paletteEntrySize)) return false;
  // Indices beyond the palette show black rather than reading past it.
  palette.assign(most, {0, 0, 0, 255});
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t at = h.paletteOffset + uint64_t(i) * h.paletteEntrySize;
    // The fourth byte of a four-byte entry is skipped and alpha set to 255, so palette pictures
    // come out opaque.
    palette[i] = {in.U8(at), in.U8(at + 1), in.U8(at + 2), 255};
  }
  return true;
}

uint32_t OutputRow(const Header& h, uint64_t fileRow) {
  // Files store the bottom row first unless topDown is set: with height 10, file row 0 goes to
  // output row 9.
  return uint32_t(h.topDown ? fileRow : uint64_t(h.height) - 1 - fileRow);
}

void PutDirect(const Header& h, uint32_t pixel, uint8_t* to) {
  to[0] = h.blue.Extract(pixel);
  to[1] = h.green.Extract(pixel);
  to[2] = h.red.Extract(pixel);
  to[3] = h.alpha.bits ? h.alpha.Extract(pixel) : 255;
}

void ReadPlainRow(const Bytes& in, const Header& h, const Palette& palette, uint64_t at,
                  uint8_t* to, uint32_t width) {
  for (uint32_t x = 0; x < width; ++x, to += 4) {
    switch (h.bits) {
      case 1:
      case 4:
      case 8: {
        const uint64_t bit = uint64_t(x) * h.bits;
        const uint8_t byte = in.U8(at + bit / 8);
        // The leftmost pixel sits in the highest bits. At 4 bits, x = 1 gives bit 4 and shift 0,
        // the low half of byte 0; at 1 bit, x = 10 gives byte 1 and shift 5.
        const uint32_t index = (byte >> (8 - h.bits - bit % 8)) & ((1u << h.bits) - 1);
        std::copy(palette[index].begin(), palette[index].end(), to);
        break;
      }
      case 16: PutDirect(h, in.U16(at + 2ull * x), to); break;
      case 24:
        to[0] = in.U8(at + 3ull * x), to[1] = in.U8(at + 3ull * x + 1), to[2] = in.U8(at + 3ull * x + 2);
        to[3] = 255;
        break;
      default: PutDirect(h, in.U32(at + 4ull * x), to); break;
    }
  }
}

// Rows are padded to whole groups of 4 bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 * 4
// = 12 bytes, of which 9 hold colour.
uint64_t PlainStride(const Header& h) { return (uint64_t(h.width) * h.bits + 31) / 32 * 4; }

// Checked before the picture is allocated, so a cut file costs no memory.
bool PlainDataFits(const Bytes& in, const Header& h) {
  // The product fits 64 bits even at the largest size a header can give: a stride below 2^33 times
  // at most 2^31 rows.
  return in.Has(h.pixelOffset, PlainStride(h) * uint64_t(h.height));
}

bool ReadPlain(const Bytes& in, const Header& h, const Palette& palette, Raster& out) {
  const uint64_t stride = PlainStride(h);
  for (uint64_t row = 0; row < uint64_t(h.height); ++row)
    ReadPlainRow(in, h, palette, h.pixelOffset + row * stride, out.Pixel(0, OutputRow(h, row)),
                 out.width);
  return true;
}

// Run-length pictures: runs, absolute stretches, line ends and jumps. Pixels no code reaches
// keep colour 0 of the palette; codes past the last row are ignored.
class RleCanvas {
 public:
  RleCanvas(const Header& h, const Palette& palette, Raster& out)
      : h_(h), palette_(palette), out_(out) {}
  void Put(uint32_t index) {
    // A run past the right edge is dropped, not wrapped to the next row; x_ still moves on until
    // NextLine resets it.
    if (x_ < out_.width && y_ < uint64_t(h_.height)) {
      const auto& colour = palette_[index & 0xFF];
      std::copy(colour.begin(), colour.end(), out_.Pixel(uint32_t(x_), OutputRow(h_, y_)));
    }
    ++x_;
  }
  void NextLine() { x_ = 0, ++y_; }
  void Jump(uint32_t dx, uint32_t dy) { x_ += dx, y_ += dy; }
  bool Done() const { return y_ >= uint64_t(h_.height); }

 private:
  const Header& h_;
  const Palette& palette_;
  Raster& out_;
  uint64_t x_ = 0;
  uint64_t y_ = 0;
};

bool ReadRle(const Bytes& in, const Header& h, const Palette& palette, Raster& out) {
  const auto& first = palette[0];
  // Fills the picture first, because jumps and early line ends leave pixels that no Put reaches.
  for (uint64_t i = 0; i < uint64_t(out.width) * out.height; ++i)
    std::copy(first.begin(), first.end(), out.pixels.get() + 4 * i);
  RleCanvas canvas(h, palette, out);
  const bool four = h.compression == kRle4;
  uint64_t at = h.pixelOffset;
  while (!canvas.Done() && in.Has(at, 2)) {
    const uint32_t count = in.U8(at), code = in.U8(at + 1);
    at += 2;
    if (count > 0) {
      // An RLE4 run alternates the two halves of its code, high half first: count 3 with code 0x45
      // puts 4, 5, 4.
      for (uint32_t i = 0; i < count; ++i) canvas.Put(four ? (i % 2 ? code & 15 : code >> 4) : code);
    } else if (code == 0) {
      canvas.NextLine();
    } else if (code == 1) {
      return true;
    } else if (code == 2) {
      if (!in.Has(at, 2)) return false;
      canvas.Jump(in.U8(at), in.U8(at + 1));
      at += 2;
    } else {
      // Codes from 3 up give the number of literal pixels that follow, two to a byte in RLE4: 5
      // pixels take 3 bytes.
      const uint64_t bytes = four ? (code + 1) / 2 : code;
      if (!in.Has(at, bytes)) return false;
      for (uint32_t i = 0; i < code; ++i) {
        const uint8_t byte = in.U8(at + (four ? i / 2 : i));
        canvas.Put(four ? (i % 2 ? byte & 15 : byte >> 4) : byte);
      }
      // Stretches are padded to an even length, so those 3 bytes move the position by 4. Without
      // this the next code would be read from the padding.
      at += bytes + bytes % 2;
    }
  }
  // Reached without an end code. Data that ran out is accepted only if line ends or jumps had
  // already passed the last row.
  return canvas.Done();
}

}  // namespace

bool DecodeBmp(const uint8_t* data, size_t size, Raster& out) {
  const Bytes in(data, size);
  Header header;
  if (!ReadHeader(in, header, out.status)) return false;
  Palette palette;
  const bool rle = header.compression == kRle8 || header.compression == kRle4;
  // Run-length data has no size known in advance, so only its start is checked here and ReadRle
  // checks each code as it goes.
  if (!ReadPalette(in, header, palette) || header.pixelOffset >= in.Size() ||
      (!rle && !PlainDataFits(in, header)))
    return false;
  if (!out.Allocate(uint64_t(header.width), uint64_t(header.height))) return false;
  const bool read =
      rle ? ReadRle(in, header, palette, out) : ReadPlain(in, header, palette, out);
  out.status = read ? Aggplus::Ok : Aggplus::GenericError;
  // A failed read leaves no half-filled picture with the caller.
  if (!read) out.pixels.reset();
  return read;
}

bool DecodeDib(const uint8_t* data, size_t size, Raster& out) {
  // The pixels follow the header, the masks of a 40-byte bit-field header and the palette;
  // a file header saying so is put in front.
  const Bytes in(data, size);
  out.status = Aggplus::GenericError;
  if (!in.Has(0, 4)) return false;
  const uint32_t headerSize = in.U32(0);
  // Adds up what precedes the pixels, file header included: an info header with 8 bits and no
  // colour count gives 14 + 40 + 1024 = 1078.
  uint64_t offset = kFileHeaderSize + headerSize;
  if (headerSize == kCoreHeaderSize && in.Has(0, kCoreHeaderSize)) {
    const uint16_t bits = in.U16(10);
    if (bits <= 8) offset += 3ull << bits;
  } else if (headerSize >= kInfoHeaderSize && in.Has(0, kInfoHeaderSize)) {
    const uint16_t bits = in.U16(14);
    const uint32_t compression = in.U32(16), used = in.U32(32);
    if (headerSize == kInfoHeaderSize && compression == kBitFields) offset += 12;
    if (headerSize == kInfoHeaderSize && compression == kAlphaBitFields) offset += 16;
    if (bits <= 8) offset += 4ull * (used == 0 ? 1u << bits : std::min(used, 1u << bits));
  } else {
    return false;
  }
  std::vector<uint8_t> file(kFileHeaderSize);
  file[0] = 'B', file[1] = 'M';
  // Written lowest byte first at byte 10, where ReadHeader looks. The other fields may stay zero,
  // since it reads only the two letters and this offset.
  for (int i = 0; i < 4; ++i) file[10 + i] = uint8_t(offset >> (8 * i));
  file.insert(file.end(), data, data + size);
  return DecodeBmp(file.data(), file.size(), out);
}

}  // namespace NSPictorDecode
