/*
 * Turns each '/' into kKelPathSeparator; where they match, nothing changes.
 */
#include <win/processenv.h>

#include <algorithm>

std::wstring KelPlatformPathW(std::wstring corePath) {
  std::replace(corePath.begin(), corePath.end(), L'/', kKelPathSeparator);
  return corePath;
}
