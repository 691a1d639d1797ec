// The renderer device's text: fonts loaded once per reader into the shared font list, and
// each glyph drawn as a one-glyph text command under its own matrix.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "content/GfxState.h"
#include "content/font/FoFiTrueType.h"
#include "content/font/GfxFont.h"
#include "core/Memory.h"
#include "core/ToUnicodeMap.h"
#include "pictor/Fonts.h"
#include "pictor/IRenderer.h"
#include "pictor/PictorRenderer.h"
#include "reader/AfmMetrics.h"
#include "reader/FontResourcesXml.h"
#include "reader/FontStyleName.h"
#include "reader/PdfFontList.h"
#include "reader/RendererOutputDev.h"
#include "reader/RendererUnits.h"
#include "reader/StandardFontFiles.h"
#include "tessel/File.h"

namespace Lectio {
namespace {

// The font file's suffix by the program's kind (files of our own, told apart by name).
const wchar_t* SuffixOf(GfxFontType kind) {
  switch (kind) {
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

std::string Narrow(const std::wstring& path) {
  return NSFile::CUtf8Converter::GetUtf8StringFromUnicode(path);
}

// The font's ToUnicode map as a table of first code points (one reference taken and dropped).
std::vector<uint32_t> UnicodeTable(GfxFont* font) {
  std::vector<uint32_t> table;
  ToUnicodeMap* map = font->isCIDFont() ? static_cast<GfxCIDFont*>(font)->getToUnicode()
                                        : static_cast<Gfx8BitFont*>(font)->getToUnicode();
  if (!map) return table;
  const unsigned length = std::min(map->getLength(), 65536u);
  table.resize(length);
  for (unsigned c = 0; c < length; ++c) {
    unsigned units[8];
    table[c] = map->mapToUnicode(c, units, 8) > 0 ? units[0] & 0xFFFF
                                                  : (font->isCIDFont() ? 0 : c);
  }
  map->decRefCount();
  return table;
}

// Codes of a simple font to glyph indices through a TrueType program's cmaps.
std::vector<int> TrueTypeCodes(Gfx8BitFont* font, const std::wstring& path, int face) {
  std::vector<int> table;
  std::unique_ptr<FoFiTrueType> program(FoFiTrueType::load(Narrow(path).c_str(), face));
  if (!program) return table;
  int* map = font->getCodeToGIDMap(program.get());
  if (!map) return table;
  table.assign(map, map + 256);
  for (int& gid : table)
    if (gid < 0) gid = 0;
  memFree(map);
  return table;
}

}  // namespace

// A font program written to the working folder; empty when it cannot be written.
std::wstring RendererOutputDev::WriteTemporaryFont(const unsigned char* data, unsigned size,
                                                   const wchar_t* suffix) {
  std::wstring path;
  FILE* file = nullptr;
  if (!NSFile::CFileBinary::OpenTempFile(&path, &file, L"wb", suffix,
                                         tempFolder_.empty() ? nullptr : tempFolder_.c_str()))
    return std::wstring();
  const bool written = std::fwrite(data, 1, size, file) == size;
  std::fclose(file);
  fontList_->AddTemporaryFile(path);
  return written ? path : std::wstring();
}

// A file beside a font file, removed with the font list's files.
void RendererOutputDev::WriteSideFile(const std::wstring& path, const std::string& text) {
  if (NSFile::CFileBinary::SaveToFile(path, NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(text), false))
    fontList_->AddTemporaryFile(path);
}

std::shared_ptr<const PdfFontEntry> RendererOutputDev::FontEntry(GfxFont* font) {
  if (!fontList_ || !font) return nullptr;
  const CPdfFontList::Key key{font->fontRef.num, font->fontRef.gen};
  std::shared_ptr<const PdfFontEntry> entry;
  if (!fontList_->FindOrReserve(key, &entry)) return entry;
  entry = LoadFont(font);
  fontList_->Publish(key, entry);
  return fontList_->Find(key);
}

// Writes or finds the font's program, then builds its code tables. A font whose program
// cannot be had is drawn with Liberation Sans (bold and italic as its descriptor says).
std::shared_ptr<const PdfFontEntry> RendererOutputDev::LoadFont(GfxFont* font) {
  auto entry = std::make_shared<PdfFontEntry>();
  if (font->fontKind == fontType3) {
    entry->type3 = true;
    return entry;
  }
  if (font->baseFontName)
    entry->fontName = NSFile::CUtf8Converter::GetUnicodeFromCharPtr(font->baseFontName->cstr(),
                                                                     long(font->baseFontName->length()));
  std::unique_ptr<FontLocation> location(font->locateFont(xref_));
  GfxFontType kind = location ? location->kind : fontUnknownType;
  if (location && location->where == 0) {
    int length = 0;
    unsigned char* data = font->readFontProgram(xref_, &length);
    if (data && length > 0) entry->fontPath = WriteTemporaryFont(data, unsigned(length), SuffixOf(kind));
    memFree(data);
    // Type 1 programs get their metrics beside them.
    if (!entry->fontPath.empty() && !font->isCIDFont() &&
        (kind == fontType1 || kind == fontType1C || kind == fontType1COT))
      WriteSideFile(WithExtension(entry->fontPath, L".afm"),
                    AfmMetrics(xref_, font->fontRef, static_cast<Gfx8BitFont*>(font)->glyphNames));
  } else if (location && location->path) {
    entry->fontPath = NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(location->path->cstr());
    entry->faceIndex = location->faceIndex;
  } else if (const char* standard =
                 font->isCIDFont() ? nullptr : static_cast<Gfx8BitFont*>(font)->standardAlias) {
    const unsigned char* data = nullptr;
    unsigned size = 0;
    if (FindStandardFontFile(NSFile::CUtf8Converter::GetUnicodeFromCharPtr(std::string(standard)),
                             &data, &size))
      entry->fontPath = WriteTemporaryFont(data, size, L".base");
  }
  if (!entry->fontPath.empty() && fontManager_ &&
      !fontManager_->LoadFontFromFile(entry->fontPath, entry->faceIndex, 10, 72, 72))
    entry->fontPath.clear();
  if (entry->fontPath.empty() && fontManager_) {
    // The installed font of the name and style, else Liberation Sans in that style.
    NSFonts::CFontSelectFormat format;
    format.wsName = entry->fontName.empty() ? L"Helvetica" : entry->fontName;
    ParseFontStyleFromName(&format.wsName, &format);
    format.bBold = format.bBold || (font->descriptorFlags & fontBold) != 0;
    format.bItalic = format.bItalic || (font->descriptorFlags & fontItalic) != 0;
    NSFonts::CFontInfo info;
    bool found = fontManager_->GetFontInfoByParams(format, &info);
    if (!found) {
      format.wsName = L"Liberation Sans";
      found = fontManager_->GetFontInfoByParams(format, &info);
    }
    if (found && fontManager_->LoadFontFromFile(info.m_wsFontPath, info.m_lIndex, 10, 72, 72)) {
      entry->fontPath = info.m_wsFontPath;
      entry->faceIndex = info.m_lIndex;
      kind = font->isCIDFont() ? fontCIDType2 : fontTrueType;
      location.reset();
    }
  }
  entry->codeToUnicode = UnicodeTable(font);
  // Glyph tables need the font manager; a reader made without fonts has none.
  if (entry->fontPath.empty() || !fontManager_) return entry;
  // A renderer that writes PDF gets the document's definition of the font beside the file
  // it embeds again (files of our own only: installed fonts stay as they are).
  if (rendererType_ == c_nPDFWriter && location && location->where == 0)
    NSFile::CFileBinary::SaveToFile(FontResourcesPath(entry->fontPath, font->isCIDFont()),
                                    FontResourcesXml(xref_, font->fontRef, font->isCIDFont()),
                                    false);
  const bool trueType = fontManager_->GetFontType() == L"TrueType";
  if (!font->isCIDFont()) {
    auto* simple = static_cast<Gfx8BitFont*>(font);
    if (trueType) {
      entry->codeToGid = TrueTypeCodes(simple, entry->fontPath, entry->faceIndex);
    } else {
      entry->codeToGid.assign(256, 0);
      for (int code = 0; code < 256; ++code) {
        unsigned gid = 0;
        if (const char* name = simple->glyphNames[code])
          gid = fontManager_->GetNameIndex(NSFile::CUtf8Converter::GetUnicodeFromCharPtr(name, long(std::strlen(name))));
        if (gid == 0 && size_t(code) < entry->codeToUnicode.size() && entry->codeToUnicode[size_t(code)] > 0x20)
          gid = fontManager_->GetGIDByUnicode(entry->codeToUnicode[size_t(code)]);
        entry->codeToGid[size_t(code)] = int(gid);
      }
    }
    return entry;
  }
  auto* cid = static_cast<GfxCIDFont*>(font);
  if (location && location->where == 0) {
    if (!cid->cidToGlyph.empty()) {
      entry->codeToGid = cid->cidToGlyph;
    } else if (kind == fontCIDType0COT) {
      std::unique_ptr<FoFiTrueType> program(FoFiTrueType::load(Narrow(entry->fontPath).c_str(), 0));
      int count = 0;
      int* map = program ? program->getCIDToGIDMap(&count) : nullptr;
      if (map && count > 0) entry->codeToGid.assign(map, map + count);
      memFree(map);
      if (entry->codeToGid.empty()) entry->identityGids = true;
    } else {
      entry->identityGids = true;
    }
  } else {
    // An installed face: CIDs reach its glyphs through their Unicode values.
    entry->codeToGid.assign(entry->codeToUnicode.size(), 0);
    for (size_t c = 0; c < entry->codeToUnicode.size(); ++c)
      if (entry->codeToUnicode[c]) entry->codeToGid[c] = int(fontManager_->GetGIDByUnicode(entry->codeToUnicode[c]));
  }
  return entry;
}

void RendererOutputDev::updateFont(GfxState* state) {
  if (!fontList_ || !state->getFont()) return;
  std::shared_ptr<const PdfFontEntry> entry = FontEntry(state->getFont());
  renderer_->put_FontSize(state->getFontSize());
  if (!entry || entry->fontPath.empty()) return;
  renderer_->put_FontPath(entry->fontPath);
  if (raster_) raster_->put_FontFaceIndex(entry->faceIndex);
  renderer_->put_FontName(entry->fontName);
}

void RendererOutputDev::beginStringOp(GfxState*) {
  if (!drawingSuppressed_) renderer_->BeginCommand(c_nTextType);
}

void RendererOutputDev::endStringOp(GfxState* state) {
  if (drawingSuppressed_) return;
  if (state->getRender() >= 4) updateFont(state);
  renderer_->EndCommand(c_nTextType);
}

void RendererOutputDev::endTextObject(GfxState* state) {
  if (!Skip()) ApplyClip(state);
}

void RendererOutputDev::drawChar(GfxState* state, double x, double y, double dx, double dy,
                                 double, double, unsigned code, int, const unsigned*, int) {
  if (drawingSuppressed_ || !fontList_) return;
  GfxFont* font = state->getFont();
  if (!font) return;
  // Entries do not change once ready: the last one is kept for the glyphs that follow.
  const CPdfFontList::Key key{font->fontRef.num, font->fontRef.gen};
  if (!lastEntry_ || key != lastKey_) {
    lastEntry_ = fontList_->Find(key);
    lastKey_ = key;
  }
  const std::shared_ptr<const PdfFontEntry> entry = lastEntry_;
  if (!entry || entry->type3 || entry->fontPath.empty()) return;
  const int render = state->getRender();
  if (render == 3) return;

  // The glyph's matrix: glyph space (y down, unit size) to the page in points, y down.
  const double* tm = state->getTextMat();
  const double* ctm = state->getCTM();
  const double h = state->getHorizScaling();
  const double t0 = tm[0] * h, t1 = tm[1] * h, t2 = tm[2], t3 = tm[3];
  const double s = std::min(std::hypot(t0, t1), std::hypot(t2, t3));
  if (!(s > 0) || !std::isfinite(s)) return;
  double oldSize = 10;
  renderer_->get_FontSize(&oldSize);
  const double size = oldSize * s;
  double sign = -1;
  if (size > 0) {
    renderer_->put_FontSize(size);
  } else {
    renderer_->put_FontSize(-size);
    sign = 1;
  }
  double m[6] = {(t0 * ctm[0] + t1 * ctm[2]) / s,
                 -(t0 * ctm[1] + t1 * ctm[3]) / s,
                 sign * (t2 * ctm[0] + t3 * ctm[2]) / s,
                 -sign * (t2 * ctm[1] + t3 * ctm[3]) / s,
                 ctm[0] * x + ctm[2] * y + ctm[4],
                 state->getPageHeight() - (ctm[1] * x + ctm[3] * y + ctm[5])};
  const double r = std::min(std::hypot(m[0], m[1]), std::hypot(m[2], m[3]));
  if (r > 0.001) {
    for (int i = 0; i < 4; ++i) m[i] /= r;
    double current = 1;
    renderer_->get_FontSize(&current);
    renderer_->put_FontSize(current * r);
  }
  double sx = 0, sy = 0;
  ApplyTransform(m, &sx, &sy, true);

  std::wstring text;
  if (code < entry->codeToUnicode.size())
    text.assign(1, wchar_t(entry->codeToUnicode[code] & 0xFFFF));
  else if (font->isCIDFont())
    text.assign(1, wchar_t(code & 0xFFFF));
  unsigned gid = 0;
  bool hasGid = false;
  if (code < entry->codeToGid.size()) {
    gid = unsigned(entry->codeToGid[code]);
    hasGid = gid != 0;
  } else if ((!font->isCIDFont() && text.empty()) || entry->identityGids) {
    gid = code == 0 ? 0xFFFE : code;
    hasGid = true;
  }
  const double wMm = ToMm(dx), hMm = ToMm(dy);
  if (render == 0 || render == 2 || render == 4 || render == 6)
    renderer_->CommandDrawTextEx(text, hasGid ? &gid : nullptr, hasGid ? 1 : 0, 0, 0, wMm, hMm);
  if (render == 1 || render == 2 || render == 5 || render == 6) {
    renderer_->BeginCommand(c_nStrokeTextType);
    renderer_->PathCommandEnd();
    if (gid != 0)
      renderer_->PathCommandTextEx(text, &gid, 1, 0, 0, wMm, hMm);
    else
      renderer_->PathCommandText(text, 0, 0, wMm, hMm);
    renderer_->DrawPath(c_nStroke);
    renderer_->EndCommand(c_nStrokeTextType);
  }
  if (render >= 4) {
    TextClipGlyph glyph;
    renderer_->get_FontName(&glyph.fontName);
    renderer_->get_FontPath(&glyph.fontPath);
    renderer_->get_FontSize(&glyph.fontSize);
    renderer_->get_FontStyle(&glyph.fontStyle);
    std::copy(m, m + 6, glyph.matrix);
    glyph.gid = gid;
    if (clipStack_.empty()) clipStack_.emplace_back();
    clipStack_.back().textClip.push_back(glyph);
    clipChanged_ = true;
  }
  renderer_->put_FontSize(oldSize);
}

void RendererOutputDev::SendTextClip(const ClipLevel& level) {
  renderer_->BeginCommand(c_nClipType);
  renderer_->put_ClipMode(0);
  renderer_->StartConvertCoordsToIdentity();
  for (const TextClipGlyph& glyph : level.textClip) {
    renderer_->put_FontName(glyph.fontName);
    renderer_->put_FontPath(glyph.fontPath);
    renderer_->put_FontSize(glyph.fontSize);
    renderer_->put_FontStyle(glyph.fontStyle);
    double sx = 0, sy = 0;
    ApplyTransform(glyph.matrix, &sx, &sy, true);
    if (glyph.gid != 0) renderer_->PathCommandTextExCHAR(0, long(glyph.gid), 0, 0, 0, 0);
  }
  renderer_->EndCommand(c_nPathType);
  renderer_->EndCommand(c_nClipType);
  renderer_->PathCommandEnd();
  renderer_->EndConvertCoordsToIdentity();
}

}  // namespace Lectio
