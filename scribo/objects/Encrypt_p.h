// Not part of the interface: the secret half of the security handler.
#pragma once

#include <cstdint>
#include <memory>

#include "Crypto_p.h"
#include "Encrypt.h"

namespace Scribo {

struct CEncrypt::Impl {
  NSCrypto::CSecret owner, user;
  // The file encryption key; 32 zero bytes until made or recovered.
  NSCrypto::CSecret fileKey{32};
  ECryptMode mode = CryptAES256;
  uint32_t objectId = 0;
  uint16_t genNo = 0;
  NSCrypto::CSecret objectKey;
  uint8_t iv[16] = {};
  std::unique_ptr<NSCrypto::CRc4> rc4;
};

}  // namespace Scribo
