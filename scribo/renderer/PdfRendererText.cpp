// CPdfRenderer: text. Drawing calls resolve the font state to a font file and a Type 0 font,
// encode their characters or glyph indices as two-byte codes and queue one text command
// each; the command manager writes the queue as text objects in which glyphs on one baseline
// share a TJ run and state operators appear only where the state changes.
#include <cmath>
#include <cstdio>
#include <optional>

#include "document/Document.h"
#include "document/GraphicsState.h"
#include "document/Pages.h"
#include "document/TextLine.h"
#include "fonts/FontCidTrueType.h"
#include "pictor/Fonts.h"
#include "renderer/TextCommands_p.h"
#include "scribo/PdfRenderer.h"
#include "renderer/Guarded_p.h"

#include <tessel/HostStreams.h>
#include <tessel/StringExt.h>

using ScriboRenderer::CRendererCommandBase;
using ScriboRenderer::CRendererTextCommand;
using ScriboRenderer::kPointsPerMm;

namespace {

// Code points of a wide string; UTF-16 surrogate pairs join. Text holding a lone surrogate
// gives nothing, so it is refused whole: skipping it cut the text or swallowed its neighbour.
std::vector<uint32_t> CodePoints(const std::wstring& text) {
  std::vector<uint32_t> out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const uint32_t unit = uint32_t(text[i]);
    if (unit >= 0xDC00 && unit <= 0xDFFF) return {};
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // A high surrogate at the very end gets 0 as its partner, fails the range test and so
      // refuses the text.
      const uint32_t next = i + 1 < text.size() ? uint32_t(text[i + 1]) : 0;
      if (next < 0xDC00 || next > 0xDFFF) return {};
      // For D83D DE00: 0x3D shifted by 10 is 0xF400, plus 0x10000 is 0x1F400, plus 0x200 gives
      // U+1F600.
      out.push_back(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
      ++i;
      continue;
    }
    // Where wchar_t has 32 bits, a character above U+FFFF arrives as one unit and passes through
    // here unchanged.
    out.push_back(unit);
  }
  return out;
}

// How far on the page (points) a glyph joined to a run may land from the caller's x: far
// below what any device shows, and what keeps runs long when callers place glyphs by widths
// finer than the whole thousandths the font writes.
constexpr double kPageTolerance = 0.005;

// That distance in the units of the text space under `t`: the tolerance divided by the
// largest stretch of the matrix (bounded by the root of its squared entries).
double LineTolerance(const CPdfRenderer::CTransform& t) {
  // The root of the squares is never below the true stretch, so the tolerance errs on the strict
  // side: a plain scale of 2 gives about 2.83 and a tolerance near 0.0018. A zero or non-finite
  // matrix falls back to the page value.
  const double stretch = std::sqrt(t.m11 * t.m11 + t.m12 * t.m12 + t.m21 * t.m21 + t.m22 * t.m22);
  return std::isfinite(stretch) && stretch > 0 ? kPageTolerance / stretch : kPageTolerance;
}

// The pseudo-font of the text layer of scanned pages: invisible, stretched over its box. No
// such font is installed; only its widths matter, and a common font's serve.
const wchar_t* const kInvisibleFont = L"DjvuEmptyFont";
const wchar_t* const kInvisibleFontFile = L"Arial";

}  // namespace

// Command manager.

CRendererTextCommand* CPdfRenderer::CCommandManager::AddText(std::vector<uint8_t> codes, double x,
                                                             double y) {
  auto command = std::make_unique<CRendererTextCommand>(std::move(codes), x, y);
  CRendererTextCommand* added = command.get();
  Add(std::move(command));
  // The queue owns the command; the pointer lets the caller fill in font, size and colour. It must
  // not be used after a Flush, which empties the queue.
  return added;
}

void CPdfRenderer::CCommandManager::Add(std::unique_ptr<CRendererCommandBase> command) {
  if (!command) return;
  m_vCommands.push_back(std::move(command));
}

// Writes the queue as one text object under the manager's single transform, then empties it. The
// locals remember what was last written, so an operator appears only on a change. Without a page
// the queue is dropped.
void CPdfRenderer::CCommandManager::Flush() {
  Scribo::CPage* page = m_pOwner->m_pPage;
  if (m_vCommands.empty() || !page) {
    Clear();
    return;
  }
  page->GrSave();
  const CTransform& t = m_oTransform;
  page->SetTransform(t.m11, t.m12, t.m21, t.m22, t.dx, t.dy);
  page->BeginText();
  Scribo::CTextLine line(LineTolerance(t));
  // The null font and negative size make the first command write its font. The rest start as
  // black, opaque, unspaced, filled and at 100 per cent, so a command with those values writes no
  // operator for them.
  Scribo::CFontCidTrueType* font = nullptr;
  double size = -1;
  long color = 0;
  unsigned char alpha = 255;
  double space = 0;
  int mode = 0;
  bool fauxBold = false;
  double scaling = 100;
  bool fauxItalic = false;
  double lineWidth = -1;
  for (const auto& base : m_vCommands) {
    // The cast is unchecked: anything handed to Add has to be a text command.
    const auto& c = static_cast<const CRendererTextCommand&>(*base);
    if (c.m_pFont != font || std::fabs(c.m_dSize - size) > 0.001) {
      // Glyphs waiting in the line were placed under the old state. They are written before every
      // state operator in this loop, or they would be shown with the new font, colour or spacing.
      line.Flush(page);
      page->SetFontAndSize(c.m_pFont, c.m_dSize);
      font = c.m_pFont;
      size = c.m_dSize;
    }
    if (c.m_lColor != color) {
      line.Flush(page);
      // Red is in the lowest byte: 0x336699 gives r 0x99, g 0x66 and b 0x33. The stroke colour is
      // set as well, because the imitated bold also strokes the glyphs.
      const auto r = uint8_t(c.m_lColor), g = uint8_t(c.m_lColor >> 8),
                 b = uint8_t(c.m_lColor >> 16);
      page->SetFillColor(r, g, b);
      page->SetStrokeColor(r, g, b);
      color = c.m_lColor;
    }
    if (c.m_nAlpha != alpha) {
      line.Flush(page);
      page->SetFillAlpha(c.m_nAlpha);
      page->SetStrokeAlpha(c.m_nAlpha);
      alpha = c.m_nAlpha;
    }
    if (std::fabs(c.m_dCharSpace - space) > 0.001) {
      line.Flush(page);
      page->SetCharSpace(c.m_dCharSpace);
      space = c.m_dCharSpace;
    }
    if (c.m_nRenderMode != mode || c.m_bFauxBold != fauxBold) {
      line.Flush(page);
      mode = c.m_nRenderMode;
      fauxBold = c.m_bFauxBold;
      // A missing bold face is imitated by filling and stroking (mode 2), with a line that grows
      // with the size: 0.343 at 12 points, 0.686 at 24. Other modes are passed on unchanged, so
      // invisible text stays invisible.
      if (fauxBold && mode == 0) {
        const double width = size / 12 * 0.343;
        if (std::fabs(width - lineWidth) > 0.001) {
          page->SetLineWidth(width);
          lineWidth = width;
        }
        page->SetTextRenderingMode(2);
      } else {
        page->SetTextRenderingMode(mode);
      }
    }
    if (std::fabs(c.m_dHorScaling - scaling) > 0.001) {
      line.Flush(page);
      page->SetHorizontalScaling(c.m_dHorScaling);
      scaling = c.m_dHorScaling;
    }
    if (c.m_bFauxItalic != fauxItalic) {
      line.Flush(page);
      // A missing italic face is imitated by a slant: a point 10 units above the baseline moves
      // 2.6 to the right.
      page->SetTextMatrix(1, 0, c.m_bFauxItalic ? 0.26 : 0, 1, 0, 0);
      fauxItalic = c.m_bFauxItalic;
    }
    // Codes are two bytes, high byte first, so 0x01 0x02 is 0x0102. The width is looked up for the
    // first code.
    const uint16_t first =
        c.m_vCodes.size() >= 2 ? uint16_t(c.m_vCodes[0] << 8 | c.m_vCodes[1]) : 0;
    // A glyph moves the next by its width plus Tc, and TJ shifts too are scaled by Tz. The
    // width is the one the font writes (whole thousandths) and the state holds the size, Tc
    // and Tz as written, so the line moves its pen exactly as a reader does.
    const Scribo::CGrState& state = *page->GetGrState();
    const double writtenSize = state.m_dFontSize;
    // A width of 500 at size 12 is 6; with a character space of 0.5 the advance is 6.5, and a
    // horizontal scaling of 50 halves it to 3.25.
    const double width = font ? font->GetWidth(first) / 1000.0 * writtenSize : 0;
    const double scale = state.m_dHorizontalScaling / 100;
    const double advance = (width + state.m_dCharSpace) * scale;
    const uint8_t* codes = c.m_vCodes.data();
    const size_t length = c.m_vCodes.size();
    // A command the current run cannot take closes that run and is offered to a fresh one. If that
    // refuses too, it is drawn by itself at its own position.
    if (!line.Add(codes, length, c.m_dX, c.m_dY, advance, writtenSize * scale)) {
      line.Flush(page);
      if (!line.Add(codes, length, c.m_dX, c.m_dY, advance, writtenSize * scale)) {
        page->DrawText(c.m_dX, c.m_dY, codes, length);
      }
    }
  }
  // The last run is still waiting and has to be written while the text object is open.
  line.Flush(page);
  page->EndText();
  page->GrRestore();
  Clear();
}

// Renderer.

void CPdfRenderer::FlushCommands() {
  if (m_pCommands) m_pCommands->Flush();
}

// Both axes are flipped around the transform: the page point is turned back to y-down,
// transformed, and flipped again. This negates m12 and m21 and moves the page height into the
// offsets. With m22 = 2, a height of 297 and dy = 0, the vertical offset is (297 - 594) *
// kPointsPerMm, which keeps the top edge in place.
CPdfRenderer::CTransform CPdfRenderer::PageTransform() const {
  const CTransform& t = m_oTransform;
  const double h = m_dPageHeight;
  return CTransform{t.m11,
                    -t.m12,
                    -t.m21,
                    t.m22,
                    (t.m21 * h + t.dx) * kPointsPerMm,
                    (h - t.m22 * h - t.dy) * kPointsPerMm};
}

// Resolves the font state to a document font. An explicit path wins over a search by name. The
// bold and italic imitations are switched on only where the style was asked for and the font found
// lacks it.
void CPdfRenderer::UpdateFont() {
  // Cleared before the search, so a font that cannot be found is not looked up again for each text
  // call; m_pFont stays null and encoding fails until the flag is set again.
  m_bNeedUpdateTextFont = false;
  std::wstring path = m_oFont.m_wsPath;
  int faceIndex = m_oFont.m_nFaceIndex;
  if (path.empty()) {
    GetFontPath(m_oFont.m_wsName, m_oFont.m_bBold, m_oFont.m_bItalic, &path, &faceIndex);
  }
  m_bFauxBold = m_bFauxItalic = false;
  m_pFont = nullptr;
  if (path.empty()) return;
  m_pFont = GetFont(path, faceIndex);
  if (!m_pFont) return;
  if (m_oFont.m_bItalic && !m_pFont->IsItalic()) m_bFauxItalic = true;
  if (m_oFont.m_bBold && !m_pFont->IsBold()) m_bFauxBold = true;
}

bool CPdfRenderer::GetFontPath(const std::wstring& name, bool bold, bool italic, std::wstring* path,
                               int* faceIndex) {
  // Earlier answers are reused on an exact match of name, bold and italic. Failed searches are not
  // recorded and are asked again.
  for (const TFontPath& record : m_vFontPaths) {
    if (record.name == name && record.bold == bold && record.italic == italic) {
      *path = record.path;
      *faceIndex = record.faceIndex;
      return true;
    }
  }
  if (!m_pFontManager) return false;
  NSFonts::CFontSelectFormat format;
  format.wsName = name == kInvisibleFont ? kInvisibleFontFile : name;
  format.bBold = bold;
  format.bItalic = italic;
  NSFonts::CFontInfo info;
  if (!m_pFontManager->GetFontInfoByParams(format, &info) || info.m_wsFontPath.empty()) {
    return false;
  }
  *path = info.m_wsFontPath;
  *faceIndex = info.m_lIndex;
  // Stored under the name that was asked for, which may differ from the font found, so the next
  // identical request matches.
  m_vFontPaths.push_back({name, bold, italic, *path, *faceIndex});
  return true;
}

// Returns the document's font for this file and face, making it on first use. Looking there first
// lets all text in one face share a single font. Null means that the text cannot be drawn.
Scribo::CFontCidTrueType* CPdfRenderer::GetFont(const std::wstring& path, int faceIndex) {
  if (path.empty() || !m_pDocument) return nullptr;
  if (auto* font = m_pDocument->FindCidTrueTypeFont(path, faceIndex)) return font;
  if (!m_pFontManager || !m_pFontManager->LoadFontFromFile(path, faceIndex, 10, 72, 72)) {
    NSSystemUtils::WriteHostLine(stdout, "Scribo: Can't load fontfile " + NSStringExt::WideToUtf8(path));
    return nullptr;
  }
  // The file is loaded in the font manager first to learn its kind; kinds other than these three
  // are turned down before the document gets a font for them.
  const std::wstring kind = m_pFontManager->GetFontType();
  if (kind != L"TrueType" && kind != L"OpenType" && kind != L"CFF") return nullptr;
  return m_pDocument->CreateCidTrueTypeFont(path, faceIndex);
}

// Brings m_pFont up to date and gives two bytes per character, high byte first: code 0x0123
// becomes 01 23. With glyph indices, unicodes must hold one value for each of them. If one item
// has no code the whole string fails, and what codes holds by then is not to be used.
bool CPdfRenderer::EncodeString(const uint32_t* unicodes, size_t count, const uint32_t* gids,
                                std::vector<uint8_t>* codes) {
  if (m_bNeedUpdateTextFont) UpdateFont();
  if (!m_pFont) return false;
  codes->clear();
  codes->reserve(2 * count);
  for (size_t i = 0; i < count; ++i) {
    const std::optional<uint16_t> code =
        gids ? m_pFont->EncodeGID(gids[i], &unicodes[i], 1) : m_pFont->EncodeUnicode(unicodes[i]);
    if (!code) return RefuseUncodable(m_pFont, unicodes + i, 1);
    codes->push_back(uint8_t(*code >> 8));
    codes->push_back(uint8_t(*code));
  }
  return true;
}

// Encodes one glyph that may stand for several characters, such as a ligature for U+0066 U+0069;
// the characters are handed to the font along with the glyph.
bool CPdfRenderer::EncodeGID(uint32_t gid, const uint32_t* unicodes, size_t count,
                             std::vector<uint8_t>* codes) {
  if (m_bNeedUpdateTextFont) UpdateFont();
  if (!m_pFont) return false;
  const std::optional<uint16_t> code = m_pFont->EncodeGID(gid, unicodes, count);
  if (!code) return RefuseUncodable(m_pFont, unicodes, count);
  *codes = {uint8_t(*code >> 8), uint8_t(*code)};
  return true;
}

// Reports the characters on stderr and returns false in every case, so that the encoders can
// return its result directly. Without characters the message speaks of the glyph.
bool CPdfRenderer::RefuseUncodable(const Scribo::CFontCidTrueType* font, const uint32_t* unicodes,
                                   size_t count) const {
  std::string text;
  for (size_t i = 0; unicodes && i < count; ++i) {
    // Enough for the longest value: three leading characters, eight hex digits and the closing
    // zero.
    char hex[16];
    std::snprintf(hex, sizeof hex, " U+%04X", unicodes[i]);
    text += hex;
  }
  NSSystemUtils::WriteHostLine(
      stderr, "Scribo: the font " + NSStringExt::WideToUtf8(font->GetPath()) +
                  " has no code left for" + (text.empty() ? std::string(" the glyph") : text) +
                  "; the text is not drawn");
  return false;
}

// Queues codes that EncodeString or EncodeGID has just made: they have meaning only in the m_pFont
// current at that moment. Empty codes are refused. Position and character space arrive in
// millimetres, the font size is used as it is.
bool CPdfRenderer::DrawText(std::vector<uint8_t> codes, double x, double y) {
  if (codes.empty() || !m_pCommands) return false;
  // The transform is given to the manager before the command is added, since the whole queue is
  // written under one matrix.
  m_pCommands->SetTransform(PageTransform());
  CRendererTextCommand* command = m_pCommands->AddText(std::move(codes), MmToPt(x), YToPt(y));
  command->m_pFont = m_pFont;
  command->m_dSize = m_oFont.m_dSize;
  command->m_lColor = m_oBrush.m_oColor1.lValue;
  command->m_nAlpha = m_oBrush.m_nAlpha1;
  command->m_dCharSpace = MmToPt(m_oFont.m_dCharSpace);
  command->m_bFauxBold = m_bFauxBold;
  command->m_bFauxItalic = m_bFauxItalic;
  return true;
}

long CPdfRenderer::CommandDrawTextCHAR(const long& code, const double& x, const double& y,
                                       const double&, const double&) try {
  if (!IsPageValid()) return 1;
  const uint32_t unicode = uint32_t(code);
  std::vector<uint8_t> codes;
  if (!EncodeString(&unicode, 1, nullptr, &codes)) return 1;
  return DrawText(std::move(codes), x, y) ? 0 : 1;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}

long CPdfRenderer::CommandDrawTextExCHAR(const long& unicode, const long& gid, const double& x,
                                         const double& y, const double&, const double&) try {
  if (!IsPageValid()) return 1;
  const uint32_t value = uint32_t(unicode);
  std::vector<uint8_t> codes;
  if (!EncodeGID(uint32_t(gid), &value, 1, &codes)) return 1;
  return DrawText(std::move(codes), x, y) ? 0 : 1;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}

long CPdfRenderer::CommandDrawTextCHAR2(uint32_t* unicodes, const uint32_t& count,
                                        const uint32_t& gid, const double& x, const double& y,
                                        const double&, const double&) try {
  if (!IsPageValid()) return 1;
  std::vector<uint8_t> codes;
  // Without characters the count is taken as 0, whatever the caller passed, and the glyph is
  // encoded with no text behind it.
  if (!EncodeGID(gid, unicodes, unicodes ? count : 0, &codes)) return 1;
  return DrawText(std::move(codes), x, y) ? 0 : 1;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}

long CPdfRenderer::CommandDrawTextEx(const std::wstring& text, const uint32_t* gids, uint32_t count,
                                     const double& x, const double& y, const double&,
                                     const double&) try {
  if (!IsPageValid()) return 1;
  const bool withGids = gids && count > 0;
  // Glyph indices alone are enough to draw; with neither text nor indices there is nothing to do
  // and the call fails.
  if (text.empty() && !withGids) return 1;
  std::vector<uint32_t> unicodes = CodePoints(text);
  std::vector<uint8_t> codes;
  if (withGids) {
    // Text that does not give one value per glyph cannot say what each stands for.
    if (unicodes.size() != count) unicodes.assign(gids, gids + count);
    if (!EncodeString(unicodes.data(), count, gids, &codes)) return 1;
  } else if (!EncodeString(unicodes.data(), unicodes.size(), nullptr, &codes)) {
    return 1;
  }
  // Text refused by CodePoints reaches this point as empty codes when no indices were given;
  // DrawText turns them down and the call returns 1.
  return DrawText(std::move(codes), x, y) ? 0 : 1;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}

long CPdfRenderer::CommandDrawText(const std::wstring& text, const double& x, const double& y,
                                   const double& w, const double& h) try {
  if (!IsPageValid()) return 1;
  const std::vector<uint32_t> unicodes = CodePoints(text);
  if (unicodes.empty()) return 1;
  std::vector<uint8_t> codes;
  if (!EncodeString(unicodes.data(), unicodes.size(), nullptr, &codes)) return 1;
  // An explicit font path overrides the pseudo-font's name, and the text is then drawn as usual.
  if (!(m_oFont.m_wsPath.empty() && m_oFont.m_wsName == kInvisibleFont)) {
    return DrawText(std::move(codes), x, y) ? 0 : 1;
  }
  // The text layer of a scanned page: the baseline at the bottom of the box, the glyphs
  // stretched to its width, nothing painted.
  const double size = MmToPt(h);
  // The natural width of the text at this size, added up code by code, to compare with the width
  // of the box.
  double sum = 0;
  for (size_t i = 0; i + 1 < codes.size(); i += 2) {
    sum += m_pFont->GetWidth(uint16_t(codes[i] << 8 | codes[i + 1])) / 1000.0 * size;
  }
  if (!m_pCommands) return 1;
  m_pCommands->SetTransform(PageTransform());
  CRendererTextCommand* command = m_pCommands->AddText(std::move(codes), MmToPt(x), YToPt(y + h));
  command->m_pFont = m_pFont;
  command->m_dSize = size;
  // Mode 3 neither fills nor strokes, yet readers can still select and search the text.
  command->m_nRenderMode = 3;
  // Text 50 points wide in a box of 100 gets a scaling of 200. A sum near zero keeps 100, to avoid
  // dividing by it.
  command->m_dHorScaling = std::fabs(sum) > 0.001 ? MmToPt(w) / sum * 100 : 100;
  return 0;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}

// Text on the path.

void ScriboRenderer::CPathText::Draw(Scribo::CPage* page) const {
  page->BeginText();
  page->SetFontAndSize(m_pFont, m_dSize);
  page->SetCharSpace(m_dCharSpace);
  page->SetTextRenderingMode(1);
  page->DrawText(m_dX, m_dY, m_vCodes.data(), m_vCodes.size());
  page->EndText();
}

// Must run between BeginText and EndText, which CPath::ShowText provides around all the texts of a
// path.
void ScriboRenderer::CPathText::Show(Scribo::CPage* page,
                                     const CPdfRenderer::CTransform* matrix) const {
  page->SetFontAndSize(m_pFont, m_dSize);
  page->SetCharSpace(m_dCharSpace);
  if (!matrix) {
    page->DrawText(m_dX, m_dY, m_vCodes.data(), m_vCodes.size());
    return;
  }
  // The glyphs take the matrix's turn and scale; their origin is the point it maps.
  const CPdfRenderer::CTransform& m = *matrix;
  // With a scale of 2 and dx = 10, an origin at x = 5 lands at 20.
  const double x = m.m11 * m_dX + m.m21 * m_dY + m.dx;
  const double y = m.m12 * m_dX + m.m22 * m_dY + m.dy;
  page->SetTextMatrix(m.m11, m.m12, m.m21, m.m22, x, y);
  page->DrawText(x, y, m_vCodes.data(), m_vCodes.size());
}

// The command keeps the font, size and spacing of this moment, so later font changes do not reach
// it. The path owns it. The current point flag is not set, so a line that follows in an otherwise
// empty path opens its own subpath.
bool CPdfRenderer::PathCommandDrawText(const uint32_t* unicodes, size_t count, double x, double y,
                                       const uint32_t* gids) {
  std::vector<uint8_t> codes;
  if (!EncodeString(unicodes, count, gids, &codes)) return false;
  m_oPath.Add(new ScriboRenderer::CPathText(m_pFont, std::move(codes), MmToPt(x), YToPt(y),
                                            m_oFont.m_dSize, MmToPt(m_oFont.m_dCharSpace)));
  return true;
}

long CPdfRenderer::PathCommandText(const std::wstring& text, const double& x, const double& y,
                                   const double&, const double&) try {
  const std::vector<uint32_t> unicodes = CodePoints(text);
  // Empty text and text with a lone surrogate both end here, before the path is changed.
  if (unicodes.empty()) return 1;
  return PathCommandDrawText(unicodes.data(), unicodes.size(), x, y, nullptr) ? 0 : 1;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}

long CPdfRenderer::PathCommandTextCHAR(const long& code, const double& x, const double& y,
                                       const double&, const double&) try {
  const uint32_t unicode = uint32_t(code);
  return PathCommandDrawText(&unicode, 1, x, y, nullptr) ? 0 : 1;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}

long CPdfRenderer::PathCommandTextExCHAR(const long& unicode, const long& gid, const double& x,
                                         const double& y, const double&, const double&) try {
  const uint32_t value = uint32_t(unicode);
  const uint32_t glyph = uint32_t(gid);
  return PathCommandDrawText(&value, 1, x, y, &glyph) ? 0 : 1;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}

long CPdfRenderer::PathCommandTextEx(const std::wstring& text, const uint32_t* gids, uint32_t count,
                                     const double& x, const double& y, const double&,
                                     const double&) try {
  if (!IsPageValid()) return 1;
  std::vector<uint32_t> unicodes = CodePoints(text);
  if (gids && count > 0) {
    // When characters and glyphs do not pair up one to one, the indices stand in as characters, so
    // that EncodeString can read count values from both arrays.
    if (unicodes.size() != count) unicodes.assign(gids, gids + count);
    return PathCommandDrawText(unicodes.data(), count, x, y, gids) ? 0 : 1;
  }
  if (unicodes.empty()) return 1;
  return PathCommandDrawText(unicodes.data(), unicodes.size(), x, y, nullptr) ? 0 : 1;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}
