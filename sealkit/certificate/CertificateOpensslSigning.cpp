// Signing, verification and digests of the file back end.
#include "CertificateOpenssl_p.h"

#include "../base/Base64Text_p.h"
#include "../base/FileChunks_p.h"

#include <openssl/err.h>

#include <climits>
#include <cstring>

namespace sealkit {
namespace {

// The length is passed apart from the buffer because a signature can be shorter than the space
// reserved for it: a DER-encoded ECDSA signature varies in size from one signing to the next.
std::string SignatureText(const std::vector<unsigned char>& signature, size_t length) {
  return EncodeBase64(signature.data(), length, Base64Layout::Lines);
}

// One-shot EdDSA signature over the data.
std::string SignEdDsa(EVP_PKEY* key, const unsigned char* data, size_t length) {
  EvpMdCtxPtr context(EVP_MD_CTX_new());
  size_t size = 0;
  // The digest argument stays null because EdDSA does its own hashing and OpenSSL rejects a digest
  // chosen by the caller. The first EVP_DigestSign has no output buffer and only reports the size,
  // 64 bytes for Ed25519 and 114 for Ed448; the second one signs.
  if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key) != 1 ||
      EVP_DigestSign(context.get(), nullptr, &size, data, length) != 1 || size == 0) {
    return {};
  }
  std::vector<unsigned char> signature(size);
  if (EVP_DigestSign(context.get(), signature.data(), &size, data, length) != 1) return {};
  return SignatureText(signature, size);
}

std::string SignWithDigest(EVP_PKEY* key, int hash, const unsigned char* data, size_t length) {
  // The buffer is sized from the key, so no key is too large for it.
  const int maximum = EVP_PKEY_get_size(key);
  EvpMdCtxPtr context(EVP_MD_CTX_new());
  if (maximum <= 0 || !context || EVP_DigestInit(context.get(), DigestOrSha1(hash)) != 1 ||
      EVP_DigestUpdate(context.get(), data, length) != 1) {
    return {};
  }
  std::vector<unsigned char> signature(static_cast<size_t>(maximum));
  unsigned int size = 0;
  // Finishes the digest and signs it in one step. `size` receives the real length, which may be
  // below `maximum`, so only that many bytes are encoded.
  if (EVP_SignFinal(context.get(), signature.data(), &size, key) != 1 || size == 0) return {};
  return SignatureText(signature, size);
}

bool VerifyEdDsa(EVP_PKEY* key, const std::string& data,
                 const std::vector<unsigned char>& signature) {
  EvpMdCtxPtr context(EVP_MD_CTX_new());
  // OpenSSL answers 1 for a match, 0 for a mismatch and possibly a negative value for an error, so
  // only an exact 1 may count as verified.
  return context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key) == 1 &&
         EVP_DigestVerify(context.get(), signature.data(), signature.size(),
                          reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
}

bool VerifyWithDigest(EVP_PKEY* key, int hash, const std::string& data,
                      const std::vector<unsigned char>& signature) {
  EvpMdCtxPtr context(EVP_MD_CTX_new());
  // EVP_VerifyFinal takes an unsigned int length; the range check keeps the cast below from
  // cutting a longer signature down to a different size.
  return context && signature.size() <= UINT_MAX &&
         EVP_DigestInit(context.get(), DigestOrSha1(hash)) == 1 &&
         EVP_DigestUpdate(context.get(), data.data(), data.size()) == 1 &&
         EVP_VerifyFinal(context.get(), signature.data(),
                         static_cast<unsigned int>(signature.size()), key) == 1;
}

}  // namespace

std::string DigestBase64(const unsigned char* data, size_t length, int hash) {
  // The EdDSA values name a signature scheme rather than a plain digest, so content hashed for
  // such a certificate uses SHA-512.
  if (hash == OOXMLHashAlg::ED25519 || hash == OOXMLHashAlg::ED448) hash = OOXMLHashAlg::SHA512;
  const EVP_MD* digest = DigestOrNull(hash);
  if (!digest) return {};
  static const unsigned char kNothing = 0;
  unsigned char value[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // Null data counts as empty input whatever `length` says, and `kNothing` supplies a valid
  // address for it. The result is then the digest of zero bytes, not empty text; with SHA-256 that
  // is 32 bytes, or 44 base64 characters.
  if (EVP_Digest(data ? data : &kNothing, data ? length : 0, value, &size, digest, nullptr) != 1) {
    ERR_clear_error();
    return {};
  }
  return EncodeBase64(value, size, Base64Layout::OneLine);
}

std::string FileDigestBase64(const std::wstring& path, int hash) {
  if (hash == OOXMLHashAlg::ED25519 || hash == OOXMLHashAlg::ED448) hash = OOXMLHashAlg::SHA512;
  const EVP_MD* digest = DigestOrNull(hash);
  EvpMdCtxPtr context(EVP_MD_CTX_new());
  if (!digest || !context || EVP_DigestInit_ex(context.get(), digest, nullptr) != 1) {
    ERR_clear_error();
    return {};
  }
  // Set once a chunk arrives. A file that yields none gives empty text, unlike DigestBase64, which
  // returns a real digest for empty input.
  bool any = false;
  const bool read = ReadFileChunks(path, [&](const unsigned char* data, size_t size) {
    any = true;
    return EVP_DigestUpdate(context.get(), data, size) == 1;
  });
  unsigned char value[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (!read || !any || EVP_DigestFinal_ex(context.get(), value, &size) != 1) {
    ERR_clear_error();
    return {};
  }
  return EncodeBase64(value, size, Base64Layout::OneLine);
}

std::string CCertificate_openssl::SignText(const std::string& text) {
  return SignData(reinterpret_cast<const unsigned char*>(text.data()),
                  static_cast<unsigned int>(text.size()));
}

std::string CCertificate_openssl::SignData(const unsigned char* data, unsigned int length) {
  // Null data is accepted only together with a zero length. Without a private key the result is
  // empty, the same answer as for a failed signing.
  if (!m_key || (!data && length)) return {};
  // The certificate, not the caller, decides the scheme: IsEdDsa and GetHashAlgorithm both work
  // out the hash from it on first use and keep it in the object.
  std::string signature = IsEdDsa() ? SignEdDsa(m_key.get(), data, length)
                                    : SignWithDigest(m_key.get(), GetHashAlgorithm(), data, length);
  // OpenSSL's error queue belongs to the thread and outlives this call, so entries left here could
  // be taken for the errors of a later operation.
  ERR_clear_error();
  return signature;
}

bool CCertificate_openssl::VerifySignature(const std::string& data,
                                           const std::string& signatureBase64, int hash) {
  if (!m_certificate) return false;
  // Verification needs only the certificate, so an object without a private key can do it. The key
  // is borrowed from the certificate and must not be freed here.
  EVP_PKEY* key = X509_get0_pubkey(m_certificate.get());
  std::vector<unsigned char> signature;
  if (!key || !DecodeBase64(signatureBase64, signature)) {
    ERR_clear_error();
    return false;
  }
  // EdDSA signatures are labelled with the RSA-SHA-512 URI by the signer.
  const bool verified = (hash == OOXMLHashAlg::SHA512 && IsEdDsa())
                            ? VerifyEdDsa(key, data, signature)
                            : VerifyWithDigest(key, hash, data, signature);
  ERR_clear_error();
  return verified;
}

bool CCertificate_openssl::SignPkcs7Detached(const unsigned char* data, unsigned int length,
                                             unsigned char*& out, unsigned int& outLength) {
  if (!m_certificate || !m_key || (!data && length)) return false;
  BioPtr input = MemoryBioOver(data, length);
  Pkcs7Ptr signature;
  if (input) {
    // PKCS7_DETACHED leaves the content out of the result, and PKCS7_BINARY stops OpenSSL from
    // converting line endings, so the bytes are signed exactly as given.
    signature.reset(PKCS7_sign(m_certificate.get(), m_key.get(), nullptr, input.get(),
                               PKCS7_DETACHED | PKCS7_BINARY));
  }
  if (!signature) {
    ERR_clear_error();
    return false;
  }
  BioPtr output = NewMemoryBio();
  if (output && i2d_PKCS7_bio(output.get(), signature.get()) == 1) {
    const std::string der = MemoryBioText(output.get());
    if (!der.empty() && der.size() <= UINT_MAX) {
      // Ownership passes to the caller, who must release the array with delete[].
      out = new unsigned char[der.size()];
      std::memcpy(out, der.data(), der.size());
      outLength = static_cast<unsigned int>(der.size());
    }
  }
  ERR_clear_error();
  return true;
}

}  // namespace sealkit
