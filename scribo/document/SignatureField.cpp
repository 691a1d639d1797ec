/*
 * Makes signature fields and places their widgets and pictures on a page. The constructor ties the
 * field to its signature dictionary, AddPageRect turns it into a widget and stores its size, and
 * SetAppearanceImage uses that size, so it has to come after AddPageRect.
 */
#include "document/SignatureField.h"

#include <algorithm>
#include <cmath>

#include "document/Annotation.h"
#include "document/Pages.h"
#include "document/SignatureDict.h"
#include "objects/Stream.h"
#include "objects/Xref.h"

namespace Scribo {

CSignatureField::CSignatureField(CXref* xref, CDocument* document, bool withSignature)
    : CFieldBase(xref, document) {
  Add("FT", "Sig");
  if (!withSignature) return;
  m_pSignature = new CSignatureDict(xref);
  if (m_pSignature->IsIndirect()) {
    Add("V", m_pSignature);
  } else {
    // A dictionary that was not registered has no owner; clearing the pointer makes
    // GetSignatureDict answer null.
    delete m_pSignature;
    m_pSignature = nullptr;
  }
}

CResourcesDict* CSignatureField::GetResourcesDict() { return OwnResources(); }

bool CSignatureField::AddPageRect(CDictObject* page, const TRect& rect) {
  // Tested before the first Add, so a refusal leaves field and page as they were.
  if (!page || !CanListAnnotation(page)) return false;
  Add("Type", "Annot");
  Add("Subtype", "Widget");
  Add("P", page);
  // Accepts top and bottom in either order: 10 and 2 give a box from 2 to 10.
  const double bottom = std::min(rect.fBottom, rect.fTop), top = std::max(rect.fBottom, rect.fTop);
  Add("Rect", CArrayObject::CreateBox(rect.fLeft, bottom, rect.fRight, top));
  m_dWidth = std::fabs(rect.fRight - rect.fLeft);
  m_dHeight = top - bottom;
  CObjectBase* annots = page->Get("Annots");
  if (annots && annots->GetType() == object_type_ARRAY) {
    static_cast<CArrayObject*>(annots)->Add(this);
    return true;
  }
  auto* list = new CArrayObject();
  list->Add(this);
  page->Add("Annots", list);
  return true;
}

void CSignatureField::SetAppearanceImage(CXref* xref, CDictObject* image, bool compress) {
  AddSignatureImageAppearance(this, xref, image, m_dWidth, m_dHeight, compress);
}

void AddSignatureImageAppearance(CDictObject* widget, CXref* xref, CDictObject* image,
                                 double width, double height, bool compress) {
  if (!widget || !xref || !image || !image->IsIndirect()) return;
  auto* form = new CDictObject(xref);
  if (!form->IsIndirect()) {
    delete form;
    return;
  }
  form->Add("Type", "XObject");
  form->Add("Subtype", "Form");
  form->Add("BBox", CArrayObject::CreateBox(0, 0, width, height));
  auto* xobjects = new CDictObject();
  xobjects->Add("Img", image);
  auto* resources = new CDictObject();
  resources->Add("XObject", xobjects);
  form->Add("Resources", resources);
  if (compress) form->SetFilter(STREAM_FILTER_FLATE_DECODE);
  CStream* content = form->GetStream();
  content->WriteStr("q\n");
  // An image fills the unit square, so the matrix scales it to the widget: 200 x 50 points give
  // "200 0 0 50 0 0 cm".
  content->WriteReal(width);
  content->WriteStr(" 0 0 ");
  content->WriteReal(height);
  content->WriteStr(" 0 0 cm\n/Img Do\nQ");
  auto* appearance = new CDictObject();
  appearance->Add("N", form);
  widget->Add("AP", appearance);
}

}  // namespace Scribo
