// The size and colour kind of a JPEG or JPEG 2000 file read from its headers alone, for
// writers that embed such files unchanged. Any thread; the file is only read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace NSImages {

struct CPictureInfo {
  int width = 0;
  int height = 0;
  bool grey = false;  // one colour component
};

// False when the file is neither a JPEG nor a JPEG 2000 file (JP2 or code stream) with a
// readable, non-empty size.
bool ReadPictureInfo(const std::wstring& path, CPictureInfo* info);
// The same from the file's first bytes (64 KiB are enough).
bool ReadPictureInfo(const uint8_t* head, size_t size, CPictureInfo* info);

}  // namespace NSImages
