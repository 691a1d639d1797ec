// Digests of package parts, computed while the part is read; not part of the interface.
#pragma once

#include <string>

class ICertificate;
class IFolder;

namespace NSPartDigest {

// The digest of the part's bytes with the hash value, in base64 on one line, as the
// certificate's GetDataDigest gives it; empty when the part cannot be read whole or the
// certificate has no digest for the hash. The standard hashes are computed piece by piece as
// the part is read, so no part is held in memory whole; any other hash goes through the
// certificate.
std::string OfPart(IFolder& folder, ICertificate& certificate, const std::wstring& path, int hash);

}  // namespace NSPartDigest
