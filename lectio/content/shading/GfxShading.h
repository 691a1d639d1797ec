// Shadings: smooth colour fills of the `sh` operator and of shading patterns.
// Types 1 to 3 keep their geometry and functions; the mesh types 4 to 7 are
// decoded once at parse time into flat arrays, so that painting never reads
// the stream again. Nothing is drawn here.
//
// Ownership: parse and copy hand a new object to the caller; a shading owns
// its colour space and functions. Thread: one thread at a time (functions keep
// an evaluation cache). Failure: parse reports through reportError and gives
// null; truncated mesh data is not an error, the complete part is kept.
#ifndef LECTIO_CONTENT_SHADING_GFXSHADING_H
#define LECTIO_CONTENT_SHADING_GFXSHADING_H

#include <array>
#include <memory>
#include <vector>

#include "content/colour/ColorValue.h"
#include "content/colour/GfxColorSpace.h"
#include "content/function/Function.h"

class PdfDict;
class PdfObject;
class Stream;

constexpr int gfxShadingMaxFuncs = 32;

class GfxShading {
 public:
  virtual ~GfxShading();

  // obj: a fetched dictionary, or a stream whose dictionary is used.
  static std::unique_ptr<GfxShading> parse(PdfObject* obj);
  virtual std::unique_ptr<GfxShading> copy() const = 0;

  int getType() const { return shadingType; }
  GfxColorSpace* getColorSpace() const { return colorSpace.get(); }
  const ColorValue& getBackground() const { return background; }
  bool getHasBackground() const { return hasBackground; }
  void getBBox(double* xMin, double* yMin, double* xMax, double* yMax) const {
    *xMin = bboxXMin;
    *yMin = bboxYMin;
    *xMax = bboxXMax;
    *yMax = bboxYMax;
  }
  bool getHasBBox() const { return hasBBox; }
  int getNFuncs() const { return static_cast<int>(funcs.size()); }
  Function* getFunc(int i) const { return funcs[i].get(); }

 protected:
  explicit GfxShading(int type);
  GfxShading(const GfxShading& other);

  // "Function": an array of one-output functions or a single function.
  // optional: absent or null means none (mesh shadings).
  bool readFunctions(PdfDict* dict, int inputs, bool optional);
  // ColorSpace, Background, BBox, then the function check.
  bool init(PdfDict* dict);
  // Every function evaluates in; function i writes from component i on.
  void evaluateFunctions(const double* in, double* out) const;
  // A mesh colour: the first nValues of in, or with functions their outputs
  // for the parameter in[0].
  void meshColor(const double* in, int nValues, ColorValue* color) const;

  int shadingType;
  std::unique_ptr<GfxColorSpace> colorSpace;
  ColorValue background = {};
  bool hasBackground = false;
  double bboxXMin = 0, bboxYMin = 0, bboxXMax = 0, bboxYMax = 0;
  bool hasBBox = false;
  std::vector<std::unique_ptr<Function>> funcs;
};

// Type 1: colour as a function of the point.
class GfxFunctionShading : public GfxShading {
 public:
  static std::unique_ptr<GfxShading> parse(PdfDict* dict);
  std::unique_ptr<GfxShading> copy() const override;
  void getColor(double x, double y, ColorValue* color) const;

  // x0, y0, x1, y1.
  const double* getDomain() const { return domain; }
  const double* getMatrix() const { return matrix; }

 private:
  GfxFunctionShading() : GfxShading(1) {}
  double domain[4] = {0, 0, 1, 1};
  double matrix[6] = {1, 0, 0, 1, 0, 0};
};

// Types 2 and 3: colour as a function of the parameter t along an axis or
// between two circles.
class GfxAxialOrRadialShading : public GfxShading {
 public:
  void getColor(double t, ColorValue* color) const;
  double getDomain0() const { return t0; }
  double getDomain1() const { return t1; }
  bool getExtend0() const { return extend0; }
  bool getExtend1() const { return extend1; }

 protected:
  explicit GfxAxialOrRadialShading(int type) : GfxShading(type) {}
  // Coords (count numbers), Domain, Function and Extend.
  bool readEntries(PdfDict* dict, double* coords, int count);

  double t0 = 0, t1 = 1;
  bool extend0 = false, extend1 = false;
};

class GfxAxialShading : public GfxAxialOrRadialShading {
 public:
  static std::unique_ptr<GfxShading> parse(PdfDict* dict);
  std::unique_ptr<GfxShading> copy() const override;
  // x0, y0, x1, y1.
  const double* getCoords() const { return coords; }

 private:
  GfxAxialShading() : GfxAxialOrRadialShading(2) {}
  double coords[4] = {};
};

class GfxRadialShading : public GfxAxialOrRadialShading {
 public:
  static std::unique_ptr<GfxShading> parse(PdfDict* dict);
  std::unique_ptr<GfxShading> copy() const override;
  // x0, y0, r0, x1, y1, r1.
  const double* getCoords() const { return coords; }

 private:
  GfxRadialShading() : GfxAxialOrRadialShading(3) {}
  double coords[6] = {};
};

struct GfxShadingVertex {
  double x, y;
  double color[gfxColorMaxComps];
};

// Bits of mesh data, most significant first. Resets the stream on
// construction and closes it on destruction; the stream is borrowed.
class ShadingBitReader {
 public:
  explicit ShadingBitReader(Stream* str);
  ~ShadingBitReader();
  ShadingBitReader(const ShadingBitReader&) = delete;
  ShadingBitReader& operator=(const ShadingBitReader&) = delete;

  // n from 1 to 32; false at the end of the data.
  bool getBits(int n, unsigned* value);
  // Drops the unread bits of the current byte.
  void flushBits();

 private:
  Stream* str_;
  unsigned buffer_ = 0;
  int bitsLeft_ = 0;
};

// The per-vertex encoding of a mesh: coordinate and colour decoding.
struct MeshDecode {
  int bitsPerCoordinate = 0;
  int bitsPerComponent = 0;
  int bitsPerFlag = 0;
  double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
  int nComps = 0;
  double cMin[gfxColorMaxComps] = {};
  double cMul[gfxColorMaxComps] = {};

  bool readPoint(ShadingBitReader* bits, double* x, double* y) const;
  bool readColor(ShadingBitReader* bits, double* color) const;
};

// Types 4 (free-form) and 5 (lattice) Gouraud-shaded triangle meshes.
class GfxGouraudTriangleShading : public GfxShading {
 public:
  static std::unique_ptr<GfxShading> parse(int type, PdfDict* dict, Stream* str);
  std::unique_ptr<GfxShading> copy() const override;

  int getNVertices() const { return nVertices; }
  int getNTriangles() const { return static_cast<int>(triangles.size()); }
  int getNComps() const { return vertexComps; }
  void getVertex(int i, double* x, double* y, double* color) const;
  const std::array<int, 3>& getTriangleIndices(int i) const { return triangles[i]; }
  void getTriangle(int i, double* x0, double* y0, double* color0, double* x1, double* y1,
                   double* color1, double* x2, double* y2, double* color2) const;
  // With functions, in[0] is the parameter t.
  void getColor(const double* in, ColorValue* color) const;
  bool isParameterized() const { return !funcs.empty(); }

 private:
  explicit GfxGouraudTriangleShading(int type) : GfxShading(type) {}
  void readVertices(Stream* str, const MeshDecode& decode);
  void addFreeFormTriangles(const std::vector<unsigned>& flags);
  void addLatticeTriangles(int verticesPerRow);

  int vertexComps = 0;
  int nVertices = 0;
  // Per vertex x, y and vertexComps colour values.
  std::vector<double> vertexData;
  std::vector<std::array<int, 3>> triangles;
};

struct GfxPatch {
  double x[4][4];
  double y[4][4];
  // [0][0] at p00, [0][1] at p03, [1][1] at p33, [1][0] at p30.
  double color[2][2][gfxColorMaxComps];
};

// Types 6 (Coons) and 7 (tensor-product) patch meshes.
class GfxPatchMeshShading : public GfxShading {
 public:
  static std::unique_ptr<GfxShading> parse(int type, PdfDict* dict, Stream* str);
  std::unique_ptr<GfxShading> copy() const override;

  int getNPatches() const { return static_cast<int>(points.size()); }
  int getNComps() const { return patchComps; }
  void getPatch(int i, GfxPatch* patch) const;
  void getColor(const double* in, ColorValue* color) const;
  bool isParameterized() const { return !funcs.empty(); }

 private:
  struct PatchPoints {
    double x[4][4];
    double y[4][4];
  };

  explicit GfxPatchMeshShading(int type) : GfxShading(type) {}
  // False for a first patch that continues a previous one.
  bool readPatches(Stream* str, const MeshDecode& decode);
  void computeInnerPoints(PatchPoints* p) const;

  int patchComps = 0;
  std::vector<PatchPoints> points;
  // Per patch 4 corners (p00, p03, p33, p30) of patchComps values.
  std::vector<double> cornerColors;
};

#endif  // LECTIO_CONTENT_SHADING_GFXSHADING_H
