#include "FileChunks_p.h"

#include <tessel/File.h>

#include <cstdio>
#include <vector>

namespace sealkit {

bool ReadFileChunks(const std::wstring& path,
                    const std::function<bool(const unsigned char*, size_t)>& sink) {
  NSFile::CFileBinary file;
  if (!NSFile::CFileBinary::Exists(path) || !file.OpenFile(path)) return false;
  std::vector<unsigned char> chunk(256 * 1024);
  for (;;) {
    unsigned int got = 0;
    const bool whole = file.ReadFile(chunk.data(), static_cast<unsigned int>(chunk.size()), got);
    if (got > 0 && !sink(chunk.data(), got)) return false;
    // A short read is the end of the file, unless the stream reports an error.
    if (!whole) return std::ferror(file.GetFileNative()) == 0;
  }
}

}  // namespace sealkit
