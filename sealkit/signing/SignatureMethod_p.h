// XML-DSig signature methods by key type; not part of the interface.
//
// A signature method names both the key type and the hash. RSA keys keep the rsa-* methods;
// EC keys sign with the ecdsa-* methods, whose value is the raw r || s pair (each half as
// long as the curve's order) rather than the DER structure OpenSSL makes. EdDSA has no method
// the Debian peers check yet, so no method is offered for it, nor for any other key type.
// Stateless; nothing throws.
#pragma once

#include <string>
#include <vector>

namespace NSSignatureMethod {

enum class KeyKind { Unsupported, Rsa, Ec, EdDsa };

// The key kind of a DER certificate's public key; Unsupported when it cannot be read.
KeyKind KeyKindOfCertificate(const std::vector<unsigned char>& der);
// Bytes of each half of an ECDSA value for the certificate's EC key; 0 for other keys.
size_t EcHalfLength(const std::vector<unsigned char>& der);

// The method written for a key kind and hash value (OOXMLHashAlg); empty when there is none.
// Ed25519 and Ed448 hash values have no RSA or ECDSA method.
std::string MethodUri(KeyKind kind, int hash);

struct Declared {
  KeyKind kind = KeyKind::Unsupported;
  int hash = 1;  // OOXMLHashAlg::INVALID
};
// What a SignatureMethod URI declares, compared exactly; the unsupported kind and hash 1 for
// an unknown URI.
Declared ReadMethodUri(const std::string& uri);

// ECDSA value forms. False on malformed input or a value that does not fit the half length.
bool EcdsaDerToRaw(const std::vector<unsigned char>& der, size_t halfLength,
                   std::vector<unsigned char>& raw);
bool EcdsaRawToDer(const std::vector<unsigned char>& raw, std::vector<unsigned char>& der);

}  // namespace NSSignatureMethod
