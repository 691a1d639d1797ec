/*
 * Keeps the list of custom schemes and parses CSS colors. CefParseCSSColor tries an exact name
 * first, then the hex form for text that starts with #, and otherwise the rgb or rgba function.
 * Both helpers report failure by returning false, and the caller's color changes only on success.
 */
#include <cef/cef_parser.h>
#include <cef/cef_scheme.h>

#include <cctype>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include <tessel/DecimalNumber.h>
#include <tessel/LocaleFreeText.h>

bool CefSchemeRegistrar::AddCustomScheme(const CefString& name, bool isStandard, bool isLocal,
                                         bool isDisplayIsolated) {
  if (name.empty()) return false;
  // The first registration of a name stands; a second is refused and leaves its flags as they
  // were.
  for (const Scheme& s : schemes_)
    if (s.name == name.ToWString()) return false;
  schemes_.push_back(Scheme{name.ToWString(), isStandard, isLocal, isDisplayIsolated});
  return true;
}

namespace {

bool ParseHex(const std::string& s, cef_color_t& color) {
  if (s.find_first_not_of("0123456789abcdef") != std::string::npos) return false;
  if (s.size() == 3) {
    uint32_t v = static_cast<uint32_t>(std::strtoul(s.c_str(), nullptr, 16));
    // Each digit is doubled, which is a multiplication by 17: f80 gives 15, 8 and 0, hence 255,
    // 136 and 0.
    uint32_t r = (v >> 8) & 0xF, g = (v >> 4) & 0xF, b = v & 0xF;
    color = CefColorSetARGB(255, r * 17, g * 17, b * 17);
    return true;
  }
  if (s.size() == 6) {
    uint32_t v = static_cast<uint32_t>(std::strtoul(s.c_str(), nullptr, 16));
    color = CefColorSetARGB(255, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    return true;
  }
  return false;
}

bool ParseFunction(const std::string& s, cef_color_t& color) {
  bool alpha = s.rfind("rgba(", 0) == 0;
  // back() needs a character, so the caller rules out empty text first. The closing bracket also
  // keeps the length below from underflowing: the shortest match, rgb(), has 5 characters and
  // leaves a body of 0.
  if ((!alpha && s.rfind("rgb(", 0) != 0) || s.back() != ')') return false;
  std::string body = s.substr(alpha ? 5 : 4, s.size() - (alpha ? 6 : 5));
  std::vector<double> parts;
  size_t pos = 0;
  while (true) {
    size_t comma = body.find(',', pos);
    std::string item =
        body.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    size_t used = 0;
    // Plain decimals alone: strtod's nan, inf and hexadecimal are no CSS numbers, and a
    // NaN would pass every range check below.
    double v = NSLocaleFree::ParseDecimalNumber(item, &used);
    const char* end = item.c_str() + used;
    while (NSLocaleFree::AsciiSpace(static_cast<unsigned char>(*end))) ++end;
    // Refuses an empty item, as in 1,,2, and text left after the number, such as a percent sign.
    if (item.empty() || end == item.c_str() || *end) return false;
    parts.push_back(v);
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  if (parts.size() != (alpha ? 4u : 3u)) return false;
  // An rgb color is opaque; with the alpha filled in, both forms share the checks and the
  // conversion below.
  if (!alpha) parts.push_back(1.0);
  for (size_t i = 0; i < 3; ++i)
    if (parts[i] < 0 || parts[i] > 255) return false;
  if (parts[3] < 0 || parts[3] > 1) return false;
  // Alpha is rounded, 0.5 giving 128, while the channels are cut to whole numbers, 127.9 giving
  // 127.
  color =
      CefColorSetARGB(static_cast<uint32_t>(parts[3] * 255 + 0.5), static_cast<uint32_t>(parts[0]),
                      static_cast<uint32_t>(parts[1]), static_cast<uint32_t>(parts[2]));
  return true;
}

}  // namespace

bool CefParseCSSColor(const CefString& text, bool strict, cef_color_t& color) {
  std::string s = text.ToString();
  if (!strict) {
    size_t a = s.find_first_not_of(" \t\n\r"), b = s.find_last_not_of(" \t\n\r");
    s = a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
    s = NSLocaleFree::AsciiLower(s);
  }
  if (s.empty()) return false;
  static const struct {
    const char* name;
    cef_color_t color;
  } kNames[] = {{"white", 0xFFFFFFFF}, {"black", 0xFF000000}, {"red", 0xFFFF0000},
                {"green", 0xFF008000}, {"blue", 0xFF0000FF},  {"transparent", 0x00000000}};
  for (const auto& n : kNames) {
    if (s == n.name) {
      color = n.color;
      return true;
    }
  }
  cef_color_t parsed = 0;
  bool ok = s[0] == '#' ? ParseHex(s.substr(1), parsed) : ParseFunction(s, parsed);
  if (ok) color = parsed;
  return ok;
}

void CefSetOSModalLoop(bool) {
  // No menu or dialog loop of the system runs here: nothing to tell the framework.
}
