/*
 * Computes the base64 digest of one part, by one of two ways. OfPart feeds the chunks of the part
 * to OpenSSL when StandardDigest knows the hash; otherwise ThroughCertificate gathers all bytes
 * and lets the certificate digest them. Both charge an allowance chunk by chunk and answer a
 * failed read with an empty string.
 */
#include "PartDigest_p.h"

#include "../base/Base64Text_p.h"
#include "../package/Folder_p.h"

#include <sealkit/Certificate.h>

#include <openssl/err.h>
#include <openssl/evp.h>

#include <memory>
#include <vector>

namespace NSPartDigest {
namespace {

// Lets unique_ptr release the context on every return path.
struct MdContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// The digest that gives what the certificate gives for the hash, or null. Both back ends give
// the standard SHA-1 and SHA-2 digests; SHA-224 and the EdDSA values only the file back end.
const EVP_MD* StandardDigest(ICertificate& certificate, int hash) {
  switch (hash) {
    case OOXMLHashAlg::SHA1:
      return EVP_sha1();
    case OOXMLHashAlg::SHA256:
      return EVP_sha256();
    case OOXMLHashAlg::SHA384:
      return EVP_sha384();
    case OOXMLHashAlg::SHA512:
      return EVP_sha512();
    case OOXMLHashAlg::SHA224:
      // Null here sends OfPart to the certificate instead.
      return certificate.GetType() == 1 ? EVP_sha224() : nullptr;
    case OOXMLHashAlg::ED25519:
    case OOXMLHashAlg::ED448:
      return certificate.GetType() == 1 ? EVP_sha512() : nullptr;
    default:
      return nullptr;
  }
}

std::string ThroughCertificate(IFolder& folder, ICertificate& certificate, const std::wstring& path,
                               int hash, ByteAllowance* allowance) {
  std::vector<unsigned char> bytes;
  if (!folder.ReadChunks(path, [&](const unsigned char* data, size_t size) {
        // Charged before the bytes are copied, so a part over the allowance stops growing the
        // buffer.
        if (allowance && !allowance->Take(size)) return false;
        bytes.insert(bytes.end(), data, data + size);
        return true;
      }))
    return {};
  // An empty vector may give a null data pointer; an empty part passes a real address with length
  // 0.
  static const unsigned char kNothing = 0;
  return certificate.GetDataDigest(bytes.empty() ? &kNothing : bytes.data(),
                                   static_cast<unsigned int>(bytes.size()), hash);
}

}  // namespace

std::string OfPart(IFolder& folder, ICertificate& certificate, const std::wstring& path, int hash,
                   ByteAllowance* allowance) {
  const EVP_MD* digest = StandardDigest(certificate, hash);
  if (!digest) return ThroughCertificate(folder, certificate, path, hash, allowance);
  std::unique_ptr<EVP_MD_CTX, MdContextFree> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), digest, nullptr) != 1) {
    // Clears OpenSSL's error queue of the thread, so later calls do not meet this failure.
    ERR_clear_error();
    return {};
  }
  const bool read = folder.ReadChunks(path, [&](const unsigned char* data, size_t size) {
    if (allowance && !allowance->Take(size)) return false;
    // False stops the reading, and `read` then tells of it.
    return EVP_DigestUpdate(context.get(), data, size) == 1;
  });
  unsigned char value[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // A digest of a part read only halfway is never finished or returned.
  if (!read || EVP_DigestFinal_ex(context.get(), value, &size) != 1) {
    ERR_clear_error();
    return {};
  }
  return sealkit::EncodeBase64(value, size, sealkit::Base64Layout::OneLine);
}

}  // namespace NSPartDigest
