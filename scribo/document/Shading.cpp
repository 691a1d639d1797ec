/*
 * Builds the PDF dictionaries of axial and radial gradients and the functions that give their
 * colours. A constructor registers the shading and writes its type and coordinates; SetRgbColors
 * and SetExtend add the remaining entries. Both setters also keep their input, because the compare
 * methods test those copies, not the dictionary, when a caller looks for an equal shading to
 * reuse. Colour functions are registered as objects of their own, and one that was not registered
 * is deleted by the code that made it.
 */
#include "document/Shading.h"

#include <cmath>

#include "objects/Xref.h"

namespace Scribo {
namespace {

constexpr double kTolerance = 0.01;

CArrayObject* RealArray(const double* values, int count) {
  auto* array = new CArrayObject();
  for (int i = 0; i < count; ++i) array->Add(values[i]);
  return array;
}

bool Near(const double* a, const double* b, int count) {
  for (int i = 0; i < count; ++i) {
    if (std::fabs(a[i] - b[i]) > kTolerance) return false;
  }
  return true;
}

// Adds the function to `owner` under `key`, dropping one its section refused.
void AddFunction(CDictObject* owner, const char* key, CDictObject* function) {
  // An unregistered function has no other owner, so it must be freed here.
  if (function->IsIndirect())
    owner->Add(key, function);
  else
    delete function;
}

}  // namespace

CShading::CShading(CXref* xref) : m_pXref(xref) {
  const CXrefRegistration registration(xref, this);
}

void CShading::SetRgbColors(const uint8_t* colors, const double* positions, int count) {
  // Fewer than two stops leave the shading without colour space, domain and function, and the
  // stored count stays 0.
  if (!colors || !positions || count < 2) return;
  m_bRgb = true;
  m_vColors.assign(colors, colors + 3 * count);
  m_vPositions.assign(positions, positions + count);
  m_nCount = count;
  Add("ColorSpace", "DeviceRGB");
  const double domain[2] = {0, 1};
  Add("Domain", RealArray(domain, 2));

  // PDF colour components run from 0 to 1, so the bytes 0, 51 and 255 become 0, 0.2 and 1.
  std::vector<double> unit(3 * count);
  for (int i = 0; i < 3 * count; ++i) unit[i] = colors[i] / 255.0;
  if (count == 2) {
    AddFunction(this, "Function", new CLinearFuntion(m_pXref, &unit[0], &unit[3], 3));
    return;
  }
  // Bounds take inner positions only, so the first is skipped here and the last is left out by the
  // constructor: stops at 0, 0.3 and 1 give two functions and Bounds [ 0.3 ].
  AddFunction(this, "Function",
              new CLineSegmentFuntion(m_pXref, unit.data(), positions + 1, count - 1, 3));
}

void CShading::SetExtend(bool start, bool end) {
  auto* extend = new CArrayObject();
  extend->Add(start);
  extend->Add(end);
  Add("Extend", extend);
  m_bExtendStart = start;
  m_bExtendEnd = end;
}

bool CShading::CompareColors(const uint8_t* colors, const double* positions, int count,
                             bool rgb) const {
  if (count != m_nCount || rgb != m_bRgb) return false;
  // Null input matches only a shading without stored stops, which also keeps the loop below off
  // empty vectors.
  if (!colors != m_vColors.empty() || !positions != m_vPositions.empty()) return false;
  if (!colors) return true;
  for (int i = 0; i < 3 * count; ++i) {
    if (colors[i] != m_vColors[i]) return false;
  }
  return Near(positions, m_vPositions.data(), count);
}

bool CShading::CompareExtend(bool start, bool end) const {
  return start == m_bExtendStart && end == m_bExtendEnd;
}

CAxialShading::CAxialShading(CXref* xref, double x0, double y0, double x1, double y1)
    : CShading(xref), m_dCoords{x0, y0, x1, y1} {
  Add("ShadingType", static_cast<int32_t>(ShadingAxial));
  Add("Coords", RealArray(m_dCoords, 4));
}

bool CAxialShading::Compare(double x0, double y0, double x1, double y1) const {
  const double other[4] = {x0, y0, x1, y1};
  return Near(m_dCoords, other, 4);
}

CRadialShading::CRadialShading(CXref* xref, double x0, double y0, double r0, double x1, double y1,
                               double r1)
    : CShading(xref), m_dCoords{x0, y0, r0, x1, y1, r1} {
  Add("ShadingType", static_cast<int32_t>(ShadingRadial));
  Add("Coords", RealArray(m_dCoords, 6));
}

bool CRadialShading::Compare(double x0, double y0, double r0, double x1, double y1,
                             double r1) const {
  const double other[6] = {x0, y0, r0, x1, y1, r1};
  return Near(m_dCoords, other, 6);
}

CLinearFuntion::CLinearFuntion(CXref* xref, const double* c0, const double* c1, int count) {
  // Returning before registration leaves the object to its creator, which sees IsIndirect() false
  // and deletes it.
  if (count <= 0 || !c0 || !c1) return;
  const CXrefRegistration registration(xref, this);
  if (!registration) return;
  Add("FunctionType", 2);
  const double domain[2] = {0, 1};
  Add("Domain", RealArray(domain, 2));
  Add("C0", RealArray(c0, count));
  Add("C1", RealArray(c1, count));
  // Exponent 1 makes the blend from C0 to C1 linear.
  Add("N", 1);
}

CLineSegmentFuntion::CLineSegmentFuntion(CXref* xref, const double* colors, const double* bounds,
                                         int count, int components) {
  const CXrefRegistration registration(xref, this);
  Add("FunctionType", 3);
  const double domain[2] = {0, 1};
  Add("Domain", RealArray(domain, 2));
  auto* functions = new CArrayObject();
  auto* boundsArray = new CArrayObject();
  auto* encode = new CArrayObject();
  for (int i = 0; i < count; ++i) {
    // Neighbouring functions share a stop: with three components, function 0 runs from values 0-2
    // to values 3-5, and function 1 from values 3-5 to values 6-8.
    auto* function = new CLinearFuntion(xref, colors + i * components,
                                        colors + (i + 1) * components, components);
    if (function->IsIndirect())
      functions->Add(function);
    else
      delete function;
    // Maps each subinterval to the full 0 to 1 domain of its own function.
    encode->Add(0);
    encode->Add(1);
    if (i + 1 < count) boundsArray->Add(bounds[i]);
  }
  Add("Functions", functions);
  Add("Bounds", boundsArray);
  Add("Encode", encode);
}

}  // namespace Scribo
