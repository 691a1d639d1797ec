// Font fixtures for tests of folder fonts: a Debian font copied into a folder under a
// made-up family name (fontTools rewrites the name table), so that only fonts made from
// that folder know the face, and a WMF picture with a line of text in a named family.
#pragma once

#include <cctype>
#include <filesystem>
#include <string>

#include <kel_test/RunCommand.h>

#include "MetafileWriter.h"

namespace kel_test {

// The installed face the fixtures copy, and the family it has on the machine.
constexpr const char* kCopiedFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
constexpr const char* kCopiedFontFamily = "DejaVu Serif";
// A family no installed font bears.
constexpr const char* kFolderOnlyFamily = "Kel Folder Only Serif";

// Writes `target` as a copy of `source` whose family (and full and PostScript names) is
// `family`; false when fontTools could not.
inline bool WriteRenamedFont(const std::string& source, const std::filesystem::path& target,
                             const std::string& family) {
  std::filesystem::create_directories(target.parent_path());
  const std::string script =
      "import sys; from fontTools.ttLib import TTFont; f = TTFont(sys.argv[1]); "
      "fam = sys.argv[3]; ids = {1: fam, 3: fam, 4: fam, 6: fam.replace(' ', ''), 16: fam}; "
      "[setattr(r, 'string', ids[r.nameID]) for r in f['name'].names if r.nameID in ids]; "
      "f.save(sys.argv[2])";
  return RunCommand("/usr/bin/python3 -c \"" + script + "\" '" + source + "' '" +
                    target.string() + "' '" + family + "'")
             .exitCode == 0;
}

// A WMF picture 400 x 100 units with "Kel" in `family`, 70 units to the em, black, on the
// baseline 80 units down.
inline std::string TextWmf(const std::string& family) {
  WmfWriter w;
  w.Record(0x020B, {0, 0}).Record(0x020C, {100, 400});
  std::string face = family;
  face.resize(32, '\0');
  w.Record(0x02FB, {-70, 0, 0, 0, 400, 0, 0, 0, 0}, face);
  w.Select(0).Record(0x012E, {24});
  w.Record(0x0521, {3}, std::string("Kel", 3) + std::string("\0\x50\x00\x0A\x00", 5));
  return w.File(0, 0, 400, 100, 1);
}

// Pixels of two pictures of one size that differ by more than a quarter of the range
// (ImageMagick's compare); -1 when compare could not judge them.
inline int DifferingPixels(const std::filesystem::path& a, const std::filesystem::path& b) {
  const std::string count = RunCommand("compare -metric AE -fuzz 25% '" + a.string() + "' '" +
                                       b.string() + "' null: 2>&1")
                                .output;
  return count.empty() || !std::isdigit(static_cast<unsigned char>(count[0])) ? -1
                                                                               : std::stoi(count);
}

}  // namespace kel_test
