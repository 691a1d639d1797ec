#include "document/FileId.h"

#include <openssl/evp.h>

#include <cstring>
#include <ctime>
#include <memory>

#include "document/Info.h"
#include "objects/Crypto_p.h"
#include "objects/Xref.h"

namespace Scribo {
namespace {

struct DigestDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

void PutLittleEndian(uint8_t* out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

bool CreateFileId(CInfoDict* info, CXref* xref, uint8_t id[16]) {
  std::unique_ptr<EVP_MD_CTX, DigestDeleter> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1) return false;
  uint8_t seconds[8];
  PutLittleEndian(seconds, static_cast<uint64_t>(std::time(nullptr)), 8);
  EVP_DigestUpdate(context.get(), seconds, sizeof(seconds));
  // Random bytes keep two files made in the same second with the same Info apart, and keep
  // the identifier (which the key check of older readers uses) from being guessed.
  uint8_t chance[16];
  if (!NSCrypto::RandomBytes(chance, sizeof(chance))) return false;
  EVP_DigestUpdate(context.get(), chance, sizeof(chance));
  if (info) {
    for (EInfoType key :
         {InfoAuthor, InfoCreator, InfoProducer, InfoTitle, InfoSubject, InfoKeyWords}) {
      if (const char* value = info->GetInfo(key))
        EVP_DigestUpdate(context.get(), value, std::strlen(value));
    }
    uint8_t count[4];
    PutLittleEndian(count, xref ? xref->GetCount() : 0, 4);
    EVP_DigestUpdate(context.get(), count, sizeof(count));
  }
  unsigned int length = 0;
  return EVP_DigestFinal_ex(context.get(), id, &length) == 1 && length == 16;
}

}  // namespace Scribo
