/*
 * Checks which status the certificate and key readers give for a file, and what NSCertificate
 * builds from it. ExpectStatuses runs a table row through the path readers and the raw byte
 * readers, so both entry points have to agree. In these tables 0 is a load, 1 means no format
 * matched, 2 marks an opened PKCS#12 file and 4 a password problem. The later tests go through
 * FromFiles and FromFilesRaw, which return null when the key or the certificate does not load.
 */
#include <sealkit/Certificate.h>
#include <sealkit/OpenSslFunctions.h>

#include "../../testing/OpensslCli.h"

#include <gtest/gtest.h>

#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <memory>

namespace {

using sealkit_testing::KeyFiles;
using sealkit_testing::kPassword;
using sealkit_testing::ReadFile;

// One file and password with a status for each reader, since a plain certificate is no key and the
// reverse: a .crt row expects 0 and 1.
struct StatusRow {
  std::string file;
  std::string password;
  int certificateStatus;
  int keyStatus;
};

// Makes four checks per row, two by path and two on the bytes of the same file. The trace names
// the row, because every row fails at the same few lines.
void ExpectStatuses(const StatusRow& row) {
  SCOPED_TRACE(row.file + " password '" + row.password + "'");
  const std::wstring path = KeyFiles().WidePath(row.file);
  EXPECT_EQ(NSOpenSSL::LoadCert(path, row.password), row.certificateStatus);
  EXPECT_EQ(NSOpenSSL::LoadKey(path, row.password), row.keyStatus);
  const std::string bytes = ReadFile(KeyFiles().Path(row.file));
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto length = static_cast<unsigned int>(bytes.size());
  EXPECT_EQ(NSOpenSSL::LoadCertRaw(data, length, row.password), row.certificateStatus);
  EXPECT_EQ(NSOpenSSL::LoadKeyRaw(data, length, row.password), row.keyStatus);
}

// Statuses of each format the openssl command line writes, for every key algorithm.
// OpenSSL 3.0 names a password problem (4) for an encrypted PKCS#8 key with a wrong
// password or none, as for a PKCS#12 MAC failure.
TEST(CertificateReaders, ReportTheStatusOfEachFormatOfEachAlgorithm) {
  // The file field holds only a suffix here. An encrypted key with a wrong password still gives
  // the certificate reader 1, as it is no certificate at all, while a PKCS#12 file with a wrong
  // password gives 4 to both readers.
  const StatusRow formats[] = {
      {".crt", "", 0, 1},
      {".crt.der", "", 0, 1},
      {".key", "", 1, 0},
      {".key.der", "", 1, 0},
      {".p8enc.PEM", kPassword, 1, 0},
      {".p8enc.DER", kPassword, 1, 0},
      {".p8enc.PEM", "wrong", 1, 4},
      {".p8enc.PEM", "", 1, 4},
      {".p8enc.DER", "wrong", 1, 4},
      {".p8enc.DER", "", 1, 4},
      {".p12", kPassword, 2, 2},
      {".legacy.p12", kPassword, 2, 2},
      {".p12", "wrong", 4, 4},
      {".legacy.p12", "wrong", 4, 4},
      {".p12", "", 4, 4},
  };
  // Four algorithms times fifteen formats make 60 rows and 240 checks.
  for (const char* algorithm : {"rsa", "ec", "ed25519", "ed448"}) {
    for (const StatusRow& format : formats) {
      ExpectStatuses(
          {algorithm + format.file, format.password, format.certificateStatus, format.keyStatus});
    }
  }
}

// The algorithms' own key forms and the odd cases. A traditional encrypted PEM key with a
// wrong password only fails to decrypt in OpenSSL 3.0: no format matched (1).
TEST(CertificateReaders, ReportTheStatusOfOtherInputs) {
  // These are whole file names. A missing file has the same status as an empty one, 1 from both
  // readers.
  const StatusRow rows[] = {
      {"rsa.key.trad", "", 1, 0},
      {"rsa.key.trad.der", "", 1, 0},
      {"ec.key.trad", "", 1, 0},
      {"ec.key.trad.der", "", 1, 0},
      {"rsa.key.trad-enc", kPassword, 1, 0},
      {"ec.key.trad-enc", kPassword, 1, 0},
      {"rsa.key.trad-enc", "wrong", 1, 1},
      {"rsa.key.trad-enc", "", 1, 4},
      {"rsa.trusted.crt", "", 0, 1},
      {"garbage.bin", "", 1, 1},
      {"empty.bin", "", 1, 1},
      {"missing.pem", "", 1, 1},
  };
  for (const StatusRow& row : rows) ExpectStatuses(row);
}

// A wrong password that passes the cipher's padding check (about one in 256) yields
// garbled ASN.1 instead of a decryption error; it is still a password problem.
TEST(CertificateReaders, AWrongPasswordThatDecryptsToGarbageIsAPasswordProblem) {
  const std::string bytes = ReadFile(KeyFiles().Path("rsa.p8enc.DER"));
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  // d2i_X509_SIG moves the pointer it is given past what it parsed, so it gets a copy and data
  // still points to the start for LoadKeyRaw.
  const unsigned char* cursor = data;
  X509_SIG* sig = d2i_X509_SIG(nullptr, &cursor, static_cast<long>(bytes.size()));
  ASSERT_NE(sig, nullptr);
  std::string garblingPassword;
  // At one chance in 256, all 4000 attempts miss with a probability of about 1.6 in ten million,
  // so the assertion after the loop hardly ever fails by bad luck.
  for (int attempt = 0; attempt < 4000 && garblingPassword.empty(); ++attempt) {
    const std::string candidate = "wrong-" + std::to_string(attempt);
    // The queue is read to its end below, so it must hold this candidate's errors alone.
    ERR_clear_error();
    PKCS8_PRIV_KEY_INFO* info =
        PKCS8_decrypt(sig, candidate.c_str(), static_cast<int>(candidate.size()));
    bool paddingRejected = false;
    while (const unsigned long error = ERR_get_error()) {
      char text[256];
      ERR_error_string_n(error, text, sizeof text);
      const std::string reason(text);
      paddingRejected = paddingRejected || reason.find("bad decrypt") != std::string::npos ||
                        reason.find("cipherfinal") != std::string::npos;
    }
    // No key and no padding error means the bytes unpadded but did not parse, which is the case
    // wanted.
    if (!info && !paddingRejected) garblingPassword = candidate;
    PKCS8_PRIV_KEY_INFO_free(info);
  }
  X509_SIG_free(sig);
  ERR_clear_error();
  ASSERT_FALSE(garblingPassword.empty());
  const auto length = static_cast<unsigned int>(bytes.size());
  EXPECT_EQ(NSOpenSSL::LoadKeyRaw(data, length, garblingPassword), 4) << garblingPassword;
}

TEST(CertificateReaders, OnePkcs12FileServesForKeyAndCertificate) {
  for (bool keyPathGiven : {true, false}) {
    SCOPED_TRACE(keyPathGiven ? "key path given" : "certificate path given");
    const std::wstring path = KeyFiles().WidePath("rsa.legacy.p12");
    // The other path stays empty, so the one file has to supply both the key and the certificate.
    std::unique_ptr<ICertificate> certificate(
        keyPathGiven ? NSCertificate::FromFiles(path, kPassword, L"", "")
                     : NSCertificate::FromFiles(L"", "", path, kPassword));
    ASSERT_NE(certificate, nullptr);
    EXPECT_EQ(certificate->GetSubjectName(), L"rsa signer");
    EXPECT_FALSE(certificate->SignText("data").empty());
    const std::string pathText = KeyFiles().Path("rsa.legacy.p12");
    const std::string id = certificate->GetId();
    EXPECT_EQ(id.find(kPassword), std::string::npos) << id;
    EXPECT_EQ(id.find(pathText), 0u) << id;
    // The id holds the path twice. Searching from position 1 skips the match at 0 and so finds the
    // second one.
    EXPECT_NE(id.find(pathText, 1), std::string::npos) << id;
  }
}

TEST(CertificateReaders, FromFilesRefusesWhatDoesNotLoad) {
  const auto& files = KeyFiles();
  EXPECT_EQ(NSCertificate::FromFiles(files.WidePath("rsa.p12"), "wrong", L"", ""), nullptr);
  // A file with only a key cannot serve as the certificate, nor, in the next check, a certificate
  // as the key.
  EXPECT_EQ(NSCertificate::FromFiles(files.WidePath("rsa.key"), "", files.WidePath("rsa.key"), ""),
            nullptr);
  EXPECT_EQ(NSCertificate::FromFiles(files.WidePath("rsa.crt"), "", files.WidePath("rsa.crt"), ""),
            nullptr);
  EXPECT_EQ(
      NSCertificate::FromFiles(files.WidePath("missing.key"), "", files.WidePath("rsa.crt"), ""),
      nullptr);
  EXPECT_EQ(NSCertificate::FromFiles(L"", "", L"", ""), nullptr);
}

TEST(CertificateReaders, FromFilesRawTakesTheOtherBlockWhenOneIsMissing) {
  const std::string p12 = ReadFile(KeyFiles().Path("rsa.p12"));
  const auto* data = reinterpret_cast<const unsigned char*>(p12.data());
  const auto length = static_cast<unsigned int>(p12.size());
  std::unique_ptr<ICertificate> fromKey(
      NSCertificate::FromFilesRaw(data, length, kPassword, nullptr, 0, ""));
  std::unique_ptr<ICertificate> fromCertificate(
      NSCertificate::FromFilesRaw(nullptr, 0, "", data, length, kPassword));
  ASSERT_NE(fromKey, nullptr);
  ASSERT_NE(fromCertificate, nullptr);
  // Without paths there is no composed id: the serial number stands for it.
  EXPECT_EQ(fromKey->GetId(), fromKey->GetSerialNumber());
  EXPECT_FALSE(fromKey->GetId().empty());
  EXPECT_EQ(NSCertificate::FromFilesRaw(nullptr, 0, "", nullptr, 0, ""), nullptr);
}

}  // namespace
