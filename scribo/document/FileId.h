// The 16-byte file identifier of the trailer's ID.
#pragma once

#include <cstdint>

namespace Scribo {

class CInfoDict;
class CXref;

// MD5 over the current time (64-bit seconds, little-endian), 16 bytes from the operating
// system's random source and, with an Info dictionary, its Author, Creator, Producer, Title,
// Subject and Keywords bytes and the entry count of `xref` (32-bit little-endian). False when
// the digest cannot be computed or no random bytes are available.
bool CreateFileId(CInfoDict* info, CXref* xref, uint8_t id[16]);

}  // namespace Scribo
