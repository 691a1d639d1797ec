// Debian's fonts the font tests embed (scripts/deps/scribo.txt), and the skip of a test whose
// font is not installed.
#pragma once

#include <filesystem>
#include <string>

namespace FontTest {

inline const char* const DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char* const DEJAVU_BOLD_OBLIQUE =
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf";
inline const char* const LIBERATION =
    "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
inline const char* const WQY = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
inline const char* const NOTO_CJK = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

// Small fonts of the fuzz seed corpus, always present.
inline std::string Seed(const std::string& name) {
  return std::string(KEL_SOURCE_DIR) + "/scribo/fonts/fuzz/corpus/" + name;
}

inline std::wstring Wide(const std::string& path) {
  return std::wstring(path.begin(), path.end());
}

}  // namespace FontTest

#define SKIP_WITHOUT_FONT(path) \
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "needs the font " << (path)
