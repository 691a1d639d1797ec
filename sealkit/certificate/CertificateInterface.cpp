// The ICertificate base, the certificate record and the NSCertificate factory.
#include <sealkit/Certificate.h>

#include "CertificateOpenssl_p.h"
#include "StoreCertificate_p.h"

#include <win/username.h>

ICertificate::~ICertificate() = default;

namespace NSCertificate {

// Kinds 0 and 2 share the Windows store class and 1 gives the OpenSSL one. The caller owns the
// result, which is null for any other kind.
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

ICertificate* GetById(const std::string& id) {
  HCERTSTORE store = CertOpenSystemStoreA(0, "MY");
  if (!store) return nullptr;
  ICertificate* found = nullptr;
  PCCERT_CONTEXT context = nullptr;
  // Each call frees the context passed in as the previous one, so a `continue` leaks nothing.
  // Testing `found` first stops the enumeration from freeing the context of a match.
  while (!found && (context = CertEnumCertificatesInStore(store, context)) != nullptr) {
    sealkit::CCertificate_mscrypto candidate(context, false);
    candidate.GetSignatureAlgorithms();
    if (candidate.GetId() != id) continue;
    // The enumeration's context is released below, so the returned object gets a reference of its
    // own through the duplicate.
    auto* owner =
        new sealkit::CCertificate_mscrypto(CertDuplicateCertificateContext(context), true);
    owner->GetSignatureAlgorithms();
    found = owner;
  }
  // Still set only after a match; a full pass ends with null, the last context having been freed
  // by the enumeration.
  if (context) CertFreeCertificateContext(context);
  CertCloseStore(store, 0);
  return found;
}

CCertificateInfo GetDefault() {
  wchar_t user[1025] = {};
  // Counted in wide characters, the terminator included, not in bytes.
  DWORD size = 1025;
  const std::wstring login = GetUserNameW(user, &size) ? std::wstring(user) : std::wstring();
  HCERTSTORE store = CertOpenSystemStoreA(0, "MY");
  if (!store) return CCertificateInfo();
  CCertificateInfo info;
  PCCERT_CONTEXT context = nullptr;
  // Runs to the end: the last certificate in store order with the login name wins.
  while ((context = CertEnumCertificatesInStore(store, context)) != nullptr) {
    sealkit::CCertificate_mscrypto candidate(context, false);
    candidate.GetSignatureAlgorithms();
    if (candidate.GetSubjectName() == login) info = GetInfo(&candidate);
  }
  CertCloseStore(store, 0);
  return info;
}

// Calls through the pointer at once, so it must not be null; CreateInstance and GetById can both
// return null.
CCertificateInfo GetInfo(ICertificate* certificate) {
  CCertificateInfo info;
  info.Name = certificate->GetSubjectName();
  info.Date = certificate->GetValidityText();
  info.Id = certificate->GetId();
  info.CertificateBase64 = certificate->GetCertificateBase64();
  return info;
}

}  // namespace NSCertificate
