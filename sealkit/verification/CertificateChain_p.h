// Not part of the interface: checks a signing certificate against the chain that the
// certificate store holds.
#pragma once

#include <vector>

namespace NSCertificateChain {

enum class Verdict {
  NoChainInStore,  // the "Root" store is empty: nothing to check against
  Trusted,         // the certificate chains to a root of the "Root" store
  NotTrusted,      // bad issuer signature, unknown or untrusted root, or a store
                   // certificate outside its validity period
};

// Builds the chain of the DER certificate from the "Root" store (trust anchors) and the
// "CA" store (intermediates) and verifies it at the current time, the clock of the
// certificate's own validity check. Undecodable bytes are not trusted. Thread: any; the
// store is read anew on every call.
Verdict CheckAgainstStore(const std::vector<unsigned char>& der);

}  // namespace NSCertificateChain
