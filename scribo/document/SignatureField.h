// A signature form field merged with its widget: a form field like the others (made by the
// document, named through its registry), or the field the signing pass adds in each signing
// update with its signature dictionary as V.
//
// Owner: registered in the section given to the constructor, as is its signature
// dictionary and its appearance. Thread: one at a time. Failure: nothing throws.
#pragma once

#include <string>

#include "document/FormFields.h"
#include "objects/Objects.h"

namespace Scribo {

class CResourcesDict;
class CSignatureDict;
class CXref;
struct TRect;

// What a declared field asks of the signature that will fill it (empty texts: not written).
struct TSignatureSettings {
  std::wstring name;
  std::wstring reason;
  std::wstring contact;
  bool date = false;
};

class CSignatureField : public CFieldBase {
 public:
  // FT /Sig; with `signed`, a new signature dictionary as V, registered in the section. A
  // field waiting to be signed has none: a signature dictionary without a signature reads
  // as a broken signature.
  CSignatureField(CXref* xref, CDocument* document, bool withSignature);
  CSignatureDict* GetSignatureDict() const { return m_pSignature; }

  // Kept for the signature the signing pass makes for this field.
  void SetName(const std::wstring& text) { m_oSettings.name = text; }
  void SetReason(const std::wstring& text) { m_oSettings.reason = text; }
  void SetContact(const std::wstring& text) { m_oSettings.contact = text; }
  void SetDate(bool date) { m_oSettings.date = date; }
  const TSignatureSettings& GetSettings() const { return m_oSettings; }
  // The field's own resources, made once: its picture's form is named there.
  CResourcesDict* GetResourcesDict() override;

  // The signing pass's widget on a copied page dictionary (Type Annot, Subtype Widget, P,
  // Rect), appended to the page's Annots. False, with nothing changed, when the page cannot
  // list it (CanListAnnotation).
  using CFieldBase::AddPageRect;
  bool AddPageRect(CDictObject* page, const TRect& rect);
  // The signing pass's appearance: a form, registered in the section, that draws the image
  // XObject over the whole widget (Flate-compressed when `compress`).
  using CFieldBase::SetAppearanceImage;
  void SetAppearanceImage(CXref* xref, CDictObject* image, bool compress);

 private:
  CSignatureDict* m_pSignature = nullptr;
  TSignatureSettings m_oSettings;
  double m_dWidth = 0, m_dHeight = 0;
};

// AP of a signature widget of width x height points: a form, registered in `xref`, that draws
// the image XObject over the whole widget (Flate-compressed when `compress`).
void AddSignatureImageAppearance(CDictObject* widget, CXref* xref, CDictObject* image,
                                 double width, double height, bool compress);

}  // namespace Scribo
