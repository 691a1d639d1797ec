// Not part of the interface: libjpeg's error exit turned into a jump back to the caller's
// setjmp, so a damaged picture never ends the process.
#pragma once

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <csetjmp>

namespace NSPictorJpeg {

struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

inline void JpegFail(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Warnings stay quiet.
inline void JpegQuiet(j_common_ptr, int) {}

}  // namespace NSPictorJpeg
