/*
 * Signs, verifies and digests data through CryptoAPI for one certificate context, which comes from
 * the constructor, from base64 text or from the dialog over the user's store. Loading or choosing
 * a certificate also derives the hash from its signature algorithm, and signing and the
 * certificate's own digest use that hash. The other digests and verification take the hash from
 * the caller and open a provider without a key container for each call. Signatures are
 * byte-reversed on the way out and on the way in, because CryptoAPI keeps them least significant
 * byte first. Failure shows as an empty string, false or 0.
 */
#include "StoreCertificate_p.h"

#include "../base/Base64Text_p.h"
#include "../base/FileChunks_p.h"
#include "DecimalNumber_p.h"

#include <tessel/File.h>

#include <algorithm>
#include <cstring>

namespace sealkit {

namespace {

// Releases a provider handle once.
struct ProviderHandle {
  HCRYPTPROV handle = 0;
  ~ProviderHandle() { Reset(); }
  // Zeroing the handle makes a second Reset, or the destructor after a Reset, do nothing, so
  // SignData can put another provider into the same object.
  void Reset() {
    if (handle) CryptReleaseContext(handle, 0);
    handle = 0;
  }
};

// Declared after the ProviderHandle wherever both are used, so it is destroyed first: a hash
// object has to go before the provider it was made on is released.
struct HashHandle {
  HCRYPTHASH handle = 0;
  ~HashHandle() {
    if (handle) CryptDestroyHash(handle);
  }
};

bool HashBytes(HCRYPTHASH hash, const unsigned char* data, unsigned int length) {
  return CryptHashData(hash, data, length, 0) == TRUE;
}

// The base64 value of a hash that has taken all its data; empty when the provider fails.
std::string FinishedDigest(HCRYPTHASH hash) {
  // HP_HASHSIZE gives the length in bytes, 32 for SHA-256, so the buffer fits the value exactly.
  // Reading HP_HASHVAL closes the hash, and no data can be added to it afterwards.
  DWORD size = 0;
  DWORD sizeLength = sizeof(size);
  if (!CryptGetHashParam(hash, HP_HASHSIZE, reinterpret_cast<BYTE*>(&size), &sizeLength, 0))
    return {};
  std::vector<unsigned char> digest(size);
  if (!CryptGetHashParam(hash, HP_HASHVAL, digest.data(), &size, 0)) return {};
  return EncodeBase64(digest.data(), size, Base64Layout::OneLine);
}

}  // namespace

// The hash algorithm stays INVALID here; GetHashAlgorithm works it out when it is first needed.
CCertificate_mscrypto::CCertificate_mscrypto(PCCERT_CONTEXT context, bool ownsContext)
    : m_context(context), m_ownsContext(ownsContext) {}

// A context is freed if it came from the store dialog, from decoded text or with ownership handed
// over; one that was only lent is left alone. It goes before the store that it was chosen from is
// closed.
CCertificate_mscrypto::~CCertificate_mscrypto() {
  if (m_store || !m_decoded.empty() || m_ownsContext) FreeContext();
  if (m_store) CertCloseStore(m_store, 0);
}

void CCertificate_mscrypto::FreeContext() {
  if (m_context) CertFreeCertificateContext(m_context);
  m_context = nullptr;
  m_decoded.clear();
}

// A hash without a case here, such as SHA-224, is computed as SHA-1. That includes INVALID, which
// is why Digest turns that value away before it calls this.
ALG_ID CCertificate_mscrypto::HashAlgId(int hash) {
  switch (hash) {
    case OOXMLHashAlg::SHA256:
      return CALG_SHA_256;
    case OOXMLHashAlg::SHA384:
      return CALG_SHA_384;
    case OOXMLHashAlg::SHA512:
      return CALG_SHA_512;
    case OOXMLHashAlg::ED25519:
      return 0x2203;
    case OOXMLHashAlg::GOST_GOST3411:
      return 0x801E;
    case OOXMLHashAlg::GOST_GOST3411_2012_256:
      return 0x8021;
    case OOXMLHashAlg::GOST_GOST3411_2012_512:
      return 0x8022;
    default:
      return CALG_SHA1;
  }
}

// A hash object can only be made on a provider that implements its ALG_ID, so this switch and the
// one in HashAlgId have to be changed together.
DWORD CCertificate_mscrypto::ProviderType(int hash) {
  switch (hash) {
    case OOXMLHashAlg::SHA256:
    case OOXMLHashAlg::SHA512:
      return PROV_RSA_AES;
    case OOXMLHashAlg::GOST_GOST3411:
      return 75;
    case OOXMLHashAlg::GOST_GOST3411_2012_256:
      return 80;
    case OOXMLHashAlg::GOST_GOST3411_2012_512:
      return 81;
    default:
      return PROV_RSA_FULL;
  }
}

std::string CCertificate_mscrypto::GetSerialNumber() {
  if (!m_context) return {};
  const CRYPT_INTEGER_BLOB& serial = m_context->pCertInfo->SerialNumber;
  // Stored least significant byte first.
  std::vector<unsigned char> bigEndian(serial.pbData, serial.pbData + serial.cbData);
  std::reverse(bigEndian.begin(), bigEndian.end());
  // The stored bytes 00 01 become 01 00 and read as 256. The number is taken as unsigned, so a
  // lone FF gives 255 and not -1.
  return CDecimalNumber(bigEndian).ToString();
}

std::wstring CCertificate_mscrypto::Name(DWORD flags) {
  if (!m_context) return {};
  // Without a buffer the call returns the length in characters with the terminator counted, and 1
  // when there is no such name; hence the test for more than 1 below.
  const DWORD size =
      CertGetNameStringW(m_context, CERT_NAME_SIMPLE_DISPLAY_TYPE, flags, nullptr, nullptr, 0);
  if (size <= 1) return {};
  std::wstring name(size, L'\0');
  CertGetNameStringW(m_context, CERT_NAME_SIMPLE_DISPLAY_TYPE, flags, nullptr, &name[0], size);
  // Drops the terminator that the size included: "Signer" is fetched into 7 characters and
  // returned as 6.
  name.resize(wcslen(name.c_str()));
  return name;
}

std::wstring CCertificate_mscrypto::GetSubjectName() {
  return Name(0);
}

std::wstring CCertificate_mscrypto::GetIssuerName() {
  return Name(CERT_NAME_ISSUER_FLAG);
}

std::string CCertificate_mscrypto::GetCertificateBase64() {
  if (!m_context) return {};
  return EncodeBase64(m_context->pbCertEncoded, m_context->cbCertEncoded, Base64Layout::OneLine);
}

std::string CCertificate_mscrypto::GetCertificateDigest() {
  if (!m_context) return {};
  // The hash is the one the certificate itself was signed with, so a certificate signed with
  // SHA-256 gets a SHA-256 digest of its whole encoding.
  return GetDataDigest(m_context->pbCertEncoded, m_context->cbCertEncoded, GetHashAlgorithm());
}

std::string CCertificate_mscrypto::GetValidityText() {
  if (!m_context) return {};
  SYSTEMTIME from = {};
  SYSTEMTIME to = {};
  // The conversion keeps the time in UTC, so the day shown does not depend on the time zone of the
  // machine.
  FileTimeToSystemTime(&m_context->pCertInfo->NotBefore, &from);
  FileTimeToSystemTime(&m_context->pCertInfo->NotAfter, &to);
  auto day = [](const SYSTEMTIME& t) {
    return std::to_string(t.wDay) + "/" + std::to_string(t.wMonth) + "/" + std::to_string(t.wYear);
  };
  return day(from) + " - " + day(to);
}

std::string CCertificate_mscrypto::SignText(const std::string& text) {
  return SignData(reinterpret_cast<const unsigned char*>(text.data()),
                  static_cast<unsigned int>(text.size()));
}

// The provider must know the certificate's hash algorithm; SignData reads a 0 from here as a
// provider that cannot do this hash.
HCRYPTHASH CCertificate_mscrypto::CreateHash(HCRYPTPROV provider) {
  HCRYPTHASH hash = 0;
  if (!CryptCreateHash(provider, HashAlgId(GetHashAlgorithm()), 0, 0, &hash)) return 0;
  return hash;
}

std::string CCertificate_mscrypto::SignData(const unsigned char* data, unsigned int length) {
  if (!m_context) return {};
  ProviderHandle provider;
  DWORD keySpec = 0;
  BOOL callerFree = FALSE;
  // The compare flag makes the call check the private key against the certificate's public key, so
  // a container with some other key fails here and not later at the verifier.
  if (!CryptAcquireCertificatePrivateKey(m_context, CRYPT_ACQUIRE_COMPARE_KEY_FLAG, nullptr,
                                         &provider.handle, &keySpec, &callerFree))
    return {};
  HashHandle hash;
  // The hash has to be made on the provider that holds the key, since signing uses the key of the
  // hash object's own provider. A change of provider therefore needs a new hash object.
  hash.handle = CreateHash(provider.handle);
  if (!hash.handle) {
    // The key's provider cannot hash this: its named provider, then the default one.
    CRYPT_KEY_PROV_INFO info = {};
    DWORD size = sizeof(info);
    if (!CertGetCertificateContextProperty(m_context, CERT_KEY_PROV_INFO_PROP_ID, &info, &size))
      return {};
    const std::wstring container = info.pwszContainerName ? info.pwszContainerName : L"";
    const std::wstring providerName = info.pwszProvName ? info.pwszProvName : L"";
    // Released before the next acquire writes into the same handle, or the old provider would
    // leak.
    provider.Reset();
    if (!CryptAcquireContextW(&provider.handle, container.c_str(), providerName.c_str(),
                              info.dwProvType, 0))
      return {};
    hash.handle = CreateHash(provider.handle);
    if (!hash.handle) {
      provider.Reset();
      const DWORD type = IsGost() ? ProviderType(GetHashAlgorithm()) : PROV_RSA_AES;
      if (!CryptAcquireContextW(&provider.handle, container.c_str(), nullptr, type, 0)) return {};
      hash.handle = CreateHash(provider.handle);
      if (!hash.handle) return {};
    }
  }
  // The first CryptSignHash call has no buffer and only reports the length; the second one signs.
  DWORD signatureLength = 0;
  if (!HashBytes(hash.handle, data, length) ||
      !CryptSignHashA(hash.handle, keySpec, nullptr, 0, nullptr, &signatureLength))
    return {};
  std::vector<unsigned char> signature(signatureLength);
  if (!CryptSignHashA(hash.handle, keySpec, nullptr, 0, signature.data(), &signatureLength))
    return {};
  // The second call sets the length to what it really wrote, which may be less than was first
  // reported. The cut must come before the reversal, or unused bytes would end up in front.
  signature.resize(signatureLength);
  std::reverse(signature.begin(), signature.end());  // the store gives it least significant first
  return EncodeBase64(signature.data(), signature.size(), Base64Layout::Lines);
}

bool CCertificate_mscrypto::SignPkcs7Detached(const unsigned char*, unsigned int,
                                              unsigned char*& out, unsigned int& outLength) {
  // This back end makes no PKCS#7 signature, but it still sets both outputs, so the caller is not
  // left with whatever they held before.
  out = nullptr;
  outLength = 0;
  return false;
}

std::string CCertificate_mscrypto::GetFileDigest(const std::wstring& path, int hash) {
  // In chunks: the provider counts lengths in 32 bits, and a file may be larger than memory.
  return Digest(hash, [&path](HCRYPTHASH hashObject) {
    // If the reader hands over no chunk, this stays false and the result is an empty string, not
    // the digest of zero bytes.
    bool any = false;
    return sealkit::ReadFileChunks(path,
                                   [&](const unsigned char* data, size_t size) {
                                     any = true;
                                     return HashBytes(hashObject, data,
                                                      static_cast<unsigned int>(size));
                                   }) &&
           any;
  });
}

std::string CCertificate_mscrypto::GetTextDigest(const std::string& text, int hash) {
  return GetDataDigest(reinterpret_cast<const unsigned char*>(text.data()),
                       static_cast<unsigned int>(text.size()), hash);
}

std::string CCertificate_mscrypto::GetDataDigest(const unsigned char* data, unsigned int length,
                                                 int hash) {
  return Digest(hash, [&](HCRYPTHASH hashObject) { return HashBytes(hashObject, data, length); });
}

// Common path of the digest methods: provider, hash object, data from `feed`, finished value. When
// `feed` returns false the partly filled hash is thrown away.
std::string CCertificate_mscrypto::Digest(int hash,
                                          const std::function<bool(HCRYPTHASH)>& feed) {
  if (hash == OOXMLHashAlg::INVALID) return {};
  ProviderHandle provider;
  // Hashing needs no private key, so the verify context is enough and no key container of the user
  // is opened.
  if (!CryptAcquireContextA(&provider.handle, nullptr, nullptr, ProviderType(hash),
                            CRYPT_VERIFYCONTEXT))
    return {};
  HashHandle hashObject;
  if (!CryptCreateHash(provider.handle, HashAlgId(hash), 0, 0, &hashObject.handle) ||
      !feed(hashObject.handle))
    return {};
  return FinishedDigest(hashObject.handle);
}

// Works with the public key in the certificate alone. The caller's `hash` must be the one used for
// signing; it is not taken from the certificate.
bool CCertificate_mscrypto::VerifySignature(const std::string& data,
                                            const std::string& signatureBase64, int hash) {
  if (signatureBase64.empty() || !m_context) return false;
  ProviderHandle provider;
  if (!CryptAcquireContextA(&provider.handle, nullptr, nullptr, ProviderType(hash),
                            CRYPT_VERIFYCONTEXT))
    return false;
  HashHandle hashObject;
  if (!CryptCreateHash(provider.handle, HashAlgId(hash), 0, 0, &hashObject.handle)) return false;
  std::vector<unsigned char> signature;
  if (!DecodeBase64(signatureBase64, signature)) return false;
  // Undoes the reversal made in SignData, as the base64 text holds the signature most significant
  // byte first.
  std::reverse(signature.begin(), signature.end());
  if (!HashBytes(hashObject.handle, reinterpret_cast<const unsigned char*>(data.data()),
                 static_cast<unsigned int>(data.size())))
    return false;
  HCRYPTKEY key = 0;
  if (!CryptImportPublicKeyInfo(provider.handle, m_context->dwCertEncodingType,
                                &m_context->pCertInfo->SubjectPublicKeyInfo, &key))
    return false;
  // Kept in a variable because the key has no wrapper: it must be destroyed before the return,
  // while its provider is still open.
  const bool verified =
      CryptVerifySignatureA(hashObject.handle, signature.data(),
                            static_cast<DWORD>(signature.size()), key, nullptr, 0) == TRUE;
  CryptDestroyKey(key);
  return verified;
}

bool CCertificate_mscrypto::LoadFromBase64(const std::string& base64) {
  // The old certificate is given up before the new text is looked at, so a failed load leaves the
  // object without one.
  FreeContext();
  std::vector<unsigned char> decoded;
  if (!DecodeBase64(base64, decoded) || decoded.empty()) return false;
  m_context = CertCreateCertificateContext(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, decoded.data(),
                                           static_cast<DWORD>(decoded.size()));
  if (!m_context) return false;
  // Bytes kept here mark the context as this object's own, and the destructor tests for that.
  m_decoded = std::move(decoded);
  GetSignatureAlgorithms();
  return true;
}

// Also stores the first entry in m_hashAlgorithm, which is why the loading methods call it and
// ignore the list. A signature OID that matches none of the tests below leaves SHA-1 in the list.
std::vector<int> CCertificate_mscrypto::GetSignatureAlgorithms() {
  if (!m_context) return {};
  const std::string oid = m_context->pCertInfo->SignatureAlgorithm.pszObjId
                              ? m_context->pCertInfo->SignatureAlgorithm.pszObjId
                              : "";
  const char* keyOidText = m_context->pCertInfo->SubjectPublicKeyInfo.Algorithm.pszObjId;
  const std::string keyOid = keyOidText ? keyOidText : "";
  std::vector<int> list = {OOXMLHashAlg::SHA1};
  if (oid == "1.2.840.113549.1.1.11") list = {OOXMLHashAlg::SHA256};
  if (oid == "1.2.840.113549.1.1.12") list = {OOXMLHashAlg::SHA384};
  if (oid == "1.2.840.113549.1.1.13") list = {OOXMLHashAlg::SHA512};
  if (oid == "1.3.101.112") list = {OOXMLHashAlg::ED25519};
  // This signature OID does not settle the digest by itself, so the key's own algorithm picks one
  // of the three; an unknown key algorithm gives an empty list.
  if (oid == "1.2.643.2.2.3") {
    if (keyOid == "1.2.643.2.2.20" || keyOid == "1.2.643.2.2.19")
      list = {OOXMLHashAlg::GOST_GOST3411};
    else if (keyOid == "1.2.643.7.1.1.1.1")
      list = {OOXMLHashAlg::GOST_GOST3411_2012_256};
    else if (keyOid == "1.2.643.7.1.1.1.2")
      list = {OOXMLHashAlg::GOST_GOST3411_2012_512};
    else
      list = {};
  }
  // Even an empty list sets a usable hash, so the field is no longer INVALID and GetHashAlgorithm
  // does not work it out again.
  m_hashAlgorithm = list.empty() ? OOXMLHashAlg::SHA1 : list.front();
  return list;
}

// Without a certificate the value stays INVALID, and the next call tries again.
int CCertificate_mscrypto::GetHashAlgorithm() {
  if (m_hashAlgorithm == OOXMLHashAlg::INVALID) GetSignatureAlgorithms();
  return m_hashAlgorithm;
}

bool CCertificate_mscrypto::IsGost() {
  const int hash = GetHashAlgorithm();
  return hash == OOXMLHashAlg::GOST_GOST3411 || hash == OOXMLHashAlg::GOST_GOST3411_2012_256 ||
         hash == OOXMLHashAlg::GOST_GOST3411_2012_512;
}

// Returns 1 for a choice and 0 when the store does not open or the dialog is cancelled. Cancelling
// a second choice leaves no certificate, since the first is dropped before the dialog opens; one
// loaded from text survives a cancel.
int CCertificate_mscrypto::ChooseFromStore(void* parentWindowHandle) {
  if (m_store) {  // a second choice replaces the first
    FreeContext();
    CertCloseStore(m_store, 0);
    m_store = nullptr;
  }
  m_store = CertOpenSystemStoreA(0, "MY");
  if (!m_store) return 0;
  // The argument points to a window handle and is not the handle itself; null opens the dialog
  // without an owner window.
  HWND parent = parentWindowHandle ? *static_cast<HWND*>(parentWindowHandle) : nullptr;
  PCCERT_CONTEXT chosen =
      CryptUIDlgSelectCertificateFromStore(m_store, parent, nullptr, nullptr, 0x10, 0, nullptr);
  if (!chosen) {
    CertCloseStore(m_store, 0);
    m_store = nullptr;
    return 0;
  }
  // Only now is a certificate that came by another route replaced. The store stays open along with
  // the chosen context, and the destructor releases both.
  FreeContext();
  m_context = chosen;
  GetSignatureAlgorithms();
  return 1;
}

int CCertificate_mscrypto::ShowCertificate(void* parentWindowHandle) {
  if (!m_context) return 0;
  HWND parent = parentWindowHandle ? *static_cast<HWND*>(parentWindowHandle) : nullptr;
  return CryptUIDlgViewContext(CERT_STORE_CERTIFICATE_CONTEXT, m_context, parent, nullptr, 0,
                               nullptr);
}

}  // namespace sealkit
