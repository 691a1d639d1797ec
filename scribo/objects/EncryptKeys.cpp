// The keys of the security handler: making a new document's AES-256 values (revision 6) and
// recovering an existing file's key from a password (revisions 2 to 6).
#include <algorithm>
#include <cstring>
#include <vector>

#include "Crypto_p.h"
#include "Encrypt.h"
#include "Encrypt_p.h"

namespace Scribo {

using namespace NSCrypto;

namespace {

// Besides filling up passwords, this is the plain text behind U in revision 2 and the start of the
// MD5 input behind U in revisions 3 and 4.
const uint8_t kPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                              0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                              0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};
// MakeKeyPair wraps the file key with this vector and AuthenticateAes256 unwraps it, so both must
// use the same one.
const uint8_t kZeroIv[16] = {};

// A password of revisions 2 to 4: cut or padded to 32 bytes with the standard padding.
void PadPassword(const uint8_t* password, size_t length, uint8_t out[32]) {
  // The cut keeps 32 - length from wrapping around. A 5-byte password takes 27 bytes of padding,
  // an empty one all 32.
  length = std::min<size_t>(length, 32);
  std::memcpy(out, password, length);
  std::memcpy(out + length, kPadding, 32 - length);
}

// RC4 applied 20 times with the key bytes XORed with 19 down to 0 (or once for revision 2).
void DecryptRounds(const uint8_t* key, size_t keyLength, int revision, uint8_t* data,
                   size_t length) {
  if (revision == 2) {
    CRc4(key, keyLength).Apply(data, length, data);
    return;
  }
  CSecret roundKey(keyLength);
  for (int i = 19; i >= 0; --i) {
    for (size_t k = 0; k < keyLength; ++k) roundKey.data()[k] = key[k] ^ static_cast<uint8_t>(i);
    // Each pass needs a new CRc4 so that its key stream starts from the beginning; the last pass,
    // with i at 0, uses the key itself.
    CRc4(roundKey.data(), keyLength).Apply(data, length, data);
  }
}

}  // namespace

bool CEncrypt::Hash2B(const std::string& password, uint8_t hash[32], const uint8_t* extra,
                      size_t extraLength) {
  // K is 32 bytes at first, then 32, 48 or 64 depending on the digest chosen in each round.
  std::vector<uint8_t> k(hash, hash + 32);
  std::vector<uint8_t> k1, e;
  bool ok = true;
  for (int round = 1; ok; ++round) {
    k1.clear();
    // Repeating the sequence 64 times makes the length a multiple of 16 whatever the password, as
    // unpadded CBC needs. An empty password, a 32-byte K and no extra bytes give 2048.
    for (int i = 0; i < 64; ++i) {
      k1.insert(k1.end(), password.begin(), password.end());
      k1.insert(k1.end(), k.begin(), k.end());
      if (extra) k1.insert(k1.end(), extra, extra + extraLength);
    }
    e.resize(k1.size());
    // The first 16 bytes of K are the key and the next 16 the vector. A failed digest leaves K
    // empty, and the size check then stops the loop.
    ok = k.size() >= 32 && AesCbc(true, k.data(), 16, k.data() + 16, k1.data(), k1.size(), e.data());
    if (!ok) break;
    unsigned sum = 0;
    // 256 leaves remainder 1 when divided by 3, so the byte sum has the same remainder as the 16
    // bytes read as one big number.
    for (int i = 0; i < 16; ++i) sum += e[i];
    const EDigest next = sum % 3 == 0 ? EDigest::Sha256 : sum % 3 == 1 ? EDigest::Sha384 : EDigest::Sha512;
    Wipe(k.data(), k.size());
    k = Digest(next, e.data(), e.size());
    // At least 64 rounds run. At round 64 the last byte of E must be 32 or less; the limit rises
    // by one each round, so by round 287 any byte passes and the loop ends.
    if (round >= 64 && static_cast<int>(e.back()) <= round - 32) break;
  }
  // The digest of the final round may have failed after the check at the top of the loop.
  ok = ok && k.size() >= 32;
  if (ok) std::memcpy(hash, k.data(), 32);
  Wipe(k.data(), k.size());
  Wipe(k1.data(), k1.size());
  Wipe(e.data(), e.size());
  return ok;
}

// SHA-256 over the password, an 8-byte salt and, for the owner, the 48 bytes of U. Revision 5 uses
// that as it is; revision 6 hardens it with Hash2B.
bool CEncrypt::PasswordHash(const std::string& password, const uint8_t* salt,
                            const uint8_t* extra, uint8_t out[32]) {
  CDigest sha(EDigest::Sha256);
  sha.Update(reinterpret_cast<const uint8_t*>(password.data()), password.size());
  sha.Update(salt, 8);
  if (extra) sha.Update(extra, 48);
  std::vector<uint8_t> digest = sha.Final();
  if (digest.size() != 32) return false;
  std::memcpy(out, digest.data(), 32);
  Wipe(digest.data(), digest.size());
  return m_nR < 6 || Hash2B(password, out, extra, extra ? 48 : 0);
}

// Runs first of the three Make functions, because it draws the file key that the other two wrap.
// Permissions and the metadata flag must already be set, since they are sealed into Perms here.
bool CEncrypt::MakePermsKey() {
  Impl& impl = *m_pImpl;
  uint8_t key[32];
  const bool drawn = RandomBytes(key, sizeof(key));
  impl.fileKey.Assign(key, sizeof(key));
  Wipe(key, sizeof(key));
  if (!drawn) return false;
  impl.mode = CryptAES256;
  m_nKeyLength = 32;
  uint8_t block[16];
  // Low byte first: the default P of -4 becomes FC FF FF FF.
  for (int i = 0; i < 4; ++i) block[i] = static_cast<uint8_t>(static_cast<uint32_t>(m_nP) >> (8 * i));
  std::memset(block + 4, 0xFF, 4);
  // The letter says what is true: the writer encrypts the Metadata stream like every stream.
  block[8] = m_bEncryptMetadata ? 'T' : 'F';
  std::memcpy(block + 9, "adb", 3);
  // The last four bytes are random filler, which CheckPerms does not compare.
  const bool ok = RandomBytes(block + 12, 4) && AesEcbBlock(true, impl.fileKey.data(), block, m_Perms);
  Wipe(block, sizeof(block));
  return ok;
}

// Fills O and OE, or U and UE. The 48-byte value is a 32-byte hash, the salt for checking the
// password (bytes 32 to 39) and the salt for the key that wraps the file key (bytes 40 to 47).
bool CEncrypt::MakeKeyPair(const std::string& password, bool owner) {
  uint8_t* hashValue = owner ? m_O : m_U;
  uint8_t* encryptedKey = owner ? m_OE : m_UE;
  // The owner hashes cover all of U, so MakeUserKey must run before MakeOwnerKey, and a later
  // change to U invalidates O and OE.
  const uint8_t* extra = owner ? m_U : nullptr;
  // The salts come first, as both hashes below read them.
  if (!RandomBytes(hashValue + 32, 16)) return false;
  uint8_t intermediate[32];
  bool ok = PasswordHash(password, hashValue + 32, extra, hashValue) &&
            PasswordHash(password, hashValue + 40, extra, intermediate) &&
            AesCbc(true, intermediate, 32, kZeroIv, m_pImpl->fileKey.data(), 32, encryptedKey);
  Wipe(intermediate, sizeof(intermediate));
  return ok;
}

bool CEncrypt::MakeUserKey() {
  const CSecret& user = m_pImpl->user;
  return MakeKeyPair(std::string(reinterpret_cast<const char*>(user.data()), user.size()), false);
}

bool CEncrypt::MakeOwnerKey() {
  const CSecret& owner = m_pImpl->owner;
  return MakeKeyPair(std::string(reinterpret_cast<const char*>(owner.data()), owner.size()), true);
}

// Perms, decrypted with the file key, must repeat P and the metadata flag: a file whose
// permissions were changed without the key fails here.
bool CEncrypt::CheckPerms() {
  uint8_t block[16];
  if (!AesEcbBlock(false, m_pImpl->fileKey.data(), m_Perms, block)) return false;
  uint32_t p = 0;
  for (int i = 0; i < 4; ++i) p |= static_cast<uint32_t>(block[i]) << (8 * i);
  const bool ok = std::memcmp(block + 9, "adb", 3) == 0 && p == static_cast<uint32_t>(m_nP) &&
                  block[8] == (m_bEncryptMetadata ? 'T' : 'F');
  Wipe(block, sizeof(block));
  return ok;
}

// Tries the owner password, then the user password, by repeating the hash with the stored checking
// salt. The one that matches selects OE or UE, and a second hash with the other salt gives the key
// to unwrap it.
bool CEncrypt::AuthenticateAes256() {
  Impl& impl = *m_pImpl;
  const std::string owner(reinterpret_cast<const char*>(impl.owner.data()), impl.owner.size());
  const std::string user(reinterpret_cast<const char*>(impl.user.data()), impl.user.size());
  uint8_t check[32], intermediate[32];
  const uint8_t* encryptedKey = nullptr;
  if (PasswordHash(owner, m_O + 32, m_U, check) && std::memcmp(check, m_O, 32) == 0 &&
      PasswordHash(owner, m_O + 40, m_U, intermediate)) {
    encryptedKey = m_OE;
  } else if (PasswordHash(user, m_U + 32, nullptr, check) && std::memcmp(check, m_U, 32) == 0 &&
             PasswordHash(user, m_U + 40, nullptr, intermediate)) {
    encryptedKey = m_UE;
  }
  // A null encryptedKey means neither password matched. The 32 bytes are written straight into
  // fileKey, whose buffer must already be that long.
  bool ok = encryptedKey && AesCbc(false, intermediate, 32, kZeroIv, encryptedKey, 32,
                                   impl.fileKey.data());
  Wipe(check, sizeof(check));
  Wipe(intermediate, sizeof(intermediate));
  m_nKeyLength = 32;
  return ok && (m_nR < 6 || CheckPerms());
}

// Derives the file key from the password, O, P and the file identifier, then tests it by
// decrypting U. Those values, the revision and the key length must be set beforehand. The key is
// stored in fileKey before the test, so it stays there even when the answer is false.
bool CEncrypt::AuthenticateUserPassword(const std::string& password) {
  Impl& impl = *m_pImpl;
  uint8_t padded[32];
  PadPassword(reinterpret_cast<const uint8_t*>(password.data()), password.size(), padded);
  // MD5 yields 16 bytes, so a longer set length, such as the default 32, is capped.
  const size_t keyLength = std::min<size_t>(m_nKeyLength, 16);
  uint8_t permissions[4];
  for (int i = 0; i < 4; ++i) permissions[i] = static_cast<uint8_t>(static_cast<uint32_t>(m_nP) >> (8 * i));
  CDigest md5(EDigest::Md5);
  md5.Update(padded, 32);
  md5.Update(m_O, 32);
  md5.Update(permissions, 4);
  md5.Update(m_FileId, 16);
  const uint8_t noMetadata[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  if (m_nR >= 4 && !m_bEncryptMetadata) md5.Update(noMetadata, 4);
  std::vector<uint8_t> key = md5.Final();
  Wipe(padded, sizeof(padded));
  if (key.size() != 16) return false;
  for (int i = 0; m_nR >= 3 && i < 50; ++i) {
    // Only the first keyLength bytes are hashed again, 5 of them for a 40-bit key; the owner path
    // hashes all 16.
    std::vector<uint8_t> next = Digest(EDigest::Md5, key.data(), keyLength);
    Wipe(key.data(), key.size());
    key.swap(next);
    if (key.size() != 16) return false;
  }
  impl.fileKey.Assign(key.data(), keyLength);
  Wipe(key.data(), key.size());

  uint8_t check[32];
  // Works on a copy, because DecryptRounds changes its data in place and U must stay as the file
  // has it.
  std::memcpy(check, m_U, 32);
  DecryptRounds(impl.fileKey.data(), keyLength, m_nR, check, 32);
  bool ok;
  if (m_nR == 2) {
    ok = std::memcmp(check, kPadding, 32) == 0;
  } else {
    CDigest expected(EDigest::Md5);
    expected.Update(kPadding, 32);
    expected.Update(m_FileId, 16);
    const std::vector<uint8_t> digest = expected.Final();
    // From revision 3 only the first 16 bytes of U carry the digest; the other 16 are not
    // compared.
    ok = digest.size() == 16 && std::memcmp(check, digest.data(), 16) == 0;
  }
  Wipe(check, sizeof(check));
  return ok;
}

// For revisions 2 to 4 the owner password does not give the file key directly: it decrypts O into
// the padded user password, which then goes through AuthenticateUserPassword.
bool CEncrypt::AuthenticateOwnerPassword(ECryptMode mode) {
  Impl& impl = *m_pImpl;
  impl.mode = mode;
  if (m_nR >= 5) return AuthenticateAes256();
  const std::string user(reinterpret_cast<const char*>(impl.user.data()), impl.user.size());
  // Without an owner password there is nothing to decrypt O with, so only the user password is
  // tried.
  if (impl.owner.empty()) return AuthenticateUserPassword(user);
  uint8_t padded[32];
  PadPassword(impl.owner.data(), impl.owner.size(), padded);
  std::vector<uint8_t> key = Digest(EDigest::Md5, padded, 32);
  Wipe(padded, sizeof(padded));
  for (int i = 0; m_nR >= 3 && i < 50 && key.size() == 16; ++i) {
    std::vector<uint8_t> next = Digest(EDigest::Md5, key.data(), 16);
    Wipe(key.data(), key.size());
    key.swap(next);
  }
  if (key.size() != 16) return false;
  uint8_t decrypted[32];
  std::memcpy(decrypted, m_O, 32);
  DecryptRounds(key.data(), std::min<size_t>(m_nKeyLength, 16), m_nR, decrypted, 32);
  Wipe(key.data(), key.size());
  // The length is passed explicitly because the padding contains a zero byte. At 32 bytes the
  // password is already full, so PadPassword leaves it unchanged.
  bool ok = AuthenticateUserPassword(std::string(reinterpret_cast<const char*>(decrypted), 32));
  Wipe(decrypted, sizeof(decrypted));
  // A file opened with its user password: the owner path finds nothing, the user path does,
  // as for revisions 5 and 6; otherwise the update would be written with a wrong key.
  if (!ok) ok = AuthenticateUserPassword(user);
  return ok;
}

}  // namespace Scribo
