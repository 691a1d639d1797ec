// The fonts check: lists the installed fonts (fontconfig) and those of extra folders,
// writes the fonts cache that editor pages read, and answers the application fonts (the
// installed ones and the faces of the extra folders).
//
// Files written into the cache folder, each replaced as one step so that a reader
// sees a whole file or none:
// - "AllFonts.js": `window["__fonts_files"] = [paths];` and
//   `window["__fonts_infos"] = [[family, file index, face index, bold, italic], ...];`
//   (bold and italic are 0 or 1), sorted by family, then bold, then italic;
// - "AllFonts.js.1": the same list for older editors;
// - "fonts.log": a first line "VANTOR_FONTS_VERSION_1", then one font file path a line;
// - by CheckThumbnails: "fonts_thumbnail.png" and "fonts_thumbnail@2x.png", one white
//   16 pixels wide strip per font, 28 and 56 pixels high.
// Not done yet: the thumbnails show no glyphs.
//
// Owner: the caller (the fonts-check thread); one thread at a time. Failure: Check
// answers null when the cache cannot be written or the breaker stopped it.
#pragma once

#include "pictor/Fonts.h"

#include <string>
#include <vector>

namespace NSFonts {

// Asked once per font while the worker runs: false stops it early.
class IApplicationFontsWorkerBreaker {
 public:
  virtual bool IsFontsWorkerRunned() = 0;

 protected:
  virtual ~IApplicationFontsWorkerBreaker() = default;
};

}  // namespace NSFonts

class CApplicationFontsWorker {
 public:
  CApplicationFontsWorker() = default;
  CApplicationFontsWorker(const CApplicationFontsWorker&) = delete;
  CApplicationFontsWorker& operator=(const CApplicationFontsWorker&) = delete;

  std::wstring m_sDirectory;                   // the fonts cache folder, '/' separators
  bool m_bIsUseSystemFonts = true;             // the fonts fontconfig knows
  std::vector<std::wstring> m_arAdditionalFolders;  // their font files too (one level)
  bool m_bIsNeedThumbnails = false;
  bool m_bSeparateThumbnails = false;
  bool m_bIsUseOpenType = false;
  bool m_bIsUseAllVersions = false;

  // Not owned; must outlive Check.
  void SetBreaker(NSFonts::IApplicationFontsWorkerBreaker* breaker) { m_pBreaker = breaker; }

  // Writes the cache; the caller owns the answer (one reference).
  NSFonts::IApplicationFonts* Check();
  // Writes the thumbnails of the fonts the last Check listed; false on failure.
  bool CheckThumbnails();

 private:
  struct Face {
    std::string family;
    std::string path;
    int index = 0;
    bool bold = false, italic = false;
  };
  bool Running();

  NSFonts::IApplicationFontsWorkerBreaker* m_pBreaker = nullptr;
  std::vector<Face> m_arFaces;
};
