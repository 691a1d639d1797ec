// An OpenJPEG reading stream over coded bytes held in memory, read in place.
// Thread: the caller's. Failure: a null stream when OpenJPEG cannot make one; reads past
// the end report the end, seeks outside the bytes are refused.
#pragma once

#include <cstddef>

#include "cximage/OpenJpegHandles.h"

namespace cximage {

// The bytes a stream reads and its reading position. OpenJPEG keeps its address: it must
// stay in place and outlive the stream.
struct OpenJpegMemory {
  const unsigned char* data = nullptr;
  size_t length = 0;
  size_t pos = 0;
};

OpenJpegStream OpenJpegMemoryStream(OpenJpegMemory* memory);

}  // namespace cximage
