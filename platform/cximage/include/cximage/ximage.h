// The picture encoders kit: an image built from a sample array and encoded onto an open C
// stream under a format number. Encoders come from Debian's libjpeg, libpng, libtiff, giflib
// and OpenJPEG; ICO, TGA, PCX, PNM, PGX and the MNG wrapper are small writers of our own.
//
// One CxImage belongs to one thread. Nothing here throws; failures are answers (false) with a
// short text in GetLastError. The kit never closes the stream it is given.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Format numbers of Encode.
enum CxImageFormat : uint32_t {
  CXIMAGE_FORMAT_BMP = 1,
  CXIMAGE_FORMAT_GIF = 2,
  CXIMAGE_FORMAT_JPG = 3,
  CXIMAGE_FORMAT_PNG = 4,
  CXIMAGE_FORMAT_ICO = 5,
  CXIMAGE_FORMAT_TIF = 6,
  CXIMAGE_FORMAT_TGA = 7,
  CXIMAGE_FORMAT_PCX = 8,
  CXIMAGE_FORMAT_JP2 = 11,
  CXIMAGE_FORMAT_JPC = 12,
  CXIMAGE_FORMAT_PGX = 13,
  CXIMAGE_FORMAT_PNM = 14,
  CXIMAGE_FORMAT_MNG = 17,
  CXIMAGE_FORMAT_PSD = 20,
};

// Quality of the lossy encoders (JPEG, JPEG in TIFF, JPEG 2000 as rate quality / 100).
constexpr int kCxImageDefaultQuality = 90;

struct CxRgbQuad {
  uint8_t blue;
  uint8_t green;
  uint8_t red;
  uint8_t reserved;
};

// The kit's raster: colour rows top first, red-green-blue, with an optional alpha plane.
struct CxRaster {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgb;    // 3 x width x height
  std::vector<uint8_t> alpha;  // width x height, or empty
  bool grey = false;           // every pixel has red = green = blue
};

class CxImage {
 public:
  // Larger pictures are refused before any allocation: no encoder here can write them.
  static constexpr uint64_t kMaxPixels = uint64_t(1) << 28;
  static constexpr uint32_t kMaxSide = 65535;

  CxImage() = default;

  // Builds the image from `bpp` 8, 24 or 32 bits per pixel rows of `bytesPerLine` bytes.
  // `flipRows`: the first row of the array is the top row (else the bottom row).
  // `bgr`: 24- and 32-bit samples are blue, green, red (alpha); else red, green, blue (alpha).
  // 8-bit samples index the colour table (a grey ramp until SetPalette). 32 bits keep the
  // fourth byte as the alpha plane. False for any other depth, an empty size or null data.
  bool CreateFromArray(const uint8_t* data, uint32_t width, uint32_t height, uint32_t bpp,
                       uint32_t bytesPerLine, bool flipRows, bool bgr);
  // Colour table of an 8-bit image; entries beyond 256 are ignored.
  void SetPalette(const CxRgbQuad* entries, uint32_t count);

  // Writes the image onto `stream` in the format `type` names. False (with GetLastError)
  // for an unknown number, a format without a writer (PSD), a picture the format cannot
  // hold, or a write error.
  bool Encode(FILE* stream, uint32_t type);
  // PNG written for speed (one row filter, zlib's fastest level with the matching a sample
  // of the rows packs best) rather than size; an opaque 8-bit image with a colour table then
  // goes out as a palette PNG, straight from its indices.
  void SetPngForSpeed(bool forSpeed) { pngForSpeed_ = forSpeed; }

  bool IsValid() const { return raster_.width != 0; }
  const std::string& GetLastError() const { return error_; }

 private:
  void ResolveIndices();
  bool IndicesAreGrey() const;

  CxRaster raster_;
  std::vector<uint8_t> indices_;
  std::vector<CxRgbQuad> palette_;
  std::string error_;
  bool pngForSpeed_ = false;
};

// Writes rows the caller holds as a PNG for speed (as CxImage::SetPngForSpeed), without a
// copy of them: `height` rows, top first, of `width` pixels of `channels` bytes: 1, grey
// levels when `palette` is empty, else indices into it (indices beyond it are black); 3,
// red, green and blue. False, with the reason in `error` when given, for no rows, another
// number of channels, a palette with 3, a size CxImage refuses or a write error.
bool CxEncodePngRows(FILE* stream, const uint8_t* rows, uint32_t width, uint32_t height,
                     uint32_t channels, const std::vector<CxRgbQuad>& palette, std::string* error);
