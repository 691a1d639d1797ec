/*
 * Each call lends its input to the system as a blob, gets back a blob the system allocated, copies
 * the bytes out and lets CLocalBlob wipe and free it on return. The output string changes only
 * after the system call succeeded.
 */
#include "UserDataProtection.h"

#include <win/dpapi.h>
#include <win/processenv.h>

#include <crypto++/misc.h>

namespace NSUserDataProtection {
namespace {

// Owns a blob that the data-protection calls allocated.
struct CLocalBlob {
  DATA_BLOB oBlob{0, nullptr};
  ~CLocalBlob() {
    if (oBlob.pbData) {
      CryptoPP::SecureWipeBuffer(oBlob.pbData, oBlob.cbData);
      LocalFree(oBlob.pbData);
    }
  }
  std::string Bytes() const {
    return std::string(reinterpret_cast<const char*>(oBlob.pbData), oBlob.cbData);
  }
};

// The blob borrows the string's memory, so the string must outlive it; the cast is there because
// the blob's pointer is not const.
DATA_BLOB BlobOf(const std::string& sBytes) {
  return DATA_BLOB{static_cast<DWORD>(sBytes.size()),
                   reinterpret_cast<BYTE*>(const_cast<char*>(sBytes.data()))};
}

}  // namespace

bool Protect(const std::string& plain, std::string& sealed) {
  DATA_BLOB oIn = BlobOf(plain);
  CLocalBlob oSealed;
  if (!CryptProtectData(&oIn, nullptr, nullptr, nullptr, nullptr, 0, &oSealed.oBlob)) return false;
  sealed = oSealed.Bytes();
  return true;
}

bool Unprotect(const std::string& sealed, std::string& plain, bool* badData) {
  DATA_BLOB oIn = BlobOf(sealed);
  CLocalBlob oPlain;
  if (!CryptUnprotectData(&oIn, nullptr, nullptr, nullptr, nullptr, 0, &oPlain.oBlob)) {
    // Written only on failure, so a caller sets its own starting value.
    if (badData) *badData = GetLastError() == NTE_BAD_DATA;
    return false;
  }
  // Wiped first, since assignment alone could leave old bytes in memory.
  Wipe(plain);
  plain = oPlain.Bytes();
  return true;
}

void Wipe(std::string& text) {
  if (!text.empty()) CryptoPP::SecureWipeBuffer(reinterpret_cast<uint8_t*>(&text[0]), text.size());
  text.clear();
}

}  // namespace NSUserDataProtection
