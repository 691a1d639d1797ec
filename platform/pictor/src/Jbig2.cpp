/*
 * Encodes one-bit pages as JBIG2 segments. After Init, AddPage stores copies of bitmaps, and
 * ProducePage writes a stored page as two segments: the page information, then one generic region
 * covering the page, coded by EncodeGenericRegion. Numbers are written highest byte first. Streams
 * are handed out in buffers made with new[], which the caller must free with delete[].
 */
#include "pictor/Jbig2.h"

#include <cstring>

#include "Jbig2Arith_p.h"

namespace NSImages {
namespace {

// Template 0: twelve fixed neighbours and the four adaptive pixels at their default places.
struct TOffset {
  int dx, dy;
};
// Each place lies above the current pixel or to its left, so a decoder already knows these pixels
// when it needs them.
constexpr TOffset kTemplate0[16] = {
    {-1, -2}, {0, -2}, {1, -2}, {2, -2}, {-2, -2},           // two rows up, A3, A4
    {-2, -1}, {-1, -1}, {0, -1}, {1, -1}, {2, -1}, {3, -1}, {-3, -1},  // one up, A1, A2
    {-4, 0},  {-3, 0},  {-2, 0}, {-1, 0},
};
// The x, y pairs of A1 to A4 as written into the stream. They must agree with the places in
// kTemplate0, or a decoder would build other contexts and read noise. Negative values go out as
// two's complement bytes, -1 as 0xFF.
constexpr int8_t kAdaptivePixels[8] = {3, -1, -3, -1, 2, -2, -2, -2};

constexpr uint8_t kSegmentPageInformation = 48;
constexpr uint8_t kSegmentImmediateGenericRegion = 38;

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutU16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

// A segment of page 1 that refers to no other segment.
void PutSegment(std::vector<uint8_t>& out, uint32_t number, uint8_t type,
                const std::vector<uint8_t>& data) {
  PutU32(out, number);
  out.push_back(type);  // one-byte page association, retained
  out.push_back(0);     // no referred-to segments
  out.push_back(1);     // page 1
  PutU32(out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
}

std::vector<uint8_t> PageInformation(const CPixJbig2& pix, int xres, int yres) {
  std::vector<uint8_t> data;
  PutU32(data, pix.GetWidth());
  PutU32(data, pix.GetHeight());
  // A resolution that isn't positive is written as 0, which the format reads as unknown.
  PutU32(data, static_cast<uint32_t>(xres > 0 ? xres : 0));
  PutU32(data, static_cast<uint32_t>(yres > 0 ? yres : 0));
  data.push_back(0x01);  // eventually lossless, default pixel 0, combination OR
  PutU16(data, 0);       // not striped
  return data;
}

std::vector<uint8_t> GenericRegion(const CPixJbig2& pix) {
  std::vector<uint8_t> data;
  PutU32(data, pix.GetWidth());
  PutU32(data, pix.GetHeight());
  // The region starts at the page's top left corner and has its full size.
  PutU32(data, 0);
  PutU32(data, 0);
  data.push_back(0);  // combination operator OR
  data.push_back(0);  // arithmetic coding, template 0, no typical prediction
  data.insert(data.end(), kAdaptivePixels, kAdaptivePixels + 8);
  const std::vector<uint8_t> coded = EncodeGenericRegion(pix);
  data.insert(data.end(), coded.begin(), coded.end());
  return data;
}

uint8_t* Release(const std::vector<uint8_t>& bytes, int* length) {
  // Even an empty result gets a real buffer, so a null pointer is left to mean failure.
  auto* buffer = new uint8_t[bytes.empty() ? 1 : bytes.size()];
  if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
  if (length) *length = static_cast<int>(bytes.size());
  return buffer;
}

}  // namespace

bool CPixJbig2::Create(uint32_t width, uint32_t height) {
  // Emptied first, so a refused size leaves an empty bitmap and not the old one.
  m_nWidth = m_nHeight = 0;
  m_vData.clear();
  if (width == 0 || height == 0 || uint64_t(width) * height > kMaxPixels) return false;
  m_nWidth = width;
  m_nHeight = height;
  m_vData.assign(GetRowBytes() * height, 0);
  return true;
}

bool CPixJbig2::GetPixel(uint32_t x, uint32_t y) const {
  if (x >= m_nWidth || y >= m_nHeight) return false;
  // The leftmost pixel is the highest bit: x = 10 is byte 1, shifted by 5. SetPixel reaches the
  // same bit with 0x80 >> 2.
  return (GetRow(y)[x / 8] >> (7 - x % 8)) & 1;
}

void CPixJbig2::SetPixel(uint32_t x, uint32_t y, bool ink) {
  if (x >= m_nWidth || y >= m_nHeight) return;
  uint8_t& byte = GetRow(y)[x / 8];
  const uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
  byte = ink ? (byte | bit) : (byte & ~bit);
}

// Pixels outside the bitmap count as 0, as the decoder reads them.
std::vector<uint8_t> EncodeGenericRegion(const CPixJbig2& pix) {
  // One context for each pattern of the 16 neighbours, 65536 in all.
  CJbig2ArithEncoder encoder(1u << 16);
  const int width = static_cast<int>(pix.GetWidth());
  const int height = static_cast<int>(pix.GetHeight());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint32_t context = 0;
      for (const TOffset& at : kTemplate0) {
        const int px = x + at.dx;
        const int py = y + at.dy;
        // The signs are tested before GetPixel, whose coordinates are unsigned. Rows below the
        // bitmap can't occur, as no offset points down.
        const bool set = px >= 0 && py >= 0 && px < width && pix.GetPixel(px, py);
        context = (context << 1) | (set ? 1u : 0u);
      }
      encoder.Encode(context, pix.GetPixel(x, y) ? 1 : 0);
    }
  }
  return encoder.Finish();
}

bool CJbig2Context::Init(float, float, int xres, int yres, bool fullHeaders, int) {
  // Only bare segments are produced, without a file header, so a request for full headers is
  // refused.
  if (fullHeaders) return false;
  // A second Init drops the pages added before it.
  m_vPages.clear();
  m_nXRes = xres;
  m_nYRes = yres;
  m_bInit = true;
  return true;
}

bool CJbig2Context::AddPage(const CPixJbig2* pix) {
  if (!m_bInit || !pix || pix->IsEmpty()) return false;
  // Stores a copy, so the caller may change or free its bitmap afterwards.
  m_vPages.push_back(*pix);
  return true;
}

uint8_t* CJbig2Context::PagesComplete(int* length) {
  if (!m_bInit) return nullptr;
  // With no file header there is nothing to write ahead of the pages: the length is 0, yet the
  // buffer still has to be freed.
  return Release({}, length);
}

uint8_t* CJbig2Context::ProducePage(int index, int xres, int yres, int* length) {
  // On failure length is left untouched. On success the page stays stored, so it can be produced
  // again.
  if (!m_bInit || index < 0 || static_cast<size_t>(index) >= m_vPages.size()) return nullptr;
  const CPixJbig2& pix = m_vPages[static_cast<size_t>(index)];
  std::vector<uint8_t> stream;
  PutSegment(stream, 0, kSegmentPageInformation,
             PageInformation(pix, xres < 0 ? m_nXRes : xres, yres < 0 ? m_nYRes : yres));
  PutSegment(stream, 1, kSegmentImmediateGenericRegion, GenericRegion(pix));
  return Release(stream, length);
}

void CJbig2Context::Destroy() {
  m_vPages.clear();
  // From here AddPage, PagesComplete and ProducePage refuse to work until Init is called again.
  m_bInit = false;
}

}  // namespace NSImages
