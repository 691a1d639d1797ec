// JPEG through libjpeg; the colour only (alpha has no place in the format).
#include "encoders_p.h"

#include <jpeglib.h>

#include <csetjmp>

namespace cximage {
namespace {

// The base has to stay the first member: libjpeg hands back a pointer to it, which LeaveOnError
// casts to the whole struct.
struct ErrorManager {
  jpeg_error_mgr base;
  jmp_buf escape;
};

// Replaces libjpeg's default handler, which ends the process. It must not return, so it jumps back
// into WriteJpeg.
void LeaveOnError(j_common_ptr info) {
  longjmp(reinterpret_cast<ErrorManager*>(info->err)->escape, 1);
}

void IgnoreMessage(j_common_ptr) {}

// Kept free of objects with destructors: libjpeg errors leave it by longjmp.
bool WriteJpeg(const CxRaster& r, FILE* out, int quality, const uint8_t* const* rows) {
  jpeg_compress_struct info;
  ErrorManager errors;
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = LeaveOnError;
  errors.base.output_message = IgnoreMessage;
  // Zero when first set, 1 when LeaveOnError jumps back. It is set before any libjpeg call that
  // could use the jump.
  if (setjmp(errors.escape)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, out);
  info.image_width = r.width;
  info.image_height = r.height;
  info.input_components = r.grey ? 1 : 3;
  info.in_color_space = r.grey ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults depend on the input colour space, so that is set before, and the quality after,
  // since the defaults reset it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rows[info.next_scanline]);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

// The vectors live here because a longjmp out of libjpeg would skip their destructors inside
// WriteJpeg.
bool EncodeJpeg(const CxRaster& r, FILE* out, int quality, std::string& error) {
  std::vector<uint8_t> grey;
  std::vector<const uint8_t*> rows(r.height);
  if (r.grey) {
    grey.resize(size_t(r.width) * r.height);
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = r.rgb[i * 3];
  }
  for (uint32_t y = 0; y < r.height; ++y)
    rows[y] = r.grey ? &grey[size_t(y) * r.width] : &r.rgb[size_t(y) * r.width * 3];
  if (!WriteJpeg(r, out, quality, rows.data()) || fflush(out) != 0) {
    error = "JPEG encoder error";
    return false;
  }
  return true;
}

}  // namespace cximage
