#include "CertificateReaders_p.h"

#include <sealkit/OpenSslFunctions.h>
#include <tessel/File.h>

#include <openssl/err.h>
#include <openssl/pem.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <vector>

namespace sealkit {
namespace {

// Hands OpenSSL the password, or fails when there is none: OpenSSL's own fallback would
// prompt on the terminal.
int SupplyPassword(char* buffer, int size, int /*writing*/, void* userData) {
  const auto* password = static_cast<const std::string*>(userData);
  if (!password || password->empty() || password->size() > static_cast<size_t>(size)) return -1;
  std::memcpy(buffer, password->data(), password->size());
  return static_cast<int>(password->size());
}

void* PasswordData(const std::string& password) {
  return password.empty() ? nullptr : const_cast<std::string*>(&password);
}

bool NamesPasswordProblem(const std::string& errorText) {
  for (const char* phrase : {"mac verify error", "mac verify failure", "password"}) {
    if (errorText.find(phrase) != std::string::npos) return true;
  }
  return false;
}

// One way of reading the bytes: `read` is true when it produced the wanted object.
// `usesPassword` is false for plain DER readers: OpenSSL 3 lets them try to decrypt an
// encrypted PKCS#8 key without a password and complain about the missing one, which must
// not stop the search before the reader that takes the password.
struct Attempt {
  bool usesPassword;
  std::function<bool(BIO*)> read;
};

// Tries each plain attempt on a fresh BIO over the bytes, then the PKCS#12 one. A failed
// attempt whose errors name a password problem ends the search with that status.
int RunAttempts(const unsigned char* data, size_t length, std::initializer_list<Attempt> plain,
                const std::function<bool(BIO*)>& fromPkcs12) {
  ERR_clear_error();
  for (const Attempt& attempt : plain) {
    BioPtr bio = MemoryBioOver(data, length);
    if (!bio) return kLoadFailed;
    if (attempt.read(bio.get())) return kLoadedPlain;
    const std::string errors = TakeErrorTextLowercase();
    if (attempt.usesPassword && NamesPasswordProblem(errors)) return kPasswordProblem;
  }
  BioPtr bio = MemoryBioOver(data, length);
  if (!bio) return kLoadFailed;
  if (fromPkcs12(bio.get())) return kLoadedPkcs12;
  return NamesPasswordProblem(TakeErrorTextLowercase()) ? kPasswordProblem : kLoadFailed;
}

// Whether the bytes hold an encrypted PKCS#8 key (PEM or DER). A wrong password passes
// the cipher's padding check about once in 256 tries and then fails as garbled ASN.1,
// which must still read as a password problem, not as "no key here".
bool IsEncryptedPkcs8(const unsigned char* data, size_t length) {
  BioPtr pem = MemoryBioOver(data, length);
  X509SigPtr sig(pem ? PEM_read_bio_PKCS8(pem.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!sig) {
    BioPtr der = MemoryBioOver(data, length);
    sig.reset(der ? d2i_PKCS8_bio(der.get(), nullptr) : nullptr);
  }
  ERR_clear_error();
  return sig != nullptr;
}

struct Pkcs12Contents {
  EvpPkeyPtr key;
  X509Ptr certificate;
};

bool ParsePkcs12(BIO* bio, const std::string& password, Pkcs12Contents& contents) {
  Pkcs12Ptr container(d2i_PKCS12_bio(bio, nullptr));
  if (!container) {
    ERR_clear_error();  // not a container at all: no password problem to report
    return false;
  }
  EVP_PKEY* key = nullptr;
  X509* certificate = nullptr;
  STACK_OF(X509)* chain = nullptr;
  const int parsed = PKCS12_parse(container.get(), password.empty() ? nullptr : password.c_str(),
                                  &key, &certificate, &chain);
  contents.key.reset(key);
  contents.certificate.reset(certificate);
  sk_X509_pop_free(chain, X509_free);
  return parsed == 1;
}

}  // namespace

bool KeyBelongsToCertificate(X509* certificate, EVP_PKEY* key) {
  if (!certificate || !key) return false;
  // Compares the public parts of both, whatever the key's type (RSA, EC, EdDSA ...).
  const bool belongs = X509_check_private_key(certificate, key) == 1;
  ERR_clear_error();
  return belongs;
}

int ReadCertificate(const unsigned char* data, size_t length, const std::string& password,
                    X509Ptr* certificate) {
  EnsureOpenSslReady();
  void* userData = PasswordData(password);
  X509Ptr found;
  auto keep = [&found](X509* read) {
    found.reset(read);
    return found != nullptr;
  };
  const int status = RunAttempts(
      data, length,
      {{true,
        [&](BIO* bio) { return keep(PEM_read_bio_X509(bio, nullptr, SupplyPassword, userData)); }},
       {true,
        [&](BIO* bio) {
          return keep(PEM_read_bio_X509_AUX(bio, nullptr, SupplyPassword, userData));
        }},
       {false, [&](BIO* bio) { return keep(d2i_X509_bio(bio, nullptr)); }}},
      [&](BIO* bio) {
        Pkcs12Contents contents;
        // A container without a certificate has nothing to offer here.
        return ParsePkcs12(bio, password, contents) && keep(contents.certificate.release());
      });
  if (certificate && IsLoaded(status)) *certificate = std::move(found);
  return status;
}

int ReadPrivateKey(const unsigned char* data, size_t length, const std::string& password,
                   EvpPkeyPtr* key) {
  EnsureOpenSslReady();
  void* userData = PasswordData(password);
  EvpPkeyPtr found;
  auto keep = [&found](EVP_PKEY* read) {
    found.reset(read);
    return found != nullptr;
  };
  const int status =
      RunAttempts(data, length,
                  {{true,
                    [&](BIO* bio) {
                      return keep(PEM_read_bio_PrivateKey(bio, nullptr, SupplyPassword, userData));
                    }},
                   {false, [&](BIO* bio) { return keep(d2i_PrivateKey_bio(bio, nullptr)); }},
                   {true,
                    [&](BIO* bio) {
                      return keep(d2i_PKCS8PrivateKey_bio(bio, nullptr, SupplyPassword, userData));
                    }}},
                  [&](BIO* bio) {
                    Pkcs12Contents contents;
                    return ParsePkcs12(bio, password, contents) && keep(contents.key.release());
                  });
  if (status == kLoadFailed && IsEncryptedPkcs8(data, length)) return kPasswordProblem;
  if (key && IsLoaded(status)) *key = std::move(found);
  return status;
}

}  // namespace sealkit

namespace NSOpenSSL {
namespace {

using Reader = int (*)(const unsigned char*, size_t, const std::string&);

int ProbeFile(const std::wstring& path, const std::string& password, Reader reader) {
  std::vector<uint8_t> bytes;
  if (!NSFile::CFileBinary::ReadAllBytes(path, bytes)) return sealkit::kLoadFailed;
  return reader(bytes.data(), bytes.size(), password);
}

int ProbeCertificate(const unsigned char* data, size_t length, const std::string& password) {
  return sealkit::ReadCertificate(data, length, password, nullptr);
}

int ProbeKey(const unsigned char* data, size_t length, const std::string& password) {
  return sealkit::ReadPrivateKey(data, length, password, nullptr);
}

}  // namespace

int LoadCert(std::wstring path, std::string password) {
  return ProbeFile(path, password, ProbeCertificate);
}

int LoadCertRaw(const unsigned char* data, unsigned int length, std::string password) {
  return ProbeCertificate(data, length, password);
}

int LoadKey(std::wstring path, std::string password) {
  return ProbeFile(path, password, ProbeKey);
}

int LoadKeyRaw(const unsigned char* data, unsigned int length, std::string password) {
  return ProbeKey(data, length, password);
}

}  // namespace NSOpenSSL
