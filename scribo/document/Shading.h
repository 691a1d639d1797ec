// Gradient shadings (axial and radial) with their colour functions. Shadings and non-empty
// functions register themselves in the section given to them, which owns them.
#pragma once

#include <cstdint>
#include <vector>

#include "objects/Objects.h"

namespace Scribo {

class CXref;

enum EShadingType { ShadingNone = 0, ShadingAxial = 2, ShadingRadial = 3 };

class CShading : public CDictObject {
 public:
  explicit CShading(CXref* xref);
  virtual int GetShadingType() const { return ShadingNone; }

  // RGB stops: 3 bytes and one position per stop. Nothing with fewer than two stops or
  // missing data. Two stops give one exponential function; more give a stitching function.
  void SetRgbColors(const uint8_t* colors, const double* positions, int count);
  // Extend [ start end ].
  void SetExtend(bool start, bool end);

  // Reuse tests: same stops (colours exactly, positions within 0.01) and the same mode.
  bool CompareColors(const uint8_t* colors, const double* positions, int count, bool rgb) const;
  bool CompareExtend(bool start, bool end) const;

 protected:
  CXref* m_pXref;

 private:
  bool m_bRgb = false;
  std::vector<uint8_t> m_vColors;
  std::vector<double> m_vPositions;
  int m_nCount = 0;
  bool m_bExtendStart = false;
  bool m_bExtendEnd = false;
};

class CAxialShading : public CShading {
 public:
  CAxialShading(CXref* xref, double x0, double y0, double x1, double y1);
  int GetShadingType() const override { return ShadingAxial; }
  // True when every coordinate is within 0.01 of the stored one.
  bool Compare(double x0, double y0, double x1, double y1) const;

 private:
  double m_dCoords[4];
};

class CRadialShading : public CShading {
 public:
  CRadialShading(CXref* xref, double x0, double y0, double r0, double x1, double y1, double r1);
  int GetShadingType() const override { return ShadingRadial; }
  bool Compare(double x0, double y0, double r0, double x1, double y1, double r1) const;

 private:
  double m_dCoords[6];
};

// Type 2 function from C0 to C1 (N 1); without values it stays an empty, unregistered
// dictionary (the caller then still owns it).
class CLinearFuntion : public CDictObject {
 public:
  CLinearFuntion(CXref* xref, const double* c0, const double* c1, int count);
};

// Type 3 function stitching one linear function per pair of consecutive stops.
// `colors` holds count + 1 stops of `components` values; `bounds` the count - 1 inner bounds.
class CLineSegmentFuntion : public CDictObject {
 public:
  CLineSegmentFuntion(CXref* xref, const double* colors, const double* bounds, int count,
                      int components);
};

}  // namespace Scribo
