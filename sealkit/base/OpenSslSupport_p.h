// Not part of the interface: OpenSSL set-up, owner types and small helpers shared by the
// certificate and crypto code of sealkit.
#pragma once

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <cstddef>
#include <memory>
#include <string>

namespace sealkit {

// Loads the "default" and "legacy" providers once per process (thread-safe). The legacy
// one is needed for PKCS#12 files protected with RC2-40 and similar old ciphers.
void EnsureOpenSslReady();

template <auto Free>
struct OpenSslFree {
  template <typename T>
  void operator()(T* object) const {
    Free(object);
  }
};

using BioPtr = std::unique_ptr<BIO, OpenSslFree<BIO_free_all>>;
using X509Ptr = std::unique_ptr<X509, OpenSslFree<X509_free>>;
using EvpPkeyPtr = std::unique_ptr<EVP_PKEY, OpenSslFree<EVP_PKEY_free>>;
using EvpPkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, OpenSslFree<EVP_PKEY_CTX_free>>;
using EvpMdCtxPtr = std::unique_ptr<EVP_MD_CTX, OpenSslFree<EVP_MD_CTX_free>>;
using EvpCipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, OpenSslFree<EVP_CIPHER_CTX_free>>;
using Pkcs12Ptr = std::unique_ptr<PKCS12, OpenSslFree<PKCS12_free>>;
using Pkcs7Ptr = std::unique_ptr<PKCS7, OpenSslFree<PKCS7_free>>;
using X509SigPtr = std::unique_ptr<X509_SIG, OpenSslFree<X509_SIG_free>>;
using BignumPtr = std::unique_ptr<BIGNUM, OpenSslFree<BN_free>>;
void FreeOpenSslText(char* text);
using OpenSslTextPtr = std::unique_ptr<char, OpenSslFree<FreeOpenSslText>>;

// A read-only memory BIO over the bytes (which must outlive it); null when the length
// does not fit OpenSSL's int.
BioPtr MemoryBioOver(const unsigned char* data, size_t length);
BioPtr NewMemoryBio();
// Everything written into a memory BIO so far.
std::string MemoryBioText(BIO* bio);

// OpenSSL's queued errors as printed text, lower-cased; the queue is left empty.
std::string TakeErrorTextLowercase();

// Digest of a hash value for signing and key derivation: 2 SHA-256, 3 SHA-224,
// 4 SHA-384, 5 SHA-512, anything else SHA-1.
const EVP_MD* DigestOrSha1(int hash);
// Digest of a hash value for plain hashing: 0, 2, 3, 4, 5 only; null otherwise.
const EVP_MD* DigestOrNull(int hash);

// A malloc copy of the bytes (at least one byte is allocated), for buffers the caller
// releases with NSOpenSSL::openssl_free; null when out of memory.
unsigned char* MallocCopy(const unsigned char* data, size_t length);

}  // namespace sealkit
