/*
 * The answer reaches the listener before Check returns, on the caller's own thread.
 */
#include "Keychain.h"

namespace NSKelCrypto {

void CKelKeychain::Check(const std::wstring&) {
  if (m_pListener) m_pListener->OnKeyChain(nullptr, 0, nullptr, 0);
}

}  // namespace NSKelCrypto
