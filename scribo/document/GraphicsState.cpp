/*
 * Keeps alphas within 0..1 in both the dictionary and the remembered fields, and starts each
 * nested drawing state from its parent's values.
 */
#include "document/GraphicsState.h"

#include "objects/Xref.h"

namespace Scribo {
namespace {

double ClampUnit(double value) {
  // Both tests are negated so that NaN ends up as 0.
  if (!(value > 0)) return 0;
  if (!(value < 1)) return 1;
  return value;
}

}  // namespace

CExtGrState::CExtGrState(CXref* xref) {
  const CXrefRegistration registration(xref, this);
  Add("Type", "ExtGState");
}

void CExtGrState::SetFillAlpha(double value) {
  m_dFillAlpha = ClampUnit(value);
  Add("ca", m_dFillAlpha);
}

void CExtGrState::SetStrokeAlpha(double value) {
  m_dStrokeAlpha = ClampUnit(value);
  Add("CA", m_dStrokeAlpha);
}

CGrState::CGrState(CGrState* parent) {
  if (parent) *this = *parent;
  // Must follow the copy, which also brought in the parent's own link.
  m_pPrev = parent;
}

}  // namespace Scribo
