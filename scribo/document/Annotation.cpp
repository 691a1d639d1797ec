/*
 * Builds annotation dictionaries for PDF pages: the base constructor registers the object and
 * writes the common entries, and the derived constructors add a destination or a URI action.
 * SetBorder is a separate call that adds the border style.
 */
#include "document/Annotation.h"

#include <algorithm>
#include <cmath>

#include "objects/Xref.h"

namespace Scribo {
namespace {

const char* const kAnnotSubtypes[] = {"Text", "Link"};
const char* const kBorderStyles[] = {"S", "D", "B", "I", "U"};

}  // namespace

CAnnotation::CAnnotation(CXref* xref, EAnnotType type, const TRect& rect) {
  const CXrefRegistration registration(xref, this);
  Add("Rect", CArrayObject::CreateBox(rect.fLeft, std::min(rect.fBottom, rect.fTop), rect.fRight,
                                      std::max(rect.fBottom, rect.fTop)));
  Add("Type", "Annot");
  // AnnotUnknown is -1, so the test also keeps the index inside the table.
  if (type == AnnotText || type == AnnotLink) Add("Subtype", kAnnotSubtypes[type]);
  Add("F", 4);
}

void CAnnotation::SetBorder(int style, float width, float dashOn, float dashOff, int thirdDash) {
  auto* border = new CDictObject();
  Add("BS", border);
  // 1 is the default width in PDF, so it is left out.
  if (std::fabs(width - 1.0f) > 0.01f) border->Add("W", width);
  // A width of 0, as for links without a border, leaves BS with W 0 alone.
  if (width < 0.01f) return;
  if (style == 1) {
    auto* dash = new CArrayObject();
    dash->Add(dashOn);
    dash->Add(dashOff);
    // With thirdDash the pattern becomes on, off, off.
    if (thirdDash) dash->Add(dashOff);
    border->Add("D", dash);
    border->Add("Type", "Border");
  }
  if (style >= 0 && style <= 4) border->Add("S", kBorderStyles[style]);
}

CLinkAnnotation::CLinkAnnotation(CXref* xref, const TRect& rect, CObjectBase* destination)
    : CAnnotation(xref, AnnotLink, rect) {
  if (destination) Add("Dest", destination);
}

CUriLinkAnnotation::CUriLinkAnnotation(CXref* xref, const TRect& rect, const char* uri)
    : CAnnotation(xref, AnnotLink, rect) {
  auto* action = new CDictObject();
  action->Add("Type", "Action");
  action->Add("S", "URI");
  action->Add("URI", new CStringObject(uri));
  Add("A", action);
}

}  // namespace Scribo
