// The keychain of the crypto-mode key: at start-up it checks "user.data", recovers the
// stored per-user key with the platform's data protection or makes a new one, and hands
// the key in both forms (protected and plain) to its listener.
//
// Thread: Check and the listener call run on the caller's thread. Nothing throws.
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
  // The listener is not owned and may be null (then nothing is reported).
  explicit CKelKeychain(IKelKeyChainListener* pListener);
  virtual ~CKelKeychain();

  // Sets aside a key file whose header is not "ENCT" version 1, or whose protected key
  // does not fit in it or does not unprotect (renamed "<file>.unreadable", or with
  // ".1", ".2" ... after that; never deleted), and then makes a new key. Ends with one
  // listener call and true. False, with nothing reported, when the file cannot be set
  // aside or a new key cannot be made or protected, and when the platform's
  // data-protection key cannot be used now (a key file others may read, say): then
  // the key file is left as it is, so that its stored passwords are there again at
  // the next start with a usable protection key.
  bool Check(const std::wstring& sKeyFilePath);

  // Unprotects the stored key and reports both forms; false (nothing reported) when the
  // key does not unprotect. The key name is not used here.
  virtual bool UnprotectKey(const std::string& sKeyName, const std::string& sProtectedKey);
  // Protects a new key and reports both forms; false (nothing reported) on failure.
  virtual bool ProtectKey(const std::string& sKeyName, const std::string& sPlainKey);

 protected:
  IKelKeyChainListener* m_pListener;
  // Set by the two calls above when the data protection itself failed, rather than
  // the stored key.
  bool m_bProtectionUnusable = false;
};

// nLength characters of digits and Latin letters drawn evenly from the operating
// system's random source (for keys and generated passwords); empty when the source
// fails.
std::string GenerateRandomKey(size_t nLength);

}  // namespace NSKelCrypto
