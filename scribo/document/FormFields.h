// Interactive form fields. Each field object is both the field dictionary and its one widget
// annotation; Kids appear only under a shared parent of same-named fields and under a radio
// group. Fields are made by the document (DocumentFields.cpp), which lists them in the
// AcroForm's Fields. Coordinates are points of the page, y upwards.
//
// Owner: every field is registered in the section given to its constructor, which owns it;
// actions and appearance streams are registered there too. Thread: one at a time, with the
// document. Failure: nothing throws; an operation missing what it needs does nothing.
//
// Name fields last: naming may move T, FT, Ff, MaxLen and the selection to a shared parent.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "objects/Objects.h"

namespace Scribo {

class CAnnotAppearance;
class CDocument;
class CFontCidTrueType;
class CPage;
class CResourcesDict;
class CXref;

typedef std::array<double, 3> TRgb;  // components 0..1

// A field's DA: "r g b rg /font size Tf", the components with six decimals and a point.
std::string DefaultAppearanceText(const TRgb& color, const char* font, const std::string& size);

// Field flag bits (Ff).
enum EFieldFlag : int32_t {
  FieldRequired = 0x2,
  FieldMultiline = 0x1000,
  FieldNoToggleToOff = 0x4000,
  FieldRadio = 0x8000,
  FieldPushButton = 0x10000,
  FieldCombo = 0x20000,
  FieldEdit = 0x40000,
  FieldDoNotSpellCheck = 0x400000,
  FieldDoNotScroll = 0x800000,
  FieldComb = 0x1000000,
};

// One line of glyphs for an appearance: two-byte codes of CID fonts, the font of each glyph
// (null entries: the current font), and for comb cells the x shift of each glyph (the first
// is added to x, each later one moves from the previous glyph).
struct TGlyphRun {
  std::vector<uint16_t> codes;
  std::vector<CFontCidTrueType*> fonts;
  std::vector<double> shifts;
};

class CImageDict;

class CFieldBase : public CDictObject {
 public:
  CFieldBase(CXref* xref, CDocument* document);

  // Makes the field a widget of the page: Annots, Type, Subtype, P, Rect (y put in order,
  // x kept), F 4.
  void AddPageRect(CPage* page, double x1, double y1, double x2, double y2);
  // T as a text string unless the document joins the name to a shared parent.
  virtual void SetFieldName(const std::wstring& name, bool skipCheck = false);
  // The same for UTF-8 text (a text string too, never the raw bytes).
  virtual void SetFieldName(const std::string& utf8, bool skipCheck = false);
  // The resources of the appearance streams: the AcroForm's DR.
  virtual CResourcesDict* GetResourcesDict();

  // Sets the mask when no bit of it is set; clears it when any is set and `set` is false.
  void SetFieldFlag(bool set, int32_t mask);
  void SetRequiredFlag(bool value) { SetFieldFlag(value, FieldRequired); }
  void SetAlign(int32_t q) { Add("Q", q); }
  // Width below 0.01 removes BS; otherwise BS (W rounded, at least 1) and MK BC.
  void SetFieldBorder(int32_t style, const TRgb& color, double width, uint16_t dashOn,
                      uint16_t dashOff, int16_t repeatOff);
  void SetFieldBackground(const TRgb& color);
  // TU; an empty text removes it.
  void SetFieldHint(const std::wstring& text);
  void SetTextValue(const std::wstring& text);
  // DA "r g b rg /F size Tf" with the font's DR name; size 0 with automatic size.
  void SetDefaultAppearance(CFontCidTrueType* font, double size, const TRgb& color);
  void SetParent(CFieldBase* parent);
  CFieldBase* GetParent() const { return m_pParent; }
  void AddKid(CFieldBase* kid);
  void ClearKidRecords();
  int32_t GetFieldFlag() const;
  std::string GetFieldType() const;
  size_t GetKidsCount() const { return m_pKids ? m_pKids->GetCount() : 0; }
  CArrayObject* GetKids() const { return m_pKids; }
  double GetWidth() const { return m_dRight > m_dLeft ? m_dRight - m_dLeft : m_dLeft - m_dRight; }
  double GetHeight() const { return m_dTop - m_dBottom; }
  bool HasBorder() const { return m_bBorder; }
  double GetBorderWidth() const { return m_dBorderWidth; }
  const TRgb& GetBorderColor() const { return m_aBorderColor; }
  bool HasBackground() const { return m_bBackground; }
  const TRgb& GetBackgroundColor() const { return m_aBackgroundColor; }
  CDocument* GetDocument() const { return m_pDocument; }
  CXref* GetXref() const { return m_pXref; }

  // Appearances (FieldAppearance.cpp). One line, or comb cells with shifts, at (x, y).
  void SetTextAppearance(const TGlyphRun& run, CFontCidTrueType* font, const TRgb& color,
                         double alpha, double size, double x, double y);
  // Several lines: start, one call per line (the first absolute, the rest relative), end.
  void StartTextAppearance(CFontCidTrueType* font, double size, const TRgb& color,
                           double alpha);
  void AddLineToTextAppearance(double x, double y, const TGlyphRun& run);
  void EndTextAppearance();
  // A signature field's picture, scaled proportionally and centred (PictureAppearance.cpp);
  // without an image the widget shows a light blue box.
  void SetAppearanceImage(CImageDict* image);

  // Scripts (FieldScripts.cpp). AA, created when missing.
  CDictObject* GetAA();
  // A new JavaScript action under `key` of `aa`; nothing for an empty script.
  void AddScriptToAA(const std::string& key, const std::string& script, CDictObject* aa);
  // Focus and blur scripts that show the placeholder in its colour while the field is empty.
  virtual void SetPlaceHolderText(const std::wstring& text, const TRgb& textColor,
                                  const TRgb& placeHolderColor);
  void SetPlaceHolderScripts(const std::vector<std::wstring>& texts,
                             const std::vector<TRgb>& textColors,
                             const std::vector<TRgb>& placeHolderColors);
  // Run by a shared parent: every kid learns every kid's placeholder.
  void UpdateKidsPlaceHolder();
  const std::wstring& GetPlaceHolderText() const { return m_wsPlaceHolder; }
  const TRgb& GetTextColor() const { return m_aTextColor; }

 protected:
  bool m_bAutoFit = false;
  CDictObject* GetMK(bool indirect);
  // Resources of this field's appearances alone (picture buttons, signature fields): an
  // indirect dictionary with the ProcSet, made once.
  CResourcesDict* OwnResources();
  // An empty Kids array, once.
  void CreateKids();

 private:
  CXref* m_pXref = nullptr;
  double m_dLeft = 0, m_dTop = 0, m_dRight = 0, m_dBottom = 0;
  CDocument* m_pDocument = nullptr;
  bool m_bBorder = false;
  double m_dBorderWidth = 0;
  TRgb m_aBorderColor{};
  bool m_bBackground = false;
  TRgb m_aBackgroundColor{};
  CDictObject* m_pMK = nullptr;
  CResourcesDict* m_pOwnResources = nullptr;
  CFieldBase* m_pParent = nullptr;
  CArrayObject* m_pKids = nullptr;
  CAnnotAppearance* m_pTextAppearance = nullptr;
  std::wstring m_wsPlaceHolder;
  bool m_bKidPlaceHolders = false;  // some kid was given a placeholder text
  // The placeholders of the first `seen` kids, each listed once in the order met.
  struct TKidPlaceHolders {
    size_t seen = 0;
    std::vector<std::wstring> texts;
    std::vector<TRgb> textColors, placeHolderColors;
  };
  TKidPlaceHolders m_aKidPlaceHolders;
  TRgb m_aTextColor{};
  TRgb m_aPlaceHolderColor{};
  CDictObject* m_pFocusAction = nullptr;
  CDictObject* m_pBlurAction = nullptr;
};

// Input filter of a text field: 0 none, 1 digits, 2 letters, 3 special keystroke format,
// 4 regular expression; `symbols` are always allowed.
struct TFieldFormat {
  int32_t kind = 0;
  std::vector<int32_t> symbols;
  std::wstring pattern;
};

class CTextField : public CFieldBase {
 public:
  CTextField(CXref* xref, CDocument* document);
  // MaxLen (on the shared parent when there is one); nothing for n <= 0.
  void SetMaxLen(int32_t n);
  int32_t GetMaxLen() const;
  void SetCombFlag(bool value) { SetFieldFlag(value, FieldComb); }
  void SetMultilineFlag(bool value) { SetFieldFlag(value, FieldMultiline); }
  void SetDoNotScrollFlag(bool value) { SetFieldFlag(value, FieldDoNotScroll); }
  void SetDoNotSpellCheckFlag(bool value) { SetFieldFlag(value, FieldDoNotSpellCheck); }
  bool IsCombFlag() const { return GetFieldFlag() & FieldComb; }
  void SetAutoFit(bool value) { m_bAutoFit = value; }
  // Keystroke (K) and validate (V) scripts of the filter (FieldScripts.cpp).
  void SetFormat(const TFieldFormat* format);
};

class CChoiceField : public CFieldBase {
 public:
  CChoiceField(CXref* xref, CDocument* document);
  void AddOption(const std::wstring& text, bool pushBack = true);
  void SetComboFlag(bool value) { SetFieldFlag(value, FieldCombo); }
  void SetEditFlag(bool value) { SetFieldFlag(value, FieldEdit); }
  // I [index] on the field, removed from its kids.
  void SetSelectedIndex(unsigned int index);
  // Moves I, V and Opt to the shared parent.
  void UpdateSelectedIndexes();
  void SetPlaceHolderText(const std::wstring& text, const TRgb& textColor,
                          const TRgb& placeHolderColor) override;

 private:
  CArrayObject* m_pOptions = nullptr;
};

class CRadioGroupField;

class CCheckBoxField : public CFieldBase {
 public:
  // A check box, or a button of `group`; the on-state is "Yes" when `onName` is null.
  CCheckBoxField(CXref* xref, CDocument* document, CRadioGroupField* group = nullptr,
                 const char* onName = nullptr);
  // AS and V: the on-state name, or /Off.
  void SetValue(bool on);
  const std::string& GetOnName() const { return m_sOnName; }
  // Normal and down appearances of the two states: one glyph each, in its font; a state
  // whose font is null shows its box without a mark.
  void SetAppearance(uint16_t onCode, CFontCidTrueType* onFont, uint16_t offCode,
                     CFontCidTrueType* offFont, const TRgb& color, double alpha, double size,
                     double x, double y);
  // MK CA, the caption a viewer draws when it rebuilds the appearance: the ZapfDingbats code
  // of a known mark (check, cross, circle, diamond, square, star), else the character.
  void SetCaption(uint32_t symbol);

 private:
  CRadioGroupField* m_pGroup = nullptr;
  std::string m_sOnName;
};

class CRadioGroupField : public CFieldBase {
 public:
  CRadioGroupField(CXref* xref, CDocument* document);
  // Keeps the group name and writes T without asking the name registry.
  void SetFieldName(const std::wstring& name, bool skipCheck = false) override;
  using CFieldBase::SetFieldName;
  const std::wstring& GetGroupName() const { return m_wsGroupName; }
  // A new button of the group, on-state `onName` or "Choice" + its position from 1.
  CCheckBoxField* CreateKid(const std::wstring* onName = nullptr);

 private:
  std::wstring m_wsGroupName;
};

// A push button that shows a picture. Its name is written with "_af_image" appended, and
// the suffixed name is what the document's name registry sees.
class CPictureField : public CFieldBase {
 public:
  CPictureField(CXref* xref, CDocument* document);
  void SetFieldName(const std::wstring& name, bool skipCheck = false) override;
  void SetFieldName(const std::string& utf8, bool skipCheck = false) override;
  // The field's own resources, made once: its appearance's picture form is named there.
  CResourcesDict* GetResourcesDict() override;
  // IF: SW (0 /A, 1 /B, 2 /S, 3 /N), S (/P proportional, else /A), FB (not respectBorder),
  // A [x y].
  void SetScaleWhen(int32_t when);
  void SetScaleType(bool proportional);
  void SetRespectBorder(bool respect);
  void SetShift(double x, double y);
  // The picture fitted as IF says; without an image, the light blue box.
  void SetAppearance(CImageDict* image);

 private:
  CDictObject* m_pIconFit = nullptr;
  int32_t m_nScaleWhen = 0;
  bool m_bProportional = true;
  bool m_bRespectBorder = false;
  double m_dShiftX = 0.5, m_dShiftY = 0.5;
};

// Where a picture goes in a field of w x h points: its drawn size and offset, for an image of
// iw x ih points. Shared by picture buttons and signature fields.
struct TPictureFit {
  double drawnWidth = 0, drawnHeight = 0, x = 0, y = 0;
};
TPictureFit FitPicture(double w, double h, double iw, double ih, int32_t scaleWhen,
                       bool proportional, double inset, double shiftX, double shiftY);

}  // namespace Scribo
