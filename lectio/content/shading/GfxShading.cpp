// Shading dictionaries: the entries every type shares, the dispatch by type,
// and the function, axial and radial shadings.
#include "content/shading/GfxShading.h"

#include "core/ErrorReport.h"
#include "core/PdfArray.h"
#include "core/PdfDict.h"
#include "core/Stream.h"
#include "content/DictNumbers.h"
#include "content/ScopedObject.h"

GfxShading::GfxShading(int type) : shadingType(type) {}

// The derived classes' copy() methods reach this through their copy constructors. The colour space
// must be set, which init ensures by failing without one. Functions are cloned rather than shared
// because they keep an evaluation cache.
GfxShading::GfxShading(const GfxShading& other)
    : shadingType(other.shadingType),
      colorSpace(other.colorSpace->copy()),
      background(other.background),
      hasBackground(other.hasBackground),
      bboxXMin(other.bboxXMin),
      bboxYMin(other.bboxYMin),
      bboxXMax(other.bboxXMax),
      bboxYMax(other.bboxYMax),
      hasBBox(other.hasBBox) {
  for (const auto& func : other.funcs) funcs.push_back(func->copy());
}

GfxShading::~GfxShading() = default;

// Types 1 to 3 need the dictionary alone, so a stream is accepted for them and its data ignored.
// For a plain dictionary str stays null, which the mesh types test below.
std::unique_ptr<GfxShading> GfxShading::parse(PdfObject* obj) {
  PdfDict* dict;
  Stream* str = nullptr;
  if (obj->isDict()) {
    dict = obj->getDict();
  } else if (obj->isStream()) {
    str = obj->getStream();
    dict = str->getDict();
  } else {
    return nullptr;
  }
  ScopedObject type;
  if (!dict->lookup("ShadingType", type.out())->isInt()) {
    reportError(errSyntaxError, -1, "Invalid ShadingType in shading dictionary");
    return nullptr;
  }
  const int shadingType = type->getInt();
  switch (shadingType) {
    case 1:
      return GfxFunctionShading::parse(dict);
    case 2:
      return GfxAxialShading::parse(dict);
    case 3:
      return GfxRadialShading::parse(dict);
    case 4:
    case 5:
    case 6:
    case 7:
      // Mesh vertices and patches are stored in the stream data, so a bare dictionary has nothing
      // to decode.
      if (!str) {
        reportError(errSyntaxError, -1, "Invalid Type {0:d} shading object", shadingType);
        return nullptr;
      }
      return shadingType <= 5 ? GfxGouraudTriangleShading::parse(shadingType, dict, str)
                              : GfxPatchMeshShading::parse(shadingType, dict, str);
    default:
      reportError(errSyntaxError, -1, "Unknown shading type {0:d}", shadingType);
      return nullptr;
  }
}

// Appends to funcs and must run before init, which checks the result. On failure part of an array
// may already be in funcs, so the caller has to drop the shading.
bool GfxShading::readFunctions(PdfDict* dict, int inputs, bool optional) {
  ScopedObject obj;
  dict->lookup("Function", obj.out());
  if (optional && obj->isNull()) return true;
  if (!obj->isArray()) {
    // The number of outputs of a single function is left for init to check, as the colour space is
    // not known yet.
    std::unique_ptr<Function> func = Function::parse(obj.get(), inputs, -1);
    if (!func) return false;
    funcs.push_back(std::move(func));
    return true;
  }
  const int count = obj->getArray()->count();
  // The limit also bounds the offset in evaluateFunctions: with 32 functions the last one writes
  // from out[31] on.
  if (count > gfxShadingMaxFuncs) {
    reportError(errSyntaxError, -1, "Invalid Function array in shading dictionary");
    return false;
  }
  ScopedObject element;
  for (int i = 0; i < count; ++i) {
    std::unique_ptr<Function> func = Function::parse(obj->getArray()->get(i, element.out()), inputs, 1);
    if (!func) return false;
    funcs.push_back(std::move(func));
  }
  return true;
}

// A bad colour space or function refuses the shading; a bad Background or BBox is reported and the
// shading goes on without it.
bool GfxShading::init(PdfDict* dict) {
  ScopedObject obj;
  colorSpace = GfxColorSpace::parse(dict->lookup("ColorSpace", obj.out()));
  if (!colorSpace) {
    reportError(errSyntaxError, -1, "Bad color space in shading dictionary");
    return false;
  }
  const int nComps = colorSpace->getNComps();
  if (dict->lookup("Background", obj.out())->isArray()) {
    // The count must match exactly, which also keeps the writes to background.c within the colour
    // space's components. An element that is not a number becomes 0.
    if (obj->getArray()->count() == nComps) {
      ScopedObject element;
      for (int i = 0; i < nComps; ++i) {
        obj->getArray()->get(i, element.out());
        background.c[i] = element->isNum() ? dblToCol(element->getNum()) : 0;
      }
      hasBackground = true;
    } else {
      reportError(errSyntaxError, -1, "Bad Background in shading dictionary");
    }
  }
  // Testing for an array first keeps an absent BBox silent; an array that cannot be read as four
  // numbers is reported. The local box leaves the members untouched in that case.
  if (dict->lookup("BBox", obj.out())->isArray()) {
    double box[4] = {0, 0, 0, 0};
    if (readNumberArray(dict, "BBox", 4, box)) {
      bboxXMin = box[0];
      bboxYMin = box[1];
      bboxXMax = box[2];
      bboxYMax = box[3];
      hasBBox = true;
    } else {
      reportError(errSyntaxError, -1, "Bad BBox in shading dictionary");
    }
  }
  // One function has to deliver all components, so a three-component space needs three outputs. A
  // one-element array counts as a single function here. With several functions their number is not
  // compared with nComps.
  if (funcs.size() == 1 && funcs[0]->getOutputSize() != nComps) {
    reportError(errSyntaxError, -1, "Invalid function in shading dictionary");
    return false;
  }
  return true;
}

// Three one-output functions fill out[0], out[1] and out[2], as does one function with three
// outputs. Components that no function reaches keep their old value, so callers pass a zeroed
// array.
void GfxShading::evaluateFunctions(const double* in, double* out) const {
  for (size_t i = 0; i < funcs.size(); ++i) funcs[i]->transform(in, out + i);
}

void GfxShading::meshColor(const double* in, int nValues, ColorValue* color) const {
  if (funcs.empty()) {
    for (int i = 0; i < nValues; ++i) color->c[i] = dblToCol(in[i]);
    return;
  }
  double out[2 * gfxColorMaxComps] = {};
  evaluateFunctions(in, out);
  // Counts by the colour space, not by nValues: with functions the input is one parameter, while
  // the result has all colour components.
  for (int i = 0; i < colorSpace->getNComps(); ++i) color->c[i] = dblToCol(out[i]);
}

// Type 1

std::unique_ptr<GfxShading> GfxFunctionShading::parse(PdfDict* dict) {
  std::unique_ptr<GfxFunctionShading> shading(new GfxFunctionShading());
  // The entry is ordered x0 x1 y0 y1, the member x0 y0 x1 y1, hence the swap: [0 2 0 5] is stored
  // as 0, 0, 2, 5. Without a readable Domain the member keeps the unit square.
  double domain[4] = {0, 1, 0, 1};
  if (readNumberArray(dict, "Domain", 4, domain)) {
    shading->domain[0] = domain[0];
    shading->domain[1] = domain[2];
    shading->domain[2] = domain[1];
    shading->domain[3] = domain[3];
  }
  readNumberArray(dict, "Matrix", 6, shading->matrix);
  if (!shading->readFunctions(dict, 2, false) || !shading->init(dict)) return nullptr;
  return shading;
}

std::unique_ptr<GfxShading> GfxFunctionShading::copy() const {
  return std::unique_ptr<GfxShading>(new GfxFunctionShading(*this));
}

// The point is given in domain coordinates; neither the matrix nor a clamp to the domain is
// applied here.
void GfxFunctionShading::getColor(double x, double y, ColorValue* color) const {
  const double in[2] = {x, y};
  double out[2 * gfxColorMaxComps] = {};
  evaluateFunctions(in, out);
  for (int i = 0; i < gfxColorMaxComps; ++i) color->c[i] = dblToCol(out[i]);
}

// Types 2 and 3

bool GfxAxialOrRadialShading::readEntries(PdfDict* dict, double* coords, int count) {
  // The array belongs to the subclass: 4 numbers for an axis, 6 for two circles. There is no
  // default geometry, so failure refuses the shading.
  if (!readNumberArray(dict, "Coords", count, coords)) {
    reportError(errSyntaxError, -1, "Missing or invalid Coords in shading dictionary");
    return false;
  }
  double domain[2] = {0, 1};
  if (readNumberArray(dict, "Domain", 2, domain)) {
    t0 = domain[0];
    t1 = domain[1];
  }
  if (!readFunctions(dict, 1, false)) return false;
  ScopedObject extend;
  // Any other shape leaves both flags false, and an element that is not a boolean counts as false.
  if (dict->lookup("Extend", extend.out())->isArray() && extend->getArray()->count() == 2) {
    ScopedObject flag;
    extend0 = extend->getArray()->get(0, flag.out())->isBool() && flag->getBool();
    extend1 = extend->getArray()->get(1, flag.out())->isBool() && flag->getBool();
  }
  // Comes last because init checks the functions read above against the colour space.
  return init(dict);
}

// The parameter runs from t0 to t1, not from 0 to 1: with a Domain of 2 to 4 the middle of the
// axis is t = 3.
void GfxAxialOrRadialShading::getColor(double t, ColorValue* color) const {
  double out[2 * gfxColorMaxComps] = {};
  evaluateFunctions(&t, out);
  for (int i = 0; i < gfxColorMaxComps; ++i) color->c[i] = dblToCol(out[i]);
}

std::unique_ptr<GfxShading> GfxAxialShading::parse(PdfDict* dict) {
  std::unique_ptr<GfxAxialShading> shading(new GfxAxialShading());
  if (!shading->readEntries(dict, shading->coords, 4)) return nullptr;
  return shading;
}

std::unique_ptr<GfxShading> GfxAxialShading::copy() const {
  return std::unique_ptr<GfxShading>(new GfxAxialShading(*this));
}

std::unique_ptr<GfxShading> GfxRadialShading::parse(PdfDict* dict) {
  std::unique_ptr<GfxRadialShading> shading(new GfxRadialShading());
  if (!shading->readEntries(dict, shading->coords, 6)) return nullptr;
  return shading;
}

std::unique_ptr<GfxShading> GfxRadialShading::copy() const {
  return std::unique_ptr<GfxShading>(new GfxRadialShading(*this));
}
