/*
 * Reads a picture's width, height and whether it has a single component from its first bytes,
 * without decoding pixels. The path overload loads the head of the file and hands it to the buffer
 * overload, which picks a JPEG, JP2 or raw code stream reader by content. The readers fill the
 * caller's info as they go, so its fields count only when the answer is true.
 */
#include "pictor/PictureInfo.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <vector>

#include "JpegError_p.h"
#include "pictor/ImageFileFormatChecker.h"
#include "tessel/File.h"
#include "tessel/RegularFile.h"

namespace NSImages {
namespace {

// Headers lie within the first bytes; a JP2 header box after them is not looked for.
constexpr size_t kHeadBytes = 1 << 16;

uint32_t Be32(const uint8_t* p) {
  // Each byte is widened before the shift, since a top byte of 0x80 or more would overflow a
  // signed int.
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint16_t Be16(const uint8_t* p) {
  return uint16_t(p[0] << 8 | p[1]);
}

bool JpegInfo(const uint8_t* head, size_t size, CPictureInfo* info) {
  jpeg_decompress_struct jpeg = {};
  NSPictorJpeg::JpegError error;
  jpeg.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = NSPictorJpeg::JpegFail;
  // libjpeg's error_exit must not return, so the jump target is set before the first call that can
  // fail. The struct starts zeroed, which lets the destroy call work even if creation itself
  // failed.
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&jpeg);
    return false;
  }
  jpeg_create_decompress(&jpeg);
  jpeg_mem_src(&jpeg, head, static_cast<unsigned long>(size));
  jpeg_read_header(&jpeg, TRUE);
  info->width = int(jpeg.image_width);
  info->height = int(jpeg.image_height);
  info->grey = jpeg.num_components == 1;
  jpeg_destroy_decompress(&jpeg);
  return true;
}

// The SIZ segment right after the code stream's SOC marker.
bool CodestreamInfo(const uint8_t* p, size_t size, CPictureInfo* info) {
  // The last field read, the component count, ends at byte 42.
  if (size < 42 || Be16(p) != 0xFF4F || Be16(p + 2) != 0xFF51) return false;
  const uint32_t xsiz = Be32(p + 8), ysiz = Be32(p + 12);
  const uint32_t xo = Be32(p + 16), yo = Be32(p + 20);
  // Refused before the unsigned subtraction can wrap. An extent of 1000 with an offset of 200
  // gives a width of 800.
  if (xsiz <= xo || ysiz <= yo) return false;
  info->width = int(xsiz - xo);
  info->height = int(ysiz - yo);
  info->grey = Be16(p + 40) == 1;
  return true;
}

// The image header box inside the JP2 header box; a header box nested deeper than a few
// levels is not followed.
bool Jp2Info(const uint8_t* p, size_t size, CPictureInfo* info, int depth = 0) {
  if (depth > 4) return false;
  size_t at = 0;
  while (at + 8 <= size) {
    uint64_t length = Be32(p + at);
    const uint32_t type = Be32(p + at + 4);
    size_t header = 8;
    // A length of 1 means that a 64-bit length follows the type; 0 means that the box runs to the
    // end.
    if (length == 1) {
      if (at + 16 > size) return false;
      length = uint64_t(Be32(p + at + 8)) << 32 | Be32(p + at + 12);
      header = 16;
    } else if (length == 0) {
      length = size - at;
    }
    // A box's length includes its header. Refusing shorter ones also makes sure that the loop
    // moves forward.
    if (length < header) return false;
    if (type == 0x6A703268) {  // jp2h
      // The box may run past the bytes held, so the search inside it is cut to what is there.
      const uint64_t inside = std::min<uint64_t>(length - header, size - at - header);
      return Jp2Info(p + at + header, size_t(inside), info, depth + 1);
    }
    // 22 bytes are the 8-byte box header and its 14 bytes of content, in which height comes before
    // width.
    if (type == 0x69686472 && at + 22 <= size) {  // ihdr
      info->height = int(Be32(p + at + 8));
      info->width = int(Be32(p + at + 12));
      info->grey = Be16(p + at + 16) == 1;
      return info->width > 0 && info->height > 0;
    }
    // Reached when no image header box came first; the code stream gives the size instead.
    if (type == 0x6A703263) return CodestreamInfo(p + at + header, size - at - header, info);  // jp2c
    if (length > size - at) return false;
    at += size_t(length);
  }
  return false;
}

}  // namespace

bool ReadPictureInfo(const uint8_t* head, size_t size, CPictureInfo* info) {
  *info = CPictureInfo();
  if (!head) return false;
  bool read = false;
  switch (CImageFileFormatChecker::FormatOfBuffer(head, size)) {
    case c_nImageFormatJpeg: read = JpegInfo(head, size, info); break;
    case c_nImageFormatJp2: read = Jp2Info(head, size, info); break;
    case c_nImageFormatJ2k: read = CodestreamInfo(head, size, info); break;
    default: break;
  }
  // Sizes too large for int that turned negative are refused here too.
  return read && info->width > 0 && info->height > 0;
}

bool ReadPictureInfo(const std::wstring& path, CPictureInfo* info) {
  *info = CPictureInfo();
  // A FIFO or a device named like a picture is refused, never waited on.
  NSFile::CRegularFileStream in(path);
  if (!in) return false;
  std::vector<uint8_t> head(kHeadBytes);
  in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
  // A file shorter than the buffer puts the stream in a failed state, yet the bytes it gave are
  // good, so the count decides and not the state.
  head.resize(size_t(in.gcount()));
  return ReadPictureInfo(head.data(), head.size(), info);
}

}  // namespace NSImages
