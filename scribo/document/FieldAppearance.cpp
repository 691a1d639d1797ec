/*
 * Writes the content streams that show form fields: text fields with one or more lines, and check
 * boxes with a stream for each state. A field method puts a new appearance under AP, then drives
 * its stream through StartDrawText, DrawTextGlyphs and EndDrawText in that order. The first paints
 * background and border and opens a clipped text object, the second may run once per line, and the
 * last closes what was opened. Between calls the appearance object remembers the font, its size
 * and the last line start, because PDF text moves are relative. Fonts and alpha states are written
 * by the names they have in the field's resources.
 */
#include "document/FieldAppearance.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <tessel/StringExt.h>

#include "document/Document.h"
#include "document/GraphicsState.h"
#include "document/Resources.h"
#include "fonts/FontCidTrueType.h"
#include "objects/Stream.h"
#include "objects/Xref.h"

#include <tessel/StringExt.h>

namespace Scribo {

namespace {

// The narrowest comb cell whose dividers are drawn, in points.
constexpr double kMinCombCell = 0.25;

// Each component is followed by a space, so `op` starts with the operator itself; WriteRect leaves
// no space after its last number, so its `op` brings one.
void WriteRgb(CStream* stream, const TRgb& color, const char* op) {
  for (double c : color) {
    stream->WriteReal(c);
    stream->WriteChar(' ');
  }
  stream->WriteStr(op);
}

void WriteRect(CStream* stream, double x, double y, double w, double h, const char* op) {
  stream->WriteReal(x);
  stream->WriteChar(' ');
  stream->WriteReal(y);
  stream->WriteChar(' ');
  // Callers subtract border widths, which can go below zero: a field 8 wide with a border of 5
  // gives 8 - 10 = -2, written as 0.
  stream->WriteReal(std::max(w, 0.0));
  stream->WriteChar(' ');
  stream->WriteReal(std::max(h, 0.0));
  stream->WriteStr(op);
}

// The shared fill-alpha state named in the DR, or null for an opaque appearance.
const char* AlphaStateName(CFieldBase* field, double alpha) {
  // An alpha within 0.001 of 1 counts as opaque, so 0.9995 needs no graphics state.
  if (std::fabs(alpha - 1) <= 0.001 || !field->GetDocument()) return nullptr;
  CExtGrState* state = field->GetDocument()->GetFillAlpha(alpha);
  CResourcesDict* resources = field->GetResourcesDict();
  return state && resources ? resources->GetExtGrStateName(state) : nullptr;
}

}  // namespace

CAnnotAppearanceObject::CAnnotAppearanceObject(CXref* xref, CFieldBase* field)
    : CDictObject(xref), m_pField(field) {
  Add("Type", "XObject");
  Add("Subtype", "Form");
  // The box starts at 0 0, so everything drawn later is measured from the field's own lower left
  // corner, not from the page.
  auto* box = new CArrayObject();
  box->Add(0);
  box->Add(0);
  box->Add(field->GetWidth());
  box->Add(field->GetHeight());
  Add("BBox", box);
  if (CResourcesDict* resources = field->GetResourcesDict()) Add("Resources", resources);
}

const char* CAnnotAppearanceObject::FontName(CFontCidTrueType* font) {
  CResourcesDict* resources = m_pField->GetResourcesDict();
  return resources ? resources->GetFontName(font) : nullptr;
}

void CAnnotAppearanceObject::SelectFont(CStream* out, CFontCidTrueType* font) {
  if (const char* name = FontName(font)) {
    out->WriteEscapeName(name);
    out->WriteChar(' ');
    out->WriteReal(m_dFontSize);
    out->WriteStr(" Tf\n");
  }
  // Recorded even when the font has no name, so DrawTextGlyphs does not look it up again for each
  // glyph of the same font.
  m_pFont = font;
}

void CAnnotAppearanceObject::StartDrawText(CFontCidTrueType* font, double size,
                                           const TRgb& color, const char* extGState) {
  CStream* out = GetStream();
  if (!out || !font || !m_pField->GetResourcesDict()) return;
  const double w = m_pField->GetWidth(), h = m_pField->GetHeight();
  out->WriteEscapeName("Tx");
  out->WriteStr(" BMC\n");
  if (m_pField->HasBackground()) {
    out->WriteStr("q\n");
    WriteRgb(out, m_pField->GetBackgroundColor(), "rg\n");
    out->WriteStr("1 0 0 1 0 0 cm\n");
    WriteRect(out, 0, 0, w, h, " re\nf\n");
    out->WriteStr("Q\n");
  }
  // Stays 0 without a border, which makes the clip below cover the whole field.
  const double bw = m_pField->HasBorder() ? m_pField->GetBorderWidth() : 0;
  if (m_pField->HasBorder()) {
    out->WriteStr("q\n");
    WriteRgb(out, m_pField->GetBorderColor(), "RG\n");
    out->WriteReal(bw);
    out->WriteStr(" w\n0 j\n0 J\n");
    // A stroke lies half on each side of its path, hence the inset: with a border of 2 on a 100 by
    // 20 field the path is 1 1 98 18 and the ink reaches exactly to the field's edge.
    WriteRect(out, bw / 2, bw / 2, w - bw, h - bw, " re\nS\n");
    auto* text = dynamic_cast<CTextField*>(m_pField);
    int32_t cells = text && text->IsCombFlag() ? text->GetMaxLen() : 0;
    // Cells narrower than a pixel at 288 dpi cannot be told apart: their dividers would only
    // grow the stream (one per unit of MaxLen, which a file may set to 2^31 - 1). A width
    // that is no number gives no cell width either.
    if (cells > 1 && !(w / cells >= kMinCombCell)) cells = 0;
    // Only the inner dividers are drawn: width 100 with 4 cells gives lines at 25, 50 and 75. They
    // share the border's colour and width because they sit inside the same q and Q.
    double x = 0;
    for (int32_t i = 1; i < cells; ++i) {
      x += w / cells;
      out->WriteReal(x);
      out->WriteStr(" 0  m\n");
      out->WriteReal(x);
      out->WriteChar(' ');
      out->WriteReal(h);
      out->WriteStr(" l\nS\n");
    }
    out->WriteStr("Q\n");
  }
  out->WriteStr("q\n");
  // Clips the text to the area inside the border, 2 2 96 16 for the field above. The path has to
  // come before BT, as PDF allows no path operators in a text object; the Q in EndDrawText lifts
  // the clip.
  WriteRect(out, bw, bw, w - 2 * bw, h - 2 * bw, " re\nW\nn\n");
  out->WriteStr("BT\n");
  WriteRgb(out, color, "rg\n");
  // Set after the background and border are painted, so the alpha affects the text alone.
  if (extGState) {
    out->WriteEscapeName(extGState);
    out->WriteStr(" gs\n");
  }
  // Has to be set before SelectFont, which writes it. A size of 1200 becomes 1000, and a negative
  // one 0.
  m_dFontSize = std::max(0.0, std::min(size, 1000.0));
  SelectFont(out, font);
  // BT resets the text position, so the first move of DrawTextGlyphs is written as an absolute
  // one.
  m_bLineStart = true;
}

void CAnnotAppearanceObject::DrawTextGlyphs(double x, double y, const TGlyphRun& run) {
  CStream* out = GetStream();
  if (!out || !m_pField->GetResourcesDict()) return;
  // Shifts count only when there is one for each code; this also keeps the shifts[i + 1] reads
  // below in range.
  const bool shifted = !run.shifts.empty() && run.shifts.size() >= run.codes.size();
  const double startX = shifted ? x + run.shifts[0] : x;
  // Td moves from the start of the previous line. With lines at 10 30 and then 10 15, the second
  // move is written as 0 -15.
  out->WriteReal(m_bLineStart ? startX : startX - m_dX);
  out->WriteChar(' ');
  out->WriteReal(m_bLineStart ? y : y - m_dY);
  out->WriteStr(" Td\n");
  m_dX = startX;
  m_dY = y;
  for (size_t i = 0; i < run.codes.size(); ++i) {
    // A code without a font of its own is drawn in the font already selected.
    CFontCidTrueType* font = i < run.fonts.size() ? run.fonts[i] : nullptr;
    if (font && font != m_pFont) SelectFont(out, font);
    if (shifted) out->WriteChar('[');
    out->WriteChar('<');
    out->WriteHex(run.codes[i], 4);
    out->WriteChar('>');
    // Here the glyph widths in the font advance the text. That does not move the line start, so
    // m_dX needs no change.
    if (!shifted) {
      out->WriteStr(" Tj\n");
      continue;
    }
    out->WriteStr("]TJ\n");
    if (i + 1 < run.codes.size()) {
      // Td counts from the last line start, not from the end of the glyph, so a shift is the full
      // distance between two glyph origins. With x 10 and shifts 0, 6, 5, m_dX ends at 21, and a
      // next line at x 10 moves by -11.
      out->WriteReal(run.shifts[i + 1]);
      out->WriteStr(" 0 Td\n");
      m_dX += run.shifts[i + 1];
    }
  }
  m_bLineStart = false;
}

void CAnnotAppearanceObject::EndDrawText() {
  // Closes in reverse order: the text object, the clipped graphics state, then the Tx marked
  // content.
  if (CStream* out = GetStream()) out->WriteStr("ET\nQ\nEMC\n");
}

CAnnotAppearance::CAnnotAppearance(CXref* xref, CFieldBase* field) {
  m_pNormal = new CAnnotAppearanceObject(xref, field);
  Add("N", m_pNormal);
}

CCheckBoxAnnotAppearance::CCheckBoxAnnotAppearance(CXref* xref, CFieldBase* field,
                                                   const std::string& onName) {
  for (auto*& object : m_aObjects) object = new CAnnotAppearanceObject(xref, field);
  for (bool down : {false, true}) {
    auto* states = new CDictObject();
    // The on state is filed under the field's own name for it, because a viewer picks the stream
    // by that name.
    states->Add(onName, Object(down, true));
    states->Add("Off", Object(down, false));
    Add(down ? "D" : "N", states);
  }
}

void CFieldBase::SetTextAppearance(const TGlyphRun& run, CFontCidTrueType* font,
                                   const TRgb& color, double alpha, double size, double x,
                                   double y) {
  auto* appearance = new CAnnotAppearance(m_pXref, this);
  Add("AP", appearance);
  // Ends any multi-line appearance still in progress, so later AddLineToTextAppearance calls do
  // nothing instead of writing to one that AP no longer names.
  m_pTextAppearance = nullptr;
  if (!font) return;
  CAnnotAppearanceObject* normal = appearance->GetNormal();
  normal->StartDrawText(font, size, color, AlphaStateName(this, alpha));
  normal->DrawTextGlyphs(x, y, run);
  normal->EndDrawText();
}

void CFieldBase::StartTextAppearance(CFontCidTrueType* font, double size, const TRgb& color,
                                     double alpha) {
  // Kept until EndTextAppearance, so that each added line goes to the same stream; lines added
  // outside that span are ignored.
  m_pTextAppearance = new CAnnotAppearance(m_pXref, this);
  Add("AP", m_pTextAppearance);
  m_pTextAppearance->GetNormal()->StartDrawText(font, size, color, AlphaStateName(this, alpha));
}

void CFieldBase::AddLineToTextAppearance(double x, double y, const TGlyphRun& run) {
  if (m_pTextAppearance) m_pTextAppearance->GetNormal()->DrawTextGlyphs(x, y, run);
}

void CFieldBase::EndTextAppearance() {
  if (m_pTextAppearance) m_pTextAppearance->GetNormal()->EndDrawText();
  m_pTextAppearance = nullptr;
}

void CCheckBoxField::SetAppearance(uint16_t onCode, CFontCidTrueType* onFont, uint16_t offCode,
                                   CFontCidTrueType* offFont, const TRgb& color, double alpha,
                                   double size, double x, double y) {
  auto* appearance = new CCheckBoxAnnotAppearance(GetXref(), this, m_sOnName);
  Add("AP", appearance);
  CDictObject* mk = GetMK(true);
  // A colour array with one number is a grey level in PDF: BC 0 is black and BG 1 is white. They
  // go only into MK; StartDrawText still paints no border or background for such a field.
  if (!HasBorder()) {
    auto* zero = new CArrayObject();
    zero->Add(0);
    mk->Add("BC", zero);
  }
  if (!HasBackground()) {
    auto* one = new CArrayObject();
    one->Add(1);
    mk->Add("BG", one);
  }
  // A state without a font shows no mark, but still its box; DA names whichever font is set.
  CFontCidTrueType* boxFont = onFont ? onFont : offFont;
  CResourcesDict* resources = GetResourcesDict();
  const char* name = resources && boxFont ? resources->GetFontName(boxFont) : nullptr;
  // Without a usable font name AP and MK stay as set above, but nothing is drawn and no DA is
  // added.
  if (!name) return;
  const std::string da = DefaultAppearanceText(color, name, "0");
  Add("DA", new CStringObject(da.c_str(), false, true));
  const char* state = AlphaStateName(this, alpha);
  for (bool down : {false, true}) {
    for (bool on : {true, false}) {
      CAnnotAppearanceObject* object = appearance->Object(down, on);
      CFontCidTrueType* font = on ? onFont : offFont;
      // StartDrawText writes nothing without a font, so a state with no mark borrows the other
      // state's font to get its box.
      object->StartDrawText(font ? font : boxFont, size, color, state);
      if (font) {
        TGlyphRun run;
        run.codes.push_back(on ? onCode : offCode);
        object->DrawTextGlyphs(x, y, run);
      }
      object->EndDrawText();
    }
  }
}

namespace {

// ZapfDingbats codes of the marks check boxes use, so that a viewer that rebuilds the
// appearance from MK CA draws the same mark.
char DingbatOf(uint32_t symbol) {
  static const struct {
    uint32_t unicode;
    char code;
  } kMarks[] = {
      {0x2713, '3'}, {0x2714, '4'}, {0x2717, '7'}, {0x2718, '8'}, {0x2715, '8'}, {0x2716, '8'},
      {0x25CF, 'l'}, {0x25C6, 'u'}, {0x25A0, 'n'}, {0x2605, 'H'},
  };
  for (const auto& mark : kMarks) {
    if (mark.unicode == symbol) return mark.code;
  }
  // Zero marks a symbol outside the table; no row uses it as a code.
  return 0;
}

}  // namespace

void CCheckBoxField::SetCaption(uint32_t symbol) {
  if (symbol == 0) return;
  CDictObject* mk = GetMK(true);
  if (!mk) return;
  // For example 0x2713 is stored as "3" and 0x2605 as "H", while a symbol outside the table, such
  // as 0x41, is stored as its own text, "A".
  if (const char code = DingbatOf(symbol)) {
    const char text[2] = {code, 0};
    mk->Add("CA", new CStringObject(text));
    return;
  }
  const std::wstring wide(1, static_cast<wchar_t>(symbol));
  mk->Add("CA", new CStringObject(NSStringExt::WideToUtf8(wide).c_str(), true));
}

}  // namespace Scribo
