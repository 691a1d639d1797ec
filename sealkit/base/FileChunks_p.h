// Not part of the interface: a file read in bounded chunks, for digests of files of any size.
//
// Threads: any. Failure: false when the file cannot be opened or read, or the sink refuses.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace sealkit {

// Hands the file's bytes to `sink` in order, in chunks of at most 256 KiB; the sink answers
// false to stop. An empty file hands over nothing and answers true.
bool ReadFileChunks(const std::wstring& path,
                    const std::function<bool(const unsigned char*, size_t)>& sink);

}  // namespace sealkit
