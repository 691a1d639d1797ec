/*
 * Has sealkit generate a key pair, copies both texts into the caller's strings, and wipes and
 * frees the buffers.
 */
#include "RsaKeyPair.h"

#include <sealkit/OpenSslFunctions.h>

#include <cstring>
#include <memory>

namespace kel_client_renderer {
namespace {

struct OpensslBufferFree {
  void operator()(unsigned char* data) const { NSOpenSSL::openssl_free(data); }
};
using OpensslBuffer = std::unique_ptr<unsigned char, OpensslBufferFree>;

}  // namespace

bool MakeRsaKeyPair(std::string& publicPem, std::string& privatePem) {
  unsigned char* publicKey = nullptr;
  unsigned char* privateKey = nullptr;
  const bool made = NSOpenSSL::RSA_GenerateKeys(publicKey, privateKey);
  // The owners take the buffers before the string copies, which can throw, so both are freed on
  // every path.
  OpensslBuffer publicOwner(publicKey), privateOwner(privateKey);
  publicPem = made ? reinterpret_cast<char*>(publicKey) : "";
  privatePem = made ? reinterpret_cast<char*>(privateKey) : "";
  // Must run before privateOwner frees the buffer; unlike a plain memset, explicit_bzero is not
  // optimised away.
  if (privateKey) explicit_bzero(privateKey, std::strlen(reinterpret_cast<char*>(privateKey)));
  return made;
}

}  // namespace kel_client_renderer
