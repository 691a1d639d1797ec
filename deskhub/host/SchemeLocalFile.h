// Local files as the custom scheme serves them: the byte range a page may append to
// a path, reading that range, and the answer's MIME type.
//
// Pure functions; any thread. Nothing throws.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CKelFileRange {
  uint64_t offset = 0;
  uint64_t length = 0;  // 0: to the end of the file
};

// Cuts pathWithRange before its first range marker (bridge/SchemeAddresses.h) into
// path; the texts between markers (empty ones skipped) are the offset and then the
// length, further ones ignored.
// False when one of those two is not an unsigned decimal number that fits 64 bits;
// the request is then refused rather than guessed at.
bool SplitFileRange(const std::wstring& pathWithRange, std::wstring* path, CKelFileRange* range);

// The bytes of the range of the file: an offset past the end gives the last byte,
// an offset at the end nothing, a length past the end stops there. Empty when the
// file cannot be opened, is empty or cannot be read.
std::vector<uint8_t> ReadFileRange(const std::wstring& path, const CKelFileRange& range);

// By the text after the last dot of the file name, case-sensitive: html, js, css,
// json, png, jpg, jpeg, svg; "*/*" for any other or none.
std::string GetMimeTypeForPath(const std::wstring& path);
