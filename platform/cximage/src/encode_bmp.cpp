// Windows bitmaps: BMP files and the icon container (bitmap or PNG images inside).
#include "encoders_p.h"

namespace cximage {
namespace {

constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kV4HeaderSize = 108;

// Whether a BMP file carries an alpha plane: then it is written with the version 4 header,
// whose bit fields name the fourth byte as alpha, since readers take the fourth byte of a
// plain 32-bit bitmap as padding.
bool BmpWithAlpha(const CxRaster& r) { return !r.alpha.empty(); }

// Info header and bottom-up rows of 24 (no alpha) or 32 bits, each padded to 4 bytes.
// `iconMask` doubles the height and appends the 1-bit AND mask the icon format wants
// (icons keep the plain header: their readers take 32 bits as colour and alpha).
void AppendDib(const CxRaster& r, bool iconMask, std::vector<uint8_t>& out) {
  const bool withAlpha = !r.alpha.empty();
  const bool bitFields = withAlpha && !iconMask;
  const uint32_t bytesPerPixel = withAlpha ? 4 : 3;
  const uint32_t rowBytes = (r.width * bytesPerPixel + 3) & ~3u;
  const uint32_t maskRowBytes = ((r.width + 31) / 32) * 4;
  const uint32_t imageBytes = rowBytes * r.height + (iconMask ? maskRowBytes * r.height : 0);
  PutLe32(out, bitFields ? kV4HeaderSize : kInfoHeaderSize);
  PutLe32(out, r.width);
  PutLe32(out, iconMask ? r.height * 2 : r.height);
  PutLe16(out, 1);
  PutLe16(out, bytesPerPixel * 8);
  PutLe32(out, bitFields ? 3 : 0);  // BI_BITFIELDS or BI_RGB
  PutLe32(out, imageBytes);
  PutLe32(out, 2835);  // 72 dpi
  PutLe32(out, 2835);
  PutLe32(out, 0);
  PutLe32(out, 0);
  if (bitFields) {
    PutLe32(out, 0x00FF0000);  // red, green, blue and alpha masks
    PutLe32(out, 0x0000FF00);
    PutLe32(out, 0x000000FF);
    PutLe32(out, 0xFF000000);
    PutLe32(out, 0x73524742);  // LCS_sRGB
    out.resize(out.size() + 36 + 12, 0);  // end points and gamma: unused with sRGB
  }
  for (uint32_t row = r.height; row-- > 0;) {
    const size_t start = out.size();
    for (uint32_t x = 0; x < r.width; ++x) {
      const uint8_t* p = &r.rgb[(size_t(row) * r.width + x) * 3];
      out.push_back(p[2]);
      out.push_back(p[1]);
      out.push_back(p[0]);
      if (withAlpha) out.push_back(r.alpha[size_t(row) * r.width + x]);
    }
    out.resize(start + rowBytes, 0);
  }
  if (!iconMask) return;
  for (uint32_t row = r.height; row-- > 0;) {
    const size_t start = out.size();
    out.resize(start + maskRowBytes, 0);
    if (!withAlpha) continue;
    for (uint32_t x = 0; x < r.width; ++x)
      if (r.alpha[size_t(row) * r.width + x] == 0) out[start + x / 8] |= uint8_t(0x80 >> (x % 8));
  }
}

}  // namespace

bool EncodeBmp(const CxRaster& r, FILE* out, std::string& error) {
  std::vector<uint8_t> dib;
  AppendDib(r, false, dib);
  std::vector<uint8_t> file;
  file.push_back('B');
  file.push_back('M');
  PutLe32(file, uint32_t(14 + dib.size()));
  PutLe32(file, 0);
  PutLe32(file, 14 + (BmpWithAlpha(r) ? kV4HeaderSize : kInfoHeaderSize));
  file.insert(file.end(), dib.begin(), dib.end());
  return WriteAll(out, file, error);
}

// Pictures wider or taller than 255 pixels are stored as PNG data inside the icon.
bool EncodeIco(const CxRaster& r, FILE* out, std::string& error) {
  std::vector<uint8_t> image;
  const bool large = r.width > 255 || r.height > 255;
  if (large) {
    if (!EncodePngToMemory(r, image, error)) return false;
  } else {
    AppendDib(r, true, image);
  }
  std::vector<uint8_t> file;
  PutLe16(file, 0);
  PutLe16(file, 1);  // icon
  PutLe16(file, 1);  // one image
  file.push_back(uint8_t(r.width > 255 ? 0 : r.width));
  file.push_back(uint8_t(r.height > 255 ? 0 : r.height));
  file.push_back(0);  // no palette
  file.push_back(0);
  PutLe16(file, 1);
  PutLe16(file, r.alpha.empty() ? 24 : 32);
  PutLe32(file, uint32_t(image.size()));
  PutLe32(file, 6 + 16);
  file.insert(file.end(), image.begin(), image.end());
  return WriteAll(out, file, error);
}

}  // namespace cximage
