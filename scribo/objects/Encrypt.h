// The standard security handler. A new document is always protected with AES-256
// (revision 6): MakePermsKey, MakeUserKey and MakeOwnerKey turn the passwords into a random
// file key and the O, U, OE, UE and Perms values. When an existing file is edited in place
// the handler takes that file's values (revision 2 to 6: RC4, AES-128 or AES-256) and
// recovers its key from a password, so new objects are encrypted like the rest of the file.
// While writing, the serialiser keys each object (SetRef), prepares each value (InitKey)
// and encrypts it (CryptBuf).
//
// Owner: the Encrypt dictionary owns its handler; the serialiser only borrows it.
// Thread: one at a time; the current object and cipher are mutable state.
// Failure: nothing throws. Key making and authentication answer false; when random bytes or a
// cipher fail during writing, Failed() turns true and the file must be thrown away. File keys
// and derived keys are wiped when replaced and when the handler goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Scribo {

// How objects are encrypted: RC4 or AES-128 with per-object keys, or AES-256 with the file key.
enum ECryptMode { CryptRC4 = 0, CryptAES128 = 1, CryptAES256 = 2 };

class CEncrypt {
 public:
  // The new-document state: V 5, R 6, 32-byte key, P -4, metadata encrypted.
  CEncrypt();
  CEncrypt(const CEncrypt&) = delete;
  CEncrypt& operator=(const CEncrypt&) = delete;
  virtual ~CEncrypt();

  // The handler's values. Byte values longer than their field (48 bytes for O and U, 32 for
  // OE and UE, 16 for Perms and the file identifier) are cut.
  enum EValue { ValueO, ValueU, ValueOE, ValueUE, ValuePerms, ValueFileId };
  void SetValue(EValue which, const uint8_t* data, size_t length);
  const uint8_t* GetValue(EValue which) const;
  static size_t ValueLength(EValue which);
  void SetKeyLength(int bits);
  int GetKeyLength() const { return m_nKeyLength; }
  void SetPermissions(int32_t p) { m_nP = p; }
  int32_t GetPermissions() const { return m_nP; }
  void SetVersion(int v, int r) { m_nV = v, m_nR = r; }
  int GetV() const { return m_nV; }
  int GetR() const { return m_nR; }
  // Whether the Metadata stream is encrypted (EncryptMetadata; Perms byte 8 'T' or 'F').
  void SetEncryptMetadata(bool value) { m_bEncryptMetadata = value; }
  bool GetEncryptMetadata() const { return m_bEncryptMetadata; }

  // Passwords already prepared (SASLprep, UTF-8, at most 127 bytes).
  void SetPasswords(const std::string& owner, const std::string& user);

  // New document, in this order, after the file identifier is set. False when random bytes
  // or a cipher are not available.
  bool MakePermsKey();
  bool MakeUserKey();
  bool MakeOwnerKey();

  // Existing file: recovers the file key with the owner password, or else with the user
  // password, and sets the cipher mode. False when neither password opens the file, or when
  // a revision 5 or 6 file's Perms do not match its P and EncryptMetadata.
  bool AuthenticateOwnerPassword(ECryptMode mode);
  // Revisions 2 to 4: derives the key from a user password; true when it matches U.
  bool AuthenticateUserPassword(const std::string& password);

  virtual void SetRef(uint32_t objectId, uint16_t genNo);
  virtual void InitKey();
  // Encrypts `length` bytes of `input` into `output`, which holds at least length + 32 bytes;
  // answers the number of bytes written to `output` (AES: the vector, then padded blocks).
  virtual size_t CryptBuf(const uint8_t* input, uint8_t* output, size_t length);
  bool Failed() const { return m_bFailed; }

  // The hardened hash of revision 6: `hash` (32 bytes in, the first 32 bytes of the result
  // out) starts as SHA-256 of password, salt and extra bytes. False when a cipher fails.
  static bool Hash2B(const std::string& password, uint8_t hash[32], const uint8_t* extra,
                     size_t extraLength);

 protected:
  void MarkFailed() { m_bFailed = true; }

 private:
  struct Impl;
  bool CheckPerms();
  bool AuthenticateAes256();
  bool MakeKeyPair(const std::string& password, bool owner);
  bool PasswordHash(const std::string& password, const uint8_t* salt, const uint8_t* extra,
                    uint8_t out[32]);

  int m_nKeyLength = 32;
  uint8_t m_O[48] = {}, m_U[48] = {}, m_OE[32] = {}, m_UE[32] = {}, m_Perms[16] = {};
  uint8_t m_FileId[16] = {};
  int32_t m_nP = -4;
  int m_nV = 5, m_nR = 6;
  bool m_bEncryptMetadata = true;
  bool m_bFailed = false;
  std::unique_ptr<Impl> m_pImpl;
};

}  // namespace Scribo
