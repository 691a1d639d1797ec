// Not part of the interface: the faces of font folders the application fonts hold beside
// the installed ones, and the choice of one of them for a family name and style.
//
// Thread: any; the functions keep no state. Failure: an empty list, a null answer.
#pragma once

#include <string>
#include <vector>

namespace NSFonts {

struct CFolderFace {
  std::vector<std::string> families;  // folded: blanks dropped, lower case
  std::wstring path;
  int index = 0;   // the face inside a collection file
  int weight = 0;  // fontconfig's scale: 80 regular, 200 bold
  bool italic = false;
};

// The scalable faces fontconfig finds in the folders (and their subfolders), read without
// the process's configuration, so installed fonts are not among them.
std::vector<CFolderFace> ScanFolderFaces(const std::vector<std::wstring>& folders);

// The face of `family` (blanks and case ignored) nearest the style: italic first, then
// weight; null when no face bears the family.
const CFolderFace* BestFolderFace(const std::vector<CFolderFace>& faces, const std::wstring& family,
                                  bool bold, bool italic);

}  // namespace NSFonts
