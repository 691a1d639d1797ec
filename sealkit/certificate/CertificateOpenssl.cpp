#include "CertificateOpenssl_p.h"

#include "../base/Base64Text_p.h"
#include "CertificateReaders_p.h"

#include <tessel/File.h>

#include <openssl/asn1.h>
#include <openssl/err.h>
#include <openssl/objects.h>

#include <string_view>

namespace sealkit {
namespace {

// The common name from OpenSSL's one-line form ("/C=DE/CN=Signer/OU=Unit" gives
// "Signer"); the whole form when it has no CN.
std::wstring DisplayName(const X509_NAME* name) {
  constexpr int kLineLimit = 10000;
  std::string line(kLineLimit, '\0');
  if (!X509_NAME_oneline(name, line.data(), kLineLimit)) return {};
  line.resize(std::char_traits<char>::length(line.c_str()));
  const std::wstring wide = NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(line);
  const size_t cn = wide.find(L"CN=");
  if (cn == std::wstring::npos) return wide;
  const size_t start = cn + 3;
  const size_t end = wide.find(L'/', start);
  return wide.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
}

struct Day {
  int day = 0;
  int month = 0;
  int year = 1900;
};

// Reads two digits at `at`; characters missing from a short time count as zero.
int TwoDigits(std::string_view text, size_t at) {
  int value = 0;
  for (size_t i = at; i < at + 2; ++i) {
    value = value * 10 + (i < text.size() ? text[i] - '0' : 0);
  }
  return value;
}

Day DayOf(const ASN1_TIME* time) {
  Day result;
  if (!time) return result;
  const std::string_view text(reinterpret_cast<const char*>(ASN1_STRING_get0_data(time)),
                              static_cast<size_t>(ASN1_STRING_length(time)));
  size_t at = 0;
  if (ASN1_STRING_type(time) == V_ASN1_UTCTIME) {
    const int year = TwoDigits(text, 0);
    result.year = year < 70 ? 2000 + year : 1900 + year;  // pivot 70: 69 is 2069
    at = 2;
  } else if (ASN1_STRING_type(time) == V_ASN1_GENERALIZEDTIME) {
    result.year = TwoDigits(text, 0) * 100 + TwoDigits(text, 2);
    at = 4;
  }
  result.month = TwoDigits(text, at);
  result.day = TwoDigits(text, at + 2);
  return result;
}

std::string DayText(const Day& day) {
  return std::to_string(day.day) + "/" + std::to_string(day.month) + "/" + std::to_string(day.year);
}

// The hash of the certificate's signature algorithm: RSA, ECDSA and EdDSA by name, any other
// algorithm (RSA-PSS, DSA) by the digest OpenSSL reads from it; 1 when it cannot be told.
int HashOfSignatureAlgorithm(X509* certificate) {
  int digest = X509_get_signature_nid(certificate);
  switch (digest) {
    case NID_sha1:  // a bare digest as signature algorithm names its hash
    case NID_sha224:
    case NID_sha256:
    case NID_sha384:
    case NID_sha512:
      break;
    case NID_ED25519:
      return OOXMLHashAlg::ED25519;
    case NID_ED448:
      return OOXMLHashAlg::ED448;
    default:
      if (X509_get_signature_info(certificate, &digest, nullptr, nullptr, nullptr) != 1) {
        ERR_clear_error();
        return OOXMLHashAlg::INVALID;
      }
  }
  switch (digest) {
    case NID_sha1:
      return OOXMLHashAlg::SHA1;
    case NID_sha224:
      return OOXMLHashAlg::SHA224;
    case NID_sha256:
      return OOXMLHashAlg::SHA256;
    case NID_sha384:
      return OOXMLHashAlg::SHA384;
    case NID_sha512:
      return OOXMLHashAlg::SHA512;
    default:
      return OOXMLHashAlg::INVALID;
  }
}

}  // namespace

CCertificate_openssl::CCertificate_openssl() {
  EnsureOpenSslReady();
}

CCertificate_openssl::~CCertificate_openssl() = default;

std::string CCertificate_openssl::GetSerialNumber() {
  if (!m_certificate) return {};
  const ASN1_INTEGER* serial = X509_get0_serialNumber(m_certificate.get());
  // The magnitude as an unsigned number; a negative serial is then shifted up by 256^n,
  // n being the length of its magnitude, which reads its bytes as two's complement.
  BignumPtr number(BN_bin2bn(ASN1_STRING_get0_data(serial), ASN1_STRING_length(serial), nullptr));
  if (!number) return {};
  if (ASN1_STRING_type(serial) == V_ASN1_NEG_INTEGER) {
    BignumPtr shift(BN_new());
    if (!shift || !BN_set_bit(shift.get(), 8 * ASN1_STRING_length(serial)) ||
        !BN_sub(number.get(), shift.get(), number.get())) {
      return {};
    }
  }
  OpenSslTextPtr text(BN_bn2dec(number.get()));
  return text ? std::string(text.get()) : std::string();
}

std::wstring CCertificate_openssl::GetSubjectName() {
  return m_certificate ? DisplayName(X509_get_subject_name(m_certificate.get())) : std::wstring();
}

std::wstring CCertificate_openssl::GetIssuerName() {
  return m_certificate ? DisplayName(X509_get_issuer_name(m_certificate.get())) : std::wstring();
}

std::vector<unsigned char> CCertificate_openssl::CertificateDer() const {
  std::vector<unsigned char> der;
  if (!m_certificate) return der;
  unsigned char* encoded = nullptr;
  const int length = i2d_X509(m_certificate.get(), &encoded);
  if (length > 0 && encoded) der.assign(encoded, encoded + length);
  OPENSSL_free(encoded);
  return der;
}

std::string CCertificate_openssl::GetCertificateBase64() {
  const std::vector<unsigned char> der = CertificateDer();
  return EncodeBase64(der.data(), der.size(), Base64Layout::OneLine);
}

std::string CCertificate_openssl::GetCertificateDigest() {
  const std::vector<unsigned char> der = CertificateDer();
  if (der.empty()) return {};
  return DigestBase64(der.data(), der.size(), GetHashAlgorithm());
}

std::string CCertificate_openssl::GetValidityText() {
  if (!m_certificate) return {};
  return DayText(DayOf(X509_get0_notBefore(m_certificate.get()))) + " - " +
         DayText(DayOf(X509_get0_notAfter(m_certificate.get())));
}

std::string CCertificate_openssl::GetId() {
  return m_id.empty() ? GetSerialNumber() : m_id;
}

std::string CCertificate_openssl::GetFileDigest(const std::wstring& path, int hash) {
  return FileDigestBase64(path, hash);
}

std::string CCertificate_openssl::GetTextDigest(const std::string& text, int hash) {
  return DigestBase64(reinterpret_cast<const unsigned char*>(text.data()), text.size(), hash);
}

std::string CCertificate_openssl::GetDataDigest(const unsigned char* data, unsigned int length,
                                                int hash) {
  return DigestBase64(data, length, hash);
}

bool CCertificate_openssl::LoadFromBase64(const std::string& base64) {
  std::vector<unsigned char> der;
  if (!DecodeBase64(base64, der)) return false;
  X509Ptr certificate;
  ReadCertificate(der.data(), der.size(), std::string(), &certificate);
  // An object that holds a key keeps its pair: a certificate of another key would be named
  // in signatures it never made.
  if (certificate && m_key && !KeyBelongsToCertificate(certificate.get(), m_key.get()))
    return false;
  m_certificate = std::move(certificate);
  return m_certificate != nullptr;
}

std::vector<int> CCertificate_openssl::GetSignatureAlgorithms() {
  if (!m_certificate) return {};
  std::vector<int> list;
  const int hash = HashOfSignatureAlgorithm(m_certificate.get());
  if (hash != OOXMLHashAlg::INVALID) list = {hash};
  // A certificate whose hash cannot be told signs with SHA-256, which every peer checks.
  m_hashAlgorithm = list.empty() ? OOXMLHashAlg::SHA256 : list.front();
  return list;
}

int CCertificate_openssl::GetHashAlgorithm() {
  if (m_hashAlgorithm == OOXMLHashAlg::INVALID) GetSignatureAlgorithms();
  return m_hashAlgorithm;
}

bool CCertificate_openssl::IsEdDsa() {
  const int hash = GetHashAlgorithm();
  return hash == OOXMLHashAlg::ED25519 || hash == OOXMLHashAlg::ED448;
}

std::string CCertificate_openssl::GetTextDump() {
  if (!m_certificate) return {};
  BioPtr bio = NewMemoryBio();
  if (!bio || X509_print_ex(bio.get(), m_certificate.get(), 0, 0) != 1) return {};
  return MemoryBioText(bio.get());
}

}  // namespace sealkit
