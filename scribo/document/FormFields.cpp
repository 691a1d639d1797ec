/*
 * Turns the settings of form fields into dictionary entries and keeps copies of the rectangle,
 * border and background for the getters. The base constructor registers the field and writes Ff;
 * the derived ones add the field type. Fields that share a name, and the buttons of a radio group,
 * hang under a parent that holds what they have in common, so some setters write to the parent or
 * do nothing on a kid. Linking takes two steps, Parent on the kid and Kids on the parent, and
 * records kept on both levels are then removed from the kid.
 */
#include "document/FormFields.h"

#include <tessel/File.h>
#include <tessel/LocaleFreeText.h>

#include <cmath>

#include "document/Document.h"
#include "document/Pages.h"
#include "document/Resources.h"
#include "fonts/FontCidTrueType.h"
#include "objects/Xref.h"

namespace Scribo {

namespace {

std::string Utf8(const std::wstring& text) {
  return NSFile::CUtf8Converter::GetUtf8StringFromUnicode(text);
}

CArrayObject* Rgb(const TRgb& color) {
  auto* array = new CArrayObject();
  for (double c : color) array->Add(c);
  return array;
}

}  // namespace

CFieldBase::CFieldBase(CXref* xref, CDocument* document) : m_pXref(xref), m_pDocument(document) {
  // A named local, so the guard lasts until the constructor ends; a throw from the Add below then
  // withdraws the registration.
  const CXrefRegistration registration(xref, this);
  // The zero matters: SetFieldFlag takes a missing Ff to mean that the flags belong to the parent,
  // and does nothing.
  Add("Ff", 0);
}

void CFieldBase::AddPageRect(CPage* page, double x1, double y1, double x2, double y2) {
  if (!page) return;
  page->AddAnnotation(this);
  Add("Type", "Annot");
  Add("Subtype", "Widget");
  Add("P", page);
  // Only y is put in order, since GetHeight subtracts bottom from top: 700 and 680 give low 680,
  // high 700 and height 20. GetWidth copes with either order of x.
  const double low = std::min(y1, y2), high = std::max(y1, y2);
  auto* rect = new CArrayObject();
  rect->Add(x1);
  rect->Add(low);
  rect->Add(x2);
  rect->Add(high);
  Add("Rect", rect);
  m_dLeft = x1;
  m_dRight = x2;
  m_dBottom = low;
  m_dTop = high;
  // The Print flag of annotations; without it the widget would be left out of printed pages.
  Add("F", 4);
}

void CFieldBase::SetFieldName(const std::wstring& name, bool skipCheck) {
  const std::string utf8 = Utf8(name);
  // True means the name now belongs to a shared parent. A T on the kid as well would add another
  // part to its full name.
  if (!skipCheck && m_pDocument && m_pDocument->CheckFieldName(this, utf8)) return;
  Add("T", NewTextString(utf8));
}

void CFieldBase::SetFieldName(const std::string& utf8, bool skipCheck) {
  if (!skipCheck && m_pDocument && m_pDocument->CheckFieldName(this, utf8)) return;
  Add("T", NewTextString(utf8));
}

CResourcesDict* CFieldBase::GetResourcesDict() {
  return m_pDocument ? m_pDocument->GetFieldsResources() : nullptr;
}

void CFieldBase::SetFieldFlag(bool set, int32_t mask) {
  // A kid of a shared parent or a radio button takes Ff from its parent.
  if (!Get("Ff")) return;
  int32_t flags = GetFieldFlag();
  if (flags & mask) {
    if (!set) flags &= ~mask;
  } else if (set) {
    flags |= mask;
  }
  Add("Ff", flags);
}

// A missing or non-numeric Ff reads as 0, so a kid whose flags moved to its parent reports none
// set.
int32_t CFieldBase::GetFieldFlag() const {
  CObjectBase* value = Get("Ff");
  if (!value || value->GetType() != object_type_NUMBER) return 0;
  return static_cast<CNumberObject*>(value)->Get();
}

std::string CFieldBase::GetFieldType() const {
  CObjectBase* value = Get("FT");
  if (!value || value->GetType() != object_type_NAME) return std::string();
  const char* name = static_cast<CNameObject*>(value)->Get();
  return name ? name : "";
}

CDictObject* CFieldBase::GetMK(bool indirect) {
  // Only the first call decides whether MK is indirect; later calls get the same dictionary
  // whatever they pass.
  if (m_pMK) return m_pMK;
  m_pMK = new CDictObject();
  if (indirect && m_pXref) m_pXref->Add(m_pMK);
  Add("MK", m_pMK);
  return m_pMK;
}

void CFieldBase::SetFieldBorder(int32_t style, const TRgb& color, double width, uint16_t dashOn,
                                uint16_t dashOff, int16_t repeatOff) {
  if (width < 0.01) {
    m_bBorder = false;
    Remove("BS");
    return;
  }
  auto* border = new CDictObject();
  // Rounds to whole points, at least 1: 0.3 becomes 1 and 2.5 becomes 3. The cap at 1e6 keeps
  // large widths within the integer's range.
  const int32_t written = std::max(1, static_cast<int32_t>(std::min(width + 0.5, 1e6)));
  border->Add("W", written);
  if (style == 1) {
    auto* dash = new CArrayObject();
    dash->Add(static_cast<int32_t>(dashOn));
    dash->Add(static_cast<int32_t>(dashOff));
    if (repeatOff != 0) dash->Add(static_cast<int32_t>(dashOff));
    border->Add("D", dash);
    border->Add("Type", "Border");
  }
  static const char* const kStyles[] = {"S", "D", "B", "I", "U"};
  if (style >= 0 && style < 5) border->Add("S", kStyles[style]);
  Add("BS", border);
  GetMK(false)->Add("BC", Rgb(color));
  m_bBorder = true;
  // Keeps the rounded width, so GetBorderWidth agrees with the W in the file.
  m_dBorderWidth = written;
  m_aBorderColor = color;
}

void CFieldBase::SetFieldBackground(const TRgb& color) {
  m_aBackgroundColor = color;
  GetMK(false)->Add("BG", Rgb(color));
  m_bBackground = true;
}

void CFieldBase::SetFieldHint(const std::wstring& text) {
  if (text.empty()) {
    Remove("TU");
    return;
  }
  Add("TU", NewTextString(Utf8(text)));
}

void CFieldBase::SetTextValue(const std::wstring& text) {
  Add("V", NewTextString(Utf8(text)));
}

std::string DefaultAppearanceText(const TRgb& color, const char* font, const std::string& size) {
  using NSLocaleFree::FormatFixed;
  return FormatFixed(color[0]) + " " + FormatFixed(color[1]) + " " + FormatFixed(color[2]) +
         " rg /" + font + " " + size + " Tf";
}

void CFieldBase::SetDefaultAppearance(CFontCidTrueType* font, double size, const TRgb& color) {
  CResourcesDict* resources = GetResourcesDict();
  if (!font || !resources) return;
  const char* name = resources->GetFontName(font);
  if (!name) return;
  // Size 0 tells the viewer to choose the size itself, so SetAutoFit has to come before this call.
  // Other sizes are held between 0 and 1000.
  const double fontSize = m_bAutoFit ? 0.0 : std::max(0.0, std::min(size, 1000.0));
  const std::string da = DefaultAppearanceText(color, name, NSLocaleFree::FormatFixed(fontSize));
  Add("DA", new CStringObject(da.c_str(), false, true));
}

// Writes only the kid's side of the link; AddKid on the parent writes the other.
void CFieldBase::SetParent(CFieldBase* parent) {
  m_pParent = parent;
  if (parent) Add("Parent", parent);
}

void CFieldBase::CreateKids() {
  if (m_pKids) return;
  m_pKids = new CArrayObject();
  Add("Kids", m_pKids);
}

void CFieldBase::AddKid(CFieldBase* kid) {
  if (!kid) return;
  CreateKids();
  m_pKids->Add(kid);
  // A kid may bring a placeholder set before it joined. This only notes it; the scripts change
  // when UpdateKidsPlaceHolder runs.
  if (!kid->m_wsPlaceHolder.empty()) m_bKidPlaceHolders = true;
}

void CFieldBase::ClearKidRecords() {
  Remove("T");
  Remove("FT");
  Remove("Ff");
}

CTextField::CTextField(CXref* xref, CDocument* document) : CFieldBase(xref, document) {
  Add("FT", "Tx");
}

void CTextField::SetMaxLen(int32_t n) {
  if (n <= 0) return;
  CFieldBase* target = GetParent() ? GetParent() : this;
  target->Add("MaxLen", n);
}

int32_t CTextField::GetMaxLen() const {
  CObjectBase* value = Get("MaxLen");
  if (!value || value->GetType() != object_type_NUMBER) return 0;
  return static_cast<CNumberObject*>(value)->Get();
}

CChoiceField::CChoiceField(CXref* xref, CDocument* document) : CFieldBase(xref, document) {
  Add("FT", "Ch");
}

void CChoiceField::AddOption(const std::wstring& text, bool pushBack) {
  if (!m_pOptions) {
    m_pOptions = new CArrayObject();
    Add("Opt", m_pOptions);
  }
  m_pOptions->Add(NewTextString(Utf8(text)), pushBack);
}

void CChoiceField::SetSelectedIndex(unsigned int index) {
  CFieldBase* target = this;
  // Climbs to the topmost choice field, which alone should hold I; the loop below removes it from
  // the kids so that none contradicts the new selection.
  while (target->GetParent() && dynamic_cast<CChoiceField*>(target->GetParent()))
    target = target->GetParent();
  auto* selection = new CArrayObject();
  selection->Add(static_cast<int32_t>(index));
  target->Add("I", selection);
  if (CArrayObject* kids = target->GetKids()) {
    for (size_t i = 0; i < kids->GetCount(); ++i) {
      CObjectBase* kid = kids->Get(i);
      if (kid && kid->GetType() == object_type_DICT) static_cast<CDictObject*>(kid)->Remove("I");
    }
  }
}

void CChoiceField::UpdateSelectedIndexes() {
  CFieldBase* parent = GetParent();
  if (!parent) return;
  for (const char* key : {"I", "V", "Opt"}) {
    CObjectBase* value = Get(key);
    if (!value) continue;
    // The parent gets a copy because Remove takes the original off this field. Entries of a kid
    // that joins later replace those already on the parent.
    parent->Add(key, value->Copy());
    // Forgets the array about to be removed, so a later AddOption starts a new Opt.
    if (value == m_pOptions) m_pOptions = nullptr;
    Remove(key);
  }
}

CCheckBoxField::CCheckBoxField(CXref* xref, CDocument* document, CRadioGroupField* group,
                               const char* onName)
    : CFieldBase(xref, document), m_pGroup(group), m_sOnName(onName ? onName : "Yes") {
  Add("FT", "Btn");
  if (group) SetParent(group);
  Add("AS", "Off");
}

void CCheckBoxField::SetValue(bool on) {
  const char* state = on ? m_sOnName.c_str() : "Off";
  Add("AS", state);
  Add("V", state);
}

CRadioGroupField::CRadioGroupField(CXref* xref, CDocument* document)
    : CFieldBase(xref, document) {
  Add("FT", "Btn");
  // Ff goes from 0 to 0x4000 here and to 0xC000 with the radio flag.
  SetFieldFlag(true, FieldNoToggleToOff);
  SetFieldFlag(true, FieldRadio);
  CreateKids();
}

void CRadioGroupField::SetFieldName(const std::wstring& name, bool) {
  m_wsGroupName = name;
  Add("T", NewTextString(Utf8(name)));
}

CCheckBoxField* CRadioGroupField::CreateKid(const std::wstring* onName) {
  CArrayObject* kids = GetKids();
  // Checked before the button is made, so a full group does not leave a registered button without
  // a place in Kids.
  if (!kids || kids->IsFull()) return nullptr;
  // The number comes from the current count: the first button is Choice1, the third Choice3.
  const std::string name =
      onName ? Utf8(*onName) : "Choice" + std::to_string(kids->GetCount() + 1);
  auto* kid = new CCheckBoxField(GetXref(), GetDocument(), this, name.c_str());
  // A button takes FT and the radio flags from its group: its own Ff 0 would make it a check box.
  kid->ClearKidRecords();
  AddKid(kid);
  return kid;
}

}  // namespace Scribo
