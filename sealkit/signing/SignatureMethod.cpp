/*
 * Maps signature method URIs to pairs of key kind and hash and back, and converts ECDSA values
 * between OpenSSL's DER structure and the raw pair of halves. One table serves both directions of
 * the mapping, so a URI that is written reads back as the same pair. The certificate questions
 * parse the DER anew on each call and share no state. Going from DER to raw needs the half length,
 * which comes from the certificate; the way back takes it from the size of the raw value.
 */
#include "SignatureMethod_p.h"

#include <sealkit/Certificate.h>

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <climits>
#include <memory>

namespace NSSignatureMethod {
namespace {

constexpr char kMore[] = "http://www.w3.org/2001/04/xmldsig-more#";

struct MethodRow {
  KeyKind kind;
  int hash;
  const char* fragment;  // after kMore; null: the XML-DSig namespace's own rsa-sha1
};

// Each pair and each fragment stands here once, so a lookup in either direction has one match at
// most. A kind without a row, such as EdDSA, gets an empty URI.
constexpr MethodRow kMethods[] = {
    {KeyKind::Rsa, OOXMLHashAlg::SHA1, nullptr},
    {KeyKind::Rsa, OOXMLHashAlg::SHA224, "rsa-sha224"},
    {KeyKind::Rsa, OOXMLHashAlg::SHA256, "rsa-sha256"},
    {KeyKind::Rsa, OOXMLHashAlg::SHA384, "rsa-sha384"},
    {KeyKind::Rsa, OOXMLHashAlg::SHA512, "rsa-sha512"},
    {KeyKind::Ec, OOXMLHashAlg::SHA1, "ecdsa-sha1"},
    {KeyKind::Ec, OOXMLHashAlg::SHA224, "ecdsa-sha224"},
    {KeyKind::Ec, OOXMLHashAlg::SHA256, "ecdsa-sha256"},
    {KeyKind::Ec, OOXMLHashAlg::SHA384, "ecdsa-sha384"},
    {KeyKind::Ec, OOXMLHashAlg::SHA512, "ecdsa-sha512"},
};

std::string UriOf(const MethodRow& row) {
  return row.fragment ? std::string(kMore) + row.fragment
                      : std::string("http://www.w3.org/2000/09/xmldsig#rsa-sha1");
}

struct X509Free {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
struct EcdsaSigFree {
  void operator()(ECDSA_SIG* value) const { ECDSA_SIG_free(value); }
};
using EcdsaSigPtr = std::unique_ptr<ECDSA_SIG, EcdsaSigFree>;

std::unique_ptr<X509, X509Free> ReadCertificate(const std::vector<unsigned char>& der) {
  // d2i_X509 takes the length as a long, so a larger size would be cut by the cast below.
  if (der.empty() || der.size() > LONG_MAX) return nullptr;
  const unsigned char* cursor = der.data();
  std::unique_ptr<X509, X509Free> certificate(
      d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
  if (!certificate) ERR_clear_error();
  return certificate;
}

}  // namespace

KeyKind KeyKindOfCertificate(const std::vector<unsigned char>& der) {
  const auto certificate = ReadCertificate(der);
  // The key is only lent by the certificate: it must not be freed here, nor used once
  // `certificate` is gone.
  EVP_PKEY* key = certificate ? X509_get0_pubkey(certificate.get()) : nullptr;
  // A certificate can parse while its key cannot be decoded, which leaves errors in OpenSSL's
  // queue for a later, unrelated call to find.
  ERR_clear_error();
  if (!key) return KeyKind::Unsupported;
  switch (EVP_PKEY_get_base_id(key)) {
    case EVP_PKEY_RSA:
      return KeyKind::Rsa;
    case EVP_PKEY_EC:
      return KeyKind::Ec;
    case EVP_PKEY_ED25519:
    case EVP_PKEY_ED448:
      return KeyKind::EdDsa;
    default:  // RSA-PSS keys included: they cannot make PKCS#1 v1.5 values
      return KeyKind::Unsupported;
  }
}

size_t EcHalfLength(const std::vector<unsigned char>& der) {
  const auto certificate = ReadCertificate(der);
  EVP_PKEY* key = certificate ? X509_get0_pubkey(certificate.get()) : nullptr;
  ERR_clear_error();
  if (!key || EVP_PKEY_get_base_id(key) != EVP_PKEY_EC) return 0;
  const int bits = EVP_PKEY_get_bits(key);  // the bits of the group's order
  // Rounded up to whole bytes: 256 bits give 32, and the 521 bits of P-521 give (521 + 7) / 8 =
  // 66.
  return bits > 0 ? (static_cast<size_t>(bits) + 7) / 8 : 0;
}

std::string MethodUri(KeyKind kind, int hash) {
  for (const MethodRow& row : kMethods) {
    if (row.kind == kind && row.hash == hash) return UriOf(row);
  }
  return {};
}

Declared ReadMethodUri(const std::string& uri) {
  for (const MethodRow& row : kMethods) {
    if (uri == UriOf(row)) return Declared{row.kind, row.hash};
  }
  return Declared{};
}

bool EcdsaDerToRaw(const std::vector<unsigned char>& der, size_t halfLength,
                   std::vector<unsigned char>& raw) {
  raw.clear();
  // A half length of 0 is EcHalfLength's answer for a key that is not EC. The upper limit keeps
  // the cast to int and the doubled size in range.
  if (der.empty() || der.size() > LONG_MAX || halfLength == 0 || halfLength > INT_MAX / 2)
    return false;
  const unsigned char* cursor = der.data();
  EcdsaSigPtr value(d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(der.size())));
  // The cursor ends behind the parsed structure; if that is not the end of the input, bytes trail
  // it and the value is refused.
  if (!value || cursor != der.data() + der.size()) {
    ERR_clear_error();
    return false;
  }
  const BIGNUM* r = nullptr;
  const BIGNUM* s = nullptr;
  ECDSA_SIG_get0(value.get(), &r, &s);
  raw.resize(2 * halfLength);
  const int half = static_cast<int>(halfLength);
  // Each number is padded with leading zeros to the full half, and one that is too long gives -1.
  // With a half of 32, a 31-byte r gets one zero byte in front, while a 33-byte r fails.
  if (BN_bn2binpad(r, raw.data(), half) != half ||
      BN_bn2binpad(s, raw.data() + halfLength, half) != half) {
    raw.clear();
    ERR_clear_error();
    return false;
  }
  return true;
}

bool EcdsaRawToDer(const std::vector<unsigned char>& raw, std::vector<unsigned char>& der) {
  der.clear();
  if (raw.empty() || raw.size() % 2 != 0 || raw.size() > INT_MAX) return false;
  const int half = static_cast<int>(raw.size() / 2);
  EcdsaSigPtr value(ECDSA_SIG_new());
  BIGNUM* r = BN_bin2bn(raw.data(), half, nullptr);
  BIGNUM* s = BN_bin2bn(raw.data() + half, half, nullptr);
  // ECDSA_SIG_set0 takes over r and s only when it succeeds, so on this path both are still ours
  // to free; BN_free accepts null.
  if (!value || !r || !s || ECDSA_SIG_set0(value.get(), r, s) != 1) {
    BN_free(r);
    BN_free(s);
    ERR_clear_error();
    return false;
  }
  // Starting from null makes i2d_ECDSA_SIG allocate the buffer, which has to go back through
  // OPENSSL_free.
  unsigned char* encoded = nullptr;
  const int length = i2d_ECDSA_SIG(value.get(), &encoded);
  if (length > 0 && encoded) der.assign(encoded, encoded + length);
  OPENSSL_free(encoded);
  ERR_clear_error();
  return !der.empty();
}

}  // namespace NSSignatureMethod
