#include "UserSettings_p.h"

#include <tessel/File.h>
#include <tessel/DecimalNumber.h>
#include <tessel/LocaleFreeText.h>
#include <tessel/Xml.h>
#include <tessel/XmlRootChildren.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

namespace NSUserSettingsFile {
namespace {

struct Range {
  char32_t first;
  char32_t last;
};

// XML names: the characters a name may start with, and those it may hold after the first.
constexpr Range kNameStart[] = {
    {'A', 'Z'},       {'_', '_'},       {'a', 'z'},       {0xC0, 0xD6},     {0xD8, 0xF6},
    {0xF8, 0x2FF},    {0x370, 0x37D},   {0x37F, 0x1FFF},  {0x200C, 0x200D}, {0x2070, 0x218F},
    {0x2C00, 0x2FEF}, {0x3001, 0xD7FF}, {0xF900, 0xFDCF}, {0xFDF0, 0xFFFD}, {0x10000, 0xEFFFF},
};
constexpr Range kNameRest[] = {
    {'-', '.'}, {'0', '9'}, {0xB7, 0xB7}, {0x300, 0x36F}, {0x203F, 0x2040},
};

template <size_t N>
bool InTable(char32_t c, const Range (&table)[N]) {
  return std::any_of(std::begin(table), std::end(table), [c](const Range& r) { return c >= r.first && c <= r.last; });
}

bool InRanges(char32_t c, bool start) { return InTable(c, kNameStart) || (!start && InTable(c, kNameRest)); }

}  // namespace

bool IsValidKey(const std::string& key) {
  std::wstring wide = NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(key);
  if (wide.empty() || NSFile::CUtf8Converter::GetUtf8StringFromUnicode(wide) != key) return false;
  for (size_t i = 0; i < wide.size(); ++i)
    if (!InRanges(static_cast<char32_t>(wide[i]), i == 0)) return false;
  return true;
}

bool IsStorableValue(const std::string& value) {
  return HoldsOnlyXmlChars(NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(value));
}

std::string BuildText(const std::map<std::string, std::string>& values) {
  std::wstring text = L"<Settings>";
  for (const auto& entry : values) {
    std::wstring key = NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(entry.first);
    text += L"<" + key + L">";
    text += EscapeXml(NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(entry.second));
    text += L"</" + key + L">";
  }
  text += L"</Settings>";
  return NSFile::CUtf8Converter::GetUtf8StringFromUnicode(text);
}

bool Read(const std::wstring& path, std::map<std::string, std::string>& values) {
  // Each key is an element name: read in slices, which keep many keys linear.
  std::vector<uint8_t> bytes;
  XmlUtils::CXmlNodes children;
  if (!NSFile::CFileBinary::ReadAllBytes(path, bytes) ||
      !XmlUtils::GetRootChildren(reinterpret_cast<const char*>(bytes.data()), bytes.size(), children))
    return false;
  for (int i = 0; i < children.GetCount(); ++i) {
    XmlUtils::CXmlNode child;
    if (!children.GetAt(i, child)) continue;
    values.emplace(child.GetNameA(), child.GetTextA());
  }
  return true;
}

void ApplyChanges(const Changes& changes, std::map<std::string, std::string>& values) {
  for (const auto& change : changes) {
    values.erase(change.first);
    if (change.second) values[change.first] = *change.second;
  }
}

namespace {

// The leading base-10 integer of text (blanks and a sign allowed before it, as strtoll
// takes them) times 10^-shift. Digits past the 18th are not added: they cannot change
// the double, so each only moves the point one place.
double ScaledLeadingInteger(const std::string& text, size_t shift) {
  size_t i = text.find_first_not_of(" \t\n\v\f\r");
  if (i == std::string::npos) return 0;
  const bool negative = text[i] == '-';
  if (text[i] == '-' || text[i] == '+') ++i;
  constexpr long long kFull = 100000000000000000LL;  // 10^17: one more digit still fits
  long long mantissa = 0;
  size_t dropped = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (mantissa < kFull) mantissa = mantissa * 10 + (text[i] - '0');
    else ++dropped;
  }
  double result = static_cast<double>(negative ? -mantissa : mantissa);
  for (; dropped > shift; --dropped) result *= 10;
  for (shift -= dropped; shift > 0 && result != 0; --shift) result /= 10;
  return result;
}

}  // namespace

double ParseDecimal(const std::string& value) {
  size_t separator = value.find('.');
  if (separator == std::string::npos) separator = value.find(',');
  if (separator == std::string::npos) return NSLocaleFree::ParseDecimalNumber(value);
  std::string digits = value.substr(0, separator) + value.substr(separator + 1);
  return ScaledLeadingInteger(digits, value.size() - separator - 1);
}

double ForcedScale(const std::string& value) {
  // A text that starts with no digit ("nan", "inf") is no scale at all.
  const size_t first = value.find_first_not_of(" \t\n\v\f\r+-");
  if (first == std::string::npos ||
      (!NSLocaleFree::AsciiDigit(value[first]) && value[first] != '.' && value[first] != ','))
    return -1;
  // Nor is a number past the double range ("1e400"), which reads as none.
  size_t used = 0;
  NSLocaleFree::ParseDecimalNumber(value, &used);
  if (NSLocaleFree::AsciiDigit(value[first]) && used == 0) return -1;
  const double scale = ParseDecimal(value);
  // Also false for NaN.
  return scale >= 0 && scale <= kMaxForcedScale ? scale : -1;
}

}  // namespace NSUserSettingsFile
