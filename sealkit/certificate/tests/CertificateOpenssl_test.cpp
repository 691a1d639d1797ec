/*
 * Tests the certificate objects that NSCertificate makes, mainly the kind that works from files,
 * with OpenSSL as the independent judge. Certificates with unusual serials, names, dates or
 * algorithms are built in memory by CraftBase64 and loaded without their key, while signing tests
 * use the key files behind KeyFiles(). Expected digests and the outside signature checks come from
 * the openssl command line, which gets its data through files in a ScratchFolder. Kind 0 is the
 * store back end and kind 1 the file one; where a test runs both, they must give the same answer.
 */
#include <sealkit/Certificate.h>

#include "../../testing/OpensslCli.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <utility>
#include <vector>

namespace {

using sealkit_testing::DecodeBase64;
using sealkit_testing::KeyFiles;
using sealkit_testing::OpensslOrFail;
using sealkit_testing::ReadFile;
using sealkit_testing::RunOpenssl;
using sealkit_testing::ScratchFolder;
using sealkit_testing::WriteFile;

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;

// The BIO reads straight from `pem` without a copy, so the text has to outlive it. The parsed key
// depends on neither, and is null if the file holds no readable private key.
KeyPtr ReadKey(const std::string& name) {
  const std::string pem = ReadFile(KeyFiles().Path(name));
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  KeyPtr key(PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr));
  BIO_free(bio);
  return key;
}

// A certificate with exactly the fields a case needs, as base64 of its DER.
struct Crafted {
  long serial = 1;
  // Used for the issuer as well, and added to the name in this order, which the display name test
  // depends on.
  std::vector<std::pair<std::string, std::string>> subject = {{"CN", "Crafted"}};
  std::string notBefore = "20200101000000Z";
  std::string notAfter = "20221231235959Z";
  std::string keyFile = "rsa.key";
  // Must be null for an Ed25519 or Ed448 key, as those sign the data without a separately chosen
  // digest.
  const EVP_MD* digest = EVP_sha256();
};

std::string CraftBase64(const Crafted& fields) {
  KeyPtr key = ReadKey(fields.keyFile);
  X509* x509 = X509_new();
  // The version field counts from zero, so 2 means X.509 version 3.
  X509_set_version(x509, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x509), fields.serial);
  X509_NAME* name = X509_get_subject_name(x509);
  for (const auto& [field, value] : fields.subject) {
    // The first -1 says that the value ends at its zero byte; the second appends the entry after
    // the ones already there, and 0 puts it in a set of its own.
    X509_NAME_add_entry_by_txt(name, field.c_str(), MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1, 0);
  }
  X509_set_issuer_name(x509, name);
  // The form of the text decides the ASN.1 type: four-digit years give GeneralizedTime and
  // two-digit years UTCTime. The result is checked so that a mistyped date shows up here and not
  // as a wrong validity text.
  EXPECT_EQ(ASN1_TIME_set_string(X509_getm_notBefore(x509), fields.notBefore.c_str()), 1);
  EXPECT_EQ(ASN1_TIME_set_string(X509_getm_notAfter(x509), fields.notAfter.c_str()), 1);
  X509_set_pubkey(x509, key.get());
  // Signed last, because the signature covers the fields set above. The return value is the
  // signature length, so anything above 0 is success.
  EXPECT_GT(X509_sign(x509, key.get(), fields.digest), 0);
  // With a null pointer i2d_X509 allocates the buffer itself, and OPENSSL_free has to release it.
  unsigned char* der = nullptr;
  const int length = i2d_X509(x509, &der);
  X509_free(x509);
  // Base64 takes 4 characters for every 3 bytes begun, and EVP_EncodeBlock adds a zero byte: 4
  // bytes of input need 8 + 1 = 9, and 4 * 6 / 3 + 1 is 9. The resize then cuts the text to the
  // returned length, which leaves the zero byte out.
  std::string text(4 * (static_cast<size_t>(length) + 2) / 3 + 1, '\0');
  text.resize(static_cast<size_t>(
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), der, length)));
  OPENSSL_free(der);
  return text;
}

// The object gets the public certificate only; the private key that signed it is gone when
// CraftBase64 returns.
std::unique_ptr<ICertificate> LoadCrafted(const Crafted& fields) {
  std::unique_ptr<ICertificate> certificate(NSCertificate::CreateInstance(1));
  EXPECT_TRUE(certificate->LoadFromBase64(CraftBase64(fields)));
  return certificate;
}

// Needs a key and a certificate file of the same base name. The result may be null, so the callers
// that go on to use it test for that first.
std::unique_ptr<ICertificate> FromPemFiles(const std::string& name) {
  return std::unique_ptr<ICertificate>(NSCertificate::FromFiles(
      KeyFiles().WidePath(name + ".key"), "", KeyFiles().WidePath(name + ".crt"), ""));
}

std::wstring WideOf(const std::string& path) {
  return std::filesystem::path(path).wstring();
}

std::string Base64OfFile(const std::string& path) {
  // The -A option writes the text on one line, the layout in which digests and certificates are
  // returned, so the strings can be compared directly.
  std::string text = OpensslOrFail({"base64", "-A", "-in", path});
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

TEST(CertificateOpenssl, FactoryMakesEachKindAndNothingElse) {
  // Each pair is the kind asked for and the type reported: 0 and 2 both give the store back end,
  // whose GetType returns 2.
  const std::pair<int, int> kinds[] = {{0, 2}, {1, 1}, {2, 2}};
  for (const auto& [kind, type] : kinds) {
    SCOPED_TRACE(kind);
    std::unique_ptr<ICertificate> certificate(NSCertificate::CreateInstance(kind));
    ASSERT_NE(certificate, nullptr);
    EXPECT_EQ(certificate->GetType(), type);
    EXPECT_EQ(certificate->GetHashAlgorithm(), 1);  // nothing to compute without certificate
    EXPECT_TRUE(certificate->GetSubjectName().empty());
    EXPECT_TRUE(certificate->SignText("data").empty());
    EXPECT_FALSE(certificate->IsGost());
  }
  // A number outside the known kinds gives null and not some default object.
  EXPECT_EQ(NSCertificate::CreateInstance(3), nullptr);
  EXPECT_EQ(NSCertificate::CreateInstance(-1), nullptr);
}

TEST(CertificateOpenssl, EmptyFileObjectAnswersAsHavingNoCertificate) {
  std::unique_ptr<ICertificate> certificate(NSCertificate::CreateInstance(1));
  // The file kind has no store or dialog and answers -1, which differs from the 0 of a store
  // object when nothing was chosen.
  EXPECT_EQ(certificate->ChooseFromStore(nullptr), -1);
  EXPECT_EQ(certificate->ShowCertificate(nullptr), -1);
  EXPECT_TRUE(certificate->GetSignatureAlgorithms().empty());
  EXPECT_EQ(certificate->GetHashAlgorithm(), 1);
  EXPECT_TRUE(certificate->GetSerialNumber().empty());
  EXPECT_TRUE(certificate->GetValidityText().empty());
  EXPECT_TRUE(certificate->GetTextDump().empty());
  EXPECT_FALSE(certificate->VerifySignature("data", "AAAA", 2));
  // The two loads fail at different stages: the first text is not base64, while "AAAA" decodes to
  // three zero bytes, which are no certificate.
  EXPECT_FALSE(certificate->LoadFromBase64("not base64 at all!"));
  EXPECT_FALSE(certificate->LoadFromBase64("AAAA"));
  unsigned char* out = nullptr;
  unsigned int outLength = 0;
  EXPECT_FALSE(certificate->SignPkcs7Detached(nullptr, 0, out, outLength));
  EXPECT_EQ(out, nullptr);
}

TEST(CertificateOpenssl, SerialNumbersReadAsUnsignedDecimal) {
  // A serial is read from its stored bytes without regard to sign: -1 is stored as FF and gives
  // 255, and -256 is stored as FF 00 and gives 255 * 256 = 65280.
  const std::pair<long, std::string> rows[] = {
      {0x0100, "256"}, {-1, "255"}, {-256, "65280"}, {0, "0"}, {1234567890123L, "1234567890123"}};
  for (const auto& [serial, text] : rows) {
    SCOPED_TRACE(serial);
    Crafted fields;
    fields.serial = serial;
    EXPECT_EQ(LoadCrafted(fields)->GetSerialNumber(), text);
  }
}

TEST(CertificateOpenssl, DisplayNameIsTheCommonNameOrTheWholeLine) {
  using Fields = std::vector<std::pair<std::string, std::string>>;
  // The common name is found wherever it stands, in the middle or at the end; a subject without
  // one falls back to all its fields in a single line.
  const std::pair<Fields, std::wstring> rows[] = {
      {{{"C", "DE"}, {"CN", "Signer"}, {"OU", "Unit"}}, L"Signer"},
      {{{"C", "DE"}, {"CN", "Last"}}, L"Last"},
      {{{"C", "DE"}, {"O", "Kel"}}, L"/C=DE/O=Kel"},
  };
  for (const auto& [subject, name] : rows) {
    // Narrowing the name is fine for the trace, as the names in the table are ASCII.
    SCOPED_TRACE(std::string(name.begin(), name.end()));
    Crafted fields;
    fields.subject = subject;
    std::unique_ptr<ICertificate> certificate = LoadCrafted(fields);
    EXPECT_EQ(certificate->GetSubjectName(), name);
    EXPECT_EQ(certificate->GetIssuerName(), name);  // self-issued
  }
}

TEST(CertificateOpenssl, ValidityTextShowsFirstAndLastDay) {
  // Days and months carry no leading zero, and the time of day is left out: noon on 5 March 2021
  // shows as 5/3/2021.
  const std::string rows[][3] = {
      {"20200101000000Z", "20221231235959Z", "1/1/2020 - 31/12/2022"},
      {"700101000000Z", "691231235959Z", "1/1/1970 - 31/12/2069"},
      {"210305120000Z", "20240305120000Z", "5/3/2021 - 5/3/2024"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row[2]);
    Crafted fields;
    fields.notBefore = row[0];
    fields.notAfter = row[1];
    EXPECT_EQ(LoadCrafted(fields)->GetValidityText(), row[2]);
  }
}

// Dates at the ends of what a certificate can hold (before 1601, where Windows file times
// begin; year 1; past 2038; year 9999) read as the openssl command line reads them, in both
// back ends.
TEST(CertificateOpenssl, ValidityTextAtTheLimitsReadsAsOpensslReadsIt) {
  const std::pair<std::string, std::string> rows[] = {
      {"16001231000000Z", "16010101000000Z"}, {"00010101000000Z", "00011231235959Z"},
      {"15821015000000Z", "20380119031408Z"}, {"20380119031409Z", "20500101000000Z"},
      {"19700101000000Z", "99991231235959Z"},
  };
  ScratchFolder scratch;
  for (const auto& [notBefore, notAfter] : rows) {
    SCOPED_TRACE(notBefore + " - " + notAfter);
    Crafted fields;
    fields.notBefore = notBefore;
    fields.notAfter = notAfter;
    // Crafted once per row, so that openssl and both back ends read the very same bytes.
    const std::string base64 = CraftBase64(fields);
    WriteFile(scratch.Path("crafted.der"), DecodeBase64(base64));
    // "notBefore=1600-12-31 00:00:00Z" and "notAfter=...": day/month/year of each.
    const std::string dates =
        OpensslOrFail({"x509", "-inform", "DER", "-in", scratch.Path("crafted.der"), "-noout",
                       "-dates", "-dateopt", "iso_8601"});
    std::string expected;
    for (const char* field : {"notBefore=", "notAfter="}) {
      const size_t at = dates.find(field);
      ASSERT_NE(at, std::string::npos) << dates;
      // The ten characters after the field name are the date, such as 1600-12-31. Taking the
      // numbers at 8, 5 and 0 gives 31/12/1600, and stoi drops leading zeros, so that the year
      // 0001 becomes 1.
      const std::string date = dates.substr(at + std::strlen(field), 10);
      if (!expected.empty()) expected += " - ";
      expected += std::to_string(std::stoi(date.substr(8, 2))) + "/" +
                  std::to_string(std::stoi(date.substr(5, 2))) + "/" +
                  std::to_string(std::stoi(date.substr(0, 4)));
    }
    // The load is asserted and not just expected, since a validity text can only be compared once
    // the certificate is in the object.
    for (const int kind : {0, 1}) {
      SCOPED_TRACE(kind == 0 ? "store" : "file");
      std::unique_ptr<ICertificate> certificate(NSCertificate::CreateInstance(kind));
      ASSERT_TRUE(certificate->LoadFromBase64(base64));
      EXPECT_EQ(certificate->GetValidityText(), expected);
    }
  }
}

TEST(CertificateOpenssl, HashAlgorithmFollowsTheSignatureAlgorithm) {
  struct Row {
    const char* keyFile;
    const EVP_MD* digest;
    // What GetSignatureAlgorithms returns; `hash` below is the single value from GetHashAlgorithm,
    // which is set even when this list is empty.
    std::vector<int> list;
    int hash;
  };
  // RSA and EC keys take their hash from the digest in the certificate's signature, so one key
  // file appears with several results. For the EdDSA keys the key type alone decides. An MD5
  // signature gives an empty list and 2, where the store back end falls back to SHA-1 for an empty
  // list.
  const Row rows[] = {
      {"rsa.key", EVP_sha1(), {0}, 0},   {"rsa.key", EVP_sha224(), {3}, 3},
      {"rsa.key", EVP_sha256(), {2}, 2}, {"rsa.key", EVP_sha384(), {4}, 4},
      {"rsa.key", EVP_sha512(), {5}, 5}, {"ed25519.key", nullptr, {6}, 6},
      {"ed448.key", nullptr, {7}, 7},    {"ec.key", EVP_sha256(), {2}, 2},
      {"ec.key", EVP_sha384(), {4}, 4},  {"ec.key", EVP_sha1(), {0}, 0},
      {"rsa.key", EVP_md5(), {}, 2},  // a hash that cannot be told: SHA-256
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.keyFile) + " " + (row.digest ? EVP_MD_get0_name(row.digest) : ""));
    Crafted fields;
    fields.keyFile = row.keyFile;
    fields.digest = row.digest;
    std::unique_ptr<ICertificate> certificate = LoadCrafted(fields);
    EXPECT_EQ(certificate->GetSignatureAlgorithms(), row.list);
    EXPECT_EQ(certificate->GetHashAlgorithm(), row.hash);
  }
}

TEST(CertificateOpenssl, DigestsMatchOpenssl) {
  ScratchFolder folder;
  // A control byte and a byte above 7F show that the text is hashed as raw bytes, with no change
  // of encoding.
  const std::string data = "digest me \x01\xff";
  WriteFile(folder.Path("data"), data);
  std::unique_ptr<ICertificate> certificate(NSCertificate::CreateInstance(1));
  // The EdDSA values 6 and 7 have no digest of their own here and are computed as SHA-512, the
  // same as 5.
  const std::pair<int, const char*> rows[] = {{0, "-sha1"},   {2, "-sha256"}, {3, "-sha224"},
                                              {4, "-sha384"}, {5, "-sha512"}, {6, "-sha512"},
                                              {7, "-sha512"}};
  for (const auto& [hash, option] : rows) {
    SCOPED_TRACE(hash);
    OpensslOrFail({"dgst", option, "-binary", "-out", folder.Path("digest"), folder.Path("data")});
    const std::string expected = Base64OfFile(folder.Path("digest"));
    EXPECT_EQ(certificate->GetTextDigest(data, hash), expected);
    EXPECT_EQ(certificate->GetFileDigest(folder.WidePath("data"), hash), expected);
  }
  // Hashes that the file kind cannot compute, the GOST ones among them, must give an empty string
  // and not the digest of some substitute.
  for (int unsupported : {1, 8, 10, 11, 12, -1}) {
    EXPECT_TRUE(certificate->GetTextDigest(data, unsupported).empty()) << unsupported;
  }
  EXPECT_TRUE(certificate->GetFileDigest(folder.WidePath("missing"), 2).empty());
  // An empty file is answered like a missing one, with no digest, although SHA-256 of zero bytes
  // does exist.
  WriteFile(folder.Path("empty"), "");
  EXPECT_TRUE(certificate->GetFileDigest(folder.WidePath("empty"), 2).empty());
}

TEST(CertificateOpenssl, StoreObjectDigestsAsItsProvidersDo) {
  std::unique_ptr<ICertificate> store(NSCertificate::CreateInstance(0));
  std::unique_ptr<ICertificate> file(NSCertificate::CreateInstance(1));
  const std::string data = "abc";
  EXPECT_EQ(store->GetTextDigest(data, 2), file->GetTextDigest(data, 2));
  EXPECT_EQ(store->GetTextDigest(data, 5), file->GetTextDigest(data, 5));
  // HashAlgId in the store back end has no case for SHA-224 and falls through to SHA-1, so its
  // answer for 3 has to equal the file kind's for 0.
  EXPECT_EQ(store->GetTextDigest(data, 3), file->GetTextDigest(data, 0));  // SHA-224 as SHA-1
  EXPECT_TRUE(store->GetTextDigest(data, 1).empty());
  // Both outputs start with values that are not zero, so the checks below prove that the failing
  // call resets them. The pointer is never followed.
  unsigned char* out = reinterpret_cast<unsigned char*>(1);
  unsigned int outLength = 7;
  EXPECT_FALSE(store->SignPkcs7Detached(nullptr, 0, out, outLength));
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(outLength, 0u);
}

// A file past 4 GiB (sparse, so it costs no disk): every byte is digested, by both kinds,
// where a 32-bit length once digested only what lay past 4 GiB.
TEST(CertificateOpenssl, FilesPastFourGibibytesAreDigestedWhole) {
  ScratchFolder folder;
  const std::string path = folder.Path("large");
  {
    std::ofstream out(path, std::ios::binary);
    // Writing starts 2 bytes short of 4 GiB, so the 5 bytes of "tail!" lie across the boundary.
    // The file is 4294967299 bytes long, and that length cut to 32 bits would be 3. The shift is
    // done on a streamoff because an int could not hold the result.
    out.seekp((std::streamoff(1) << 32) - 2);
    out << "tail!";
  }
  OpensslOrFail({"dgst", "-sha256", "-binary", "-out", folder.Path("digest"), path});
  const std::string expected = Base64OfFile(folder.Path("digest"));
  for (int kind : {0, 1}) {
    std::unique_ptr<ICertificate> certificate(NSCertificate::CreateInstance(kind));
    EXPECT_EQ(certificate->GetFileDigest(folder.WidePath("large"), 2), expected) << kind;
  }
}

TEST(CertificateOpenssl, InfoShowsNameValidityIdAndCertificate) {
  std::unique_ptr<ICertificate> certificate = FromPemFiles("rsa");
  ASSERT_NE(certificate, nullptr);
  const CCertificateInfo info = NSCertificate::GetInfo(certificate.get());
  // The display name is the common name in the certificate, not the name of the file it came from.
  EXPECT_EQ(info.Name, L"rsa signer");
  EXPECT_EQ(info.Date, certificate->GetValidityText());
  EXPECT_EQ(info.Id, certificate->GetId());
  // The id of an object made from files contains the path of its key, unlike the store back end,
  // where the id is the serial number.
  EXPECT_NE(info.Id.find(KeyFiles().Path("rsa.key")), std::string::npos);
  EXPECT_EQ(info.CertificateBase64, Base64OfFile(KeyFiles().Path("rsa.crt.der")));
  // Each loaded object has its own id.
  EXPECT_NE(FromPemFiles("rsa")->GetId(), info.Id);

  ScratchFolder folder;
  // The file is written from the base64 text in the info, so the digest check below also covers
  // what GetInfo handed out.
  WriteFile(folder.Path("cert.der"), DecodeBase64(info.CertificateBase64));
  OpensslOrFail(
      {"dgst", "-sha256", "-binary", "-out", folder.Path("digest"), folder.Path("cert.der")});
  // GetCertificateDigest uses the certificate's own hash, which is SHA-256 for rsa.crt, so openssl
  // is asked for that one.
  EXPECT_EQ(certificate->GetCertificateDigest(), Base64OfFile(folder.Path("digest")));
  EXPECT_NE(certificate->GetTextDump().find("rsa signer"), std::string::npos);
}

TEST(CertificateOpenssl, SignaturesVerifyWithOpenssl) {
  struct Row {
    const char* name;
    const char* certificateFile;
    int hash;
    const char* digestOption;  // null: EdDSA, verified over the raw data
  };
  // The three RSA rows share one private key and differ only in the certificate, which shows that
  // the signing hash follows the certificate and not the key.
  const Row rows[] = {
      {"rsa", "rsa.crt", 2, "-sha256"},       {"rsa", "rsa384.crt", 4, "-sha384"},
      {"rsa", "rsa224.crt", 3, "-sha224"},    {"ec", "ec.crt", 2, "-sha256"},
      {"ed25519", "ed25519.crt", 6, nullptr}, {"ed448", "ed448.crt", 7, nullptr},
  };
  ScratchFolder folder;
  // The line break and the bytes outside ASCII must be signed as they stand; any conversion of the
  // text would make openssl refuse the signature.
  const std::string data = "signed <text> \r\n with bytes \x01\x80";
  WriteFile(folder.Path("data"), data);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.certificateFile);
    std::unique_ptr<ICertificate> certificate(
        NSCertificate::FromFiles(KeyFiles().WidePath(std::string(row.name) + ".key"), "",
                                 KeyFiles().WidePath(row.certificateFile), ""));
    ASSERT_NE(certificate, nullptr);
    EXPECT_EQ(certificate->GetHashAlgorithm(), row.hash);
    const std::string signature = certificate->SignText(data);
    ASSERT_FALSE(signature.empty());
    WriteFile(folder.Path("signature"), DecodeBase64(signature));
    // The public key is taken from the private key file and not from the certificate, so this
    // check does not depend on how the certificate was read.
    OpensslOrFail({"pkey", "-in", KeyFiles().Path(std::string(row.name) + ".key"), "-pubout",
                   "-out", folder.Path("public.pem")});
    if (row.digestOption) {
      OpensslOrFail({"dgst", row.digestOption, "-verify", folder.Path("public.pem"), "-signature",
                     folder.Path("signature"), folder.Path("data")});
    } else {
      // EdDSA needs the whole message and not a digest of it, hence pkeyutl with -rawin in place
      // of dgst.
      OpensslOrFail({"pkeyutl", "-verify", "-pubin", "-inkey", folder.Path("public.pem"), "-rawin",
                     "-in", folder.Path("data"), "-sigfile", folder.Path("signature")});
    }
    // An EdDSA signature is verified with 5, the SHA-512 value, and not with the 6 or 7 that the
    // certificate reports.
    const int verifyHash = row.digestOption ? row.hash : 5;
    EXPECT_TRUE(certificate->VerifySignature(data, signature, verifyHash));
    EXPECT_FALSE(certificate->VerifySignature(data + ".", signature, verifyHash));
    if (!row.digestOption) {
      // With a different hash value even a good EdDSA signature must be refused.
      EXPECT_FALSE(certificate->VerifySignature(data, signature, 2));
    }
  }
}

TEST(CertificateOpenssl, VerifiesSignaturesMadeByOpenssl) {
  ScratchFolder folder;
  const std::string data = "made elsewhere";
  WriteFile(folder.Path("data"), data);
  OpensslOrFail({"dgst", "-sha384", "-sign", KeyFiles().Path("rsa.key"), "-out",
                 folder.Path("signature"), folder.Path("data")});
  const std::string signature = Base64OfFile(folder.Path("signature"));
  std::unique_ptr<ICertificate> certificate(NSCertificate::CreateInstance(1));
  // Only the certificate is loaded here, since verifying needs just the public key inside it.
  ASSERT_TRUE(certificate->LoadFromBase64(Base64OfFile(KeyFiles().Path("rsa.crt.der"))));
  EXPECT_TRUE(certificate->VerifySignature(data, signature, 4));
  // The signature is good but was made over SHA-384, so asking for SHA-256 must fail: the hash
  // comes from the caller and is not guessed from the signature.
  EXPECT_FALSE(certificate->VerifySignature(data, signature, 2));
  // The public part alone cannot sign.
  EXPECT_TRUE(certificate->SignText(data).empty());
}

TEST(CertificateOpenssl, DetachedPkcs7VerifiesWithOpensslCms) {
  ScratchFolder folder;
  // The length is given because the text contains a zero byte, where the string would otherwise
  // end. The 34 counts 31 characters, the zero byte, the FF byte and the literal's own terminator.
  const std::string data = std::string("%PDF-1.7 bytes outside the hole\0\xff", 34);
  WriteFile(folder.Path("data"), data);
  // OpenSSL's PKCS#7 has no EdDSA signer: such keys are refused, not signed badly.
  const std::pair<const char*, bool> rows[] = {
      {"rsa", true}, {"ec", true}, {"ed25519", false}, {"ed448", false}};
  for (const auto& [name, signs] : rows) {
    SCOPED_TRACE(name);
    std::unique_ptr<ICertificate> certificate = FromPemFiles(name);
    ASSERT_NE(certificate, nullptr);
    unsigned char* out = nullptr;
    unsigned int outLength = 0;
    // Asserted, because the rest of the loop reads the output and can only do so if the call went
    // as the row says.
    ASSERT_EQ(
        certificate->SignPkcs7Detached(reinterpret_cast<const unsigned char*>(data.data()),
                                       static_cast<unsigned int>(data.size()), out, outLength),
        signs);
    if (!signs) {
      EXPECT_EQ(out, nullptr);
      continue;
    }
    ASSERT_NE(out, nullptr);
    WriteFile(folder.Path("signature.der"), std::string(reinterpret_cast<char*>(out), outLength));
    // The buffer belongs to the caller and was made with new[], so it is freed here once its bytes
    // are in the file.
    delete[] out;
    const std::string certificateFile = KeyFiles().Path(std::string(name) + ".crt");
    // The certificate serves as its own trusted root. Allowing any purpose keeps the check on the
    // signature and not on what the certificate may be used for, and -binary stops openssl from
    // converting line ends in the content.
    OpensslOrFail({"cms", "-verify", "-binary", "-inform", "DER", "-in",
                   folder.Path("signature.der"), "-content", folder.Path("data"), "-CAfile",
                   certificateFile, "-purpose", "any", "-out", folder.Path("verified")});
    EXPECT_EQ(ReadFile(folder.Path("verified")), data);
    WriteFile(folder.Path("tampered"), data + "x");
    // RunOpenssl is used in place of OpensslOrFail since a failure is wanted here: one more byte
    // in the content must break the signature.
    EXPECT_NE(
        RunOpenssl({"cms", "-verify", "-binary", "-inform", "DER", "-in",
                    folder.Path("signature.der"), "-content", folder.Path("tampered"), "-CAfile",
                    certificateFile, "-purpose", "any", "-out", folder.Path("verified")})
            .exitCode,
        0);
  }
}

// A key and a certificate that do not belong together are refused when they are loaded, in
// every form they can come in: a signature made with them would name a certificate whose key
// never made it, and peers refuse it.
TEST(CertificateOpenssl, KeyOfAnotherCertificateIsRefusedAtLoad) {
  ScratchFolder folder;
  // A key of the same type as the one in rsa.crt, so comparing key types is not enough to refuse
  // the pair; the keys themselves must be compared.
  OpensslOrFail({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out",
                 folder.Path("other-rsa.key")});
  const std::string password = sealkit_testing::kPassword;
  struct Row {
    const char* name;
    std::string key, keyPassword, certificate, certificatePassword;
  };
  const Row rows[] = {
      {"another RSA key", folder.Path("other-rsa.key"), "", KeyFiles().Path("rsa.crt"), ""},
      {"an EC key for an RSA certificate", KeyFiles().Path("ec.key"), "",
       KeyFiles().Path("rsa.crt"), ""},
      {"an RSA key for an EC certificate", KeyFiles().Path("rsa.key"), "",
       KeyFiles().Path("ec.crt"), ""},
      {"an EdDSA key for an RSA certificate", KeyFiles().Path("ed25519.key"), "",
       KeyFiles().Path("rsa.crt"), ""},
      {"keys of two PKCS#12 containers", KeyFiles().Path("rsa.p12"), password,
       KeyFiles().Path("ec.p12"), password},
      {"an encrypted PKCS#8 key of another certificate", KeyFiles().Path("ec.p8enc.PEM"), password,
       KeyFiles().Path("rsa.crt.der"), ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Called without the status argument first: it is optional, and the pair must be refused
    // either way.
    EXPECT_EQ(NSCertificate::FromFiles(WideOf(row.key), row.keyPassword, WideOf(row.certificate),
                                       row.certificatePassword),
              nullptr);
    // Starts at a value that is no expected result, so a call that forgets to set the status is
    // noticed.
    int status = -1;
    std::unique_ptr<ICertificate> refused(
        NSCertificate::FromFiles(WideOf(row.key), row.keyPassword, WideOf(row.certificate),
                                 row.certificatePassword, &status));
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(status, NSCertificate::kKeyNotOfCertificate);
    // The same two files are then passed as bytes in memory, and FromFilesRaw must refuse them
    // with the same status as FromFiles.
    const std::string key = ReadFile(row.key), certificate = ReadFile(row.certificate);
    status = -1;
    std::unique_ptr<ICertificate> raw(NSCertificate::FromFilesRaw(
        reinterpret_cast<const unsigned char*>(key.data()), static_cast<unsigned int>(key.size()),
        row.keyPassword, reinterpret_cast<const unsigned char*>(certificate.data()),
        static_cast<unsigned int>(certificate.size()), row.certificatePassword, &status));
    EXPECT_EQ(raw, nullptr);
    EXPECT_EQ(status, NSCertificate::kKeyNotOfCertificate);
  }

  // Pairs that belong together still load, and say how.
  int status = -1;
  // The certificate carries a different base name from the key but was issued for it, and what
  // counts is the key inside.
  std::unique_ptr<ICertificate> pem(NSCertificate::FromFiles(
      KeyFiles().WidePath("rsa.key"), "", KeyFiles().WidePath("rsa384.crt"), "", &status));
  EXPECT_NE(pem, nullptr);
  EXPECT_EQ(status, 0);
  // One PKCS#12 file supplies both the key and the certificate and reports 2, where separate PEM
  // files report 0 and a key file that cannot be read reports 1.
  std::unique_ptr<ICertificate> p12(
      NSCertificate::FromFiles(KeyFiles().WidePath("ec.p12"), password, L"", "", &status));
  EXPECT_NE(p12, nullptr);
  EXPECT_EQ(status, 2);
  std::unique_ptr<ICertificate> unreadable(NSCertificate::FromFiles(
      KeyFiles().WidePath("garbage.bin"), "", KeyFiles().WidePath("rsa.crt"), "", &status));
  EXPECT_EQ(unreadable, nullptr);
  EXPECT_EQ(status, 1);

  // A certificate loaded later over an object with a key must be that key's too; the
  // object keeps the certificate it had.
  ASSERT_NE(pem, nullptr);
  // Taken before the refused load, to prove that the refusal changes nothing. The store back end
  // behaves differently, as it drops its certificate before it reads the new one.
  const std::string held = pem->GetCertificateBase64();
  EXPECT_FALSE(pem->LoadFromBase64(Base64OfFile(KeyFiles().Path("ec.crt.der"))));
  EXPECT_EQ(pem->GetCertificateBase64(), held);
  // Another certificate of the same key is accepted: rsa.crt takes the place of rsa384.crt, and
  // both belong to rsa.key.
  EXPECT_TRUE(pem->LoadFromBase64(Base64OfFile(KeyFiles().Path("rsa.crt.der"))));
  EXPECT_EQ(pem->GetCertificateBase64(), Base64OfFile(KeyFiles().Path("rsa.crt.der")));
}

}  // namespace
