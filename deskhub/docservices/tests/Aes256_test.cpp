/*
 * Checks CAes256 at three levels: single blocks against published vectors, a padded stream against
 * the openssl command, and an entry read back one byte at a time. Each case follows the same
 * order: construct with the key, supply any filler through PrepareKey, then encrypt and call
 * FinishEncrypt to flush the last partial block. The stream test needs a shell with openssl, od
 * and tr.
 */
#include <docservices/Aes256.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

using namespace NSDocServicesTest;

// Takes digits in pairs and ignores an odd last one; a pair that does not begin with a hex digit
// makes std::stoi throw.
std::string FromHex(const std::string& sHex) {
  std::string sOut;
  for (size_t i = 0; i + 1 < sHex.size(); i += 2)
    sOut += static_cast<char>(std::stoi(sHex.substr(i, 2), nullptr, 16));
  return sOut;
}

std::string ToHex(const std::string& sBytes) {
  static const char* kDigits = "0123456789abcdef";
  std::string sOut;
  // The bytes are read as unsigned, since a negative char would index before the digit table.
  for (unsigned char c : sBytes) (sOut += kDigits[c >> 4]) += kDigits[c & 15];
  return sOut;
}

struct CKnownAnswer {
  const char* sKey;
  const char* sPlain;
  const char* sCipher;
};

TEST(Aes256, KnownAnswersEncryptAndDecrypt) {
  const std::vector<CKnownAnswer> arCases = {
      // FIPS-197, appendix C.3.
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
       "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
      // SP 800-38A, F.1.5 (ECB-AES256), blocks 1 and 4.
      {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
       "6bc1bee22e409f96e93d7e117393172a", "f3eed1bdb5d2a03c064b5a7e3db181f8"},
      {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
       "f69f2445df4f9b17ad2b417be66c3710", "23304b7a39f9f3ff067d8d8f9e24ecc7"}};
  for (const CKnownAnswer& oCase : arCases) {
    SCOPED_TRACE(oCase.sPlain);
    CAes256 oAes(FromHex(oCase.sKey));
    // A 32-byte key needs no filler, so null is passed.
    oAes.PrepareKey(nullptr);
    std::string sBlock = FromHex(oCase.sPlain);
    oAes.EncryptBlock(reinterpret_cast<uint8_t*>(&sBlock[0]));
    EXPECT_EQ(ToHex(sBlock), oCase.sCipher);
    // Decrypts the buffer that was just encrypted in place, so the plain text must come back from
    // the cipher text itself.
    oAes.DecryptBlock(reinterpret_cast<uint8_t*>(&sBlock[0]));
    EXPECT_EQ(ToHex(sBlock), oCase.sPlain);
  }
}

TEST(Aes256, StreamMatchesOpensslEcbWithFillerCompletingTheKey) {
  // A 20-byte key takes 12 filler bytes; the working key is both together.
  const std::string sKey = "0123456789abcdefghij";
  const std::string sFiller = FromHex("a1a2a3a4a5a6a7a8a9aaabac");
  CAes256 oAes(sKey + "ignored beyond 32 bytes");
  ASSERT_EQ(oAes.GetFillerSize(), 0u);
  CAes256 oShort(sKey);
  ASSERT_EQ(oShort.GetFillerSize(), 12u);
  oShort.PrepareKey(reinterpret_cast<const uint8_t*>(sFiller.data()));
  const std::string sPlain = Bytes(100, 6);
  std::string sCipher;
  oShort.EncryptBytes(reinterpret_cast<const uint8_t*>(sPlain.data()), sPlain.size(), sCipher);
  // Of 100 bytes only six whole blocks (96) come out; the other 4 wait for FinishEncrypt, which
  // pads them to a seventh block.
  EXPECT_EQ(sCipher.size(), 96u);
  oShort.FinishEncrypt(sCipher);
  ASSERT_EQ(sCipher.size(), 112u);

  CTempFolder oTemp;
  const fs::path oIn = oTemp.Path() / "plain.bin";
  // The 12 zero bytes repeat that padding (100 + 12 = 112), because -nopad makes openssl add none.
  WriteFileBytes(oIn, sPlain + std::string(12, '\0'));
  const kel_test::CommandResult oResult =
      RunCommand("openssl enc -aes-256-ecb -nopad -K " + ToHex(sKey + sFiller) + " -in " +
                 Quote(oIn) + " | od -An -v -tx1 | tr -d ' \\n'");
  ASSERT_EQ(oResult.exitCode, 0) << oResult.output;
  EXPECT_EQ(oResult.output, ToHex(sCipher));
}

TEST(Aes256, DecryptingAnEntryDeliversOnlyThePlainBytes) {
  // Entry: filler, pad count, blocks. An incomplete trailing block is dropped.
  const std::string sKey(40, 'k');
  for (size_t nSize : {0, 1, 15, 16, 17, 33}) {
    SCOPED_TRACE(nSize);
    const std::string sPlain = Bytes(nSize, 8);
    CAes256 oWriter(sKey);
    oWriter.PrepareKey(nullptr);
    // The outer remainder turns 16 into 0 for whole blocks: size 16 gives 0, size 17 gives 15.
    std::string sEntry(1, static_cast<char>((16 - nSize % 16) % 16));
    oWriter.EncryptBytes(reinterpret_cast<const uint8_t*>(sPlain.data()), nSize, sEntry);
    oWriter.FinishEncrypt(sEntry);
    for (const std::string& sTail : {std::string(), std::string("xyz")}) {
      const std::string sFed = sEntry + sTail;
      CAes256 oReader(sKey);
      oReader.BeginDecrypt(static_cast<uint32_t>(sEntry.size()));
      std::string sOut;
      for (char c : sFed) oReader.DecryptByte(static_cast<uint8_t>(c), sOut);
      EXPECT_EQ(sOut, sPlain);
    }
  }
}

}  // namespace
