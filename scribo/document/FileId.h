// The 16-byte file identifier of the trailer's ID.
#pragma once

#include <cstdint>

namespace Scribo {

class CInfoDict;
class CXref;

// MD5 over the current time (64-bit seconds, little-endian) and, with an Info dictionary, its
// Author, Creator, Producer, Title, Subject and Keywords bytes and the entry count of `xref`
// (32-bit little-endian). False only when the digest cannot be computed.
bool CreateFileId(CInfoDict* info, CXref* xref, uint8_t id[16]);

}  // namespace Scribo
