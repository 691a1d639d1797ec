// CBgraFrame: opening pictures and encoding JPEG into memory (libjpeg).
#include "pictor/BgraFrame.h"

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "JpegError_p.h"
#include "pictor/Image.h"

namespace {

// The bytes from one row to the next of a 32-bit picture; 0 when the stride is too small.
int64_t RowStep(int32_t stride, int32_t width) {
  // A stride of 0 stands for rows without gaps, so width 10 gives 40. The sign is kept: -40 passes
  // as it is, while 36 is too short for ten pixels and gives 0.
  const int64_t step = stride == 0 ? 4 * int64_t(width) : stride;
  return std::abs(step) < 4 * int64_t(width) ? 0 : step;
}

}  // namespace

bool CBgraFrame::OpenFile(const std::wstring& path) {
  Aggplus::CImage image(path);
  if (image.GetLastStatus() != Aggplus::Ok) return false;
  const uint32_t width = image.GetWidth(), height = image.GetHeight();
  const int64_t step = image.GetStride();
  // The copy is finished before Clear, so a picture that fails to open leaves the frame as it was.
  auto* pixels = new (std::nothrow) uint8_t[size_t(4) * width * height];
  if (!pixels) return false;
  // With a negative step the top row lies last: step -40 and height 3 start at byte 80, then go to
  // 40 and 0.
  const uint8_t* first = image.GetData() + (step < 0 ? -step * (int64_t(height) - 1) : 0);
  for (uint32_t y = 0; y < height; ++y)
    std::memcpy(pixels + size_t(4) * width * y, first + step * y, size_t(4) * width);
  Clear();
  m_lWidth = int32_t(width);
  m_lHeight = int32_t(height);
  m_lStride = int32_t(4 * width);
  m_pData = pixels;
  return true;
}

bool CBgraFrame::IsGrayScale() const {
  const int64_t step = RowStep(m_lStride, m_lWidth);
  if (!m_pData || step == 0 || m_lHeight <= 0) return false;
  for (int32_t y = 0; y < m_lHeight; ++y) {
    const uint8_t* row = m_pData + step * y;
    for (int32_t x = 0; x < m_lWidth; ++x, row += 4)
      if (row[0] != row[1] || row[1] != row[2]) return false;
  }
  return true;
}

// Only type 3 is encoded. On success the caller owns the buffer and frees it with delete[]; on
// failure it is null and the size 0.
bool CBgraFrame::Encode(uint8_t*& buffer, int& size, unsigned int type) const {
  buffer = nullptr;
  size = 0;
  if (type != 3 || !m_pData || RowStep(m_lStride, m_lWidth) == 0 || m_lWidth <= 0 || m_lHeight <= 0 ||
      m_lWidth > JPEG_MAX_DIMENSION || m_lHeight > JPEG_MAX_DIMENSION)
    return false;
  jpeg_compress_struct info = {};
  NSPictorJpeg::JpegError error;
  // The error handler goes in before jpeg_create_compress, because that call can already fail and
  // needs a place to jump to.
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = NSPictorJpeg::JpegFail;
  // The memory destination grows this buffer; a failure jumps back here and frees it.
  unsigned char* target = nullptr;
  unsigned long outSize = 0;
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&info);
    std::free(target);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &target, &outSize);
  info.image_width = JDIMENSION(m_lWidth);
  info.image_height = JDIMENSION(m_lHeight);
  info.input_components = 4;
  info.in_color_space = m_bIsRGBA ? JCS_EXT_RGBA : JCS_EXT_BGRA;
  // The defaults depend on in_color_space, so that must be set first; the quality comes after, or
  // the defaults would overwrite it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, std::clamp(m_nJpegQuality, 1, 100), TRUE);
  jpeg_start_compress(&info, TRUE);
  // A negative stride: the buffer holds the bottom row first.
  const int64_t step = RowStep(m_lStride, m_lWidth);
  const uint8_t* top = m_pData + (step < 0 ? -step * (int64_t(m_lHeight) - 1) : 0);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(top + step * int64_t(info.next_scanline));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // libjpeg made its buffer with malloc, so the bytes move to a new[] array that matches the
  // caller's delete[].
  buffer = new (std::nothrow) uint8_t[outSize];
  if (buffer) {
    std::memcpy(buffer, target, outSize);
    size = int(outSize);
  }
  std::free(target);
  return buffer != nullptr;
}
