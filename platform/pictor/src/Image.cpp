/*
 * Turns image files held in memory into 32-bit BGRA pixels owned by a CImage, or wraps pixels a
 * caller supplies. Decode picks a decoder by the format found in the data, and a successful decode
 * ends in Create, which takes the buffer and sets the status. PNG and JPEG are decoded here, while
 * the other formats fill a Raster that Adopt passes on. Sizes are checked against kMaxPixels
 * before PNG, JPEG and Raster buffers are allocated.
 */
#include "pictor/Image.h"

#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "ImageDecoders_p.h"
#include "JpegError_p.h"
#include "pictor/ImageFileFormatChecker.h"
#include "tessel/File.h"

namespace Aggplus {
CImage::CImage(const std::wstring& path) {
  std::vector<uint8_t> bytes;
  if (!NSFile::CFileBinary::ReadAllBytes(path, bytes, kMaxFileBytes)) {
    m_Status = InvalidParameter;
    return;
  }
  Decode(bytes.data(), bytes.size());
}

void CImage::Destroy() {
  // An external buffer belongs to the caller and is only let go.
  if (!m_bExternalBuffer) delete[] m_pImgData;
  m_pImgData = nullptr;
  m_dwWidth = m_dwHeight = 0;
  m_nStride = 0;
  m_bExternalBuffer = false;
  // This status remains when a decoder fails without setting one of its own.
  m_Status = GenericError;
}

void CImage::Create(uint8_t* data, uint32_t width, uint32_t height, int32_t stride,
                    bool external) {
  Destroy();
  m_pImgData = data;
  m_bExternalBuffer = external;
  m_dwWidth = width;
  m_dwHeight = height;
  m_nStride = stride;
  // A negative stride is valid too: width 10 needs at least 40 or at most -40. Widening before the
  // negation keeps the lowest 32-bit value from overflowing. The buffer is kept even when the
  // check fails, so Destroy still frees it unless it is external.
  const bool valid = data && width > 0 && height > 0 &&
                     static_cast<uint64_t>(stride < 0 ? -int64_t(stride) : stride) >= 4ull * width;
  m_Status = valid ? Ok : InvalidParameter;
}

bool CImage::Decode(const uint8_t* data, size_t size) {
  Destroy();
  switch (CImageFileFormatChecker::FormatOfBuffer(data, size)) {
    case c_nImageFormatPng: return DecodePng(data, size);
    case c_nImageFormatJpeg: return DecodeJpeg(data, size);
    case c_nImageFormatBmp: return Adopt(NSPictorDecode::DecodeBmp, data, size);
    case c_nImageFormatGif: return Adopt(NSPictorDecode::DecodeGif, data, size);
    case c_nImageFormatTiff: return Adopt(NSPictorDecode::DecodeTiff, data, size);
    default: m_Status = UnknownImageFormat; return false;
  }
}

bool CImage::Adopt(bool (*decode)(const uint8_t*, size_t, NSPictorDecode::Raster&),
                   const uint8_t* data, size_t size) {
  NSPictorDecode::Raster raster;
  if (!decode(data, size, raster)) {
    m_Status = raster.status;
    return false;
  }
  // Release hands the pixels over; without it the raster would free them on return.
  Create(raster.pixels.release(), raster.width, raster.height,
         static_cast<int32_t>(4 * raster.width));
  return true;
}

bool CImage::DecodePng(const uint8_t* data, size_t size) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) return false;
  if (static_cast<uint64_t>(image.width) * image.height > kMaxPixels) {
    png_image_free(&image);
    m_Status = OutOfMemory;
    return false;
  }
  // Set after the header is read and before PNG_IMAGE_SIZE, which works out the buffer size from
  // the format.
  image.format = PNG_FORMAT_BGRA;
  std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[PNG_IMAGE_SIZE(image)]);
  if (!pixels) {
    png_image_free(&image);
    m_Status = OutOfMemory;
    return false;
  }
  // On success or failure this call frees libpng's own state, so no png_image_free follows. Row
  // stride 0 means tightly packed rows.
  if (!png_image_finish_read(&image, nullptr, pixels.get(), 0, nullptr)) return false;
  Create(pixels.release(), image.width, image.height, static_cast<int32_t>(4 * image.width));
  return true;
}

bool CImage::DecodeJpeg(const uint8_t* data, size_t size) {
  jpeg_decompress_struct info = {};
  NSPictorJpeg::JpegError error;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = NSPictorJpeg::JpegFail;
  error.manager.emit_message = NSPictorJpeg::JpegQuiet;
  // Volatile: a failure jumps back here and frees what was allocated since.
  uint8_t* volatile pixels = nullptr;
  // Set before the first libjpeg call that can fail, since JpegFail jumps here instead of
  // returning. The zeroed info lets the destroy call work even if creation never finished.
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    delete[] pixels;
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  // Must stand between reading the header, which sets a default colour space, and starting the
  // decompression, which fixes it.
  info.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&info);
  const uint64_t count = static_cast<uint64_t>(info.output_width) * info.output_height;
  if (count == 0 || count > kMaxPixels) {
    jpeg_destroy_decompress(&info);
    m_Status = OutOfMemory;
    return false;
  }
  const size_t stride = 4 * static_cast<size_t>(info.output_width);
  pixels = new (std::nothrow) uint8_t[stride * info.output_height];
  if (!pixels) {
    jpeg_destroy_decompress(&info);
    m_Status = OutOfMemory;
    return false;
  }
  // The row address comes from output_scanline, which libjpeg advances, so a row is stored at its
  // own place even if a call delivers none.
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = pixels + stride * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  const uint32_t width = info.output_width, height = info.output_height;
  jpeg_destroy_decompress(&info);
  // No libjpeg call follows, so the jump can no longer free the pixels that now belong to the
  // image.
  Create(pixels, width, height, static_cast<int32_t>(stride));
  return true;
}

}  // namespace Aggplus

namespace NSPictorDecode {

bool Raster::Allocate(uint64_t columns, uint64_t rows) {
  pixels.reset();
  width = height = 0;
  // Dividing the limit avoids a product that could wrap: 2^33 columns by 2^33 rows would come out
  // as 0 in 64 bits. Zero rows are ruled out first, before the division.
  if (columns == 0 || rows == 0 || columns > Aggplus::CImage::kMaxPixels / rows) {
    status = Aggplus::OutOfMemory;
    return false;
  }
  // The trailing parentheses zero the buffer, so pixels a decoder never writes stay transparent
  // black.
  pixels.reset(new (std::nothrow) uint8_t[columns * rows * 4]());
  if (!pixels) {
    status = Aggplus::OutOfMemory;
    return false;
  }
  width = uint32_t(columns);
  height = uint32_t(rows);
  return true;
}

}  // namespace NSPictorDecode
