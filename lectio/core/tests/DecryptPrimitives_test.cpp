/*
 * Compares the digest, RC4 and AES routines with known results from other tools, and the AES
 * routines with each other. The ciphers work on state that the caller owns: a key is expanded into
 * it first, AES then needs the starting vector in its cbc field, and each block or byte moves the
 * state on. Results are compared as hex text, so a failure shows the bytes.
 */
#include "core/DecryptPrimitives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The buffer holds two digits and the closing zero that snprintf writes.
std::string hex(const unsigned char* bytes, int n) {
  std::string out;
  char b[3];
  for (int i = 0; i < n; ++i) {
    snprintf(b, sizeof b, "%02x", bytes[i]);
    out += b;
  }
  return out;
}

// The bytes run 1, 8, 15 and so on, wrapping at 256: index 37 gives 260, stored as 4. As 7 is odd,
// no value repeats within 256 bytes, so bytes or blocks taken in the wrong order change the
// digest.
std::vector<unsigned char> message(int n) {
  std::vector<unsigned char> m(n);
  for (int i = 0; i < n; ++i) m[i] = static_cast<unsigned char>(i * 7 + 1);
  return m;
}

// Digests by Python's hashlib; the lengths straddle every padding boundary.
struct DigestCase {
  int length;
  const char* md5;
  const char* sha256;
  const char* sha384Prefix;
  const char* sha512Prefix;
};

// MD5 and SHA-256 add one byte and an 8-byte length to blocks of 64: 55 + 1 + 8 = 64 just fits,
// and 56 needs another block. SHA-384 and SHA-512 add one byte and a 16-byte length to blocks of
// 128, so there the step lies between 111 and 112.
const DigestCase kDigests[] = {
    {0, "d41d8cd98f00b204e9800998ecf8427e",
     "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
     "38b060a751ac96384cd9327eb1b1e36a", "cf83e1357eefb8bdf1542850d66d8007"},
    {3, "eb1c1c0a1baa4f725055e88c48ba44b6",
     "ce562c676ea7aba9812f54db146b0096011bf3e423edfb0a6f8fb2b02674a801",
     "7a9b2c118a26b7b14a23882da1311cad", "e3e811b3993a662d9b9b625208626836"},
    {55, "8c3eb046bcdb1f0ffe75fdbaf890cf13",
     "16fa57a0a3423a715d594516339f36189d6b5f93754a9714fef202616a9fabfe",
     "ff8841d726616b455ec2dae8d7c8e2c8", "44f6d40f3dc121a98043a1771d55650d"},
    {56, "d5e0fa3122448ddd3d843a9c5ed9e839",
     "c37b44e5f1b18554b36966f4f8e08bfbf3164c4b6c10374d12d89850892073c5",
     "db60c1dfcf1e0fbf11157241d928fa48", "acf4d3a552c68dc641082395cf73955b"},
    {64, "7b412e00d38c31b0845a4f502d39d5e3",
     "66bd4633ed6f71c4ecfa4763bf7ba1c8ec7612de9aa6c0578a7b675207c71e0b",
     "5c03431a001926e1861dcac42a1d51fc", "1df51ad9960b51cd1d186dc402e9070e"},
    {111, "b349d017d9b95d354fced02f92fbcbe1",
     "1796402e8fc028fc1d3a61e3e4cac839872632c2d7b381cbd802d0768f5cfd13",
     "89c1d81d1cbc65ca869e61315165f6c3", "3dfde1184fd99f233f98be4250f4edb9"},
    {112, "e6d16c6ccf0b598fcf4ec660cf186b95",
     "e19b57d2618b2898cb915bf2be9bf558f761faa651cd6c5f892610750714dea4",
     "7b412ee8bc1953a28becb4f3417b3f0c", "acc96c509e6d01787330a4c6a241e2cd"},
    {200, "b7d1717b4709c38cc0bd9311383ed3d7",
     "397276ea1f65a10cbd90e9d622ab533cf9fc4e14056fc9915feb8f4a52d47dc7",
     "bc15bdb8bb58fcb4f3aa0d4980b2af27", "f406d7af1ebe5b4517bf7d1c1ec07874"},
};

TEST(DecryptPrimitives, DigestsMatchHashlibAcrossPaddingBoundaries) {
  for (const DigestCase& c : kDigests) {
    SCOPED_TRACE(c.length);
    const std::vector<unsigned char> m = message(c.length);
    // Sized for SHA-512, the longest of the four, and reused: each comparison reads no further
    // than the digest just written. For length 0 the message pointer may be null.
    unsigned char out[64];
    digestMd5(m.data(), c.length, out);
    EXPECT_EQ(c.md5, hex(out, 16));
    digestSha256(m.data(), c.length, out);
    EXPECT_EQ(c.sha256, hex(out, 32));
    digestSha384(m.data(), c.length, out);
    EXPECT_EQ(c.sha384Prefix, hex(out, 16));
    digestSha512(m.data(), c.length, out);
    EXPECT_EQ(c.sha512Prefix, hex(out, 16));
  }
}

TEST(DecryptPrimitives, Rc4KnownKeyStreams) {
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"Key", "Plaintext", "bbf316e8d940af0ad3"}, {"Wiki", "pedia", "1021bf0420"}};
  for (const auto& [key, text, cipher] : cases) {
    unsigned char s[256];
    rc4Schedule(reinterpret_cast<const unsigned char*>(key.data()), static_cast<int>(key.size()),
                s);
    // Both indices start at 0 and, like s, are changed by each call. One set must therefore serve
    // the whole text, byte by byte in order.
    unsigned char i = 0, j = 0;
    std::vector<unsigned char> out;
    for (char c : text) out.push_back(static_cast<unsigned char>(c) ^ rc4NextByte(s, &i, &j));
    EXPECT_EQ(cipher, hex(out.data(), static_cast<int>(out.size())));
  }
}

// CBC texts of the bytes 0..31 by openssl enc -nopad, key 00..0f (twice for 256), IV f0..ff.
TEST(DecryptPrimitives, AesCbcMatchesOpenssl) {
  unsigned char key[32], iv[16], plain[32];
  // The key repeats its first 16 bytes, so one array serves both sizes: AES-128 uses the first
  // half and AES-256 all of it.
  for (int i = 0; i < 32; ++i)
    key[i] = static_cast<unsigned char>(i % 16), plain[i] = static_cast<unsigned char>(i);
  for (int i = 0; i < 16; ++i) iv[i] = static_cast<unsigned char>(0xf0 + i);
  const std::string aes128 = "753d5eacf88ed4c2c30496112e5f2221380449120c43e61d91c66cae5065cdad";
  const std::string aes256 = "a0ae4ed6fb36784068d51a4c3905b48a9a36f1b65deaa4ec862f0492cbab1024";

  AesState enc;
  aes128ExpandKey(&enc, key, false);
  // The starting vector goes in once, before the first block. After that the state carries the
  // chaining value, so setting it again inside the loop would break the second block.
  memcpy(enc.cbc, iv, 16);
  std::string cipher;
  unsigned char cipherBytes[32];
  for (int block = 0; block < 2; ++block) {
    aes128EncryptBlock(&enc, plain + 16 * block);
    memcpy(cipherBytes + 16 * block, enc.out, 16);
  }
  EXPECT_EQ(aes128, hex(cipherBytes, 32));

  // Undoes the openssl text: two hex digits make a byte, so 64 digits give the 32 bytes of two
  // blocks. A new state is used on each call, because the one above was expanded for encryption
  // and its chain has moved on.
  const auto decrypt = [&](bool wide, const std::string& text) {
    unsigned char in[32];
    for (int i = 0; i < 32; ++i)
      in[i] = static_cast<unsigned char>(std::stoi(text.substr(2 * i, 2), nullptr, 16));
    AesState dec;
    if (wide)
      aes256ExpandKey(&dec, key);
    else
      aes128ExpandKey(&dec, key, true);
    memcpy(dec.cbc, iv, 16);
    unsigned char out[32];
    for (int block = 0; block < 2; ++block) {
      if (wide)
        aes256DecryptBlock(&dec, in + 16 * block, false);
      else
        aes128DecryptBlock(&dec, in + 16 * block, false);
      memcpy(out + 16 * block, dec.out, 16);
    }
    return hex(out, 32);
  };
  EXPECT_EQ(hex(plain, 32), decrypt(false, aes128));
  EXPECT_EQ(hex(plain, 32), decrypt(true, aes256));
}

// The processor's AES instructions, when present, give what the portable code gives, for
// both key sizes, any number of blocks and in place.
TEST(DecryptPrimitives, AesCbcOfManyBlocksMatchesTheBlockByBlockCode) {
  unsigned char key[32];
  for (int i = 0; i < 32; ++i) key[i] = static_cast<unsigned char>(i * 29 + 3);
  // Any bytes can be decrypted, so the input need not be real cipher text: the routines have to
  // agree with each other, not give a meaningful message.
  const std::vector<unsigned char> cipher = message(16 * 11);
  for (bool wide : {false, true})
    for (long blocks = 0; blocks <= 11; ++blocks) {
      SCOPED_TRACE(testing::Message() << wide << " " << blocks);
      AesState fast, portable;
      if (wide) {
        aes256ExpandKey(&fast, key);
        aes256ExpandKey(&portable, key);
      } else {
        aes128ExpandKey(&fast, key, true);
        aes128ExpandKey(&portable, key, true);
      }
      for (int i = 0; i < 16; ++i)
        fast.cbc[i] = portable.cbc[i] = static_cast<unsigned char>(0xa0 + i);
      std::vector<unsigned char> inPlace(cipher), portableOut(cipher.size());
      // Input and output are the same buffer. A cipher block is still needed for chaining after
      // its place has been overwritten, so the routine has to keep it aside.
      aesDecryptCbc(&fast, inPlace.data(), inPlace.data(), blocks);
      aesDecryptCbcPortable(&portable, cipher.data(), portableOut.data(), blocks);
      // Bytes past the given number of blocks are left out: there inPlace still holds cipher text
      // and portableOut zeros.
      EXPECT_EQ(hex(portableOut.data(), int(16 * blocks)), hex(inPlace.data(), int(16 * blocks)));
      // The chaining value must agree as well, or a text decrypted over several calls would go
      // wrong at the next one. With 0 blocks this compares the untouched starting vector.
      EXPECT_EQ(hex(portable.cbc, 16), hex(fast.cbc, 16));
      // Block by block through the older entry point.
      AesState single;
      if (wide)
        aes256ExpandKey(&single, key);
      else
        aes128ExpandKey(&single, key, true);
      for (int i = 0; i < 16; ++i) single.cbc[i] = static_cast<unsigned char>(0xa0 + i);
      for (long b = 0; b < blocks; ++b) {
        // Called for the 256-bit key too, so the number of rounds has to come from the expanded
        // state and not from the function's name. The input is cipher, since inPlace has already
        // been overwritten.
        aes128DecryptBlock(&single, cipher.data() + 16 * b, false);
        EXPECT_EQ(hex(single.out, 16), hex(inPlace.data() + 16 * b, 16));
      }
    }
}

}  // namespace
