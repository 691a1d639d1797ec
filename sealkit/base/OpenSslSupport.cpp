/*
 * Sets up OpenSSL once per process and wraps its C calls in owning pointers and strings. The two
 * provider handles are shared globals, filled under the once flag and cleared at exit. Text goes
 * through memory BIOs: OpenSSL prints into one and MemoryBioText copies the contents out, which is
 * how the error queue becomes a string.
 */
#include "OpenSslSupport_p.h"

#include <openssl/err.h>
#include <openssl/provider.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <tessel/LocaleFreeText.h>

namespace sealkit {

namespace {

OSSL_PROVIDER* g_defaultProvider = nullptr;
OSSL_PROVIDER* g_legacyProvider = nullptr;

// Runs before OpenSSL's own clean-up (registered earlier), so the legacy provider's
// child library context is released too.
void UnloadProviders() {
  if (g_legacyProvider) OSSL_PROVIDER_unload(g_legacyProvider);
  if (g_defaultProvider) OSSL_PROVIDER_unload(g_defaultProvider);
  g_legacyProvider = g_defaultProvider = nullptr;
}

}  // namespace

void EnsureOpenSslReady() {
  static std::once_flag once;
  std::call_once(once, [] {
    OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
    OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
    // Loading any provider explicitly switches off the implicit default one, so both
    // are loaded, for the life of the process.
    g_defaultProvider = OSSL_PROVIDER_load(nullptr, "default");
    g_legacyProvider = OSSL_PROVIDER_load(nullptr, "legacy");
    // atexit handlers run in reverse order of registration, so this has to follow the
    // OPENSSL_init_crypto calls.
    std::atexit(UnloadProviders);
    // A provider that fails to load leaves errors queued, which would otherwise turn up in a later
    // TakeErrorTextLowercase on this thread.
    ERR_clear_error();
  });
}

BioPtr MemoryBioOver(const unsigned char* data, size_t length) {
  if (length > static_cast<size_t>(INT_MAX)) return nullptr;
  static const unsigned char kNothing = 0;
  // BIO_new_mem_buf rejects a null buffer, so null data becomes an empty BIO over a static byte.
  return BioPtr(BIO_new_mem_buf(data ? data : &kNothing, static_cast<int>(data ? length : 0)));
}

// OPENSSL_free is a macro and cannot be a template argument; this function can.
void FreeOpenSslText(char* text) {
  OPENSSL_free(text);
}

BioPtr NewMemoryBio() {
  return BioPtr(BIO_new(BIO_s_mem()));
}

std::string MemoryBioText(BIO* bio) {
  char* text = nullptr;
  const long length = BIO_get_mem_data(bio, &text);
  if (length <= 0 || !text) return {};
  return std::string(text, static_cast<size_t>(length));
}

std::string TakeErrorTextLowercase() {
  BioPtr bio = NewMemoryBio();
  if (!bio) {
    ERR_clear_error();
    return {};
  }
  // Printing also removes the errors from the queue.
  ERR_print_errors(bio.get());
  return NSLocaleFree::AsciiLower(MemoryBioText(bio.get()));
}

const EVP_MD* DigestOrSha1(int hash) {
  const EVP_MD* digest = DigestOrNull(hash);
  return digest ? digest : EVP_sha1();
}

const EVP_MD* DigestOrNull(int hash) {
  switch (hash) {
    case 0:
      return EVP_sha1();
    case 2:
      return EVP_sha256();
    case 3:
      return EVP_sha224();
    case 4:
      return EVP_sha384();
    case 5:
      return EVP_sha512();
    default:
      return nullptr;
  }
}

unsigned char* MallocCopy(const unsigned char* data, size_t length) {
  // malloc(0) may return null, which a caller would take for out of memory.
  auto* copy = static_cast<unsigned char*>(std::malloc(length ? length : 1));
  if (copy && length) std::memcpy(copy, data, length);
  return copy;
}

}  // namespace sealkit
