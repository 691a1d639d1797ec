// Not part of the interface: the detector's result and the text searches its tests share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class CFileFormatDetector_Private {
 public:
  int m_nFormat = 0;
  bool m_bMacros = false;
  std::wstring m_sDocumentId;
};

namespace NSDetectorText {

inline std::string_view View(const uint8_t* pBuffer, size_t nLength) {
  return std::string_view(reinterpret_cast<const char*>(pBuffer), nLength);
}

inline bool StartsWith(const uint8_t* pBuffer, size_t nLength, std::string_view sPrefix) {
  return View(pBuffer, nLength).substr(0, sPrefix.size()) == sPrefix;
}

// Whether a tag ('<' opens, '>' closes) holds sWord at one of the first nPositions
// positions; the word must lie wholly inside the buffer.
bool TagHolds(const uint8_t* pBuffer, size_t nLength, size_t nPositions, std::string_view sWord,
              bool bIgnoreCase);
// Whether sWord stands at nAt, letters compared without case.
bool MatchesNoCase(const uint8_t* pBuffer, size_t nLength, size_t nAt, std::string_view sWord);

}  // namespace NSDetectorText
