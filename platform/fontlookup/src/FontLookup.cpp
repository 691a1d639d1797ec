/*
 * Turns font names and languages into installed font files by having fontconfig sort its fonts
 * against a pattern and taking the first candidate that passes this code's own checks. A name is
 * split into family and style, expanded by fontconfig's substitutions, and matched only against
 * the strongly bound families that result. A language is matched against the languages each
 * candidate declares. Answers by name, failures included, are kept in a map guarded by a mutex;
 * answers by language are worked out on every call.
 */
#include <fontlookup/FontLookup.h>

#include <fontlookup/FontconfigHandles.h>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <tessel/LocaleFreeText.h>

namespace kel::fontlookup {
namespace {

// Family names compare as fontconfig compares them: blanks and case ignored.
std::string folded(const std::string& name) {
  std::string out;
  for (unsigned char c : name)
    if (c != ' ') out += NSLocaleFree::AsciiLower(static_cast<char>(c));
  return out;
}

bool endsWith(const std::string& text, const std::string& tail) {
  // The text must be longer than the tail, so a family called just "MT" is not stripped down to
  // nothing.
  return text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool isOutlineFile(const std::string& path) {
  const std::string lower = NSLocaleFree::AsciiLower(path);
  return endsWith(lower, ".ttf") || endsWith(lower, ".ttc") || endsWith(lower, ".otf");
}

bool isGenericFamily(const std::string& family) {
  static const char* const generic[] = {"sans-serif", "serif",     "monospace", "cursive",
                                        "fantasy",    "system-ui", "emoji",     "math"};
  return std::any_of(std::begin(generic), std::end(generic),
                     [&](const char* g) { return family == g; });
}

struct ParsedName {
  std::string family;
  bool bold = false;
  bool italic = false;
};

ParsedName parseName(const std::string& name) {
  ParsedName parsed;
  size_t cut = name.find(',');
  // A hyphen separates the style only when there is no comma; with neither, cut stays npos and the
  // whole name is the family.
  if (cut == std::string::npos) cut = name.find('-');
  parsed.family = name.substr(0, cut);
  const std::string style = cut == std::string::npos ? std::string() : name.substr(cut + 1);
  // MT has to go before PS: "CourierNewPSMT" becomes "CourierNewPS", then "CourierNew". In
  // "TimesNewRomanPS-BoldItalicMT" the family part loses PS, while the MT in the style part does
  // no harm to the searches below.
  for (const char* suffix : {"MT", "PS"})
    if (endsWith(parsed.family, suffix)) parsed.family.resize(parsed.family.size() - 2);
  parsed.bold = style.find("Bold") != std::string::npos || style.find("Black") != std::string::npos;
  parsed.italic =
      style.find("Italic") != std::string::npos || style.find("Oblique") != std::string::npos;
  return parsed;
}

FcConfig* config() {
  // The static is initialised once even when threads race for it. If loading fails the null stays
  // for the life of the process, which is why both lookups test config() first.
  static FcConfig* loaded = FcInitLoadConfigAndFonts();
  return loaded;
}

// The families the name itself and fontconfig's aliases for it bring in (bound
// strongly or "same"); the weakly bound defaults are generic fallbacks.
std::vector<std::string> acceptedFamilies(FcPattern* pattern) {
  // Works only on a pattern that has been through FcConfigSubstitute, since that step adds the
  // aliases. The strings belong to the pattern, so they are copied out in folded form.
  std::vector<std::string> families;
  FcValue value;
  FcValueBinding binding;
  for (int i = 0; FcPatternGetWithBinding(pattern, FC_FAMILY, i, &value, &binding) == FcResultMatch;
       ++i) {
    if (value.type != FcTypeString || binding == FcValueBindingWeak) continue;
    const std::string name = reinterpret_cast<const char*>(value.u.s);
    if (!isGenericFamily(name)) families.push_back(folded(name));
  }
  return families;
}

bool fileOf(FcPattern* font, InstalledFont* out) {
  FcChar8* file = nullptr;
  // out is written only after the file has passed, so a rejected candidate leaves the caller's
  // font as it was.
  if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) return false;
  const std::string path = reinterpret_cast<const char*>(file);
  if (!isOutlineFile(path)) return false;
  int index = 0;
  FcPatternGetInteger(font, FC_INDEX, 0, &index);
  out->path = path;
  out->faceIndex = index;
  return true;
}

bool hasAcceptedFamily(FcPattern* font, const std::vector<std::string>& accepted) {
  FcChar8* family = nullptr;
  for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &family) == FcResultMatch; ++i)
    if (std::find(accepted.begin(), accepted.end(),
                  folded(reinterpret_cast<const char*>(family))) != accepted.end())
      return true;
  return false;
}

FontSet sortedFonts(FcPattern* pattern) {
  FcResult result = FcResultNoMatch;
  // fontconfig puts the closest fonts first, and the returned set owns the patterns in it, so
  // candidates are valid only while the FontSet lives.
  return FontSet(FcFontSort(config(), pattern, FcTrue, nullptr, &result));
}

bool lookUpFontByName(const std::string& name, InstalledFont* font);

}  // namespace

bool findFontByName(const std::string& name, InstalledFont* font) {
  // Each name is asked of fontconfig once per process: readers ask for the same standard
  // fonts at every start and every document.
  static std::mutex lock;
  static std::map<std::string, std::pair<bool, InstalledFont>> answers;
  {
    std::lock_guard<std::mutex> guard(lock);
    const auto known = answers.find(name);
    if (known != answers.end()) {
      if (known->second.first) *font = known->second.second;
      return known->second.first;
    }
  }
  InstalledFont found;
  const bool ok = lookUpFontByName(name, &found);
  if (ok) *font = found;
  // The lock is not held during the lookup, so a slow name does not block others. Two threads may
  // then look up the same new name; emplace keeps the first entry and ignores the second.
  std::lock_guard<std::mutex> guard(lock);
  answers.emplace(name, std::make_pair(ok, found));
  return ok;
}

namespace {

bool lookUpFontByName(const std::string& name, InstalledFont* font) {
  const ParsedName parsed = parseName(name);
  // Names such as "", ",Bold" and "-" leave no family and are refused here.
  if (parsed.family.empty() || !config()) return false;
  Pattern pattern(FcPatternCreate());
  FcPatternAddString(pattern.get(), FC_FAMILY,
                     reinterpret_cast<const FcChar8*>(parsed.family.c_str()));
  // Weight and slant only influence the order of the candidates. No later check demands them, so a
  // family without a bold face can still answer a bold request.
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, parsed.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern.get(), FC_SLANT, parsed.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // The substitutions must come before both the reading of accepted families and the sort: they
  // add the aliases, and FcFontSort expects a pattern prepared this way.
  FcConfigSubstitute(config(), pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  const std::vector<std::string> accepted = acceptedFamilies(pattern.get());
  FontSet fonts = sortedFonts(pattern.get());
  if (!fonts) return false;
  for (int i = 0; i < fonts->nfont; ++i) {
    FcPattern* candidate = fonts->fonts[i];
    if (hasAcceptedFamily(candidate, accepted) && fileOf(candidate, font)) return true;
  }
  return false;
}

}  // namespace

bool findFontOrSubstitute(const std::string& family, bool bold, bool italic,
                          InstalledFont* font) {
  std::string name = family;
  // Bold and italic together give "Arial,BoldItalic". parseName prefers the comma, so a hyphen
  // inside a styled family name does not split it.
  if (bold || italic) name += std::string(",") + (bold ? "Bold" : "") + (italic ? "Italic" : "");
  return findFontByName(name, font) || findFontByName("Liberation Sans", font);
}

bool findFontForLanguage(const std::string& language, InstalledFont* font) {
  if (language.empty() || !config()) return false;
  Pattern pattern(FcPatternCreate());
  FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>(language.c_str()));
  FcConfigSubstitute(config(), pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FontSet fonts = sortedFonts(pattern.get());
  if (!fonts) return false;
  for (int i = 0; i < fonts->nfont; ++i) {
    FcLangSet* languages = nullptr;
    // The language set still belongs to the font's pattern and must not be destroyed here.
    if (FcPatternGetLangSet(fonts->fonts[i], FC_LANG, 0, &languages) != FcResultMatch) continue;
    // Only an exact match counts; a font that has the language for another territory alone is
    // passed over, so "zh-cn" is not answered by a font declaring just "zh-tw".
    if (FcLangSetHasLang(languages, reinterpret_cast<const FcChar8*>(language.c_str())) !=
        FcLangEqual)
      continue;
    if (fileOf(fonts->fonts[i], font)) return true;
  }
  return false;
}

}  // namespace kel::fontlookup
