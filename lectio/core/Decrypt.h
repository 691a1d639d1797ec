// Decryption of PDF strings and streams: the password checks and file-key
// derivation of the standard security handler, the per-object key, and
// DecryptStream, which gives the plain bytes of one string or stream.
//
// Ownership: DecryptStream owns the stream it wraps; every buffer argument stays
// the caller's. Thread: one thread at a time per stream; the functions share no
// state. Failure: nothing is reported; a wrong key or damaged data give wrong or
// short output, never an error.
#ifndef LECTIO_CORE_DECRYPT_H
#define LECTIO_CORE_DECRYPT_H

#include <memory>

#include "core/DecryptPrimitives.h"
#include "core/Stream.h"

class GString;

enum CipherKind {
  cipherRC4 = 0,
  cipherAES128 = 1,
  cipherAES256 = 2,
};

// Whether one of the passwords opens the file; on true fileKey (32 bytes) is set
// and *ownerPasswordMatched tells which password did it. Revisions 2, 3, 5 and 6;
// ownerValue/userValue hold at least 32 bytes (48 for 5 and 6), ownerKey/userKey
// exactly 32 when used. Passwords may be null (absent).
bool deriveFileKey(int cipherVersion, int revision, int fileKeySize, const GString* ownerValue,
                   const GString* userValue, const GString* ownerKey, const GString* userKey,
                   int permissions, const GString* fileId, const GString* ownerPassword,
                   const GString* userPassword, unsigned char* fileKey, bool encryptMetadata,
                   bool* ownerPasswordMatched);

// Revisions 2 and 3: whether password (null: empty) is the user password; sets
// fileKey as a side effect.
bool checkUserPassword(int revision, int fileKeySize, const GString* ownerValue,
                       const GString* userValue, int permissions, const GString* fileId,
                       const GString* password, unsigned char* fileKey, bool encryptMetadata);

// The iterated hash of revision 6 over hash (32 bytes, replaced by the result);
// userValue48 may be null.
void hashRevision6(unsigned char* hash, const GString* password, const unsigned char* userValue48);

class DecryptStream : public FilterStream {
 public:
  // Takes wrapped. fileKeySize is clamped to 0..32. Reads nothing until reset.
  DecryptStream(Stream* wrapped, const unsigned char* fileKey, CipherKind cipher, int fileKeySize,
                int objectNumber, int generation);

  Stream* copy() override;
  StreamKind getKind() override { return streamKindOther; }
  void reset() override;
  int getChar() override;
  int lookChar() override;
  int readBlock(char* buffer, int size) override;
  int getPos() override { return wrapped->getPos(); }
  bool isBinary(bool last = true) override { return wrapped->isBinary(last); }
  BaseStream* getBaseStream() override { return wrapped->getBaseStream(); }
  Stream* getUndecodedStream() override { return this; }
  PdfDict* getDict() override { return wrapped->getDict(); }

 private:
  // Reads and decrypts the next chunk of whole blocks into plain_, dropping the padding of
  // the last block.
  void fillAesChunk();

  unsigned char fileKey_[32];
  CipherKind cipher_;
  int fileKeySize_;
  int objectNumber_;
  int generation_;
  unsigned char objectKey_[32];
  int objectKeySize_;
  // RC4
  unsigned char permutation_[256];
  unsigned char i_ = 0;
  unsigned char j_ = 0;
  int lookahead_ = -2;  // -2: none
  // AES: the schedule and chain, and the plain bytes of the chunk being read.
  AesState aes_;
  std::unique_ptr<unsigned char[]> plain_;
  int plainAt_ = 0;
  int plainEnd_ = 0;
  bool aesEnded_ = false;
};

// The plain bytes of an encrypted string, as a new GString owned by the caller.
GString* decryptString(const GString* cipherText, const unsigned char* fileKey, CipherKind cipher,
                       int fileKeySize, int objectNumber, int generation);

#endif  // LECTIO_CORE_DECRYPT_H
