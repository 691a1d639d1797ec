// Test helpers for sealkit: a scratch folder, file access, and the openssl command line,
// which judges what sealkit writes.
#pragma once

#include <sealkit/OpenSslFunctions.h>

#include <memory>
#include <string>
#include <vector>

namespace kel_test {
class TempFolder;
}

namespace sealkit_testing {

// Owner of a buffer that NSOpenSSL handed out.
struct OpensslBufferFree {
  void operator()(unsigned char* data) const { NSOpenSSL::openssl_free(data); }
};
using Buffer = std::unique_ptr<unsigned char, OpensslBufferFree>;

// Upper-case hexadecimal of the bytes.
inline std::string Hex(const unsigned char* data, unsigned int length) {
  return NSOpenSSL::Serialize(data, length, 1);
}

// A fresh folder (kel_test::TempFolder: unique, removed by its owner on destruction); or,
// adopted, an existing folder that is kept.
class ScratchFolder {
 public:
  ScratchFolder();
  explicit ScratchFolder(const std::string& existingFolder);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // The full path of a file name in the folder.
  std::string Path(const std::string& name) const;
  std::wstring WidePath(const std::string& name) const;

 private:
  std::unique_ptr<kel_test::TempFolder> m_owned;
  std::string m_folder;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

struct ToolResult {
  int exitCode = -1;
  std::string output;  // standard output and standard error together
};

// Runs a program (looked up on PATH unless the name has a '/') with the arguments; no
// shell is involved.
ToolResult RunTool(const std::string& program, const std::vector<std::string>& arguments);
ToolResult RunOpenssl(const std::vector<std::string>& arguments);
// Runs it and fails the current test when it does not exit with 0; answers its output.
std::string OpensslOrFail(const std::vector<std::string>& arguments);

// Base64 in either layout to bytes; fails the current test on bad input.
std::string DecodeBase64(const std::string& text);

}  // namespace sealkit_testing

namespace sealkit_testing {

// Keys and self-signed certificates made by the openssl command line once per build
// tree (test programs running in parallel share them), in a folder that is kept. For KEY in rsa,
// ec, ed25519, ed448:
//   KEY.key, KEY.key.der (PKCS#8), KEY.p8enc.PEM, KEY.p8enc.DER (encrypted PKCS#8),
//   KEY.crt, KEY.crt.der (self-signed; RSA and EC with SHA-256), KEY.p12, KEY.legacy.p12
//   (RC2-40); for rsa and ec also KEY.key.trad, KEY.key.trad.der and KEY.key.trad-enc
//   (the algorithm's own key form); rsa384.crt and rsa224.crt (the RSA key, signed with
//   SHA-384 and SHA-224); rsa.trusted.crt; garbage.bin and empty.bin.
// Everything encrypted uses kPassword.
extern const char kPassword[];
const ScratchFolder& KeyFiles();

}  // namespace sealkit_testing
