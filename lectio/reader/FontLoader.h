// Loading one PDF font for the renderer: the font file it is drawn from (the embedded
// program written out, or held in memory for a renderer that takes it so, a stored standard
// font, an external file the reader's settings name, or the best installed face), that file checked by the font manager, the code-to-glyph and
// code-to-Unicode tables, and the side files a renderer may read beside the file (AFM
// metrics of Type 1 programs; for a renderer that writes PDF, the font resources document).
//
// Owner: the device makes one per font it loads, on the stack; nothing given is owned.
// Thread: the drawing thread that reserved the font's entry; it fills the entry without the
// list's lock (the list publishes it). Failure: a font no file can be had for leaves the
// entry without a path; nothing throws.
#ifndef LECTIO_READER_FONTLOADER_H
#define LECTIO_READER_FONTLOADER_H

#include <cstddef>
#include <memory>
#include <string>

#include "reader/FontCodeTables.h"

class GfxFont;
class XRefTable;
namespace NSFonts {
class IFontManager;
}

namespace Lectio {

class CPdfFontList;
struct PdfFontEntry;

class FontLoader {
 public:
  // `workFolder`: where font files are written (the system's temporary folder when empty);
  // `rendererType`: the renderer's IRenderer::get_Type answer; `programsInMemory`: the
  // renderer takes embedded programs in memory (IPictorRenderer::put_FontProgram), so they
  // are not written to files.
  FontLoader(XRefTable* xref, NSFonts::IFontManager* manager, CPdfFontList* list,
             const std::wstring& workFolder, long rendererType, bool programsInMemory = false);

  // Fills the reserved entry of a font that is not Type 3; the caller marks it ready.
  void Load(GfxFont* font, PdfFontEntry* entry);

 private:
  // The sources, tried in this order until one gives a usable file.
  bool EmbeddedProgram(GfxFont* font, LoadedFontFile* file);
  bool StoredStandardFont(GfxFont* font, const std::wstring& name, LoadedFontFile* file);
  bool ExternalFile(GfxFont* font, LoadedFontFile* file);
  bool InstalledFont(GfxFont* font, const std::wstring& name, LoadedFontFile* file);

  void WriteAfm(GfxFont* font, const std::wstring& programPath);
  bool LoadAndCorrectType(LoadedFontFile* file);
  bool Loads(const LoadedFontFile& file);
  void CopyForPdfWriter(GfxFont* font, LoadedFontFile* file);
  void WriteResources(GfxFont* font, const LoadedFontFile& file);

  // A new uniquely named file in the work folder holding the bytes; empty on failure.
  std::wstring WriteTemporary(const unsigned char* data, size_t size, const wchar_t* suffix);
  void SaveSideFile(const std::wstring& path, const std::wstring& text);

  XRefTable* xref_;
  NSFonts::IFontManager* manager_;
  CPdfFontList* list_;
  std::wstring workFolder_;
  long rendererType_;
  bool programsInMemory_;
};

// The font file's suffix by the program's kind ("" for an unrecognised one).
const wchar_t* FontFileSuffix(GfxFontType type);

// The font's embedded program read whole (its filters decoded); null, with 0 in `length`,
// when it has none or it cannot be read.
std::shared_ptr<const unsigned char> ReadEmbeddedProgram(GfxFont* font, XRefTable* xref,
                                                         size_t* length);

}  // namespace Lectio

#endif  // LECTIO_READER_FONTLOADER_H
