// Not part of the interface: the objects behind the store stand-in's handles.
#pragma once

#include <win/wincrypt.h>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

namespace certstore {

struct X509Free {
  void operator()(X509* x509) const { X509_free(x509); }
};
struct EvpKeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
using EvpKeyPtr = std::unique_ptr<EVP_PKEY, EvpKeyFree>;

// A certificate context: `context` first, so that a handed-out pointer leads back here.
struct CContext {
  CERT_CONTEXT context = {};
  CERT_INFO info = {};
  int references = 1;
  std::vector<BYTE> encoded;
  std::vector<BYTE> serial;
  std::string signatureOid;
  std::string keyOid;
  std::vector<BYTE> keyBits;
  X509Ptr certificate;
  EvpKeyPtr key;  // the private key, when the store holds one
  bool hasProviderInfo = false;
  std::wstring container;
  std::wstring providerName;
  DWORD providerType = PROV_RSA_AES;
};

struct CStore {
  std::vector<CContext*> entries;  // one reference each
};

CContext* MakeContext(X509Ptr certificate, EvpKeyPtr key);
CContext* FromContext(PCCERT_CONTEXT context);
void Release(CContext* context);
// The entries of the store folder ("MY" for an empty subfolder, else "Root" or "CA") in
// sorted order, each with one reference.
std::vector<CContext*> LoadStoreEntries(const std::string& subfolder);
std::wstring WideFromUtf8(const std::string& utf8);

}  // namespace certstore
