// A signature form field merged with its widget: the field the signing pass adds in each
// signing update, with its signature dictionary as V.
//
// Owner: registered in the section given to the constructor, as is its signature
// dictionary and its appearance. Thread: one at a time. Failure: nothing throws.
#pragma once

#include <string>

#include "objects/Objects.h"

namespace Scribo {

class CSignatureDict;
class CXref;
struct TRect;

class CSignatureField : public CDictObject {
 public:
  // FT /Sig and a new signature dictionary as V, both registered in the section.
  explicit CSignatureField(CXref* xref);
  CSignatureDict* GetSignatureDict() const { return m_pSignature; }

  // Makes the field a widget of the page dictionary (Type Annot, Subtype Widget, P, Rect)
  // and appends it to the page's Annots.
  void AddPageRect(CDictObject* page, const TRect& rect);
  void SetFieldName(const std::string& name) { Add("T", new CStringObject(name.c_str())); }
  // The normal appearance: a form, registered in the section, that draws the image XObject
  // over the whole widget (Flate-compressed when `compress`).
  void SetAppearanceImage(CXref* xref, CDictObject* image, bool compress);

 private:
  CSignatureDict* m_pSignature = nullptr;
  double m_dWidth = 0, m_dHeight = 0;
};

}  // namespace Scribo
