// Digests of package parts, computed while the part is read; not part of the interface.
#pragma once

#include <cstdint>
#include <string>

class ICertificate;
class IFolder;

namespace NSPartDigest {

// Bytes a caller still lets digests read; a read past them stops and is marked.
struct ByteAllowance {
  uint64_t left = 0;
  bool exceeded = false;
  // False, and exceeded, when `count` bytes are more than are left.
  bool Take(uint64_t count) {
    if (count > left) {
      exceeded = true;
      return false;
    }
    left -= count;
    return true;
  }
};

// The digest of the part's bytes with the hash value, in base64 on one line, as the
// certificate's GetDataDigest gives it; empty when the part cannot be read whole or the
// certificate has no digest for the hash. The standard hashes are computed piece by piece as
// the part is read, so no part is held in memory whole; any other hash goes through the
// certificate. With an allowance, the bytes read come off it, and a part that needs more than
// is left gives the empty string.
std::string OfPart(IFolder& folder, ICertificate& certificate, const std::wstring& path, int hash,
                   ByteAllowance* allowance = nullptr);

}  // namespace NSPartDigest
