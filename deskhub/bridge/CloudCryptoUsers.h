// The cloud-crypto users of this desktop user: the portal's key pair of each user
// ("cloud_crypto.xml"), and the passwords typed on a portal's login form until the
// login that needs them ("cloud_crypto_tmp.xml"), both in the user plugins folder.
//
// Secrets never reach the files in the clear: the decrypted private key and the typed
// password are sealed through the platform's data protection (NSUserDataProtection),
// the files are written whole with mode 0600 and their folder is kept at 0700.
// Loaded when needed, used, dropped; nothing is cached. Several processes may write
// the same file: the last writer wins.
//
// Thread: renderer main thread. Failure: a missing or unreadable file, or a sealed value
// that does not open, reads as empty; a failed write keeps the file as it was, and the users'
// store reports it. Nothing throws.
#pragma once

#include <map>
#include <string>

// One cloud-crypto user as the portal describes it.
struct CCloudCrypto {
  std::wstring guid;           // the portal's crypto engine id
  std::wstring user;           // the portal's user id
  std::wstring email;
  std::wstring portal;         // the portal's domain
  std::wstring publickey;      // PEM with real line breaks
  std::wstring privatekeyenc;  // the private key encrypted with the user's password
};

// A user of the store: the record and the decrypted private key (PEM).
struct CCloudCryptoDesktop : CCloudCrypto {
  std::wstring privatekey;
};

// Letters A to Z turned to a to z, nothing else.
std::wstring CloudCryptoKey(const std::wstring& text);

class CCloudCryptoUsers {
 public:
  // Of two records of one key the first stays.
  void Load(const std::wstring& path);
  // False when the file could not be written whole (it is then as it was).
  bool Save() const;
  // Inserts, or overwrites every field of the stored record; then saves, answering Save's answer.
  bool AddOrUpdate(const CCloudCryptoDesktop& record);
  // The stored record of record.user's key, or null.
  const CCloudCryptoDesktop* Find(const std::wstring& user) const;

 private:
  std::wstring path_;
  std::map<std::wstring, CCloudCryptoDesktop> users_;
};

// A password typed on a portal's login form.
struct CCloudCryptoPendingLogin {
  std::wstring user;
  std::wstring password;
  std::wstring email;
  std::wstring domain;
};

class CCloudCryptoPendingLogins {
 public:
  void Load(const std::wstring& path);
  // user, email and domain lower-cased; one entry per email and domain. Then saves.
  void Add(const std::wstring& user, const std::wstring& email, const std::wstring& password,
           const std::wstring& domain);
  const CCloudCryptoPendingLogin* Find(const std::wstring& email, const std::wstring& domain) const;
  // Then saves.
  void Remove(const std::wstring& email, const std::wstring& domain);
  // Replaces the file whole while entries are left, deletes it when none is.
  void Save() const;

 private:
  std::wstring path_;
  std::map<std::wstring, CCloudCryptoPendingLogin> logins_;
};
