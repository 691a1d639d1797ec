/*
 * Decides whether a certificate chains up to a root in the system's certificate store. The Root
 * and CA stores are read through the wincrypt interface, their entries are decoded into OpenSSL
 * objects, and OpenSSL then builds and checks the chain from the given certificate.
 */
#include "CertificateChain_p.h"

#include "../base/OpenSslSupport_p.h"

#include <win/wincrypt.h>

#include <openssl/err.h>
#include <openssl/x509_vfy.h>

namespace NSCertificateChain {
namespace {

using X509StorePtr = std::unique_ptr<X509_STORE, sealkit::OpenSslFree<X509_STORE_free>>;
using X509StoreCtxPtr = std::unique_ptr<X509_STORE_CTX, sealkit::OpenSslFree<X509_STORE_CTX_free>>;

// Frees the certificates along with the stack. The wrapper exists because the deleter takes a
// function with one argument.
void FreeCertificates(STACK_OF(X509) * certificates) {
  sk_X509_pop_free(certificates, X509_free);
}
using X509StackPtr = std::unique_ptr<STACK_OF(X509), sealkit::OpenSslFree<FreeCertificates>>;

sealkit::X509Ptr Decode(const unsigned char* data, size_t length) {
  // d2i_X509 moves the pointer it is given, so it works on a copy.
  const unsigned char* cursor = data;
  return sealkit::X509Ptr(d2i_X509(nullptr, &cursor, static_cast<long>(length)));
}

// The certificates of one system store; entries that do not decode are left out.
std::vector<sealkit::X509Ptr> StoreCertificates(const char* storeName) {
  std::vector<sealkit::X509Ptr> certificates;
  HCERTSTORE store = CertOpenSystemStoreA(0, storeName);
  if (!store) return certificates;
  PCCERT_CONTEXT context = nullptr;
  // The call frees the context passed in, so an entry must be decoded before the next step, and no
  // context is left over at the end.
  while ((context = CertEnumCertificatesInStore(store, context)) != nullptr) {
    sealkit::X509Ptr x509 = Decode(context->pbCertEncoded, context->cbCertEncoded);
    if (x509) certificates.push_back(std::move(x509));
  }
  CertCloseStore(store, 0);
  ERR_clear_error();
  return certificates;
}

}  // namespace

Verdict CheckAgainstStore(const std::vector<unsigned char>& der) {
  const std::vector<sealkit::X509Ptr> roots = StoreCertificates("Root");
  if (roots.empty()) return Verdict::NoChainInStore;
  sealkit::X509Ptr leaf = Decode(der.data(), der.size());
  X509StorePtr trusted(X509_STORE_new());
  X509StackPtr intermediates(sk_X509_new_null());
  X509StoreCtxPtr context(X509_STORE_CTX_new());
  // Once this flag is false, the steps below are skipped, so a null object does not reach OpenSSL
  // and the verdict is NotTrusted.
  bool ready = leaf && trusted && intermediates && context;
  // The store takes its own reference, so the vector goes on owning its roots.
  for (const sealkit::X509Ptr& root : roots)
    ready = ready && X509_STORE_add_cert(trusted.get(), root.get()) == 1;
  for (sealkit::X509Ptr& intermediate : StoreCertificates("CA")) {
    // Pushing takes no reference. Ownership is given up just after a successful push; otherwise
    // the certificate would be freed twice or leak.
    ready = ready && sk_X509_push(intermediates.get(), intermediate.get()) > 0;
    if (ready) intermediate.release();  // the stack owns it now
  }
  ready = ready &&
          X509_STORE_CTX_init(context.get(), trusted.get(), leaf.get(), intermediates.get()) == 1;
  // No explicit time: OpenSSL uses the current time, as the validity check does.
  const bool verified = ready && X509_verify_cert(context.get()) == 1;
  ERR_clear_error();
  return verified ? Verdict::Trusted : Verdict::NotTrusted;
}

}  // namespace NSCertificateChain
