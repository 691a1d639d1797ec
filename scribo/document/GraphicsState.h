// Transparency states shared by pages (ExtGState dictionaries carrying an alpha) and the
// entries of a page's q/Q stack, so a page always knows the values in force.
#pragma once

#include <vector>

#include "objects/Objects.h"

namespace Scribo {

class CXref;

// An ExtGState carrying a fill alpha ("ca") and/or a stroke alpha ("CA"). Registers itself
// in the section given to it; the section owns it.
class CExtGrState : public CDictObject {
 public:
  explicit CExtGrState(CXref* xref);
  int GetDictType() const override { return dict_type_EXT_GSTATE; }

  // Clamps to 0..1, writes "ca" / "CA" and remembers the value.
  void SetFillAlpha(double value);
  void SetStrokeAlpha(double value);
  double GetFillAlpha() const { return m_dFillAlpha; }
  double GetStrokeAlpha() const { return m_dStrokeAlpha; }

 private:
  double m_dStrokeAlpha = 1.0;
  double m_dFillAlpha = 1.0;
};

// One entry of a page's drawing-state stack. A child copies every value of its parent (the
// dash array too) and links to it; the page deletes an entry when it pops it.
struct CGrState {
  explicit CGrState(CGrState* parent);

  double m_dMatrix[6] = {1, 0, 0, 1, 0, 0};
  double m_dLineWidth = 1.0;
  int m_nLineCap = 0;
  int m_nLineJoin = 0;
  double m_dMiterLimit = 10.0;
  std::vector<double> m_vDash;
  double m_dDashPhase = 0;
  // Text state; character spacing and horizontal scaling hold the values last written.
  double m_dFontSize = 1;
  double m_dCharSpace = 0;
  double m_dWordSpace = 0;
  double m_dHorizontalScaling = 100;
  double m_dLeading = 0;
  int m_nRenderingMode = 0;
  double m_dRise = 0;
  double m_dFillColor[3] = {0, 0, 0};
  double m_dStrokeColor[3] = {0, 0, 0};
  double m_dFillAlpha = 0;
  double m_dStrokeAlpha = 0;
  CGrState* m_pPrev = nullptr;
};

}  // namespace Scribo
