// The crypto-mode key store. This form hands the listener no key yet: the key file
// and its protection come with the crypto-mode store.
#pragma once

#include <string>
#include <vector>

namespace NSKelCrypto {

class IKelKeyChainListener {
 public:
  virtual ~IKelKeyChainListener() = default;
  // Called once per Check, synchronously, with the protected and the plain key.
  virtual void OnKeyChainCheck(const std::vector<unsigned char>& protectedKey,
                               const std::vector<unsigned char>& plainKey) = 0;
};

class CKelKeychain {
 public:
  // listener is not owned and must outlive the keychain.
  explicit CKelKeychain(IKelKeyChainListener* listener) : m_pListener(listener) {}
  virtual ~CKelKeychain() = default;

  // Checks the key file "user.data" at path and calls the listener once.
  virtual void Check(const std::wstring& path);

 private:
  IKelKeyChainListener* m_pListener;
};

}  // namespace NSKelCrypto
