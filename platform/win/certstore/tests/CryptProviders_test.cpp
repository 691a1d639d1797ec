/*
 * Checks the provider calls with openssl as an outside judge. The first test hashes one short text
 * through several provider types and compares each digest with openssl's, or expects none where
 * the type refuses. The signing tests take a certificate from the shared store folder by position,
 * open a provider on its private key, sign the text and check the signature with the public key in
 * the same certificate. That folder is built once, before these tests run, and its sorted order
 * decides which certificate a position means.
 */
#include <win/wincrypt.h>

#include "StoreFixture.h"

#include <gtest/gtest.h>
#include <kel_test/TempFolder.h>

#include <algorithm>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using certstore_testing::StoreFolder;

// Digest and Sign pass its length as a literal 3, so a longer or shorter text needs those calls
// changed as well.
const std::string kText = "abc";

std::string Hex(const std::vector<BYTE>& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (BYTE b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// The digest through a verify-only context, or empty when the provider refuses the hash.
std::vector<BYTE> Digest(DWORD type, ALG_ID algorithm) {
  HCRYPTPROV provider = 0;
  if (!CryptAcquireContextA(&provider, nullptr, nullptr, type, CRYPT_VERIFYCONTEXT)) return {};
  std::vector<BYTE> value;
  HCRYPTHASH hash = 0;
  if (CryptCreateHash(provider, algorithm, 0, 0, &hash)) {
    CryptHashData(hash, reinterpret_cast<const BYTE*>(kText.data()), 3, 0);
    // The size is asked first because it depends on the algorithm: 20 bytes for SHA-1, 64 for
    // SHA-512. The value call then fills a buffer of exactly that length.
    DWORD size = 0;
    DWORD sizeLength = sizeof(size);
    CryptGetHashParam(hash, HP_HASHSIZE, reinterpret_cast<BYTE*>(&size), &sizeLength, 0);
    value.resize(size);
    if (!CryptGetHashParam(hash, HP_HASHVAL, value.data(), &size, 0)) value.clear();
    CryptDestroyHash(hash);
  }
  CryptReleaseContext(provider, 0);
  return value;
}

TEST(CryptProviders, ProviderTypesHashWhatTheyOffer) {
  struct Case {
    DWORD type;
    ALG_ID algorithm;
    const char* openssl;  // digest name for the judge; null when the provider refuses
  };
  const Case cases[] = {
      {PROV_RSA_FULL, CALG_SHA1, "sha1"},
      {PROV_RSA_FULL, CALG_SHA_256, nullptr},
      {PROV_RSA_FULL, CALG_SHA_384, nullptr},
      {PROV_RSA_FULL, CALG_SHA_512, nullptr},
      {PROV_RSA_AES, CALG_SHA1, "sha1"},
      {PROV_RSA_AES, CALG_SHA_256, "sha256"},
      {PROV_RSA_AES, CALG_SHA_384, "sha384"},
      {PROV_RSA_AES, CALG_SHA_512, "sha512"},
      {PROV_RSA_AES, 0x2203, nullptr},
      {75, CALG_SHA1, nullptr},
      {80, CALG_SHA_256, nullptr},
  };
  const kel_test::TempFolder scratch("certstore-abc");
  const std::string input = (scratch / "abc.txt").string();
  certstore_testing::WriteText(input, kText);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.algorithm));
    const std::vector<BYTE> digest = Digest(c.type, c.algorithm);
    if (!c.openssl) {
      // Digest returns empty both when the context cannot be acquired and when the hash cannot be
      // created, so this check does not tell the two refusals apart.
      EXPECT_TRUE(digest.empty());
      continue;
    }
    const std::string out = input + ".digest";
    certstore_testing::RunCommand(std::string("openssl dgst -") + c.openssl + " -binary -out '" +
                                  out + "' '" + input + "'");
    const std::string judged = certstore_testing::ReadBytes(out);
    EXPECT_EQ(Hex(digest), Hex(std::vector<BYTE>(judged.begin(), judged.end())));
  }
}

class CryptSigning : public StoreFolder {
 protected:
  // The store's entry at the index, with a reference of its own.
  PCCERT_CONTEXT Entry(int index) {
    HCERTSTORE store = CertOpenSystemStoreA(0, "MY");
    PCCERT_CONTEXT context = nullptr;
    // Each call hands back the previous context, which the enumeration frees, so only the last one
    // is still held afterwards. Index 1 takes two calls: the first yields Alpha, the second Beta.
    for (int i = 0; i <= index; ++i) context = CertEnumCertificatesInStore(store, context);
    // The duplicate is the reference that the caller gets and must free with
    // CertFreeCertificateContext; it has to outlive the close of the store below.
    PCCERT_CONTEXT kept = CertDuplicateCertificateContext(context);
    CertFreeCertificateContext(context);
    CertCloseStore(store, 0);
    return kept;
  }

  // Signs kText with SHA-256 on the provider; empty on failure.
  static std::vector<BYTE> Sign(HCRYPTPROV provider) {
    HCRYPTHASH hash = 0;
    if (!CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash)) return {};
    CryptHashData(hash, reinterpret_cast<const BYTE*>(kText.data()), 3, 0);
    DWORD length = 0;
    std::vector<BYTE> signature;
    if (CryptSignHashA(hash, AT_SIGNATURE, nullptr, 0, nullptr, &length)) {
      signature.resize(length);
      if (!CryptSignHashA(hash, AT_SIGNATURE, nullptr, 0, signature.data(), &length))
        signature.clear();
    }
    CryptDestroyHash(hash);
    return signature;
  }

  static bool Verify(PCCERT_CONTEXT context, const std::string& text,
                     const std::vector<BYTE>& signature) {
    HCRYPTPROV provider = 0;
    if (!CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT))
      return false;
    HCRYPTHASH hash = 0;
    HCRYPTKEY key = 0;
    bool valid = false;
    // The chain stops at the first step that fails and valid stays false, so a false answer can
    // mean a failed hash or key import as well as a signature that does not match.
    if (CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash) &&
        CryptHashData(hash, reinterpret_cast<const BYTE*>(text.data()),
                      static_cast<DWORD>(text.size()), 0) &&
        CryptImportPublicKeyInfo(provider, X509_ASN_ENCODING,
                                 &context->pCertInfo->SubjectPublicKeyInfo, &key))
      valid = CryptVerifySignatureA(hash, signature.data(), static_cast<DWORD>(signature.size()),
                                    key, nullptr, 0);
    CryptDestroyKey(key);
    CryptDestroyHash(hash);
    CryptReleaseContext(provider, 0);
    return valid;
  }
};

TEST_F(CryptSigning, SignatureComesLeastSignificantByteFirst) {
  PCCERT_CONTEXT alpha = Entry(0);
  HCRYPTPROV provider = 0;
  DWORD keySpec = 0;
  BOOL callerFree = FALSE;
  // The compare flag asks the call to check that the key it found belongs to the certificate's
  // public key before it hands out the provider.
  ASSERT_TRUE(CryptAcquireCertificatePrivateKey(alpha, CRYPT_ACQUIRE_COMPARE_KEY_FLAG, nullptr,
                                                &provider, &keySpec, &callerFree));
  std::vector<BYTE> signature = Sign(provider);
  CryptReleaseContext(provider, 0);
  ASSERT_FALSE(signature.empty());
  EXPECT_TRUE(Verify(alpha, kText, signature));
  EXPECT_FALSE(Verify(alpha, "abd", signature));

  // The openssl command line reads the signature most significant byte first.
  const std::string base = folder + "/judge";
  std::vector<BYTE> bigEndian(signature.rbegin(), signature.rend());
  certstore_testing::WriteText(base + ".sig", std::string(bigEndian.begin(), bigEndian.end()));
  certstore_testing::WriteText(base + ".txt", kText);
  certstore_testing::WriteText(
      base + ".der",
      std::string(alpha->pbCertEncoded, alpha->pbCertEncoded + alpha->cbCertEncoded));
  certstore_testing::RunCommand("openssl x509 -inform DER -in '" + base +
                                ".der' -pubkey -noout -out '" + base + ".pub'");
  // openssl exits with a non-zero status when the signature does not match, and RunCommand turns
  // that into a test failure.
  certstore_testing::RunCommand("openssl dgst -sha256 -verify '" + base + ".pub' -signature '" +
                                base + ".sig' '" + base + ".txt'");
  CertFreeCertificateContext(alpha);
}

TEST_F(CryptSigning, KeyProviderOfTypeOneFallsBackToTheNamedAndDefaultProviders) {
  PCCERT_CONTEXT beta = Entry(1);
  HCRYPTPROV provider = 0;
  DWORD keySpec = 0;
  BOOL callerFree = FALSE;
  ASSERT_TRUE(
      CryptAcquireCertificatePrivateKey(beta, 0, nullptr, &provider, &keySpec, &callerFree));
  EXPECT_TRUE(Sign(provider).empty());  // type 1 has no SHA-256
  CryptReleaseContext(provider, 0);

  // The container opens under the provider name from b.prov and is refused under another name. A
  // container that no side file names is refused even when no provider is named.
  ASSERT_TRUE(CryptAcquireContextW(&provider, L"beta-box", L"Test Provider", 1, 0));
  EXPECT_TRUE(Sign(provider).empty());
  CryptReleaseContext(provider, 0);
  EXPECT_FALSE(CryptAcquireContextW(&provider, L"beta-box", L"Other Provider", 1, 0));
  EXPECT_FALSE(CryptAcquireContextW(&provider, L"no-box", nullptr, PROV_RSA_AES, 0));

  // No provider name and the AES type open the same container, now with SHA-256. That the
  // signature verifies against Beta's certificate shows that the key is still Beta's.
  ASSERT_TRUE(CryptAcquireContextW(&provider, L"beta-box", nullptr, PROV_RSA_AES, 0));
  const std::vector<BYTE> signature = Sign(provider);
  CryptReleaseContext(provider, 0);
  EXPECT_TRUE(Verify(beta, kText, signature));
  CertFreeCertificateContext(beta);

  PCCERT_CONTEXT gamma = Entry(2);  // no private key in the store
  EXPECT_FALSE(
      CryptAcquireCertificatePrivateKey(gamma, 0, nullptr, &provider, &keySpec, &callerFree));
  CertFreeCertificateContext(gamma);
}

}  // namespace
