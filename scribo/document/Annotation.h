// Link annotations: go-to links to a destination and URI links. Each registers itself in
// the section given to its constructor, which owns it.
#pragma once

#include "objects/Objects.h"

namespace Scribo {

class CXref;

enum EAnnotType { AnnotUnknown = -1, AnnotText = 0, AnnotLink = 1 };

// left, bottom, right, top in points of the page's space.
struct TRect {
  double fLeft = 0;
  double fBottom = 0;
  double fRight = 0;
  double fTop = 0;
};

class CAnnotation : public CDictObject {
 public:
  // Rect (bottom and top put in order), Type /Annot, Subtype of the kind, F 4 (print).
  CAnnotation(CXref* xref, EAnnotType type, const TRect& rect);
  int GetDictType() const override { return dict_type_ANNOTATION; }
  virtual EAnnotType GetAnnotationType() const { return AnnotUnknown; }

  // BS: W (when not 1), and unless the width is below 0.01 the dash (style 1) and S.
  void SetBorder(int style, float width, float dashOn, float dashOff, int thirdDash);
};

class CLinkAnnotation : public CAnnotation {
 public:
  CLinkAnnotation(CXref* xref, const TRect& rect, CObjectBase* destination);
  EAnnotType GetAnnotationType() const override { return AnnotLink; }
};

class CUriLinkAnnotation : public CAnnotation {
 public:
  // The address bytes are stored as they are (not as Unicode text).
  CUriLinkAnnotation(CXref* xref, const TRect& rect, const char* uri);
  EAnnotType GetAnnotationType() const override { return AnnotLink; }
};

}  // namespace Scribo
