// Aggplus::CImage: a raster of 32-bit blue-green-red-alpha pixels, the image object handed to
// IRenderer::DrawImage. Made from a buffer (rows top first for a positive stride, bottom
// first for a negative one) or decoded from a PNG, JPEG, BMP, GIF (its first frame) or TIFF
// (its first page) file or memory block.
//
// Owner: counted (IGrObject). The image owns its pixels (new[]) unless they were given as
// external. Thread: one at a time. Failure: GetLastStatus, never an exception; a damaged or
// oversized picture leaves an empty image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pictor/IGrObject.h"

namespace NSPictorDecode {
struct Raster;
}

namespace Aggplus {

enum Status {
  Ok = 0,
  GenericError = 1,
  InvalidParameter = 2,
  OutOfMemory = 3,
  UnknownImageFormat = 13,
};

class CImage : public IGrObject {
 public:
  CImage() = default;
  // Decodes the file: only a regular file of at most kMaxFileBytes is read (a device, a pipe
  // or a larger file is refused unread); see GetLastStatus.
  explicit CImage(const std::wstring& path);
  ~CImage() override { Destroy(); }

  // Takes the pixels; `external` leaves them with the caller.
  void Create(uint8_t* data, uint32_t width, uint32_t height, int32_t stride,
              bool external = false);
  bool Decode(const uint8_t* data, size_t size);
  void Destroy();

  uint32_t GetWidth() const { return m_dwWidth; }
  uint32_t GetHeight() const { return m_dwHeight; }
  int32_t GetStride() const { return m_nStride; }
  uint8_t* GetData() const { return m_pImgData; }
  Status GetLastStatus() const { return m_Status; }

  // Pictures above this many pixels are refused.
  static constexpr uint64_t kMaxPixels = 1u << 28;
  // Picture files above this many bytes are refused.
  static constexpr size_t kMaxFileBytes = size_t(256) << 20;

 private:
  bool DecodePng(const uint8_t* data, size_t size);
  bool DecodeJpeg(const uint8_t* data, size_t size);
  bool Adopt(bool (*decode)(const uint8_t*, size_t, NSPictorDecode::Raster&), const uint8_t* data,
             size_t size);

  uint8_t* m_pImgData = nullptr;
  uint32_t m_dwWidth = 0;
  uint32_t m_dwHeight = 0;
  int32_t m_nStride = 0;
  bool m_bExternalBuffer = false;
  Status m_Status = GenericError;
};

}  // namespace Aggplus
