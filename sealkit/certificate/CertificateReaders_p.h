// Not part of the interface: the certificate and private-key readers behind the file
// back end and the NSOpenSSL load probes. Each tries PEM, DER, PKCS#8 and PKCS#12 over
// the same bytes and answers a load status.
#pragma once

#include "../base/OpenSslSupport_p.h"

#include <cstddef>
#include <string>

namespace sealkit {

enum LoadStatus : int {
  kLoadedPlain = 0,     // PEM, trusted PEM or DER certificate; PEM, DER or PKCS#8 key
  kLoadFailed = 1,      // unreadable, or no format matched
  kLoadedPkcs12 = 2,    // from a PKCS#12 container
  kPasswordProblem = 4,  // OpenSSL's error text names a MAC or password failure
  kKeyMismatch = 5       // key and certificate read, but the key is not the certificate's
};

inline bool IsLoaded(int status) {
  return status == kLoadedPlain || status == kLoadedPkcs12;
}

// Whether `key` is the private half of the certificate's public key; OpenSSL's error queue is
// left empty.
bool KeyBelongsToCertificate(X509* certificate, EVP_PKEY* key);

// Reads a certificate from the bytes. An empty password means none; OpenSSL is never
// allowed to prompt for one. `certificate` (may be null) receives what was read.
int ReadCertificate(const unsigned char* data, size_t length, const std::string& password,
                    X509Ptr* certificate);
// Reads a private key from the bytes, in the same way.
int ReadPrivateKey(const unsigned char* data, size_t length, const std::string& password,
                   EvpPkeyPtr* key);

}  // namespace sealkit
