// Patterns: a tiling pattern repeats a small content stream, a shading
// pattern fills with a shading. Parsed here; the filling is the painter's.
//
// Ownership: parse and copy hand a new object to the caller; a tiling pattern
// owns copies of its resources and stream objects, a shading pattern its
// shading. Thread: one thread at a time. Failure: parse gives null for objects
// that are not patterns; tiling-pattern entries with defaults are reported and
// the pattern is built, a step of (nearly) zero refuses it.
#ifndef LECTIO_CONTENT_SHADING_GFXPATTERN_H
#define LECTIO_CONTENT_SHADING_GFXPATTERN_H

#include <memory>

#include "content/shading/GfxShading.h"
#include "core/PdfObject.h"

class GfxPattern {
 public:
  virtual ~GfxPattern();
  // obj: fetched; a dictionary, or a stream standing for its dictionary.
  static std::unique_ptr<GfxPattern> parse(PdfObject* obj);
  virtual std::unique_ptr<GfxPattern> copy() const = 0;
  int getType() const { return patternType; }

 protected:
  explicit GfxPattern(int type) : patternType(type) {}
  GfxPattern(const GfxPattern&) = default;

  int patternType;
};

class GfxTilingPattern : public GfxPattern {
 public:
  // Smallest step magnitude accepted: finer steps would make a fill of
  // practically unbounded cell count.
  static constexpr double minStep = 1e-4;

  GfxTilingPattern(const GfxTilingPattern& other);
  ~GfxTilingPattern() override;
  static std::unique_ptr<GfxPattern> parse(PdfObject* obj);
  std::unique_ptr<GfxPattern> copy() const override;

  int getPaintType() const { return paintType; }
  int getTilingType() const { return tilingType; }
  // x1, y1, x2, y2.
  const double* getBBox() const { return bbox; }
  double getXStep() const { return xStep; }
  double getYStep() const { return yStep; }
  PdfDict* getResDict() const { return resources.isDict() ? resources.getDict() : nullptr; }
  const double* getMatrix() const { return matrix; }
  // The pattern stream itself.
  PdfObject* getContentStream() { return &contentStream; }

 private:
  GfxTilingPattern() : GfxPattern(1) {}

  int paintType = 1;
  int tilingType = 1;
  double bbox[4] = {0, 0, 1, 1};
  double xStep = 1, yStep = 1;
  PdfObject resources;
  double matrix[6] = {1, 0, 0, 1, 0, 0};
  PdfObject contentStream;
};

class GfxShadingPattern : public GfxPattern {
 public:
  GfxShadingPattern(const GfxShadingPattern& other);
  ~GfxShadingPattern() override;
  static std::unique_ptr<GfxPattern> parse(PdfObject* obj);
  std::unique_ptr<GfxPattern> copy() const override;

  GfxShading* getShading() const { return shading.get(); }
  const double* getMatrix() const { return matrix; }

 private:
  GfxShadingPattern() : GfxPattern(2) {}

  std::unique_ptr<GfxShading> shading;
  double matrix[6] = {1, 0, 0, 1, 0, 0};
};

#endif  // LECTIO_CONTENT_SHADING_GFXPATTERN_H
