/*
 * Computes MD5, SHA-256, SHA-384 and SHA-512 digests, the RC4 key stream, and AES with 128-bit or
 * 256-bit keys in CBC mode. A digest call sets the starting words, feeds whole blocks to a
 * compression function and then pads the remainder, keeping nothing between calls. Ciphers keep
 * their progress in storage the caller passes in, so a key must be scheduled first and blocks or
 * bytes then processed in order. Key expansion also clears the CBC chain, and each block call
 * leaves its ciphertext there for the next. Bulk CBC decryption uses processor instructions when
 * present and table lookups otherwise, with the same output and final chain.
 */
#include "core/DecryptPrimitives.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
// The guard asks for GCC or Clang because the code below relies on their target attribute and
// __builtin_cpu_supports.
#define LECTIO_AES_INSTRUCTIONS 1
#endif

namespace {

// ---- MD5 ----

uint32_t rotl32(uint32_t x, int n) {
  // n must stay within 1..31, since a shift by 32 is undefined; the MD5 shifts run from 4 to 23.
  return (x << n) | (x >> (32 - n));
}
template <typename Word>
Word rotr(Word x, int n) {
  // The word width comes from the type, so one body rotates 32-bit and 64-bit words. n must be
  // above 0 and below that width.
  return (x >> n) | (x << (8 * sizeof(Word) - n));
}

const uint32_t kMd5Sines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
// Four shifts for each group of 16 steps, repeated four times within the group. Step 21 takes row
// 1, column 1, which is entry 5, a shift of 9.
const int kMd5Shifts[16] = {7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};

// Folds one 64-byte block into the four running words of h; the caller supplies the starting
// values and the padding.
void md5Block(uint32_t* h, const unsigned char* p) {
  uint32_t m[16];
  // Words are read low byte first. The top byte is widened to unsigned before its shift, because a
  // promoted int could be shifted into its sign bit.
  for (int i = 0; i < 16; ++i)
    m[i] = p[4 * i] | (p[4 * i + 1] << 8) | (p[4 * i + 2] << 16) | (uint32_t(p[4 * i + 3]) << 24);
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      // The mask is a remainder by 16. Steps 16, 17 and 18 read words 1, 6 and 11; as 5 is odd,
      // the group visits each word once, and the factors 3 and 7 below work the same way.
      g = (5 * i + 1) & 15;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) & 15;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) & 15;
    }
    // Computed before the four words move along, since it needs the old a and b.
    const uint32_t next =
        b + rotl32(a + f + kMd5Sines[i] + m[g], kMd5Shifts[(i / 16) * 4 + (i & 3)]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  // Adding to the earlier state, rather than replacing it, chains this block to those before it.
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
}

// Merkle-Damgard padding shared by MD5 and SHA-256 (64-byte blocks, 64-bit length).
template <typename BlockFn>
void hash64(const unsigned char* bytes, int length, bool bigEndianLength, BlockFn block) {
  // Whole blocks are hashed straight from the caller's buffer; just the remainder is copied.
  int done = 0;
  for (; length - done >= 64; done += 64) block(bytes + done);
  // Zero filled, so the gap between the 0x80 marker and the length needs no further writes. Two
  // blocks suffice, as the remainder is at most 63 bytes.
  unsigned char tail[128] = {};
  const int rest = length - done;
  // With nothing left over the copy is skipped, so empty input never passes its pointer to memcpy.
  if (rest > 0) memcpy(tail, bytes + done, rest);
  tail[rest] = 0x80;
  // The marker and the 8-byte length must fit behind the data. A remainder of 55 gives exactly 64
  // and one block; 56 gives 65 and spills into a second.
  const int tailLength = rest + 1 + 8 <= 64 ? 64 : 128;
  // Widened before the multiplication, because the bit count of a large buffer would overflow an
  // int.
  const uint64_t bits = static_cast<uint64_t>(length) * 8;
  for (int i = 0; i < 8; ++i) {
    // The lowest byte goes last for SHA-256 and first of the eight for MD5. Three bytes of input
    // are 24 bits, so 24 lands in tail[63] or tail[56].
    const int at = bigEndianLength ? tailLength - 1 - i : tailLength - 8 + i;
    tail[at] = static_cast<unsigned char>(bits >> (8 * i));
  }
  block(tail);
  if (tailLength == 128) block(tail + 64);
}

// ---- SHA-256 ----

const uint32_t kSha256K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// The rotation and shift amounts that tell SHA-256 from SHA-512 (beside the word size,
// the rounds and the round constants): the schedule's two sigmas (two rotations and a
// shift each), the rounds' two big sigmas (three rotations each).
struct Sha2Amounts {
  int sigma0[3], sigma1[3], bigSigma0[3], bigSigma1[3];
};
constexpr Sha2Amounts kSha256Amounts = {{7, 18, 3}, {17, 19, 10}, {2, 13, 22}, {6, 11, 25}};
constexpr Sha2Amounts kSha512Amounts = {{1, 8, 7}, {19, 61, 6}, {28, 34, 39}, {14, 18, 41}};

// One block of the SHA-2 compression: `Rounds` rounds over 16 big-endian words.
template <typename Word, int Rounds>
void sha2Block(Word* h, const unsigned char* p, const Word* roundConstants, const Sha2Amounts& a) {
  // Holds the whole message schedule: 16 words from the block, the others derived from them.
  Word w[Rounds];
  for (int i = 0; i < 16; ++i) {
    w[i] = 0;
    // Shifting in one byte at a time puts the first byte at the top, whatever the byte order of
    // the machine.
    for (size_t k = 0; k < sizeof(Word); ++k) w[i] = (w[i] << 8) | p[sizeof(Word) * i + k];
  }
  for (int i = 16; i < Rounds; ++i) {
    const Word s0 = rotr(w[i - 15], a.sigma0[0]) ^ rotr(w[i - 15], a.sigma0[1]) ^ (w[i - 15] >> a.sigma0[2]);
    const Word s1 = rotr(w[i - 2], a.sigma1[0]) ^ rotr(w[i - 2], a.sigma1[1]) ^ (w[i - 2] >> a.sigma1[2]);
    // Unsigned addition wraps at the word size, which the algorithm requires. Reaching back 16
    // words is why the loop starts at 16.
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  Word v[8];
  memcpy(v, h, sizeof(v));
  for (int i = 0; i < Rounds; ++i) {
    const Word s1 = rotr(v[4], a.bigSigma1[0]) ^ rotr(v[4], a.bigSigma1[1]) ^ rotr(v[4], a.bigSigma1[2]);
    const Word ch = (v[4] & v[5]) ^ (~v[4] & v[6]);
    // Must be taken before the move below, which overwrites v[7].
    const Word t1 = v[7] + s1 + ch + roundConstants[i] + w[i];
    const Word s0 = rotr(v[0], a.bigSigma0[0]) ^ rotr(v[0], a.bigSigma0[1]) ^ rotr(v[0], a.bigSigma0[2]);
    const Word maj = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
    // Every word moves up one place; memmove is needed because the ranges overlap. Afterwards v[4]
    // holds the old v[3], so adding t1 there completes the fifth word, and v[0] is then replaced.
    memmove(v + 1, v, 7 * sizeof(Word));
    v[4] += t1;
    v[0] = t1 + s0 + maj;
  }
  for (int i = 0; i < 8; ++i) h[i] += v[i];
}

void sha256Block(uint32_t* h, const unsigned char* p) {
  sha2Block<uint32_t, 64>(h, p, kSha256K, kSha256Amounts);
}

// ---- SHA-512 / SHA-384 ----

const uint64_t kSha512K[80] = {
    0x428a2f98d728ae22ULL, 0x7137449123ef65cdULL, 0xb5c0fbcfec4d3b2fULL, 0xe9b5dba58189dbbcULL,
    0x3956c25bf348b538ULL, 0x59f111f1b605d019ULL, 0x923f82a4af194f9bULL, 0xab1c5ed5da6d8118ULL,
    0xd807aa98a3030242ULL, 0x12835b0145706fbeULL, 0x243185be4ee4b28cULL, 0x550c7dc3d5ffb4e2ULL,
    0x72be5d74f27b896fULL, 0x80deb1fe3b1696b1ULL, 0x9bdc06a725c71235ULL, 0xc19bf174cf692694ULL,
    0xe49b69c19ef14ad2ULL, 0xefbe4786384f25e3ULL, 0x0fc19dc68b8cd5b5ULL, 0x240ca1cc77ac9c65ULL,
    0x2de92c6f592b0275ULL, 0x4a7484aa6ea6e483ULL, 0x5cb0a9dcbd41fbd4ULL, 0x76f988da831153b5ULL,
    0x983e5152ee66dfabULL, 0xa831c66d2db43210ULL, 0xb00327c898fb213fULL, 0xbf597fc7beef0ee4ULL,
    0xc6e00bf33da88fc2ULL, 0xd5a79147930aa725ULL, 0x06ca6351e003826fULL, 0x142929670a0e6e70ULL,
    0x27b70a8546d22ffcULL, 0x2e1b21385c26c926ULL, 0x4d2c6dfc5ac42aedULL, 0x53380d139d95b3dfULL,
    0x650a73548baf63deULL, 0x766a0abb3c77b2a8ULL, 0x81c2c92e47edaee6ULL, 0x92722c851482353bULL,
    0xa2bfe8a14cf10364ULL, 0xa81a664bbc423001ULL, 0xc24b8b70d0f89791ULL, 0xc76c51a30654be30ULL,
    0xd192e819d6ef5218ULL, 0xd69906245565a910ULL, 0xf40e35855771202aULL, 0x106aa07032bbd1b8ULL,
    0x19a4c116b8d2d0c8ULL, 0x1e376c085141ab53ULL, 0x2748774cdf8eeb99ULL, 0x34b0bcb5e19b48a8ULL,
    0x391c0cb3c5c95a63ULL, 0x4ed8aa4ae3418acbULL, 0x5b9cca4f7763e373ULL, 0x682e6ff3d6b2b8a3ULL,
    0x748f82ee5defb2fcULL, 0x78a5636f43172f60ULL, 0x84c87814a1f0ab72ULL, 0x8cc702081a6439ecULL,
    0x90befffa23631e28ULL, 0xa4506cebde82bde9ULL, 0xbef9a3f7b2c67915ULL, 0xc67178f2e372532bULL,
    0xca273eceea26619cULL, 0xd186b8c721c0c207ULL, 0xeada7dd6cde0eb1eULL, 0xf57d4f7fee6ed178ULL,
    0x06f067aa72176fbaULL, 0x0a637dc5a2c898a6ULL, 0x113f9804bef90daeULL, 0x1b710b35131c471bULL,
    0x28db77f523047d84ULL, 0x32caab7b40c72493ULL, 0x3c9ebe0a15c9bebcULL, 0x431d67c49c100d4cULL,
    0x4cc5d4becb3e42b6ULL, 0x597f299cfc657e2aULL, 0x5fcb6fab3ad6faecULL, 0x6c44198c4a475817ULL};

void sha512Block(uint64_t* h, const unsigned char* p) {
  sha2Block<uint64_t, 80>(h, p, kSha512K, kSha512Amounts);
}

// Shared by SHA-384 and SHA-512, which differ in the starting words in h and in how many bytes are
// written out. h is used as working state and ends changed.
void sha512Family(const unsigned char* bytes, int length, uint64_t* h, unsigned char* out,
                  int outLength) {
  int done = 0;
  for (; length - done >= 128; done += 128) sha512Block(h, bytes + done);
  unsigned char tail[256] = {};
  const int rest = length - done;
  if (rest > 0) memcpy(tail, bytes + done, rest);
  tail[rest] = 0x80;
  // Here the length field is 16 bytes. A remainder of 111 fills exactly 128, while 112 needs 129
  // and so a second block.
  const int tailLength = rest + 1 + 16 <= 128 ? 128 : 256;
  const uint64_t bits = static_cast<uint64_t>(length) * 8;
  // Fills the low half of the length field; the upper 8 bytes stay zero, since an int length never
  // needs them.
  for (int i = 0; i < 8; ++i)
    tail[tailLength - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
  sha512Block(h, tail);
  if (tailLength == 256) sha512Block(h, tail + 128);
  // Writes each word high byte first. Byte 9 is h[1] shifted right by 48; stopping at 48 bytes
  // leaves the last two words unused.
  for (int i = 0; i < outLength; ++i)
    out[i] = static_cast<unsigned char>(h[i / 8] >> (56 - 8 * (i % 8)));
}

// ---- AES ----

unsigned char gfMul(unsigned char a, unsigned char b) {
  // Multiplies in the AES byte field by shift and add: a doubles each turn and is added by XOR
  // where b has a bit. Doubling 0x80 overflows the byte and is folded back with 0x1b, so 0x80
  // times 2 gives 0x1b.
  unsigned char product = 0;
  while (b) {
    if (b & 1) product ^= a;
    a = static_cast<unsigned char>((a << 1) ^ ((a & 0x80) ? 0x1b : 0));
    b >>= 1;
  }
  return product;
}

struct AesTables {
  unsigned char sbox[256];
  unsigned char inverse[256];
  unsigned char mul[6][256];  // by 2, 3, 9, 11, 13, 14

  AesTables() {
    // The S-box from the multiplicative inverse and the affine map.
    unsigned char p = 1, q = 1;
    // Each turn multiplies p by 3 and divides q by 3, so q remains the inverse of p while p passes
    // through all 255 nonzero values. The first turn gives p = 3, q = 0xf6 and sbox[3] = 0x7b.
    do {
      p = static_cast<unsigned char>(p ^ (p << 1) ^ ((p & 0x80) ? 0x1b : 0));
      q ^= q << 1;
      q ^= q << 2;
      q ^= q << 4;
      if (q & 0x80) q ^= 0x09;
      const unsigned char x =
          static_cast<unsigned char>(q ^ ((q << 1) | (q >> 7)) ^ ((q << 2) | (q >> 6)) ^
                                     ((q << 3) | (q >> 5)) ^ ((q << 4) | (q >> 4)));
      sbox[p] = x ^ 0x63;
    } while (p != 1);
    // Zero has no inverse and p never reaches it, so its entry is set by hand.
    sbox[0] = 0x63;
    // Needs the finished S-box, including the entry for zero.
    for (int i = 0; i < 256; ++i) inverse[sbox[i]] = static_cast<unsigned char>(i);
    // The round functions index mul by position in this list, so mul[0] is times 2 and mul[5] is
    // times 14; reordering it would break them.
    const unsigned char factors[6] = {2, 3, 9, 11, 13, 14};
    for (int f = 0; f < 6; ++f)
      for (int i = 0; i < 256; ++i) mul[f][i] = gfMul(static_cast<unsigned char>(i), factors[f]);
  }
};

const AesTables& aesTables() {
  // Built on the first call and then shared read-only; C++11 makes the construction happen once
  // even if several threads arrive together.
  static const AesTables tables;
  return tables;
}

// Expands a key of 4 or 8 words and resets the chain. Four words give 10 rounds and 44 schedule
// words; eight give 14 rounds and 60. Calling it again starts a new message.
void expandKey(AesState* aes, const unsigned char* key, int keyWords) {
  const AesTables& t = aesTables();
  aes->rounds = keyWords + 6;
  const int total = 4 * (aes->rounds + 1);
  for (int i = 0; i < keyWords; ++i)
    aes->words[i] = (uint32_t(key[4 * i]) << 24) | (key[4 * i + 1] << 16) | (key[4 * i + 2] << 8) |
                    key[4 * i + 3];
  unsigned char rcon = 1;
  for (int i = keyWords; i < total; ++i) {
    uint32_t temp = aes->words[i - 1];
    // The first word of each key-length group is rotated, substituted and mixed with the round
    // constant. Eight-word keys also substitute the word halfway through, at i = 12, 20 and so on,
    // without rotation or constant.
    if (i % keyWords == 0 || (keyWords > 6 && i % keyWords == 4)) {
      if (i % keyWords == 0) temp = (temp << 8) | (temp >> 24);
      temp = (uint32_t(t.sbox[temp >> 24]) << 24) | (t.sbox[(temp >> 16) & 0xff] << 16) |
             (t.sbox[(temp >> 8) & 0xff] << 8) | t.sbox[temp & 0xff];
      if (i % keyWords == 0) {
        temp ^= uint32_t(rcon) << 24;
        rcon = gfMul(rcon, 2);
      }
    }
    aes->words[i] = aes->words[i - keyWords] ^ temp;
  }
  // With a zero chain, the first block decrypts to its raw cipher output. A caller can feed the
  // initialization vector as that block and discard the result, since its ciphertext then becomes
  // the chain.
  memset(aes->cbc, 0, 16);
  // 16 is one past the block, meaning no byte of out is waiting to be read.
  aes->outIndex = 16;
}

// Each schedule word covers one column of the state, its high byte at row 0.
void addRoundKey(unsigned char* s, const unsigned* words) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      s[4 * c + r] ^= static_cast<unsigned char>(words[c] >> (24 - 8 * r));
}

void encryptState(const AesState* aes, unsigned char* s) {
  const AesTables& t = aesTables();
  addRoundKey(s, aes->words);
  for (int round = 1; round <= aes->rounds; ++round) {
    unsigned char shifted[16];
    // Substitutes bytes and shifts rows in one pass: row r of column c comes from column c + r,
    // wrapping at 4. A separate array is needed because sources would otherwise be overwritten.
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) shifted[4 * c + r] = t.sbox[s[4 * ((c + r) & 3) + r]];
    // The last round leaves out the column mix; decryptState relies on this by starting without
    // its inverse.
    if (round != aes->rounds) {
      for (int c = 0; c < 4; ++c) {
        const unsigned char* a = shifted + 4 * c;
        unsigned char* o = s + 4 * c;
        o[0] = t.mul[0][a[0]] ^ t.mul[1][a[1]] ^ a[2] ^ a[3];
        o[1] = a[0] ^ t.mul[0][a[1]] ^ t.mul[1][a[2]] ^ a[3];
        o[2] = a[0] ^ a[1] ^ t.mul[0][a[2]] ^ t.mul[1][a[3]];
        o[3] = t.mul[1][a[0]] ^ a[1] ^ a[2] ^ t.mul[0][a[3]];
      }
    } else {
      memcpy(s, shifted, 16);
    }
    addRoundKey(s, aes->words + 4 * round);
  }
}

// Undoes encryptState with the same schedule, read from the last round key back to the first.
void decryptState(const AesState* aes, unsigned char* s) {
  const AesTables& t = aesTables();
  addRoundKey(s, aes->words + 4 * aes->rounds);
  for (int round = aes->rounds - 1; round >= 0; --round) {
    unsigned char shifted[16];
    // Moves row r forward by r columns, the reverse of the encrypting shift, and looks up the
    // inverse S-box on the way.
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) shifted[4 * ((c + r) & 3) + r] = t.inverse[s[4 * c + r]];
    memcpy(s, shifted, 16);
    addRoundKey(s, aes->words + 4 * round);
    // Key 0 was added before the first encrypting round, so no column mix is left to undo.
    if (round == 0) break;
    for (int c = 0; c < 4; ++c) {
      unsigned char a[4];
      memcpy(a, s + 4 * c, 4);
      unsigned char* o = s + 4 * c;
      // Multiplies by 14, 11, 13 and 9 in the first row, rotated one place for each later row. The
      // column was copied to a because o writes over it.
      o[0] = t.mul[5][a[0]] ^ t.mul[3][a[1]] ^ t.mul[4][a[2]] ^ t.mul[2][a[3]];
      o[1] = t.mul[2][a[0]] ^ t.mul[5][a[1]] ^ t.mul[3][a[2]] ^ t.mul[4][a[3]];
      o[2] = t.mul[4][a[0]] ^ t.mul[2][a[1]] ^ t.mul[5][a[2]] ^ t.mul[3][a[3]];
      o[3] = t.mul[3][a[0]] ^ t.mul[4][a[1]] ^ t.mul[2][a[2]] ^ t.mul[5][a[3]];
    }
  }
}

// Decrypts one block into out and sets outIndex to the first byte to read; last asks for the
// padding to be dropped.
void decryptCbc(AesState* aes, const unsigned char* in, bool last) {
  memcpy(aes->state, in, 16);
  decryptState(aes, aes->state);
  for (int i = 0; i < 16; ++i) aes->out[i] = aes->state[i] ^ aes->cbc[i];
  // Must follow the XOR above, which still needs the previous ciphertext block.
  memcpy(aes->cbc, in, 16);
  aes->outIndex = 0;
  if (last) {
    int pad = aes->out[15];
    // A count outside 1..16 is taken as 16, which drops the whole block. With a count of 5, the 11
    // data bytes move to positions 5..15 and outIndex becomes 5; with 16, nothing remains to read.
    if (pad < 1 || pad > 16) pad = 16;
    // Keep the data at the end of the block so the index runs over exactly it.
    memmove(aes->out + pad, aes->out, 16 - pad);
    aes->outIndex = pad;
  }
}

#if LECTIO_AES_INSTRUCTIONS
// Round key r as the 16 bytes the instructions take.
__attribute__((target("aes,sse2"))) __m128i roundKey(const AesState* aes, int r) {
  unsigned char bytes[16];
  for (int c = 0; c < 4; ++c)
    for (int k = 0; k < 4; ++k)
      bytes[4 * c + k] = static_cast<unsigned char>(aes->words[4 * r + c] >> (24 - 8 * k));
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

__attribute__((target("aes,sse2"))) __m128i decryptWithInstructions(__m128i x,
                                                                      const __m128i* keys,
                                                                      int rounds) {
  // Expects the middle keys already converted for _mm_aesdec_si128, as the caller below does.
  x = _mm_xor_si128(x, keys[rounds]);
  for (int r = rounds - 1; r > 0; --r) x = _mm_aesdec_si128(x, keys[r]);
  return _mm_aesdeclast_si128(x, keys[0]);
}

// Four blocks at a time: CBC decryption has no chain between the block ciphers.
__attribute__((target("aes,sse2"))) void decryptCbcInstructions(AesState* aes,
                                                                const unsigned char* in,
                                                                unsigned char* out, long blocks) {
  const int rounds = aes->rounds;
  // Room for the largest schedule, 14 rounds plus the initial key.
  __m128i keys[15];
  for (int r = 0; r <= rounds; ++r) keys[r] = roundKey(aes, r);
  // The decrypt instruction undoes the column mix before adding the key, so the middle keys must
  // go through the same inverse mix. The first and last keys are used as they are.
  for (int r = 1; r < rounds; ++r) keys[r] = _mm_aesimc_si128(keys[r]);
  auto load = [](const unsigned char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  };
  auto store = [](unsigned char* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  };
  __m128i chain = load(aes->cbc);
  long b = 0;
  for (; b + 4 <= blocks; b += 4) {
    // All four ciphertext blocks are loaded before anything is stored, so out may be the same
    // buffer as in.
    const __m128i c0 = load(in + 16 * b), c1 = load(in + 16 * b + 16),
                  c2 = load(in + 16 * b + 32), c3 = load(in + 16 * b + 48);
    __m128i x0 = _mm_xor_si128(c0, keys[rounds]), x1 = _mm_xor_si128(c1, keys[rounds]),
            x2 = _mm_xor_si128(c2, keys[rounds]), x3 = _mm_xor_si128(c3, keys[rounds]);
    for (int r = rounds - 1; r > 0; --r) {
      x0 = _mm_aesdec_si128(x0, keys[r]);
      x1 = _mm_aesdec_si128(x1, keys[r]);
      x2 = _mm_aesdec_si128(x2, keys[r]);
      x3 = _mm_aesdec_si128(x3, keys[r]);
    }
    store(out + 16 * b, _mm_xor_si128(_mm_aesdeclast_si128(x0, keys[0]), chain));
    // Each block is XORed with the ciphertext before it, kept in a register; the first of the four
    // uses the chain from the previous group.
    store(out + 16 * b + 16, _mm_xor_si128(_mm_aesdeclast_si128(x1, keys[0]), c0));
    store(out + 16 * b + 32, _mm_xor_si128(_mm_aesdeclast_si128(x2, keys[0]), c1));
    store(out + 16 * b + 48, _mm_xor_si128(_mm_aesdeclast_si128(x3, keys[0]), c2));
    chain = c3;
  }
  // Finishes the 0 to 3 blocks left over: nine blocks make two groups of four and one single.
  for (; b < blocks; ++b) {
    const __m128i c = load(in + 16 * b);
    store(out + 16 * b, _mm_xor_si128(decryptWithInstructions(c, keys, rounds), chain));
    chain = c;
  }
  // Saves the last ciphertext block, so a later call can continue the same message.
  store(aes->cbc, chain);
}

bool hasAesInstructions() {
  // Asked once and cached. The functions above are compiled for these instructions whatever the
  // build targets, so they must not run unless this is true.
  static const bool has = __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse2");
  return has;
}
#endif

}  // namespace

// Decrypts whole blocks with the tables, carrying the chain in aes->cbc. Padding stays in the
// output, and out and outIndex in the state are not touched.
void aesDecryptCbcPortable(AesState* aes, const unsigned char* in, unsigned char* out,
                           long blocks) {
  unsigned char cipher[16];
  for (long b = 0; b < blocks; ++b) {
    // The copy keeps the ciphertext for the chain when out is the same buffer as in and the block
    // gets overwritten.
    memcpy(cipher, in + 16 * b, 16);
    memcpy(aes->state, cipher, 16);
    decryptState(aes, aes->state);
    for (int i = 0; i < 16; ++i) out[16 * b + i] = aes->state[i] ^ aes->cbc[i];
    memcpy(aes->cbc, cipher, 16);
  }
}

// Continues from the current chain, so a long message may be split across calls at any block
// boundary. A count of zero or less changes nothing, and removing padding is left to the caller.
void aesDecryptCbc(AesState* aes, const unsigned char* in, unsigned char* out, long blocks) {
  if (blocks <= 0) return;
#if LECTIO_AES_INSTRUCTIONS
  if (hasAesInstructions()) {
    decryptCbcInstructions(aes, in, out, blocks);
    return;
  }
#endif
  aesDecryptCbcPortable(aes, in, out, blocks);
}

// A negative length returns with out16 unwritten, as in the other digests; zero gives the digest
// of empty input.
void digestMd5(const unsigned char* bytes, int length, unsigned char* out16) {
  if (length < 0) return;
  uint32_t h[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  hash64(bytes, length, false, [&h](const unsigned char* block) { md5Block(h, block); });
  // MD5 writes its words low byte first, unlike the SHA digests: byte 5 is h[1] shifted right by
  // 8.
  for (int i = 0; i < 16; ++i) out16[i] = static_cast<unsigned char>(h[i / 4] >> (8 * (i % 4)));
}

void digestSha256(const unsigned char* bytes, int length, unsigned char* out32) {
  if (length < 0) return;
  uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  hash64(bytes, length, true, [&h](const unsigned char* block) { sha256Block(h, block); });
  for (int i = 0; i < 32; ++i)
    out32[i] = static_cast<unsigned char>(h[i / 4] >> (24 - 8 * (i % 4)));
}

// Runs the SHA-512 compression from different starting words and keeps the first six of the eight
// result words.
void digestSha384(const unsigned char* bytes, int length, unsigned char* out48) {
  if (length < 0) return;
  uint64_t h[8] = {0xcbbb9d5dc1059ed8ULL, 0x629a292a367cd507ULL, 0x9159015a3070dd17ULL,
                   0x152fecd8f70e5939ULL, 0x67332667ffc00b31ULL, 0x8eb44a8768581511ULL,
                   0xdb0c2e0d64f98fa7ULL, 0x47b5481dbefa4fa4ULL};
  sha512Family(bytes, length, h, out48, 48);
}

void digestSha512(const unsigned char* bytes, int length, unsigned char* out64) {
  if (length < 0) return;
  uint64_t h[8] = {0x6a09e667f3bcc908ULL, 0xbb67ae8584caa73bULL, 0x3c6ef372fe94f82bULL,
                   0xa54ff53a5f1d36f1ULL, 0x510e527fade682d1ULL, 0x9b05688c2b3e6c1fULL,
                   0x1f83d9abfb41bd6bULL, 0x5be0cd19137e2179ULL};
  sha512Family(bytes, length, h, out64, 64);
}

// Shuffles the 256 values under the key, repeating the key when it is shorter. An empty key leaves
// them in order and returns before the remainder by keyLength would divide by zero.
void rc4Schedule(const unsigned char* key, int keyLength, unsigned char* permutation256) {
  for (int i = 0; i < 256; ++i) permutation256[i] = static_cast<unsigned char>(i);
  if (keyLength <= 0) return;
  unsigned char j = 0;
  for (int i = 0; i < 256; ++i) {
    j = static_cast<unsigned char>(j + permutation256[i] + key[i % keyLength]);
    const unsigned char swap = permutation256[i];
    permutation256[i] = permutation256[j];
    permutation256[j] = swap;
  }
}

// Returns the next key stream byte, which the caller XORs with the data, so encryption and
// decryption are the same. s, i and j must be kept between calls, and both indices wrap at 256.
// From an unshuffled table with both at 0, they become 1 and the result is s[2], which is 2.
unsigned char rc4NextByte(unsigned char* s, unsigned char* i, unsigned char* j) {
  *i = static_cast<unsigned char>(*i + 1);
  *j = static_cast<unsigned char>(*j + s[*i]);
  const unsigned char swap = s[*i];
  s[*i] = s[*j];
  s[*j] = swap;
  return s[static_cast<unsigned char>(s[*i] + s[*j])];
}

// The flag is ignored, because both directions use the same schedule and decryptState reads it
// backwards.
void aes128ExpandKey(AesState* aes, const unsigned char* key16, bool) {
  expandKey(aes, key16, 4);
}

// Encrypts one full block in CBC mode: the chain is mixed in first, and the result becomes both
// the output and the next chain. No padding is added, so the caller must supply 16 bytes.
void aes128EncryptBlock(AesState* aes, const unsigned char* in16) {
  for (int i = 0; i < 16; ++i) aes->state[i] = in16[i] ^ aes->cbc[i];
  encryptState(aes, aes->state);
  memcpy(aes->cbc, aes->state, 16);
  memcpy(aes->out, aes->state, 16);
  aes->outIndex = 0;
}

void aes128DecryptBlock(AesState* aes, const unsigned char* in16, bool last) {
  decryptCbc(aes, in16, last);
}

// Reads 32 key bytes. The round count stored here is what makes the shared block code run 14
// rounds instead of 10.
void aes256ExpandKey(AesState* aes, const unsigned char* key32) {
  expandKey(aes, key32, 8);
}

// Same work as the 128-bit call, since the key size matters just through the schedule and the
// stored round count.
void aes256DecryptBlock(AesState* aes, const unsigned char* in16, bool last) {
  decryptCbc(aes, in16, last);
}
