// Not part of the interface: key material of the desktop encryption texts.
#pragma once

#include <string>

namespace sealkit {

constexpr int kAesKeyLength = 32;
constexpr int kAesIvLength = 16;
constexpr int kCbcKeyMaterialLength = kAesKeyLength + kAesIvLength;  // key, then IV
constexpr int kGcmKeyLength = kAesKeyLength;

// PBKDF2-HMAC-SHA-256, 1000 iterations, over the password's bytes; an empty salt is
// replaced by the SHA-512 digest of the password. A malloc buffer, or null.
unsigned char* DeriveDesktopKey(const std::string& password, const std::string& salt,
                                int keyLength);

}  // namespace sealkit
