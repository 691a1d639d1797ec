// JBIG2 encoding of 1-bit pictures for PDF files (the JBIG2Decode filter).
//
// NSImages::CPixJbig2 is a 1-bit bitmap: rows top first, (width + 7) / 8 bytes a row, the
// leftmost pixel in the highest bit, 1 for ink (black in an image, painted in a mask).
//
// NSImages::CJbig2Context collects the pages of one group and encodes each as a page of an
// embedded JBIG2 stream (no file header, no end-of-page or end-of-file segments, as PDF
// wants them): a page information segment and one immediate generic region, arithmetic
// coded with template 0 and the default adaptive pixels. The group's shared data
// (PagesComplete, the JBIG2Globals stream) is empty: a generic region needs no symbols.
//
// Owner: the caller owns the context and every buffer it answers (free with delete[]); the
// context keeps its own copy of each page. Thread: one at a time. Failure: Init, AddPage and
// ProducePage answer false or null; nothing throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace NSImages {

class CPixJbig2 {
 public:
  CPixJbig2() = default;
  // A white bitmap; false (and an empty one) for a size of 0 or above kMaxPixels.
  bool Create(uint32_t width, uint32_t height);
  uint32_t GetWidth() const { return m_nWidth; }
  uint32_t GetHeight() const { return m_nHeight; }
  size_t GetRowBytes() const { return (m_nWidth + 7) / 8; }
  bool GetPixel(uint32_t x, uint32_t y) const;
  void SetPixel(uint32_t x, uint32_t y, bool ink);
  const uint8_t* GetRow(uint32_t y) const { return m_vData.data() + y * GetRowBytes(); }
  uint8_t* GetRow(uint32_t y) { return m_vData.data() + y * GetRowBytes(); }
  bool IsEmpty() const { return m_vData.empty(); }

  static constexpr uint64_t kMaxPixels = 1u << 28;

 private:
  uint32_t m_nWidth = 0;
  uint32_t m_nHeight = 0;
  std::vector<uint8_t> m_vData;
};

class CJbig2Context {
 public:
  // The symbol-matching threshold and weight and the refinement level concern symbol
  // encoding, which this encoder does not do; they are accepted as given. Resolutions
  // below 0 are written as unknown (0). `fullHeaders` is refused (PDF streams carry none).
  bool Init(float threshold, float weight, int xres, int yres, bool fullHeaders, int refine);
  bool IsInit() const { return m_bInit; }
  // Keeps a copy of the page; false before Init, after Destroy or for an empty bitmap.
  bool AddPage(const CPixJbig2* pix);
  // The group's shared segments (new[]; the length may be 0); null before Init.
  uint8_t* PagesComplete(int* length);
  // The embedded stream of page `index` (0-based, in AddPage order); resolutions below 0
  // take those of Init. Null for an unknown page.
  uint8_t* ProducePage(int index, int xres, int yres, int* length);
  void Destroy();
  size_t GetPagesCount() const { return m_vPages.size(); }

 private:
  bool m_bInit = false;
  int m_nXRes = 0;
  int m_nYRes = 0;
  std::vector<CPixJbig2> m_vPages;
};

// The generic-region encoder behind the context: one bitmap as the arithmetic-coded data
// of a template 0 generic region without typical prediction, with its terminating marker.
std::vector<uint8_t> EncodeGenericRegion(const CPixJbig2& pix);

}  // namespace NSImages
