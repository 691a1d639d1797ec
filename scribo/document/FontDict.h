// The base of Scribo's font dictionaries. The content writer asks a font its kind to choose
// how text strings are written: kinds 7 to 11 (composite fonts) as hex code pairs, every
// other kind as a literal string.
#pragma once

#include "objects/Objects.h"
#include "objects/Xref.h"

namespace Scribo {

class CDocument;

enum EFontType {
  fontType_BASE = 0,
  fontType_TRUETYPE = 5,
  fontType_CIDTYPE0 = 7,
  fontType_CIDTRUETYPE = 10,
  fontType_CIDLAST = 11,
};

class CFontDict : public CDictObject {
 public:
  CFontDict() = default;
  // A font of the document. The derived constructor registers it in the section with a
  // CXrefRegistration, which takes the registration back when that constructor throws
  // (check IsIndirect after: a full section refuses it).
  CFontDict(CXref* xref, CDocument* document) : m_pXref(xref), m_pDocument(document) {}
  int GetDictType() const override { return dict_type_FONT; }
  virtual int GetFontType() const { return fontType_BASE; }

 protected:
  CXref* m_pXref = nullptr;
  CDocument* m_pDocument = nullptr;
};

}  // namespace Scribo
