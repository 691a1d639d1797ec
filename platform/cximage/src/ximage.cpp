/*
 * Holds one picture and hands it to the writer of the requested format. 24- and 32-bit input is
 * split at once into a red-green-blue plane and an optional alpha plane, while 8-bit input stays
 * as indices beside a colour table. Encode turns those indices into colours first, except for a
 * PNG written for speed, which gets the indices themselves. A new picture drops the earlier table,
 * so SetPalette has to follow CreateFromArray. Failures come back as false with the reason in
 * error_.
 */
#include <cximage/ximage.h>

#include "encoders_p.h"

#include <algorithm>
#include <limits>
#include <new>

namespace {

constexpr uint64_t kMaxPixels = CxImage::kMaxPixels;
constexpr uint32_t kMaxSide = CxImage::kMaxSide;

// One row of 24- or 32-bit samples into red, green, blue (and the fourth byte into the
// alpha plane when there is one); the choices are made once a row, not once a pixel.
void CopyRow(const uint8_t* src, uint32_t width, uint32_t bytesPerPixel, bool bgr, uint8_t* rgb,
             uint8_t* alpha) {
  // Green is the middle byte in both orders. With bgr set, the bytes 10, 20, 30 become red 30,
  // green 20, blue 10.
  const int red = bgr ? 2 : 0, blue = bgr ? 0 : 2;
  if (!alpha) {
    for (uint32_t x = 0; x < width; ++x, src += bytesPerPixel, rgb += 3)
      rgb[0] = src[red], rgb[1] = src[1], rgb[2] = src[blue];
    return;
  }
  for (uint32_t x = 0; x < width; ++x, src += bytesPerPixel, rgb += 3) {
    rgb[0] = src[red], rgb[1] = src[1], rgb[2] = src[blue];
    alpha[x] = src[3];
  }
}

}  // namespace

// Copies the pixels, so the caller's buffer is not needed afterwards. The earlier picture is
// dropped before the arguments are checked, so a refused call leaves no picture behind.
bool CxImage::CreateFromArray(const uint8_t* data, uint32_t width, uint32_t height, uint32_t bpp,
                              uint32_t bytesPerLine, bool flipRows, bool bgr) {
  raster_ = CxRaster();
  indices_.clear();
  palette_.clear();
  if (!data || width == 0 || height == 0) {
    error_ = "empty image";
    return false;
  }
  if (bpp != 8 && bpp != 24 && bpp != 32) {
    error_ = "unsupported depth";
    return false;
  }
  const uint32_t bytesPerPixel = bpp / 8;
  // The products are taken in 64 bits so that they cannot wrap before the comparison. A line may
  // be longer than its pixels but not shorter: 5 pixels of 24 bits need 15 bytes, and a padded
  // line of 16 is accepted.
  if (width > kMaxSide || height > kMaxSide || uint64_t(width) * height > kMaxPixels ||
      uint64_t(bytesPerLine) < uint64_t(width) * bytesPerPixel) {
    error_ = "bad size";
    return false;
  }
  try {
    if (bpp != 8) raster_.rgb.resize(size_t(width) * height * 3);
    if (bpp == 32) raster_.alpha.resize(size_t(width) * height);
    if (bpp == 8) indices_.resize(size_t(width) * height);
  } catch (const std::bad_alloc&) {
    // The colour plane may already have its memory when the alpha plane fails, so both are given
    // back.
    raster_ = CxRaster();
    indices_.clear();
    error_ = "out of memory";
    return false;
  }
  raster_.width = width;
  raster_.height = height;
  for (uint32_t y = 0; y < height; ++y) {
    // Rows are stored top first. Without flipRows the source is taken as bottom first: at height
    // 3, stored row 0 comes from source row 2.
    const uint32_t sourceRow = flipRows ? y : height - 1 - y;
    const uint8_t* src = data + size_t(sourceRow) * bytesPerLine;
    if (bpp == 8) {
      std::copy(src, src + width, indices_.data() + size_t(y) * width);
      continue;
    }
    CopyRow(src, width, bytesPerPixel, bgr, raster_.rgb.data() + size_t(y) * width * 3,
            bpp == 32 ? raster_.alpha.data() + size_t(y) * width : nullptr);
  }
  return true;
}

// A null table changes nothing, and entries after the 256th are ignored since no byte can name
// them. A count of zero empties the table, which brings back the grey ramp.
void CxImage::SetPalette(const CxRgbQuad* entries, uint32_t count) {
  if (!entries) return;
  palette_.assign(entries, entries + std::min<uint32_t>(count, 256));
  if (!indices_.empty()) raster_.rgb.clear();  // colours of the earlier table
}

// 8-bit images keep their indices so that a later colour table still applies; their colours
// are made only when an encoder asks for them.
void CxImage::ResolveIndices() {
  // True colour pictures have no indices, and colours made by an earlier Encode are reused until
  // SetPalette clears them.
  if (indices_.empty() || !raster_.rgb.empty()) return;
  raster_.rgb.resize(indices_.size() * 3);
  uint8_t* dst = raster_.rgb.data();
  if (palette_.empty()) {  // the grey ramp: each index is its own level
    for (uint8_t index : indices_) dst[0] = dst[1] = dst[2] = index, dst += 3;
    raster_.grey = true;
    return;
  }
  bool grey = true;
  for (uint8_t index : indices_) {
    // The table may be shorter than 256 entries: with 5 entries, index 7 gives black instead of a
    // read past the end.
    const CxRgbQuad c = index < palette_.size() ? palette_[index] : CxRgbQuad{0, 0, 0, 0};
    *dst++ = c.red;
    *dst++ = c.green;
    *dst++ = c.blue;
    // Judged by the pixels, so a coloured entry that no pixel uses leaves the picture grey.
    grey = grey && c.red == c.green && c.green == c.blue;
  }
  raster_.grey = grey;
}

// Whether every index used names a grey (the ramp's all do; indices beyond the table black).
bool CxImage::IndicesAreGrey() const {
  // One slot for every value a byte can take, so the scan below needs no range check.
  bool greyEntry[256];
  bool allGrey = true;
  for (size_t i = 0; i < 256; ++i) {
    const CxRgbQuad c = i < palette_.size() ? palette_[i] : CxRgbQuad{0, 0, 0, 0};
    greyEntry[i] = c.red == c.green && c.green == c.blue;
    allGrey = allGrey && greyEntry[i];
  }
  // Saves the scan over the pixels when no entry is coloured. An empty table also ends here, as
  // its slots all count as black.
  if (allGrey) return true;
  for (uint8_t index : indices_)
    if (!greyEntry[index]) return false;
  return true;
}

bool CxImage::Encode(FILE* stream, uint32_t type) {
  if (!stream || !IsValid()) {
    error_ = "nothing to encode";
    return false;
  }
  error_.clear();
  try {
    // A PNG written for speed reads an 8-bit image's indices itself.
    if (type == CXIMAGE_FORMAT_PNG && pngForSpeed_ && !indices_.empty())
      raster_.grey = IndicesAreGrey();
    else
      ResolveIndices();
    switch (type) {
      case CXIMAGE_FORMAT_BMP: return cximage::EncodeBmp(raster_, stream, error_);
      case CXIMAGE_FORMAT_GIF: return cximage::EncodeGif(raster_, stream, error_);
      case CXIMAGE_FORMAT_JPG:
        return cximage::EncodeJpeg(raster_, stream, kCxImageDefaultQuality, error_);
      case CXIMAGE_FORMAT_PNG: {
        // Only borrows the indices and the table for the length of the call. For a true colour
        // picture the count is 0.
        const cximage::CxIndexed indexed{indices_.data(), indices_.size(), &palette_};
        return cximage::EncodePng(raster_, stream, pngForSpeed_, error_, &indexed);
      }
      case CXIMAGE_FORMAT_ICO: return cximage::EncodeIco(raster_, stream, error_);
      case CXIMAGE_FORMAT_TIF:
        return cximage::EncodeTiff(raster_, stream, kCxImageDefaultQuality, error_);
      case CXIMAGE_FORMAT_TGA: return cximage::EncodeTga(raster_, stream, error_);
      case CXIMAGE_FORMAT_PCX: return cximage::EncodePcx(raster_, stream, error_);
      case CXIMAGE_FORMAT_JP2:
        return cximage::EncodeJpeg2000(raster_, stream, false, kCxImageDefaultQuality, error_);
      case CXIMAGE_FORMAT_JPC:
        return cximage::EncodeJpeg2000(raster_, stream, true, kCxImageDefaultQuality, error_);
      case CXIMAGE_FORMAT_PGX: return cximage::EncodePgx(raster_, stream, error_);
      case CXIMAGE_FORMAT_PNM: return cximage::EncodePnm(raster_, stream, error_);
      case CXIMAGE_FORMAT_MNG: return cximage::EncodeMng(raster_, stream, error_);
      case CXIMAGE_FORMAT_PSD: error_ = "no PSD writer"; return false;
      default: error_ = "unknown format"; return false;
    }
  } catch (const std::bad_alloc&) {
    // Covers the colours made by ResolveIndices as well as the encoders' buffers. If making the
    // colours failed, rgb is still empty and the next Encode tries again.
    error_ = "out of memory";
    return false;
  }
}
