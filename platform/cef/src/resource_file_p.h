// Not part of the interface: local files for file:// loads.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

namespace cefimpl {

// The local path of a file:// url: percent-decoded, absolute; empty when the url
// names no such path (another host, a relative path, an embedded NUL byte).
std::string LocalPathOfFileUrl(const std::string& url);

// Reads a whole regular file into bytes. Answers 0, kNetFileNotFound for anything
// that is not a readable regular file, kNetFailed for a file over maxBytes or a
// read error, kNetAborted when cancel was set while reading.
int ReadLocalFile(const std::string& path, size_t maxBytes, std::string& bytes,
                  const std::atomic<bool>* cancel);

// The mime type by the file's extension (without case); application/octet-stream
// for unknown ones.
std::string MimeTypeForPath(const std::string& path);

}  // namespace cefimpl
