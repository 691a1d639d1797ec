// The reader's own digests and ciphers: MD5, SHA-256/384/512, RC4 and AES-128/256
// in CBC mode, over plain byte buffers.
//
// Ownership: callers own every buffer; the states are plain values. Thread: any
// thread, no shared state. Failure: nothing here fails or reports; a negative
// length hashes nothing and leaves the output untouched.
#ifndef LECTIO_CORE_DECRYPTPRIMITIVES_H
#define LECTIO_CORE_DECRYPTPRIMITIVES_H

void digestMd5(const unsigned char* bytes, int length, unsigned char* out16);
void digestSha256(const unsigned char* bytes, int length, unsigned char* out32);
void digestSha384(const unsigned char* bytes, int length, unsigned char* out48);
void digestSha512(const unsigned char* bytes, int length, unsigned char* out64);

// The RC4 permutation of key; the byte step lives with its users.
void rc4Schedule(const unsigned char* key, int keyLength, unsigned char* permutation256);
// One RC4 step: updates i, j and the permutation, gives the key-stream byte.
unsigned char rc4NextByte(unsigned char* permutation256, unsigned char* i, unsigned char* j);

// CBC state of one AES key. cbc is the chaining block (the IV before the first block);
// after a block, out holds the result and outIndex the first byte still to give.
struct AesState {
  unsigned words[60];
  int rounds;
  unsigned char state[16];
  unsigned char cbc[16];
  unsigned char out[16];
  int outIndex;
};

// decrypt is kept for callers that only encrypt; the schedule serves both.
void aes128ExpandKey(AesState* aes, const unsigned char* key16, bool decrypt);
// CBC encryption of in: out = E(in ^ cbc), and cbc becomes out.
void aes128EncryptBlock(AesState* aes, const unsigned char* in16);
// CBC decryption of in into out; for the last block the padding length (its last
// byte, 16 when outside 1..16) is dropped by moving outIndex forward.
void aes128DecryptBlock(AesState* aes, const unsigned char* in16, bool last);
void aes256ExpandKey(AesState* aes, const unsigned char* key32);
void aes256DecryptBlock(AesState* aes, const unsigned char* in16, bool last);
// CBC decryption of `blocks` whole blocks from in to out (out may be in) under either key
// size, chaining from aes->cbc and leaving the last cipher block there; drops no padding.
// Runs on the processor's AES instructions when it has them.
void aesDecryptCbc(AesState* aes, const unsigned char* in, unsigned char* out, long blocks);
// The same on the portable code alone, whatever the processor.
void aesDecryptCbcPortable(AesState* aes, const unsigned char* in, unsigned char* out,
                           long blocks);

#endif  // LECTIO_CORE_DECRYPTPRIMITIVES_H
