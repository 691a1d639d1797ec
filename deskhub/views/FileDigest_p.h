// Not part of the interface: the base64 SHA-256 digest of a file, as pages receive it.
//
// Threads: any.
#pragma once

#include <string>

namespace NSFileDigest {

// From a certificate object of the store kind, deleted right after; empty for an
// empty or unreadable file. Any thread.
std::string Sha256Base64(const std::wstring& path);

// The package information the format detection finds in an encrypted or
// OpenDocument package, with control characters (but line feed) and characters from
// 256 up replaced by a space; empty for other files.
std::wstring SanitisePackageInfo(const std::wstring& path);

}  // namespace NSFileDigest
