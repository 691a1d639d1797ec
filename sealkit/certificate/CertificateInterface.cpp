// The ICertificate base, the certificate record and the NSCertificate factory.
#include <sealkit/Certificate.h>

#include "CertificateOpenssl_p.h"
#include "StoreCertificate_p.h"

ICertificate::~ICertificate() = default;

namespace NSCertificate {

ICertificate* CreateInstance(const int& kind) {
  switch (kind) {
    case 0:
    case 2:
      return new sealkit::CCertificate_mscrypto();
    case 1:
      return new sealkit::CCertificate_openssl();
    default:
      return nullptr;
  }
}

// There is no certificate store on this platform, so nothing is ever found in it.
ICertificate* GetById(const std::string&) {
  return nullptr;
}

CCertificateInfo GetDefault() {
  return CCertificateInfo();
}

CCertificateInfo GetInfo(ICertificate* certificate) {
  CCertificateInfo info;
  info.Name = certificate->GetSubjectName();
  info.Date = certificate->GetValidityText();
  info.Id = certificate->GetId();
  info.CertificateBase64 = certificate->GetCertificateBase64();
  return info;
}

}  // namespace NSCertificate
