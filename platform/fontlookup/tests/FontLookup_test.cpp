/*
 * Checks lookups by name against the fonts really installed on the machine. The chosen file is
 * opened by fontTools in a separate python3 process, so the expected family and subfamily are
 * compared with what the font says of itself rather than with fontconfig's answer. The second test
 * covers requests that must fail.
 */
#include <fontlookup/FontLookup.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using kel::fontlookup::InstalledFont;

// fontTools reads the family and subfamily names from the font file itself.
std::string namesInFile(const InstalledFont& font) {
  // The path and face index travel as sys.argv[1] and sys.argv[2]; name records 1 and 2 are the
  // family and subfamily. If the process prints nothing the result is empty, which matches none of
  // the expected names.
  const std::string command =
      "/usr/bin/python3 -c \"import sys; from fontTools.ttLib import TTFont; "
      "f = TTFont(sys.argv[1], fontNumber=int(sys.argv[2])); n = f['name']; "
      "print(n.getDebugName(1) + '|' + n.getDebugName(2))\" '" +
      font.path + "' " + std::to_string(font.faceIndex);
  FILE* judge = popen(command.c_str(), "r");
  if (!judge) return "";
  char line[256] = {};
  const bool read = std::fgets(line, sizeof(line), judge) != nullptr;
  pclose(judge);
  std::string text = read ? line : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

TEST(FontLookup, StandardAndCommonNamesResolveToMetricCompatibleFaces) {
  const struct {
    const char* name;
    const char* names;  // family|subfamily in the file
  } cases[] = {
      {"Helvetica", "Nimbus Sans|Regular"},
      {"Helvetica-BoldOblique", "Nimbus Sans|Bold Italic"},
      {"Times-Roman", "Nimbus Roman|Regular"},
      {"Courier-Bold", "Nimbus Mono PS|Bold"},
      {"Symbol", "Standard Symbols PS|Regular"},
      {"ZapfDingbats", "D050000L|Regular"},
      {"Arial,Bold", "Liberation Sans|Bold"},
      {"ArialMT", "Liberation Sans|Regular"},
      {"TimesNewRomanPS-BoldItalicMT", "Liberation Serif|Bold Italic"},
      {"CourierNewPSMT", "Liberation Mono|Regular"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InstalledFont font;
    // A failed lookup ends the whole test here, as there would be no file to read names from.
    ASSERT_TRUE(kel::fontlookup::findFontByName(c.name, &font))
        << "fonts-urw-base35 or fonts-liberation2 is missing: run scripts/install-deps";
    EXPECT_EQ(namesInFile(font), c.names) << font.path;
  }
}

TEST(FontLookup, UnknownFamiliesGetNoFallbackFace) {
  // The last three names have no family once parsed; the first two have one that no font is
  // expected to carry.
  for (const char* name : {"NoSuchFamilyAtAll", "Zzyzx-Bold", "", ",Bold", "-"}) {
    InstalledFont font;
    font.path = "unchanged";
    EXPECT_FALSE(kel::fontlookup::findFontByName(name, &font)) << name << " gave " << font.path;
  }
  InstalledFont font;
  EXPECT_FALSE(kel::fontlookup::findFontForLanguage("", &font));
}

}  // namespace
