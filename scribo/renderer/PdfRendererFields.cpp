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

}  // namespace

long CPdfRenderer::AddFormField(const CFormFieldInfo& info) {
  if (!IsPageValid() || !m_pDocument || m_pDocument->GetPagesCount() == 0) return 0;
  if (m_bNeedUpdateTextFont) UpdateFont();
  if (!m_pFont || !m_pDocument->FindTrueTypeFont(m_pFont)) return 0;
  Scribo::CDocument* doc = m_pDocument;
  Scribo::CFieldBase* field = nullptr;
  Scribo::CCheckBoxField* radio = nullptr;
  switch (info.kind) {
    case 1: field = doc->CreateTextField(); break;
    case 2: field = doc->CreateChoiceField(); break;
    case 3:
      if (info.groupName.empty()) {
        field = doc->CreateCheckBoxField();
      } else if (Scribo::CRadioGroupField* group = doc->CreateRadioGroupField(info.groupName)) {
        field = radio = group->CreateKid();
      }
      break;
    default: break;
  }
  if (!field) return 1;
  // A text or choice field without a value is refused, but keeps its widget and name.
  const bool empty = (info.kind == 1 || info.kind == 2) && info.value.empty();

  const double pageHeight = m_pPage->GetHeight();
  const double widen = info.kind == 1 ? 2 : 0;
  const double left = info.x * kPointsPerMm - widen, right = (info.x + info.w) * kPointsPerMm + widen;
  field->AddPageRect(m_pPage, left, pageHeight - (info.y + info.h) * kPointsPerMm, right,
                     pageHeight - info.y * kPointsPerMm);
  SetCommon(field, info);
  const double size = m_oFont.m_dSize;
  const Scribo::TRgb normal{m_oBrush.m_oColor1.r / 255.0, m_oBrush.m_oColor1.g / 255.0,
                            m_oBrush.m_oColor1.b / 255.0};
  const Scribo::TRgb hint = Lighter(normal);
  const Scribo::TRgb& shown = info.placeholder ? hint : normal;
  const double baseline = (info.h - info.baseline) * kPointsPerMm;

  if (info.kind == 1) {
    auto* text = static_cast<Scribo::CTextField*>(field);
    text->SetMaxLen(info.maxLength);
    text->SetAutoFit(info.autoSize);
    if (!info.placeholder && !empty) text->SetTextValue(info.value);
    Scribo::TGlyphRun run = Encode(m_pFont, info.value);
    const double width = info.w * kPointsPerMm;
    double x = 2;
    if (info.comb) {
      text->SetCombFlag(true);
      text->SetDoNotScrollFlag(true);
      text->SetDoNotSpellCheckFlag(true);
      const size_t n = run.codes.size();
      const size_t cells = std::max<size_t>(n, static_cast<size_t>(std::max(info.maxLength, 0)));
      const double cell = (width + 4) / cells;
      const size_t start = info.alignment == 0 ? cells - n : 0;
      double previous = 0;
      for (size_t i = 0; i < n; ++i) {
        const double glyph = m_pFont->GetWidth(run.codes[i]) * size / 1000;
        const double at = (start + i) * cell + (cell - glyph) / 2;
        run.shifts.push_back(i == 0 ? at : at - previous);
        previous = at;
      }
      x = 0;
    } else if (info.alignment == 0 || info.alignment == 2) {
      double d = width - RunWidth(m_pFont, run, size);
      if (info.alignment == 2) d /= 2;
      x = d > 0 ? d + 2 : 2;
    }
    text->SetTextAppearance(run, m_pFont, shown, 1, size, x, baseline);
    text->SetDefaultAppearance(m_pFont, size, normal);
    if (!info.hintText.empty()) {
      std::wstring hintText = info.hintText;
      if (info.maxLength > 0 && hintText.size() > static_cast<size_t>(info.maxLength))
        hintText.resize(static_cast<size_t>(info.maxLength));
      text->SetPlaceHolderText(hintText, normal, hint);
    }
    Scribo::TFieldFormat format;
    format.kind = info.formatKind;
    format.symbols = info.formatSymbols;
    format.pattern = info.formatPattern;
    text->SetFormat(&format);
  } else if (info.kind == 2) {
    auto* choice = static_cast<Scribo::CChoiceField*>(field);
    if (!empty) choice->SetTextValue(info.value);
    choice->SetTextAppearance(Encode(m_pFont, info.value), m_pFont, shown, 1, size, 0, baseline);
    unsigned int selected = 0xFFFF;
    for (size_t i = 0; i < info.options.size(); ++i) {
      choice->AddOption(info.options[i]);
      if (info.options[i] == info.value) selected = static_cast<unsigned int>(i);
    }
    choice->SetComboFlag(true);
    choice->SetEditFlag(info.editable);
    choice->SetDefaultAppearance(m_pFont, size, shown);
    if (info.hasHint) {
      choice->SetPlaceHolderText(info.hintText, normal, hint);
      if (!info.editable) selected = info.placeholder ? 0 : selected == 0xFFFF ? selected : selected + 1;
    }
    if (!info.editable && selected != 0xFFFF) choice->SetSelectedIndex(selected);
  } else {
    auto* box = static_cast<Scribo::CCheckBoxField*>(field);
    box->SetValue(info.on);
    box->SetAppearance(m_pFont->EncodeUnicode(info.onSymbol), m_pFont,
                       m_pFont->EncodeUnicode(info.offSymbol), m_pFont, normal, 1, size, 2,
                       baseline);
  }

  if (radio) return 0;
  if (!info.name.empty()) {
    field->SetFieldName(info.name);
  } else {
    field->SetFieldName(L"F" + std::to_wstring(++m_unFieldsCounter));
  }
  return empty ? 1 : 0;
}
