// The crypto-mode key store in a simple form, for builds without the document
// services' keychain: Check reports an empty key. The interface is the document
// services' one, so the manager is the same over either.
#pragma once

#include <string>

namespace NSKelCrypto {

class IKelKeyChainListener {
 public:
  // Both byte blocks belong to the caller and are valid only during the call.
  virtual void OnKeyChain(const unsigned char* pProtectedKey, unsigned int nProtectedKey,
                          const unsigned char* pPlainKey, unsigned int nPlainKey) = 0;

 protected:
  ~IKelKeyChainListener() = default;
};

class CKelKeychain {
 public:
  // listener is not owned and may be null.
  explicit CKelKeychain(IKelKeyChainListener* pListener) : m_pListener(pListener) {}
  virtual ~CKelKeychain() = default;

  // Calls the listener once, with no key.
  void Check(const std::wstring& sKeyFilePath);

 protected:
  IKelKeyChainListener* m_pListener;
};

}  // namespace NSKelCrypto
