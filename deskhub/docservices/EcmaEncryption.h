// Password encryption of office documents into ECMA-376 agile encrypted packages: a
// compound file holding "EncryptionInfo" (version 4.4 and the XML descriptor),
// "EncryptedPackage" (the whole file in 4096-byte AES segments) and, when given,
// "DocumentID". Also reads and writes one named stream of an existing compound file.
//
// Only writes packages; decrypting is left to the office applications.
// Thread: every call runs on the caller's thread and keeps nothing between calls (the
// encryptor derives its password keys on a helper thread that it joins itself). Nothing
// throws: failures, including an unavailable random source, answer false or empty.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace CRYPT {

// Cipher identifiers: 1 RC4, 2 AES-CBC, 3 AES-CFB (unsupported), 4 AES-ECB, 5 Blowfish-CFB,
// 6 DES-CBC, 7 DES-ECB. Hash identifiers: 0 MD5, 1 SHA-1, 2 SHA-224, 3 SHA-256, 4 SHA-384,
// 5 SHA-512.
struct ECMAEncryptionParams {
  int32_t nCipherAlgorithm = 2;
  int32_t nHashAlgorithm = 1;
  int32_t nSpinCount = 100000;
  int32_t nKeySize = 16;    // bytes of every key; keyBits is 8 times this
  int32_t nHashSize = 20;   // digest length, also the length of the HMAC key
  int32_t nBlockSize = 16;  // cipher block, length of every derived IV
  int32_t nSaltSize = 16;   // both salts and the verifier input
  std::string sKeyEncryptorSalt;
  std::string sEncryptedKeyValue;
  std::string sEncryptedVerifierInput;
  std::string sEncryptedVerifierValue;
  std::string sEncryptedHmacKey;
  std::string sEncryptedHmacValue;
  std::string sKeyDataSalt;

  // The XML descriptor of the "EncryptionInfo" stream (UTF-8, no terminator).
  void ToAgileXml(std::string& sXml) const;
};

class ECMAEncryptor_Private;

// Used in this order: SetCryptData, SetPassword, Encrypt, UpdateDataIntegrity,
// GetCryptData. The intermediate key lives only inside this object and is wiped when it
// is destroyed or given a new password.
class ECMAEncryptor {
 public:
  ECMAEncryptor();
  virtual ~ECMAEncryptor();
  ECMAEncryptor(const ECMAEncryptor&) = delete;
  ECMAEncryptor& operator=(const ECMAEncryptor&) = delete;

  void SetCryptData(const ECMAEncryptionParams& oParams);
  // New salts, intermediate key and verifier for this password. The password is hashed
  // as UTF-16LE. False when the random source fails or the parameters are unusable.
  bool SetPassword(const std::wstring& sPassword);
  // The "EncryptedPackage" content for nLength plain bytes: their length as 8 bytes, then
  // the encrypted segments. Answers its length and hands the new buffer to the caller in
  // pOut; 0 (and pOut empty) without a password or for an unsupported cipher.
  uint32_t Encrypt(const unsigned char* pData, uint32_t nLength,
                   std::unique_ptr<unsigned char[]>& pOut);
  // HMAC of the package content under a new random key; both are stored encrypted in
  // the parameters. False without a password or when the random source fails.
  bool UpdateDataIntegrity(const unsigned char* pPackage, uint32_t nLength);
  // The parameters, complete after the calls above.
  void GetCryptData(ECMAEncryptionParams& oParams);

 private:
  std::unique_ptr<ECMAEncryptor_Private> m_pInternal;
};

}  // namespace CRYPT

// Encrypts the source file with the password into an agile package at the target path;
// source and target may be the same file. The package is written to a temporary file
// beside the target, checked, then renamed over it, so a failure never leaves the target
// changed; a target that is a symbolic link stays one, and the file it names is replaced and
// keeps its permissions. False when the source cannot be read completely (or is 2 GiB or
// more), the random source fails, or the package cannot be written.
bool EncryptFileToPackage(const std::wstring& sSourcePath, const std::wstring& sTargetPath,
                          const std::wstring& sPassword, const std::wstring& sDocumentId);

// The whole content of a stream ("DocumentID", "Storage/Stream") of a compound file;
// empty for a missing file, a file that is not a compound file, a missing or empty stream.
std::string ReadCompoundStream(const std::wstring& sFilePath, const std::wstring& sStreamName);

// Replaces (or creates) the stream with the data, in place. False when the file cannot be
// opened read-write, or when the data, its size or the file's tables could not be written.
bool WriteCompoundStream(const std::wstring& sFilePath, const std::wstring& sStreamName,
                         const std::string& sData);
