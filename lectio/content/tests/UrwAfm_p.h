// Not part of the interface: reads the glyph metrics of Debian's URW base-35
// AFM files (fonts-urw-base35), the outside reference for the standard fonts.
#ifndef LECTIO_CONTENT_TESTS_URWAFM_P_H
#define LECTIO_CONTENT_TESTS_URWAFM_P_H

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct AfmGlyph {
  int code;
  std::string name;
  int width;
};

// Every "C" line of the file, in file order; empty when the file is missing.
inline std::vector<AfmGlyph> readUrwAfm(const std::string& fontFile) {
  std::vector<AfmGlyph> glyphs;
  std::ifstream in("/usr/share/fonts/type1/urw-base35/" + fontFile + ".afm");
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, 2, "C ") != 0) continue;
    AfmGlyph glyph{-1, "", -1};
    std::istringstream fields(line);
    std::string field;
    while (std::getline(fields, field, ';')) {
      std::istringstream words(field);
      std::string key;
      words >> key;
      if (key == "C") words >> glyph.code;
      if (key == "WX") words >> glyph.width;
      if (key == "N") words >> glyph.name;
    }
    glyphs.push_back(glyph);
  }
  return glyphs;
}

#endif  // LECTIO_CONTENT_TESTS_URWAFM_P_H
