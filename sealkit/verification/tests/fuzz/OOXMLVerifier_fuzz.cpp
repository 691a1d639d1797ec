// Damaged packages: the verifier loads and checks them, then removes every signature.
#include <sealkit/OOXMLVerifier.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  COOXMLVerifier verifier(data, static_cast<unsigned int>(size));
  for (int i = 0; i < verifier.GetSignatureCount(); ++i) {
    CSealkit* record = verifier.GetSignature(i);
    record->GetValid();
    record->GetGuid();
  }
  verifier.RemoveSignature("");
  return 0;
}
