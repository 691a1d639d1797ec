// Installed fonts by name, over fontconfig: what the Windows fonts folder and the
// installed-fonts registry key give the PDF reader on Windows. A name resolves
// only to a font whose family is the one asked for or one that fontconfig's
// configuration names as its metric-compatible stand-in (Arial to Liberation
// Sans, Helvetica to Nimbus Sans, ...), never to a generic fallback face.
//
// Only TrueType and OpenType files (".ttf", ".ttc", ".otf") are answered.
// Thread: any; fontconfig is initialised once per process. Failure: false.
#ifndef KEL_FONTLOOKUP_FONTLOOKUP_H
#define KEL_FONTLOOKUP_FONTLOOKUP_H

#include <string>

namespace kel::fontlookup {

struct InstalledFont {
  std::string path;
  int faceIndex = 0;  // the face inside a collection file
};

// A PDF-style font name: a family with an optional style after "," or "-"
// ("Arial,Bold", "TimesNewRomanPS-BoldItalicMT", "Helvetica-Oblique"). Each name's answer
// is kept for the life of the process: fonts installed later are not seen.
bool findFontByName(const std::string& name, InstalledFont* font);

// The installed font of the family in the style, as findFontByName finds it; for a family
// no installed font answers, the face that stands in for every unknown family (Liberation
// Sans, regular), so that text in it is still drawn. False only when neither is installed.
bool findFontOrSubstitute(const std::string& family, bool bold, bool italic,
                          InstalledFont* font);

// A font that covers a language ("ja", "zh-cn", "zh-tw", "ko").
bool findFontForLanguage(const std::string& language, InstalledFont* font);

}  // namespace kel::fontlookup

#endif  // KEL_FONTLOOKUP_FONTLOOKUP_H
