/*
 * Checks string and stream decryption, and the derivation of the file key, against values the
 * tests build themselves. Plaintext goes through padded() and aes128Encrypt(), which works out the
 * object key by hand, and comes back through decrypt() or a DecryptStream; the object and
 * generation numbers must match on both ways or the keys differ. The stream tests read one
 * DecryptStream and its copy through different calls and compare the results, so they need no
 * reference output for the other ciphers. The last test compares a derived key with an MD5
 * computed in place.
 */
#include "core/Decrypt.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/GString.h"
#include "core/MemStream.h"

namespace {

const unsigned char kKey[32] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb,
                                0xcc, 0xdd, 0xee, 0xff, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x10, 0x12};

std::string decrypt(const std::string& bytes, CipherKind cipher, int keySize, int num, int gen) {
  const GString in(bytes.data(), static_cast<int>(bytes.size()));
  std::unique_ptr<GString> out(decryptString(&in, kKey, cipher, keySize, num, gen));
  // Built with the explicit length, since decrypted bytes may include zeros.
  return std::string(out->cstr(), out->length());
}

// AES-CBC encryption of whole blocks (padding included) with the object key, IV first.
std::string aes128Encrypt(const std::string& blocks, int num, int gen) {
  // 16 key bytes, 3 of the object number, 2 of the generation (both low byte first) and the 4-byte
  // salt make the 25 bytes hashed below; number 9 with generation 0 adds 09 00 00 00 00.
  unsigned char buffer[16 + 9];
  memcpy(buffer, kKey, 16);
  buffer[16] = static_cast<unsigned char>(num), buffer[17] = static_cast<unsigned char>(num >> 8);
  buffer[18] = static_cast<unsigned char>(num >> 16), buffer[19] = static_cast<unsigned char>(gen);
  buffer[20] = static_cast<unsigned char>(gen >> 8);
  memcpy(buffer + 21, "sAlT", 4);
  unsigned char objectKey[16];
  digestMd5(buffer, 25, objectKey);
  AesState aes;
  aes128ExpandKey(&aes, objectKey, false);
  std::string out(16, '\x42');  // the IV
  // Chaining starts from the same IV that already stands at the front of the output, where
  // decryption looks for it.
  memcpy(aes.cbc, out.data(), 16);
  // A tail shorter than 16 bytes is left out, so callers must pass whole blocks.
  for (size_t at = 0; at + 16 <= blocks.size(); at += 16) {
    aes128EncryptBlock(&aes, reinterpret_cast<const unsigned char*>(blocks.data() + at));
    out.append(reinterpret_cast<const char*>(aes.out), 16);
  }
  return out;
}

// The pad is 1 to 16 bytes, each holding the pad's length: 11 bytes of text get five 05 bytes, and
// text that already fills its blocks gets a further block of sixteen 10 bytes.
std::string padded(const std::string& text) {
  const size_t pad = 16 - text.size() % 16;
  return text + std::string(pad, static_cast<char>(pad));
}

// The i / 7 term shifts the pattern, which would otherwise repeat every 256 bytes and could hide a
// chunk read from the wrong offset.
std::string someText(size_t n) {
  std::string text(n, '\0');
  for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>(i * 31 + i / 7);
  return text;
}

TEST(DecryptStream, ObjectKeyUsesOnlyTheLowThreeBytesOfTheNumber) {
  const std::string text = "the same bytes";
  // 16777217 is 2^24 + 1, so its low three bytes are 01 00 00, the same as for object 1.
  EXPECT_EQ(decrypt(text, cipherRC4, 5, 1, 0), decrypt(text, cipherRC4, 5, 16777217, 0));
  EXPECT_NE(decrypt(text, cipherRC4, 5, 1, 0), decrypt(text, cipherRC4, 5, 2, 0));
}

TEST(DecryptStream, AesLastBlockPaddingDecidesTheLength) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {std::string(16, '\x10'), ""},
      {"hello world" + std::string(5, '\x05'), "hello world"},
      {std::string(15, 'a') + '\0', ""},  // an impossible pad counts as 16
  };
  for (const auto& [block, expected] : cases) {
    SCOPED_TRACE(expected);
    EXPECT_EQ(expected, decrypt(aes128Encrypt(block, 9, 0), cipherAES128, 16, 9, 0));
  }
  // 16 bytes are the IV and the other 15 make no whole block, so nothing comes out.
  EXPECT_EQ("", decrypt(std::string(31, 'x'), cipherAES128, 16, 9, 0));
}

// Lengths around the size the stream decrypts at a time: the padding of the last block is
// dropped wherever it falls, and bytes short of a block after it keep it.
TEST(DecryptStream, AesPaddingIsDroppedAtEveryLengthAroundTheChunk) {
  // 4079 bytes pad to 4080 and 4080 to 4096; with the IV that is 4096 and 4112 bytes of
  // ciphertext, so the last block falls on either side of the boundary.
  for (size_t n : {0, 15, 16, 4079, 4080, 4095, 4096, 4097, 8176, 8191, 8192, 10000}) {
    SCOPED_TRACE(n);
    const std::string text = someText(n);
    const std::string cipher = aes128Encrypt(padded(text), 9, 0);
    EXPECT_EQ(text, decrypt(cipher, cipherAES128, 16, 9, 0));
    EXPECT_EQ(padded(text), decrypt(cipher + "12345", cipherAES128, 16, 9, 0));
  }
}

// A decrypting stream over `data` (object 3 under the test key) and a copy of it, both reset.
void openWithCopy(const std::string& data, CipherKind cipher, std::unique_ptr<Stream>* stream,
                  std::unique_ptr<Stream>* copy) {
  PdfObject noDict;
  noDict.initNull();
  stream->reset(new DecryptStream(
      new MemStream(data.data(), 0, static_cast<unsigned>(data.size()), &noDict), kKey, cipher,
      cipher == cipherAES256 ? 32 : 16, 3, 0));
  copy->reset((*stream)->copy());
  (*stream)->reset();
  (*copy)->reset();
}

TEST(DecryptStream, ReadBlockAgreesWithGetCharForEveryCipher) {
  // Encrypted for object 3, the number openWithCopy() uses. Only AES-128 gives the text back; the
  // others give noise, which serves as well because just the two ways of reading are compared.
  // 9000 bytes pad to 9008, and at most 16 go as padding, so over 8000 remain.
  const std::string data = aes128Encrypt(padded(someText(9000)), 3, 0);
  for (CipherKind cipher : {cipherRC4, cipherAES128, cipherAES256}) {
    SCOPED_TRACE(cipher);
    std::unique_ptr<Stream> stream, copy;
    openWithCopy(data, cipher, &stream, &copy);
    std::string byChar, byBlock;
    int c;
    while ((c = stream->getChar()) != EOF) byChar += static_cast<char>(c);
    // Odd sizes, a looked-at byte between them.
    for (int size = 1;; size = size * 3 % 1000 + 1) {
      char buffer[1000];
      // The byte looked at must still be the first one readBlock() returns. The sizes run 1, 4,
      // 13, 40, 121, 364, 93 and so on, and the remainder keeps them within the 1000 bytes of the
      // buffer.
      copy->lookChar();
      const int got = copy->readBlock(buffer, size);
      if (got <= 0) break;
      byBlock.append(buffer, got);
    }
    EXPECT_EQ(byChar, byBlock);
    EXPECT_GT(byChar.size(), 8000u);
  }
}

TEST(DecryptStream, LookCharCopyAndGetCharAgreeForEveryCipher) {
  // The 01 that ends the first block is not in the last block, so it counts as data and not as
  // padding.
  const std::string data = aes128Encrypt("0123456789abcde\x01", 3, 0) + std::string(48, 'z');
  for (CipherKind cipher : {cipherRC4, cipherAES128, cipherAES256}) {
    SCOPED_TRACE(cipher);
    std::unique_ptr<Stream> stream, copy;
    openWithCopy(data, cipher, &stream, &copy);
    std::string first, second;
    for (;;) {
      const int look = stream->lookChar();
      const int c = stream->getChar();
      ASSERT_EQ(look, c);
      if (c == EOF) break;
      first += static_cast<char>(c);
    }
    int c;
    while ((c = copy->getChar()) != EOF) second += static_cast<char>(c);
    EXPECT_EQ(first, second);
    EXPECT_FALSE(first.empty());
  }
}

// Revision 2/3 key derivation: the padded password, O, P as low byte first, the
// ID and (when metadata is not encrypted) FF FF FF FF.
TEST(DeriveFileKey, MetadataFlagAndPermissionBytesEnterTheKey) {
  const GString o(std::string(32, 'o').c_str()), u(std::string(32, 'u').c_str()),
      id("0123456789abcdef");
  unsigned char keyA[32], keyB[32];
  checkUserPassword(3, 16, &o, &u, -4, &id, nullptr, keyA, true);
  checkUserPassword(3, 16, &o, &u, -4, &id, nullptr, keyB, false);
  // Only the 16 bytes asked for are compared; the rest of both arrays is never set here.
  EXPECT_NE(0, memcmp(keyA, keyB, 16));

  // Revision 2 with 5 bytes: MD5 over the buffer only.
  std::string buffer(
      "\x28\xbf\x4e\x5e\x4e\x75\x8a\x41\x64\x00\x4e\x56\xff\xfa\x01\x08"
      "\x2e\x2e\x00\xb6\xd0\x68\x3e\x80\x2f\x0c\xa9\xfe\x64\x53\x69\x7a",
      32);
  // Permissions of -4 are FFFFFFFC, written low byte first as FC FF FF FF. The explicit lengths
  // matter above, where the table holds zero bytes.
  buffer += std::string(32, 'o') + std::string("\xfc\xff\xff\xff", 4) + "0123456789abcdef";
  unsigned char expected[16];
  digestMd5(reinterpret_cast<const unsigned char*>(buffer.data()), static_cast<int>(buffer.size()),
            expected);
  // The U entry is passed but takes no part in the expected hash, and the return value is ignored:
  // the key is written whether or not the password fits.
  checkUserPassword(2, 5, &o, &u, -4, &id, nullptr, keyA, true);
  EXPECT_EQ(0, memcmp(expected, keyA, 5));
}

}  // namespace
