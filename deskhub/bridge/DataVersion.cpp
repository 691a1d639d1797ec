#include "DataVersion.h"

namespace NSDataVersion {
namespace {

// Texts of seven characters or fewer are too short to carry a prefix and a body.
template <typename Text>
DataVersion Parse(const Text& text) {
  DataVersion result;
  if (text.size() <= 7 || text[0] != 'V' || text[1] != 'E' || text[2] != 'R') return result;
  result.version = 0;
  for (size_t i = 3; i < 7; ++i) {
    if (text[i] == ';') {
      result.prefixLength = i + 1;
      break;
    }
    // Versions written by this and later releases are digits; the scan trusts that.
    result.version = result.version * 10 + (static_cast<int>(text[i]) - '0');
  }
  return result;
}

}  // namespace

DataVersion ParseDataVersion(const std::string& text) {
  return Parse(text);
}

DataVersion ParseDataVersion(const std::wstring& text) {
  return Parse(text);
}

}  // namespace NSDataVersion
