// The XML descriptor of an agile "EncryptionInfo" stream, written on one line with the
// attributes in the order office applications write them.
#include "EcmaEncryption.h"

#include <charconv>
#include <vector>

#include <tessel/File.h>
#include <tessel/StringUtils.h>

namespace CRYPT {

namespace {

constexpr const char* kEncryptionNamespace = "http://schemas.microsoft.com/office/2006/encryption";
constexpr const char* kPasswordNamespace =
    "http://schemas.microsoft.com/office/2006/keyEncryptor/password";
constexpr const char* kCertificateNamespace =
    "http://schemas.microsoft.com/office/2006/keyEncryptor/certificate";

// Identifiers 2, 3 and 4 are one cipher in different chaining modes, told apart by ChainingName.
// An unknown identifier gives an empty text, never null, so the result can go straight into a
// std::string.
const char* CipherName(int nCipherId) {
  switch (nCipherId) {
    case 1:
      return "RC4";
    case 2:
    case 3:
    case 4:
      return "AES";
    case 6:
    case 7:
      return "DES";
    default:
      return "";
  }
}

// RC4 is a stream cipher without chaining, so identifier 1 falls to the empty text.
const char* ChainingName(int nCipherId) {
  switch (nCipherId) {
    case 2:
    case 6:
      return "ChainingModeCBC";
    case 3:
      return "ChainingModeCFB";
    case 4:
    case 7:
      return "ChainingModeECB";
    default:
      return "";
  }
}

// The identifier is the index into the table, so the order of the names must not change; the range
// test guards both ends.
const char* HashName(int nHashId) {
  static const char* const arNames[] = {"MD5", "SHA1", "SHA224", "SHA256", "SHA384", "SHA512"};
  return nHashId >= 0 && nHashId <= 5 ? arNames[nHashId] : "";
}

// Appends XML pieces to a string it only refers to, which must outlive it. It keeps no record of
// open elements: the caller has to follow Open with the attributes, then EndOpen or CloseEmpty,
// and match each EndOpen with a Close.
class CXmlLine {
 public:
  explicit CXmlLine(std::string& sOut) : m_sOut(sOut) {}

  void Open(const char* sName) { (m_sOut += '<') += sName; }
  void Attribute(const char* sName, const std::string& sValue) {
    ((m_sOut += ' ') += sName) += "=\"";
    m_sOut += NSStringUtils::EncodeXmlAttributeA(sValue);
    m_sOut += '"';
  }
  void Attribute(const char* sName, int64_t nValue) {
    // The longest 64-bit value has 20 characters with its sign, so to_chars cannot run out of
    // room. It writes no terminator, hence the end pointer in the next call.
    char arDigits[24];
    const auto oResult = std::to_chars(arDigits, arDigits + sizeof(arDigits), nValue);
    Attribute(sName, std::string(arDigits, oResult.ptr));
  }
  void AttributeBase64(const char* sName, const std::string& sBytes) {
    // Salts and encrypted values are raw bytes that XML text could not carry, so they are written
    // as Base64.
    Attribute(sName, NSFile::CBase64Converter::Encode(
                         std::vector<uint8_t>(sBytes.begin(), sBytes.end()), 2));
  }
  void EndOpen() { m_sOut += '>'; }
  void CloseEmpty() { m_sOut += "/>"; }
  void Close(const char* sName) { ((m_sOut += "</") += sName) += '>'; }

 private:
  std::string& m_sOut;
};

}  // namespace

// Writes the parameters as they stand, so salts, encrypted values and sizes must be set before the
// call. Any earlier content of sXml is replaced.
void ECMAEncryptionParams::ToAgileXml(std::string& sXml) const {
  sXml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
  CXmlLine oXml(sXml);
  const std::string sCipher = CipherName(nCipherAlgorithm);
  const std::string sChaining = ChainingName(nCipherAlgorithm);
  const std::string sHash = HashName(nHashAlgorithm);

  oXml.Open("encryption");
  oXml.Attribute("xmlns", kEncryptionNamespace);
  oXml.Attribute("xmlns:p", kPasswordNamespace);
  oXml.Attribute("xmlns:c", kCertificateNamespace);
  oXml.EndOpen();

  // keyData and the password key encryptor share the cipher, hash and sizes.
  auto SizesAndCipher = [&]() {
    oXml.Attribute("saltSize", nSaltSize);
    oXml.Attribute("blockSize", nBlockSize);
    // The key size is held in bytes and written in bits: 32 becomes 256.
    oXml.Attribute("keyBits", int64_t{nKeySize} * 8);
    oXml.Attribute("hashSize", nHashSize);
    oXml.Attribute("cipherAlgorithm", sCipher);
  };
  oXml.Open("keyData");
  SizesAndCipher();
  // Without a chaining name keyData leaves the attribute out, while the encryptedKey element below
  // writes it even when empty.
  if (!sChaining.empty()) oXml.Attribute("cipherChaining", sChaining);
  oXml.Attribute("hashAlgorithm", sHash);
  oXml.AttributeBase64("saltValue", sKeyDataSalt);
  oXml.CloseEmpty();

  oXml.Open("dataIntegrity");
  oXml.AttributeBase64("encryptedHmacKey", sEncryptedHmacKey);
  oXml.AttributeBase64("encryptedHmacValue", sEncryptedHmacValue);
  oXml.CloseEmpty();

  oXml.Open("keyEncryptors");
  oXml.EndOpen();
  oXml.Open("keyEncryptor");
  oXml.Attribute("uri", kPasswordNamespace);
  oXml.EndOpen();
  oXml.Open("p:encryptedKey");
  // A reader has to repeat the password hash this many times to arrive at the same key.
  oXml.Attribute("spinCount", nSpinCount);
  SizesAndCipher();
  oXml.Attribute("cipherChaining", sChaining);
  oXml.Attribute("hashAlgorithm", sHash);
  // This salt belongs to the password hash; the one in keyData is a separate value.
  oXml.AttributeBase64("saltValue", sKeyEncryptorSalt);
  oXml.AttributeBase64("encryptedVerifierHashInput", sEncryptedVerifierInput);
  oXml.AttributeBase64("encryptedVerifierHashValue", sEncryptedVerifierValue);
  oXml.AttributeBase64("encryptedKeyValue", sEncryptedKeyValue);
  oXml.CloseEmpty();
  oXml.Close("keyEncryptor");
  oXml.Close("keyEncryptors");
  oXml.Close("encryption");
}

}  // namespace CRYPT
