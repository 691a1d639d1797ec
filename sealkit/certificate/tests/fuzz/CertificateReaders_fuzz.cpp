// Feeds arbitrary bytes to the certificate and key readers and to every reader of a
// loaded certificate's fields.
#include <sealkit/Certificate.h>
#include <sealkit/OpenSslFunctions.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

void ReadEveryField(ICertificate& certificate) {
  certificate.GetSerialNumber();
  certificate.GetSubjectName();
  certificate.GetIssuerName();
  certificate.GetValidityText();
  certificate.GetCertificateDigest();
  certificate.GetTextDump();
  certificate.GetHashAlgorithm();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto length = static_cast<unsigned int>(size);
  // FromFilesRaw runs the key reader always, the certificate reader only after a key.
  NSOpenSSL::LoadCertRaw(data, length, "pw");
  std::unique_ptr<ICertificate> loaded(
      NSCertificate::FromFilesRaw(data, length, "pw", data, length, "pw"));
  if (loaded) {
    ReadEveryField(*loaded);
    loaded->SignText("fuzz");
  }
  std::unique_ptr<ICertificate> fromBase64(NSCertificate::CreateInstance(1));
  if (fromBase64->LoadFromBase64(NSOpenSSL::Serialize(data, length, 0))) {
    ReadEveryField(*fromBase64);
  }
  return 0;
}
