#include "reader/FontLoader.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "content/font/GfxFont.h"
#include "core/Memory.h"
#include "core/PdfObject.h"
#include "pictor/Fonts.h"
#include "pictor/IRenderer.h"
#include "reader/AfmMetrics.h"
#include "reader/FontResourcesXml.h"
#include "reader/FontTypeCorrection.h"
#include "reader/InstalledFontSelection.h"
#include "reader/PdfFontList.h"
#include "reader/PdfTextStringToWide.h"
#include "reader/StandardFontFiles.h"
#include "reader/Type1GlyphOrder.h"
#include "tessel/File.h"

namespace Lectio {
namespace {

// The name the searches use; fonts without one are searched as Helvetica.
std::wstring SearchName(GfxFont* font) {
  std::wstring name = PdfTextStringToWide(font->baseFontName.get());
  return name.empty() ? std::wstring(L"Helvetica") : name;
}

// The glyph names of a stored program, empty when it cannot be read as one.
std::vector<std::string> StoredGlyphOrder(const std::wstring& path) {
  std::vector<uint8_t> bytes;
  if (!NSFile::CFileBinary::ReadAllBytes(path, bytes)) return {};
  return Type1GlyphOrder(bytes.data(), bytes.size());
}

bool IsType1Kind(GfxFontType type) {
  return type == fontType1 || type == fontType1C || type == fontType1COT;
}

// A deleter of a type of this file's own: a plain function pointer's type information would
// be exported from the shared library with the shared pointer's.
struct FreeProgram {
  void operator()(const unsigned char* bytes) const {
    memFree(const_cast<unsigned char*>(bytes));
  }
};

}  // namespace

const wchar_t* FontFileSuffix(GfxFontType type) {
  switch (type) {
    case fontType1: return L".pfb_t1";
    case fontType1C: return L".pfb_t1c";
    case fontType1COT: return L".pfb_t1cot";
    case fontTrueType: return L".ttf";
    case fontTrueTypeOT: return L".otf";
    case fontCIDType0: return L".cid_0";
    case fontCIDType0C: return L".cid_0c";
    case fontCIDType0COT: return L".cid_0cot";
    case fontCIDType2: return L".cid_2";
    case fontCIDType2OT: return L".cid_2ot";
    default: return L"";
  }
}

std::shared_ptr<const unsigned char> ReadEmbeddedProgram(GfxFont* font, XRefTable* xref,
                                                         size_t* length) {
  *length = 0;
  if (!font->hasEmbeddedProgram() || !xref) return nullptr;
  int read = 0;
  std::shared_ptr<const unsigned char> data(font->readFontProgram(xref, &read), FreeProgram());
  if (!data || read <= 0) return nullptr;
  *length = size_t(read);
  return data;
}

FontLoader::FontLoader(XRefTable* xref, NSFonts::IFontManager* manager, CPdfFontList* list,
                       const std::wstring& workFolder, long rendererType, bool programsInMemory)
    : xref_(xref), manager_(manager), list_(list), workFolder_(workFolder),
      rendererType_(rendererType), programsInMemory_(programsInMemory) {}

void FontLoader::Load(GfxFont* font, PdfFontEntry* entry) {
  const std::wstring name = SearchName(font);
  LoadedFontFile file;
  const bool found = EmbeddedProgram(font, &file) || StoredStandardFont(font, name, &file) ||
                     ExternalFile(font, &file) || InstalledFont(font, name, &file);
  // Unicode first: glyph names the file lacks are found by their Unicode value.
  entry->codeToUnicode = CodeToUnicodeTable(font);
  if (!found) return;
  CodeToGIDResult glyphs = CodeToGIDTable(font, file, manager_, entry->codeToUnicode);
  if (!glyphs.usable) {
    if (file.temporary) NSFile::CFileBinary::Remove(file.path);
    return;
  }
  entry->path = file.path;
  entry->faceIndex = file.faceIndex;
  entry->codeToGID = std::move(glyphs.codeToGID);
  entry->identityGIDs = glyphs.identityGIDs;
  if (file.inMemory) {
    entry->program = file.bytes;
    entry->programLength = file.length;
    // The renderer is given these bytes next: it draws them with the face the manager made.
    if (manager_) manager_->GiveFaceToRenderer();
  }
  // Installed and external files stay untouched: side files go beside our own files only.
  if (rendererType_ == c_nPDFWriter && file.temporary) WriteResources(font, file);
}

namespace {

// A name for a program held in memory alone: unique in the process, so that no two
// programs share a renderer's face.
std::wstring InMemoryName(GfxFontType type) {
  static std::atomic<uint64_t> next{0};
  return L"lectio-font-program-" + std::to_wstring(++next) + FontFileSuffix(type);
}

}  // namespace

// The embedded program, held in memory for a renderer that takes it so, else written out
// with the suffix of its kind (Type 1 kinds get their AFM metrics beside it), then checked
// and re-typed by the font manager.
bool FontLoader::EmbeddedProgram(GfxFont* font, LoadedFontFile* file) {
  if (!font->hasEmbeddedProgram() || !xref_) return false;
  size_t length = 0;
  std::shared_ptr<const unsigned char> data = ReadEmbeddedProgram(font, xref_, &length);
  if (!data) return false;
  file->type = font->fontKind;
  if (programsInMemory_) {
    file->path = InMemoryName(file->type);
    file->inMemory = true;
  } else {
    file->path = WriteTemporary(data.get(), length, FontFileSuffix(file->type));
    if (file->path.empty()) return false;
    file->temporary = true;
    if (IsType1Kind(file->type) && !font->isCIDFont()) WriteAfm(font, file->path);
  }
  // The manager and the tables read the bytes in hand rather than a file; a program the
  // manager refuses, or of a kind without tables, leaves the font to the next source.
  file->bytes = std::move(data);
  file->length = length;
  if (LoadAndCorrectType(file) && file->type != fontUnknownType && file->type != fontType3)
    return true;
  if (file->temporary) NSFile::CFileBinary::Remove(file->path);
  *file = LoadedFontFile();
  return false;
}

void FontLoader::WriteAfm(GfxFont* font, const std::wstring& programPath) {
  const auto* simple = static_cast<Gfx8BitFont*>(font);
  const std::string text = AfmMetrics(xref_, font->fontRef, simple->glyphNames);
  const std::wstring path = WithExtension(programPath, L".afm");
  SaveSideFile(path, NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(text));
}

// The manager's kind of the loaded file (read from its bytes when they are held) corrects the
// declared type.
bool FontLoader::LoadAndCorrectType(LoadedFontFile* file) {
  if (!manager_) return true;  // nothing to ask: the declared type stands
  const bool loaded =
      file->bytes ? manager_->LoadFontFromBytes(file->path, file->bytes, file->length,
                                                file->faceIndex, 10.0, 72, 72)
                  : manager_->LoadFontFromFile(file->path, file->faceIndex, 10.0, 72, 72);
  if (!loaded) return false;
  file->type = CorrectedFontType(file->type, manager_->GetFontType());
  return true;
}

bool FontLoader::Loads(const LoadedFontFile& file) {
  return !manager_ || manager_->LoadFontFromFile(file.path, file.faceIndex, 10.0, 72, 72);
}

// One of the 14 standard fonts, by its exact name: the stored Type 1 program, loaded where
// the build put it. Standard programs are simple fonts: a composite font of such a name is
// left to the other sources.
bool FontLoader::StoredStandardFont(GfxFont* font, const std::wstring& name, LoadedFontFile* file) {
  if (font->isCIDFont()) return false;
  file->path = StandardFontFilePath(name);
  file->type = fontType1;
  // The build's own Type 1 programs: their glyph names, read from the file, spare the font
  // manager a parse of the whole program (the raster renderer parses it once more to draw).
  if (!file->path.empty()) file->glyphOrder = StoredGlyphOrder(file->path);
  if (file->path.empty() || (file->glyphOrder.empty() && !LoadAndCorrectType(file))) {
    *file = LoadedFontFile();
    return false;
  }
  // The document's definition goes beside a copy, never beside the stored program.
  if (rendererType_ == c_nPDFWriter) CopyForPdfWriter(font, file);
  return true;
}

// A file the reader's settings name for the font (configured font files, the standard
// fonts' installed programs, the collection fonts of CID fonts).
bool FontLoader::ExternalFile(GfxFont* font, LoadedFontFile* file) {
  std::unique_ptr<FontLocation> location(font->locateFont(xref_));
  if (!location || location->where != 1 || !location->path) return false;
  file->path = NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(location->path->cstr());
  if (file->path.empty()) return false;
  file->faceIndex = location->faceIndex;
  file->type = font->fontKind != fontUnknownType ? font->fontKind : location->kind;
  // An installed face's glyph order is not the collection's: CIDs go through Unicode.
  if (font->isCIDFont()) {
    file->type = fontCIDType2;
    file->systemFont = true;
  }
  if (!Loads(*file)) return false;
  // The document's definition goes beside a copy, never into a fonts folder.
  if (rendererType_ == c_nPDFWriter) CopyForPdfWriter(font, file);
  return true;
}

// The installed face that best matches the font's name, style and descriptor; Liberation
// Sans in that style when nothing matches, so that text is never lost.
bool FontLoader::InstalledFont(GfxFont* font, const std::wstring& name, LoadedFontFile* file) {
  if (!manager_) return false;
  NSFonts::CFontSelectFormat format = InstalledFontSelection(xref_, font->fontRef, name);
  NSFonts::CFontInfo info;
  bool found = manager_->GetFontInfoByParams(format, &info) && !info.m_wsFontPath.empty();
  if (!found) {
    format.wsName = L"Liberation Sans";
    found = manager_->GetFontInfoByParams(format, &info) && !info.m_wsFontPath.empty();
  }
  if (!found) return false;
  file->path = info.m_wsFontPath;
  file->faceIndex = info.m_lIndex;
  file->type = font->isCIDFont() ? fontCIDType2 : fontTrueType;
  file->systemFont = true;
  if (!Loads(*file)) return false;
  if (rendererType_ == c_nPDFWriter) CopyForPdfWriter(font, file);
  return true;
}

// A renderer that writes PDF embeds an installed face again: it gets a copy of its own in
// the work folder with the document's encoding beside it. Without a copy the installed
// file serves (and gets no side files).
void FontLoader::CopyForPdfWriter(GfxFont* font, LoadedFontFile* file) {
  std::wstring copy;
  FILE* stream = nullptr;
  if (!NSFile::CFileBinary::OpenTempFile(&copy, &stream, L"wb",
                                         font->isCIDFont() ? L".cid_non" : L".non",
                                         workFolder_.empty() ? nullptr : workFolder_.c_str()))
    return;
  std::fclose(stream);
  if (!NSFile::CFileBinary::Copy(file->path, copy)) {
    NSFile::CFileBinary::Remove(copy);
    return;
  }
  list_->AddTemporaryFile(copy);
  file->path = copy;
  file->temporary = true;
  SaveSideFile(FontResourcesPath(copy, false), FontEncodingXml(xref_, font->fontRef));
}

// The document's definition of the font beside its file (".enc" simple, ".cmap" composite).
void FontLoader::WriteResources(GfxFont* font, const LoadedFontFile& file) {
  const bool composite = font->isCIDFont();
  SaveSideFile(FontResourcesPath(file.path, composite),
               FontResourcesXml(xref_, font->fontRef, composite));
}

std::wstring FontLoader::WriteTemporary(const unsigned char* data, size_t size,
                                        const wchar_t* suffix) {
  std::wstring path;
  FILE* stream = nullptr;
  if (!NSFile::CFileBinary::OpenTempFile(&path, &stream, L"wb", suffix,
                                         workFolder_.empty() ? nullptr : workFolder_.c_str()))
    return std::wstring();
  const bool written = std::fwrite(data, 1, size, stream) == size;
  const bool closed = std::fclose(stream) == 0;
  if (!written || !closed) {
    NSFile::CFileBinary::Remove(path);
    return std::wstring();
  }
  list_->AddTemporaryFile(path);
  return path;
}

// Side files go beside our own files in the reader's private folder and are removed with
// it: they are written plainly, without the syncs of a durable replacement, which cost more
// than drawing a page of text.
void FontLoader::SaveSideFile(const std::wstring& path, const std::wstring& text) {
  NSFile::CFileBinary file;
  if (!file.CreateFileW(path)) return;
  const bool written = file.WriteStringUTF8(text);
  if (file.CloseFile() && written)
    list_->AddTemporaryFile(path);
  else
    NSFile::CFileBinary::Remove(path);
}

}  // namespace Lectio
