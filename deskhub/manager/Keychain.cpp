#include "Keychain.h"

namespace NSKelCrypto {

void CKelKeychain::Check(const std::wstring&) {
  if (m_pListener) m_pListener->OnKeyChainCheck({}, {});
}

}  // namespace NSKelCrypto
