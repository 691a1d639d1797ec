// CPdfRenderer: interactive form fields described by a drawing source. The renderer decides
// the kind, flags, colours and where the value's glyphs go; the field objects write them.
#include "scribo/PdfRenderer.h"

#include <pictor/FormFieldInfo.h>
#include <pictor/Fonts.h>
#include <pictor/Image.h>
#include <tessel/StringExt.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "PathCommands_p.h"
#include "document/Document.h"
#include "document/FormFields.h"
#include "document/Pages.h"
#include "document/SignatureField.h"
#include "fonts/FontCidTrueType.h"
#include "fonts/FontTrueType.h"
#include "renderer/FieldTextLayout.h"
#include "renderer/Guarded_p.h"

using ScriboRenderer::kPointsPerMm;

namespace {

Scribo::TRgb Rgb(uint32_t color) {
  return {((color >> 16) & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0, (color & 0xFF) / 255.0};
}

Scribo::TRgb Lighter(const Scribo::TRgb& color) {
  Scribo::TRgb out;
  for (size_t i = 0; i < 3; ++i) out[i] = color[i] + (1 - color[i]) / 2;
  return out;
}

// The glyph's font: its own entry, or the field's font.
Scribo::CFontCidTrueType* FontOf(const Scribo::TGlyphRun& run, size_t i,
                                 Scribo::CFontCidTrueType* font) {
  return i < run.fonts.size() && run.fonts[i] ? run.fonts[i] : font;
}

// Width of glyphs [first, last) of the run at the size, in points.
double RunWidth(Scribo::CFontCidTrueType* font, const Scribo::TGlyphRun& run, double size,
                size_t first = 0, size_t last = SIZE_MAX) {
  double width = 0;
  last = std::min(last, run.codes.size());
  for (size_t i = first; i < last; ++i)
    width += FontOf(run, i, font)->GetWidth(run.codes[i]) * size / 1000;
  return width;
}

Scribo::TGlyphRun Slice(const Scribo::TGlyphRun& run, size_t first, size_t last) {
  Scribo::TGlyphRun part;
  part.codes.assign(run.codes.begin() + first, run.codes.begin() + last);
  if (run.fonts.size() >= last) part.fonts.assign(run.fonts.begin() + first, run.fonts.begin() + last);
  return part;
}

// A multi-line value: broken into lines at the field's width, at the font state's size or,
// with automatic size, at the size that fills the field; each line trimmed of its outer
// spaces and placed by the alignment. Answers the size used.
double SetMultilineAppearance(Scribo::CTextField* field, const CFormFieldInfo& info,
                              const std::wstring& text, const Scribo::TGlyphRun& run,
                              Scribo::CFontCidTrueType* font, Scribo::CFontTrueType* simple,
                              const Scribo::TRgb& color, double size) {
  const double width = info.w * kPointsPerMm, height = info.h * kPointsPerMm;
  ScriboRenderer::TFieldChars chars;
  for (size_t i = 0; i < run.codes.size(); ++i) {
    chars.widths.push_back(FontOf(run, i, font)->GetWidth(run.codes[i]));
    chars.spaces.push_back(i < text.size() && text[i] == L' ');
  }
  const double boxHeight = simple->GetLineHeight();
  const double depth = boxHeight - simple->GetAscent();
  if (info.autoSize)
    size = ScriboRenderer::FitFieldFontSize(chars, width, height - 6, boxHeight, depth);
  std::vector<size_t> starts = ScriboRenderer::BreakFieldLines(chars, size, width);
  starts.insert(starts.begin(), 0);
  starts.push_back(run.codes.size());
  field->StartTextAppearance(font, size, color, 1);
  const double lineHeight = boxHeight * size / 1000;
  double y = height - lineHeight - 2;
  for (size_t line = 0; line + 1 < starts.size(); ++line) {
    size_t first = starts[line], last = starts[line + 1];
    while (first < last && chars.spaces[first]) ++first;
    while (last > first && chars.spaces[last - 1]) --last;
    if (first < last) {
      const double used = RunWidth(font, run, size, first, last);
      double x = 2;
      if (info.alignment == 0) x = width - used + 2;
      if (info.alignment == 2) x = (width - used) / 2 + 2;
      field->AddLineToTextAppearance(x, y, Slice(run, first, last));
    }
    y -= lineHeight;
  }
  field->EndTextAppearance();
  return size;
}

void SetCommon(Scribo::CFieldBase* field, const CFormFieldInfo& info) {
  if (info.alignment == 0) field->SetAlign(2);
  if (info.alignment == 2) field->SetAlign(1);
  if (info.hasBorder)
    field->SetFieldBorder(0, Rgb(info.borderColor), info.borderWidth * kPointsPerMm, 0, 0, 0);
  if (info.hasBackground) field->SetFieldBackground(Rgb(info.backgroundColor));
  field->SetRequiredFlag(info.required);
  field->SetFieldHint(info.tooltip);
}

// Whether every text of the info that becomes a PDF string is written whole: a zero byte or
// a text past the string limit would be cut, so such a field is refused instead.
bool TextsKeepWhole(const CFormFieldInfo& info) {
  const auto whole = [](const std::wstring& text) {
    return Scribo::StringKeepsWhole(NSStringExt::WideToUtf8(text));
  };
  return whole(info.name) && whole(info.groupName) && whole(info.tooltip) &&
         whole(info.value) && whole(info.hintText) && whole(info.formatPattern) &&
         whole(info.signatureName) && whole(info.signatureReason) &&
         whole(info.signatureContact) &&
         std::all_of(info.options.begin(), info.options.end(), whole);
}

// The field of the info's kind: text, choice, check box or, with a group name, a kid
// of that radio group (also set in *radio), picture button, signature field. Null for
// other kinds.
Scribo::CFieldBase* CreateField(Scribo::CDocument* doc, const CFormFieldInfo& info,
                                Scribo::CCheckBoxField** radio) {
  switch (info.kind) {
    case 1:
      return doc->CreateTextField();
    case 2:
      return doc->CreateChoiceField();
    case 3:
      if (info.groupName.empty()) return doc->CreateCheckBoxField();
      if (Scribo::CRadioGroupField* group = doc->CreateRadioGroupField(info.groupName))
        return *radio = group->CreateKid();
      return nullptr;
    case 4:
      return doc->CreatePictureField();
    case 5:
      return doc->CreateSignatureField();
    default:
      return nullptr;
  }
}

// How a field's value is drawn: its font and size, the colours of a value and of a
// hint, which of them the value shows in, and the baseline from the bottom.
struct TFieldLook {
  Scribo::CFontCidTrueType* font;
  double size;
  Scribo::TRgb normal;
  Scribo::TRgb hint;
  const Scribo::TRgb& Shown(const CFormFieldInfo& info) const {
    return info.placeholder ? hint : normal;
  }
  double baseline;
};

// A comb field's glyphs centred each in its cell, aligned right for right alignment.
void SpreadOverCells(const TFieldLook& look, const CFormFieldInfo& info, double width,
                     Scribo::TGlyphRun& run) {
  const size_t n = run.codes.size();
  const size_t cells = std::max<size_t>(n, static_cast<size_t>(std::max(info.maxLength, 0)));
  const double cell = (width + 4) / cells;
  const size_t start = info.alignment == 0 ? cells - n : 0;
  double previous = 0;
  for (size_t i = 0; i < n; ++i) {
    const double glyph = FontOf(run, i, look.font)->GetWidth(run.codes[i]) * look.size / 1000;
    const double at = (start + i) * cell + (cell - glyph) / 2;
    run.shifts.push_back(i == 0 ? at : at - previous);
    previous = at;
  }
}

// Where a text field's value starts: 2 points in, or aligned right or centred.
double TextStart(const TFieldLook& look, const CFormFieldInfo& info, double width,
                 const Scribo::TGlyphRun& run) {
  if (info.alignment != 0 && info.alignment != 2) return 2;
  double d = width - RunWidth(look.font, run, look.size);
  if (info.alignment == 2) d /= 2;
  return d > 0 ? d + 2 : 2;
}

// `run` is the value's glyphs; `simple` the simple font whose box lays out several lines.
void FillTextField(Scribo::CTextField* text, const CFormFieldInfo& info, const TFieldLook& look,
                   bool empty, Scribo::TGlyphRun run, Scribo::CFontTrueType* simple) {
  text->SetMaxLen(info.maxLength);
  text->SetAutoFit(info.autoSize);
  if (!info.placeholder && !empty) text->SetTextValue(info.value);
  const double width = info.w * kPointsPerMm;
  double x = 0;
  const bool multiline = info.multiline && !info.comb;
  text->SetMultilineFlag(multiline);
  if (multiline) {
    SetMultilineAppearance(text, info, info.value, run, look.font, simple, look.Shown(info),
                           look.size);
  } else if (info.comb) {
    text->SetCombFlag(true);
    text->SetDoNotScrollFlag(true);
    text->SetDoNotSpellCheckFlag(true);
    SpreadOverCells(look, info, width, run);
  } else {
    x = TextStart(look, info, width, run);
  }
  if (!multiline)
    text->SetTextAppearance(run, look.font, look.Shown(info), 1, look.size, x, look.baseline);
  text->SetDefaultAppearance(look.font, look.size, look.normal);
  if (!info.hintText.empty()) {
    std::wstring hintText = info.hintText;
    if (info.maxLength > 0 && hintText.size() > static_cast<size_t>(info.maxLength))
      hintText.resize(static_cast<size_t>(info.maxLength));
    text->SetPlaceHolderText(hintText, look.normal, look.hint);
  }
  Scribo::TFieldFormat format;
  format.kind = info.formatKind;
  format.symbols = info.formatSymbols;
  format.pattern = info.formatPattern;
  text->SetFormat(&format);
}

// A combo box; a hint takes the first option's place, so the selection moves down one.
void FillChoiceField(Scribo::CChoiceField* choice, const CFormFieldInfo& info,
                     const TFieldLook& look, bool empty, const Scribo::TGlyphRun& run) {
  if (!empty) choice->SetTextValue(info.value);
  choice->SetTextAppearance(run, look.font, look.Shown(info), 1, look.size, 0, look.baseline);
  unsigned int selected = 0xFFFF;
  for (size_t i = 0; i < info.options.size(); ++i) {
    choice->AddOption(info.options[i]);
    if (info.options[i] == info.value) selected = static_cast<unsigned int>(i);
  }
  choice->SetComboFlag(true);
  choice->SetEditFlag(info.editable);
  choice->SetDefaultAppearance(look.font, look.size, look.Shown(info));
  if (info.hasHint) {
    choice->SetPlaceHolderText(info.hintText, look.normal, look.hint);
    if (!info.editable)
      selected = info.placeholder ? 0 : selected == 0xFFFF ? selected : selected + 1;
  }
  if (!info.editable && selected != 0xFFFF) choice->SetSelectedIndex(selected);
}

// Each state's mark in its own font; a state without a font shows no mark.
void FillCheckBox(Scribo::CCheckBoxField* box, const CFormFieldInfo& info, const TFieldLook& look,
                  Scribo::CFontCidTrueType* onFont, Scribo::CFontCidTrueType* offFont) {
  box->SetValue(info.on);
  // A mark is a picture of the state, which the field holds as its value: a mark without
  // a code of its own draws code 0.
  const uint16_t onCode = onFont ? onFont->EncodeUnicode(info.onSymbol).value_or(0) : 0;
  const uint16_t offCode = offFont ? offFont->EncodeUnicode(info.offSymbol).value_or(0) : 0;
  box->SetAppearance(onCode, onFont, offCode, offFont, look.normal, 1, look.size, 2, look.baseline);
  box->SetCaption(info.onSymbol);
}

// A signature field: who signs and why, for its signature; its picture.
void FillSignatureField(Scribo::CSignatureField* signature, const CFormFieldInfo& info,
                        Scribo::CImageDict* image) {
  signature->SetName(info.signatureName);
  signature->SetReason(info.signatureReason);
  signature->SetContact(info.signatureContact);
  signature->SetDate(info.signatureDate);
  signature->SetAppearanceImage(image);
}

// A picture button: how its picture is fitted, and the picture (or the empty box).
void FillPictureField(Scribo::CPictureField* picture, const CFormFieldInfo& info,
                      Scribo::CImageDict* image) {
  picture->SetScaleType(info.proportional);
  picture->SetRespectBorder(info.keepBorder);
  picture->SetScaleWhen(std::min(std::max(info.scaleMode, 0), 3));
  picture->SetShift(info.positionX / 1000.0, (1000 - info.positionY) / 1000.0);
  picture->SetAppearance(image);
}

}  // namespace

bool CPdfRenderer::EncodeFieldText(const std::wstring& text, Scribo::TGlyphRun* run) {
  // One lookup for each character the current font lacks.
  std::vector<std::pair<uint32_t, Scribo::CFontCidTrueType*>> fallbacks;
  for (wchar_t c : text) {
    const uint32_t code = static_cast<uint32_t>(c);
    Scribo::CFontCidTrueType* font = m_pFont;
    if (!m_pFont->HasGlyph(code) && m_pAppFonts) {
      auto known = std::find_if(fallbacks.begin(), fallbacks.end(),
                                [code](const auto& entry) { return entry.first == code; });
      if (known == fallbacks.end()) {
        Scribo::CFontCidTrueType* other = GetFont(m_pAppFonts->GetFontBySymbol(int(code)), 0);
        if (other && !other->HasGlyph(code)) other = nullptr;
        known = fallbacks.insert(fallbacks.end(), {code, other});
      }
      if (known->second) font = known->second;
    }
    const std::optional<uint16_t> encoded = font->EncodeUnicode(code);
    if (!encoded) return RefuseUncodable(font, &code, 1);
    run->codes.push_back(*encoded);
    run->fonts.push_back(font);
  }
  return true;
}

Scribo::CImageDict* CPdfRenderer::LoadFieldPicture(const std::wstring& path) {
  if (path.empty()) return nullptr;
  Aggplus::CImage picture(path);
  if (picture.GetWidth() == 0 || picture.GetHeight() == 0) return nullptr;
  return LoadImage(&picture, 255);
}

Scribo::CFontCidTrueType* CPdfRenderer::FieldSymbolFont(const std::wstring& name,
                                                         uint32_t symbol) {
  if (symbol == 0) return nullptr;
  if (name.empty()) return m_pFont;
  std::wstring path;
  int faceIndex = 0;
  if (!GetFontPath(name, false, false, &path, &faceIndex)) return m_pFont;
  Scribo::CFontCidTrueType* font = GetFont(path, faceIndex);
  return font && font->HasGlyph(symbol) ? font : m_pFont;
}

long CPdfRenderer::AddFormField(const CFormFieldInfo& info) try {
  if (!IsPageValid() || !m_pDocument || m_pDocument->GetPagesCount() == 0) return 0;
  if (m_bNeedUpdateTextFont) UpdateFont();
  if (!m_pFont || !m_pDocument->FindTrueTypeFont(m_pFont)) return 0;
  // A widget the page cannot list would be reached by no viewer.
  if (!m_pPage->CanAddAnnotation() || !TextsKeepWhole(info)) return 1;
  // The value's appearance is encoded first: a value it could not show is refused whole.
  Scribo::TGlyphRun run;
  if ((info.kind == 1 || info.kind == 2) && !EncodeFieldText(info.value, &run)) return 1;
  Scribo::CCheckBoxField* radio = nullptr;
  Scribo::CFieldBase* field = CreateField(m_pDocument, info, &radio);
  if (!field) return 1;
  // A text or choice field without a value is refused, but keeps its widget and name.
  const bool empty = (info.kind == 1 || info.kind == 2) && info.value.empty();

  const double pageHeight = m_pPage->GetHeight();
  const double widen = info.kind == 1 ? 2 : 0;
  const double left = info.x * kPointsPerMm - widen,
               right = (info.x + info.w) * kPointsPerMm + widen;
  field->AddPageRect(m_pPage, left, pageHeight - (info.y + info.h) * kPointsPerMm, right,
                     pageHeight - info.y * kPointsPerMm);
  SetCommon(field, info);
  const Scribo::TRgb normal{m_oBrush.m_oColor1.r / 255.0, m_oBrush.m_oColor1.g / 255.0,
                            m_oBrush.m_oColor1.b / 255.0};
  const TFieldLook look{m_pFont, m_oFont.m_dSize, normal, Lighter(normal),
                        (info.h - info.baseline) * kPointsPerMm};
  if (info.kind == 1) {
    FillTextField(static_cast<Scribo::CTextField*>(field), info, look, empty, run,
                  m_pDocument->FindTrueTypeFont(m_pFont));
  } else if (info.kind == 2) {
    FillChoiceField(static_cast<Scribo::CChoiceField*>(field), info, look, empty, run);
  } else if (info.kind == 4) {
    FillPictureField(static_cast<Scribo::CPictureField*>(field), info,
                     LoadFieldPicture(info.picturePath));
  } else if (info.kind == 5) {
    FillSignatureField(static_cast<Scribo::CSignatureField*>(field), info,
                       LoadFieldPicture(info.picturePath));
  } else {
    FillCheckBox(static_cast<Scribo::CCheckBoxField*>(field), info, look,
                 FieldSymbolFont(info.onFont, info.onSymbol),
                 FieldSymbolFont(info.offFont, info.offSymbol));
  }

  if (radio) return 0;
  if (!info.name.empty()) {
    field->SetFieldName(info.name);
  } else {
    // A generated name never takes one that a field of any kind holds.
    std::wstring name;
    do {
      name = L"F" + std::to_wstring(++m_unFieldsCounter);
    } while (m_pDocument->HasFieldName(NSStringExt::WideToUtf8(name)));
    field->SetFieldName(name);
  }
  return empty ? 1 : 0;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}
