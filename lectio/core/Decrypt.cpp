/*
 * Derives the file key of an encrypted PDF from a password and decrypts strings and streams with
 * it. deriveFileKey tries the owner password, then the user password: revisions 2 and 3 go through
 * MD5 and RC4, revisions 5 and 6 through SHA-2 hashes and AES. DecryptStream takes the file key,
 * makes the object's own key from it where the cipher asks for one, and decrypts while data are
 * read; reset must come before the first read. decryptString sends a string through the same
 * stream.
 */
#include "core/Decrypt.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/GString.h"
#include "core/MemStream.h"

namespace {

// Fills up short passwords, and is also the plain text that the user password check expects to
// find.
const unsigned char kPasswordPad[32] = {
    0x28, 0xbf, 0x4e, 0x5e, 0x4e, 0x75, 0x8a, 0x41, 0x64, 0x00, 0x4e, 0x56, 0xff, 0xfa, 0x01, 0x08,
    0x2e, 0x2e, 0x00, 0xb6, 0xd0, 0x68, 0x3e, 0x80, 0x2f, 0x0c, 0xa9, 0xfe, 0x64, 0x53, 0x69, 0x7a};

const unsigned char* bytesOf(const GString* s) {
  return reinterpret_cast<const unsigned char*>(s->cstr());
}

// Longer passwords are cut at 32 bytes and shorter ones filled from the start of the pad: 5 bytes
// of password take the first 27 of the pad. A null password gives the pad alone.
void padPassword(const GString* password, unsigned char* out32) {
  const int n = password ? std::min(password->length(), 32) : 0;
  if (n > 0) memcpy(out32, bytesOf(password), n);
  memcpy(out32 + n, kPasswordPad, 32 - n);
}

// Twenty RC4 passes over data with the key XORed by 19 down to 0.
void rc4TwentyPasses(const unsigned char* key, int keyLength, unsigned char* data, int length) {
  unsigned char permutation[256];
  // Sixteen bytes are enough because the callers limit the key length to 1..16.
  unsigned char xored[16];
  for (int round = 19; round >= 0; --round) {
    for (int k = 0; k < keyLength; ++k) xored[k] = static_cast<unsigned char>(key[k] ^ round);
    // Every pass starts from a fresh permutation for its own key. A pass does nothing but XOR a
    // key stream into the data, so the same passes both encrypt and decrypt.
    rc4Schedule(xored, keyLength, permutation);
    unsigned char i = 0, j = 0;
    for (int b = 0; b < length; ++b) data[b] ^= rc4NextByte(permutation, &i, &j);
  }
}

void rc4Once(const unsigned char* key, int keyLength, unsigned char* data, int length) {
  unsigned char permutation[256];
  rc4Schedule(key, keyLength, permutation);
  unsigned char i = 0, j = 0;
  for (int b = 0; b < length; ++b) data[b] ^= rc4NextByte(permutation, &i, &j);
}

// The first hash and the revision 6 rounds both take their length from here, so they see the same
// password bytes.
int cutPassword(const GString* password) {
  return password ? std::min(password->length(), 127) : 0;
}

// SHA-256 of the password and the given parts, then the revision 6 rounds.
void passwordHash(int revision, const GString* password, const unsigned char* salt8,
                  const unsigned char* userValue48, unsigned char* out32) {
  // Joined in a fixed order: password, salt, then the user value for an owner hash. A 6-byte
  // password gives 14 bytes, or 62 with the user value.
  std::vector<unsigned char> input;
  const int n = cutPassword(password);
  if (n > 0) input.insert(input.end(), bytesOf(password), bytesOf(password) + n);
  input.insert(input.end(), salt8, salt8 + 8);
  if (userValue48) input.insert(input.end(), userValue48, userValue48 + 48);
  digestSha256(input.data(), static_cast<int>(input.size()), out32);
  if (revision == 6) hashRevision6(out32, password, userValue48);
}

// The encrypted key must hold at least 32 bytes. Its two blocks are decrypted in order with one
// cipher state, which carries over from the first to the second.
void aes256DecryptKey(const unsigned char* key32, const GString* encryptedKey,
                      unsigned char* fileKey) {
  AesState aes;
  aes256ExpandKey(&aes, key32);
  for (int block = 0; block < 2; ++block) {
    aes256DecryptBlock(&aes, bytesOf(encryptedKey) + 16 * block, false);
    memcpy(fileKey + 16 * block, aes.out, 16);
  }
}

// Owner and user values must have at least 48 bytes: a hash of 32, a salt of 8 for checking the
// password and a salt of 8 for the key. When the hash with the first salt equals the stored one,
// the hash with the second decrypts the file key. fileKey is not written unless a password
// matched.
bool deriveRevision5or6(int revision, const GString* ownerValue, const GString* userValue,
                        const GString* ownerKey, const GString* userKey,
                        const GString* ownerPassword, const GString* userPassword,
                        unsigned char* fileKey, bool* ownerMatched) {
  const unsigned char* o = bytesOf(ownerValue);
  const unsigned char* u = bytesOf(userValue);
  unsigned char hash[32];
  if (ownerPassword) {
    // Owner hashes also take in the user value, so an owner entry holds only together with its
    // user entry. The user hashes below pass null instead.
    passwordHash(revision, ownerPassword, o + 32, u, hash);
    if (!memcmp(hash, o, 32)) {
      passwordHash(revision, ownerPassword, o + 40, u, hash);
      aes256DecryptKey(hash, ownerKey, fileKey);
      *ownerMatched = true;
      return true;
    }
  }
  passwordHash(revision, userPassword, u + 32, nullptr, hash);
  if (memcmp(hash, u, 32)) return false;
  passwordHash(revision, userPassword, u + 40, nullptr, hash);
  aes256DecryptKey(hash, userKey, fileKey);
  return true;
}

}  // namespace

// Makes the file key from the password, then tests it against the user value. The key is written
// before the test, so after a false result fileKey holds a key that did not fit. It needs room for
// 16 bytes even when fileKeySize is smaller, since a whole MD5 digest is written there.
bool checkUserPassword(int revision, int fileKeySize, const GString* ownerValue,
                       const GString* userValue, int permissions, const GString* fileId,
                       const GString* password, unsigned char* fileKey, bool encryptMetadata) {
  if (revision != 2 && revision != 3) return false;
  const int n = std::max(1, std::min(fileKeySize, 16));
  // 32 bytes of padded password, 32 of the owner value and 4 of permissions make 68; the file
  // identifier and the metadata mark are appended when they apply.
  std::vector<unsigned char> buffer(68);
  padPassword(password, buffer.data());
  memcpy(buffer.data() + 32, bytesOf(ownerValue), 32);
  // The permissions go in with the low byte first: -4 becomes fc ff ff ff.
  for (int k = 0; k < 4; ++k)
    buffer[64 + k] = static_cast<unsigned char>(static_cast<unsigned>(permissions) >> (8 * k));
  if (fileId) buffer.insert(buffer.end(), bytesOf(fileId), bytesOf(fileId) + fileId->length());
  if (!encryptMetadata) buffer.insert(buffer.end(), 4, 0xff);
  digestMd5(buffer.data(), static_cast<int>(buffer.size()), fileKey);

  unsigned char test[32];
  // RC4 works in place, so the stored value is copied to keep it unchanged.
  memcpy(test, bytesOf(userValue), 32);
  if (revision == 3) {
    // Only the first n bytes go into each round, so the key length affects the result and not just
    // where it is cut.
    for (int round = 0; round < 50; ++round) digestMd5(fileKey, n, fileKey);
    rc4TwentyPasses(fileKey, n, test, 32);
    // In revision 3 the decrypted value starts with the MD5 of the pad and the file identifier;
    // its other 16 bytes are not compared.
    std::vector<unsigned char> expected(kPasswordPad, kPasswordPad + 32);
    if (fileId)
      expected.insert(expected.end(), bytesOf(fileId), bytesOf(fileId) + fileId->length());
    unsigned char digest[16];
    digestMd5(expected.data(), static_cast<int>(expected.size()), digest);
    return !memcmp(test, digest, 16);
  }
  // In revision 2 the user value is the pad itself encrypted with the file key, so all 32 bytes
  // must match.
  rc4Once(fileKey, n, test, 32);
  return !memcmp(test, kPasswordPad, 32);
}

// For revisions 2 and 3 the owner password does not give the file key directly: it decrypts the
// owner value into a user password, which then has to pass the ordinary check. If that fails or
// there is no owner password, the given user password is tried.
bool deriveFileKey(int, int revision, int fileKeySize, const GString* ownerValue,
                   const GString* userValue, const GString* ownerKey, const GString* userKey,
                   int permissions, const GString* fileId, const GString* ownerPassword,
                   const GString* userPassword, unsigned char* fileKey, bool encryptMetadata,
                   bool* ownerPasswordMatched) {
  *ownerPasswordMatched = false;
  if (revision == 5 || revision == 6)
    return deriveRevision5or6(revision, ownerValue, userValue, ownerKey, userKey, ownerPassword,
                              userPassword, fileKey, ownerPasswordMatched);
  const int n = std::max(1, std::min(fileKeySize, 16));
  if (ownerPassword) {
    unsigned char padded[32], digest[16];
    padPassword(ownerPassword, padded);
    digestMd5(padded, 32, digest);
    // These rounds hash all 16 bytes whatever the key length, unlike those in checkUserPassword.
    if (revision == 3)
      for (int round = 0; round < 50; ++round) digestMd5(digest, 16, digest);
    unsigned char candidate[32];
    memcpy(candidate, bytesOf(ownerValue), 32);
    if (revision == 2)
      rc4Once(digest, n, candidate, 32);
    else
      rc4TwentyPasses(digest, n, candidate, 32);
    // The result is already padded to 32 bytes, so padPassword copies it whole and adds nothing.
    // The length is given because the bytes may include nulls.
    const GString candidatePassword(reinterpret_cast<const char*>(candidate), 32);
    if (checkUserPassword(revision, fileKeySize, ownerValue, userValue, permissions, fileId,
                          &candidatePassword, fileKey, encryptMetadata)) {
      *ownerPasswordMatched = true;
      return true;
    }
  }
  return checkUserPassword(revision, fileKeySize, ownerValue, userValue, permissions, fileId,
                           userPassword, fileKey, encryptMetadata);
}

// Replaces the 32-byte hash by the outcome of at least 64 rounds. Each round encrypts a long input
// built from the password, k and the user value, then hashes the result into a new k of 32, 48 or
// 64 bytes.
void hashRevision6(unsigned char* hash, const GString* password, const unsigned char* userValue48) {
  const int passwordLength = cutPassword(password);
  unsigned char k[64];
  memcpy(k, hash, 32);
  int kLength = 32;
  std::vector<unsigned char> k1;
  std::vector<unsigned char> e;
  for (int round = 1;; ++round) {
    k1.clear();
    // Sixty-four copies make the length a multiple of 16 for any password, so the block loop ends
    // exactly at the end. With 5 bytes of password, a k of 32 and no user value it is 37 * 64 =
    // 2368 bytes, or 148 blocks.
    for (int rep = 0; rep < 64; ++rep) {
      if (passwordLength > 0)
        k1.insert(k1.end(), bytesOf(password), bytesOf(password) + passwordLength);
      k1.insert(k1.end(), k, k + kLength);
      if (userValue48) k1.insert(k1.end(), userValue48, userValue48 + 48);
    }
    AesState aes;
    // The first 16 bytes of k are the key and the next 16 the initialisation vector; both change
    // with each round, so the state is set up anew.
    aes128ExpandKey(&aes, k, false);
    memcpy(aes.cbc, k + 16, 16);
    e.resize(k1.size());
    for (size_t at = 0; at < k1.size(); at += 16) {
      aes128EncryptBlock(&aes, k1.data() + at);
      memcpy(e.data() + at, aes.out, 16);
    }
    int sum = 0;
    // The choice depends on the first 16 bytes as one big number modulo 3. As 256 leaves 1 when
    // divided by 3, the sum of the bytes has the same remainder.
    for (int b = 0; b < 16; ++b) sum += e[b];
    const int eLength = static_cast<int>(e.size());
    switch (sum % 3) {
      case 0:
        digestSha256(e.data(), eLength, k);
        kLength = 32;
        break;
      case 1:
        digestSha384(e.data(), eLength, k);
        kLength = 48;
        break;
      default:
        digestSha512(e.data(), eLength, k);
        kLength = 64;
        break;
    }
    // At round 64 the last byte may be at most 32, and the limit grows by one a round. At round
    // 287 it reaches 255, so the loop ends for any data.
    if (round >= 64 && e.back() <= round - 32) break;
  }
  memcpy(hash, k, 32);
}

DecryptStream::DecryptStream(Stream* wrapped, const unsigned char* fileKey, CipherKind cipher,
                             int fileKeySize, int objectNumber, int generation)
    : FilterStream(wrapped),
      cipher_(cipher),
      fileKeySize_(std::max(0, std::min(fileKeySize, 32))),
      objectNumber_(objectNumber),
      generation_(generation) {
  memset(fileKey_, 0, sizeof(fileKey_));
  memcpy(fileKey_, fileKey, fileKeySize_);
  memset(&aes_, 0, sizeof(aes_));
  // AES-256 uses the file key for all objects; object number and generation play no part.
  if (cipher_ == cipherAES256) {
    memcpy(objectKey_, fileKey_, 32);
    objectKeySize_ = 32;
    return;
  }
  unsigned char buffer[32 + 9];
  // The object key is the MD5 of up to 16 bytes of file key, three low bytes of the object number
  // and two of the generation. An RC4 file key of 5 bytes hashes 10 bytes and keeps 10 of the
  // digest; one of 16 hashes 21 and keeps all 16.
  const int n = std::min(fileKeySize_, 16);
  memcpy(buffer, fileKey_, n);
  int at = n;
  for (int k = 0; k < 3; ++k)
    buffer[at++] = static_cast<unsigned char>(static_cast<unsigned>(objectNumber) >> (8 * k));
  for (int k = 0; k < 2; ++k)
    buffer[at++] = static_cast<unsigned char>(static_cast<unsigned>(generation) >> (8 * k));
  if (cipher_ == cipherAES128) {
    // These bytes make the AES-128 key of an object differ from its RC4 key.
    const unsigned char salt[4] = {0x73, 0x41, 0x6c, 0x54};
    memcpy(buffer + at, salt, 4);
    at += 4;
  }
  digestMd5(buffer, at, objectKey_);
  objectKeySize_ = std::min(n + 5, 16);
}

// Hands on the file key, not the object key, because the constructor derives the latter again. The
// copy has no cipher state yet and needs its own reset.
Stream* DecryptStream::copy() {
  Stream* inner = wrapped->copy();
  if (!inner) return nullptr;
  return new DecryptStream(inner, fileKey_, cipher_, fileKeySize_, objectNumber_, generation_);
}

void DecryptStream::reset() {
  wrapped->reset();
  if (cipher_ == cipherRC4) {
    // The RC4 key stream depends on all bytes taken so far, so going back to the start means
    // scheduling the key again.
    rc4Schedule(objectKey_, objectKeySize_, permutation_);
    i_ = j_ = 0;
    // Marks that no byte is held; decrypted bytes are 0 to 255 and cannot be mistaken for it.
    lookahead_ = -2;
    return;
  }
  if (cipher_ == cipherAES128)
    aes128ExpandKey(&aes_, objectKey_, true);
  else
    aes256ExpandKey(&aes_, objectKey_);
  // A short read leaves whatever was there as the initialisation vector.
  wrapped->readBlock(reinterpret_cast<char*>(aes_.cbc), 16);
  // An empty chunk makes the next lookChar fill one, starting after the initialisation vector read
  // above.
  plainAt_ = plainEnd_ = 0;
  aesEnded_ = false;
}

namespace {
// Whole blocks decrypted at a time: a page's worth of a stream, small beside its decoders.
constexpr int kAesChunk = 4096;
}  // namespace

void DecryptStream::fillAesChunk() {
  if (!plain_) plain_ = std::make_unique<unsigned char[]>(kAesChunk);
  char* chunk = reinterpret_cast<char*>(plain_.get());
  int got = 0;
  // A read may give less than was asked for before the data end, so only a read that gives nothing
  // ends the loop early.
  while (got < kAesChunk) {
    const int n = wrapped->readBlock(chunk + got, kAesChunk - got);
    if (n <= 0) break;
    got += n;
  }
  // A block is the last when the data end right after it; bytes short of a block are dropped.
  bool last;
  if (got < kAesChunk) {
    aesEnded_ = true;
    last = got % 16 == 0;
  } else {
    // A full chunk does not show whether more follows, so the next byte is looked at without
    // taking it; otherwise padding that ends exactly at the chunk's end would stay in the output.
    last = wrapped->lookChar() == EOF;
    aesEnded_ = last;
  }
  const int whole = got / 16 * 16;
  aesDecryptCbc(&aes_, plain_.get(), plain_.get(), whole / 16);
  plainAt_ = 0;
  plainEnd_ = whole;
  if (last && whole > 0) {
    // The last byte tells how many padding bytes there are: 48 bytes ending in 5 leave 43. A value
    // outside 1..16 drops the whole block, which also keeps plainEnd_ from going below zero.
    int pad = plain_[whole - 1];
    if (pad < 1 || pad > 16) pad = 16;
    plainEnd_ -= pad;
  }
}

int DecryptStream::lookChar() {
  if (cipher_ == cipherRC4) {
    // Each call of rc4NextByte moves the key stream on, so a byte is decrypted once and held;
    // looking again returns the held byte.
    if (lookahead_ == -2) {
      const int c = wrapped->getChar();
      if (c == EOF) return EOF;
      lookahead_ = c ^ rc4NextByte(permutation_, &i_, &j_);
    }
    return lookahead_;
  }
  // A last block made all of padding leaves nothing; try the next chunk.
  while (plainAt_ >= plainEnd_) {
    if (aesEnded_) return EOF;
    fillAesChunk();
  }
  return plain_[plainAt_];
}

int DecryptStream::getChar() {
  const int c = lookChar();
  if (c == EOF) return EOF;
  if (cipher_ == cipherRC4)
    lookahead_ = -2;
  else
    ++plainAt_;
  return c;
}

int DecryptStream::readBlock(char* buffer, int size) {
  int done = 0;
  if (cipher_ == cipherRC4) {
    // A byte already looked at has used up its place in the key stream, so it goes out first and
    // is not decrypted again.
    if (size > 0 && lookahead_ != -2) {
      buffer[done++] = static_cast<char>(lookahead_);
      lookahead_ = -2;
    }
    const int n = done < size ? wrapped->readBlock(buffer + done, size - done) : 0;
    for (int k = 0; k < n; ++k)
      buffer[done + k] =
          static_cast<char>(static_cast<unsigned char>(buffer[done + k]) ^
                            rc4NextByte(permutation_, &i_, &j_));
    return done + std::max(n, 0);
  }
  // lookChar is called here to fill the next chunk when the current one is used up; the bytes
  // themselves are copied in runs.
  while (done < size && lookChar() != EOF) {
    const int n = std::min(size - done, plainEnd_ - plainAt_);
    memcpy(buffer + done, plain_.get() + plainAt_, n);
    plainAt_ += n;
    done += n;
  }
  return done;
}

// Returns a new string that the caller owns. For the AES ciphers the first 16 bytes are the
// initialisation vector, so a string of just 16 bytes gives an empty result.
GString* decryptString(const GString* cipherText, const unsigned char* fileKey, CipherKind cipher,
                       int fileKeySize, int objectNumber, int generation) {
  PdfObject noDict;
  noDict.initNull();
  auto* memory =
      new MemStream(cipherText->cstr(), 0, static_cast<unsigned>(cipherText->length()), &noDict);
  DecryptStream decrypt(memory, fileKey, cipher, fileKeySize, objectNumber, generation);
  decrypt.reset();
  auto* plain = new GString();
  char chunk[256];
  int got;
  while ((got = decrypt.readBlock(chunk, sizeof chunk)) > 0) plain->append(chunk, got);
  return plain;
}
