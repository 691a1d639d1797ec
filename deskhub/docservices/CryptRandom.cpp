/*
 * Draws random bytes through one function pointer, g_pSource, which starts as the Crypto++
 * generator and can be swapped.
 */
#include "CryptRandom_p.h"

#include <crypto++/osrng.h>

namespace NSDocCrypt {

namespace {

bool OperatingSystemRandom(uint8_t* pData, size_t nSize) {
  try {
    CryptoPP::NonblockingRng oGenerator;
    oGenerator.GenerateBlock(pData, nSize);
    return true;
  } catch (const CryptoPP::Exception&) {
    return false;
  }
}

RandomSource g_pSource = OperatingSystemRandom;

}  // namespace

bool RandomBytes(uint8_t* pData, size_t nSize) {
  // A request for no bytes succeeds without asking the source.
  return nSize == 0 || g_pSource(pData, nSize);
}

bool RandomString(size_t nSize, std::string& sOut) {
  sOut.assign(nSize, '\0');
  if (RandomBytes(reinterpret_cast<uint8_t*>(sOut.data()), nSize)) return true;
  // No partly filled string is left for a caller that ignores the result.
  sOut.clear();
  return false;
}

RandomSource SetRandomSource(RandomSource pSource) {
  const RandomSource pPrevious = g_pSource;
  g_pSource = pSource ? pSource : OperatingSystemRandom;
  return pPrevious;
}

}  // namespace NSDocCrypt
