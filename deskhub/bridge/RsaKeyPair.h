// A new RSA key pair from sealkit as PEM texts, for the page's ciphers and the
// cloud-crypto users. Renderer main thread (any thread would do: nothing is kept).
// Failure: false with both texts empty. The private key's copy in sealkit's buffer is
// wiped before the buffer is freed; the caller wipes its own text.
#pragma once

#include <string>

namespace kel_client_renderer {

bool MakeRsaKeyPair(std::string& publicPem, std::string& privatePem);

}  // namespace kel_client_renderer
