// CPdfRenderer: interactive form fields described by a drawing source. The renderer decides
// the kind, flags, colours and where the value's glyphs go; the field objects write them.
#include "scribo/PdfRenderer.h"

#include <pictor/FormFieldInfo.h>

#include <algorithm>
#include <string>

#include "PathCommands_p.h"
#include "document/Document.h"
#include "document/FormFields.h"
#include "document/Pages.h"
#include "fonts/FontCidTrueType.h"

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

Scribo::TGlyphRun Encode(Scribo::CFontCidTrueType* font, const std::wstring& text) {
  Scribo::TGlyphRun run;
  for (wchar_t c : text) run.codes.push_back(font->EncodeUnicode(static_cast<uint32_t>(c)));
  return run;
}

// Width of the run at the size, in points.
double RunWidth(Scribo::CFontCidTrueType* font, const Scribo::TGlyphRun& run, double size) {
  double width = 0;
  for (uint16_t code : run.codes) width += font->GetWidth(code) * size / 1000;
  return width;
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

// The field of the info's kind: text, choice, check box or, with a group name, a kid
// of that radio group (also set in *radio). Null for other kinds.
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
    const double glyph = look.font->GetWidth(run.codes[i]) * look.size / 1000;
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

void FillTextField(Scribo::CTextField* text, const CFormFieldInfo& info, const TFieldLook& look,
                   bool empty) {
  text->SetMaxLen(info.maxLength);
  text->SetAutoFit(info.autoSize);
  if (!info.placeholder && !empty) text->SetTextValue(info.value);
  Scribo::TGlyphRun run = Encode(look.font, info.value);
  const double width = info.w * kPointsPerMm;
  double x = 0;
  if (info.comb) {
    text->SetCombFlag(true);
    text->SetDoNotScrollFlag(true);
    text->SetDoNotSpellCheckFlag(true);
    SpreadOverCells(look, info, width, run);
  } else {
    x = TextStart(look, info, width, run);
  }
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
                     const TFieldLook& look, bool empty) {
  if (!empty) choice->SetTextValue(info.value);
  choice->SetTextAppearance(Encode(look.font, info.value), look.font, look.Shown(info), 1,
                            look.size, 0, look.baseline);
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

void FillCheckBox(Scribo::CCheckBoxField* box, const CFormFieldInfo& info, const TFieldLook& look) {
  box->SetValue(info.on);
  box->SetAppearance(look.font->EncodeUnicode(info.onSymbol), look.font,
                     look.font->EncodeUnicode(info.offSymbol), look.font, look.normal, 1, look.size,
                     2, look.baseline);
}

}  // namespace

long CPdfRenderer::AddFormField(const CFormFieldInfo& info) {
  if (!IsPageValid() || !m_pDocument || m_pDocument->GetPagesCount() == 0) return 0;
  if (m_bNeedUpdateTextFont) UpdateFont();
  if (!m_pFont || !m_pDocument->FindTrueTypeFont(m_pFont)) return 0;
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
  if (info.kind == 1)
    FillTextField(static_cast<Scribo::CTextField*>(field), info, look, empty);
  else if (info.kind == 2)
    FillChoiceField(static_cast<Scribo::CChoiceField*>(field), info, look, empty);
  else
    FillCheckBox(static_cast<Scribo::CCheckBoxField*>(field), info, look);

  if (radio) return 0;
  if (!info.name.empty()) {
    field->SetFieldName(info.name);
  } else {
    field->SetFieldName(L"F" + std::to_wstring(++m_unFieldsCounter));
  }
  return empty ? 1 : 0;
}
