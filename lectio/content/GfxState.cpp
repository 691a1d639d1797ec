/*
 * Builds, copies and stacks the graphics state and keeps its derived values in step. Construction
 * turns resolution, page box and rotation into a CTM and a clip box covering the page; concatCTM()
 * then accumulates further matrices in the same array. The clip methods map user points through
 * that CTM and intersect the result in device space, so the CTM in force when a clip is taken
 * decides its extent. save() puts a copy above the current state and restore() folds path and
 * positions back down, so a caller must replace its pointer with the one returned.
 */
#include "content/GfxState.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "content/colour/GfxColorSpace.h"
#include "content/function/Function.h"
#include "content/shading/GfxPattern.h"
#include "core/PdfArray.h"

namespace {

constexpr double ctmLimit = 1e10;

// Stops repeated concatenation from growing an entry without bound: 5e12 becomes 1e10 and -5e12
// becomes -1e10.
double clampCTMEntry(double v) { return v > ctmLimit ? ctmLimit : v < -ctmLimit ? -ctmLimit : v; }

struct BlendModeName {
  const char* name;
  GfxBlendMode mode;
};

// "Compatible" shares the value of "Normal". Matching is exact and case-sensitive, so "multiply"
// finds nothing.
constexpr BlendModeName blendModeNames[] = {
    {"Normal", gfxBlendNormal},         {"Compatible", gfxBlendNormal},
    {"Multiply", gfxBlendMultiply},     {"Screen", gfxBlendScreen},
    {"Overlay", gfxBlendOverlay},       {"Darken", gfxBlendDarken},
    {"Lighten", gfxBlendLighten},       {"ColorDodge", gfxBlendColorDodge},
    {"ColorBurn", gfxBlendColorBurn},   {"HardLight", gfxBlendHardLight},
    {"SoftLight", gfxBlendSoftLight},   {"Difference", gfxBlendDifference},
    {"Exclusion", gfxBlendExclusion},   {"Hue", gfxBlendHue},
    {"Saturation", gfxBlendSaturation}, {"Color", gfxBlendColor},
    {"Luminosity", gfxBlendLuminosity},
};

// Writes *mode only on a match, so the caller's value survives an unknown name.
bool blendModeFromName(const char* name, GfxBlendMode* mode) {
  for (const BlendModeName& entry : blendModeNames) {
    if (!strcmp(entry.name, name)) {
      *mode = entry.mode;
      return true;
    }
  }
  return false;
}

// Grows a box by one device point.
struct Box {
  bool empty = true;
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  void add(double x, double y) {
    // The first point sets all four edges. Running min and max from the zero defaults instead
    // would pull the origin into every box. A box that receives no point stays at 0, 0, 0, 0.
    if (empty) {
      xMin = xMax = x;
      yMin = yMax = y;
      empty = false;
      return;
    }
    xMin = std::min(xMin, x);
    xMax = std::max(xMax, x);
    yMin = std::min(yMin, y);
    yMax = std::max(yMax, y);
  }
};

}  // namespace

GfxState::GfxState(double hDPI, double vDPI, const double pageBox[4], int rotation,
                   bool upsideDown)
    : hDPI_(hDPI), vDPI_(vDPI), rotate_(rotation) {
  std::copy(pageBox, pageBox + 4, pageBox_);
  // User space has 72 units to the inch, so 144 dpi gives a factor of 2.
  const double kx = hDPI / 72.0, ky = vDPI / 72.0;
  const double x1 = pageBox[0], y1 = pageBox[1], x2 = pageBox[2], y2 = pageBox[3];
  const bool u = upsideDown;
  // Each branch picks the offsets that bring the rotated page box to the device origin. Unrotated
  // at 144 dpi with y downwards, a 0 0 612 792 box gives the matrix 2, 0, 0, -2, 0, 1584, which
  // sends the top edge y = 792 to 0. Quarter turns swap the sides, making the page 1584 wide and
  // 1224 high. Other angles, such as -90 or 450, fall to the last branch and count as unrotated.
  if (rotation == 90) {
    setCTM(0, u ? ky : -ky, kx, 0, -kx * y1, u ? -ky * x1 : ky * x2);
    pageWidth_ = kx * (y2 - y1);
    pageHeight_ = ky * (x2 - x1);
  } else if (rotation == 180) {
    setCTM(-kx, 0, 0, u ? ky : -ky, kx * x2, u ? -ky * y1 : ky * y2);
    pageWidth_ = kx * (x2 - x1);
    pageHeight_ = ky * (y2 - y1);
  } else if (rotation == 270) {
    setCTM(0, u ? -ky : ky, -kx, 0, kx * y2, u ? ky * x2 : -ky * x1);
    pageWidth_ = kx * (y2 - y1);
    pageHeight_ = ky * (x2 - x1);
  } else {
    setCTM(kx, 0, 0, u ? -ky : ky, -kx * x1, u ? ky * y2 : -ky * y1);
    pageWidth_ = kx * (x2 - x1);
    pageHeight_ = ky * (y2 - y1);
  }
  fillColorSpace_ = GfxColorSpace::create(csDeviceGray);
  strokeColorSpace_ = GfxColorSpace::create(csDeviceGray);
  path_ = std::make_shared<GfxPath>();
  clipXMax_ = pageWidth_;
  clipYMax_ = pageHeight_;
}

// Leaves saved_ at its null default, so a copy starts detached and save() links it afterwards. A
// member added to the class has to be added here too, or copies would silently fall back to its
// default. Both colour spaces must be non-null, whereas patterns may be null.
GfxState::GfxState(const GfxState& o, bool copyPath)
    : hDPI_(o.hDPI_),
      vDPI_(o.vDPI_),
      pageWidth_(o.pageWidth_),
      pageHeight_(o.pageHeight_),
      rotate_(o.rotate_),
      fillColorSpace_(o.fillColorSpace_->copy()),
      strokeColorSpace_(o.strokeColorSpace_->copy()),
      fillColor_(o.fillColor_),
      strokeColor_(o.strokeColor_),
      fillPattern_(o.fillPattern_ ? o.fillPattern_->copy() : nullptr),
      strokePattern_(o.strokePattern_ ? o.strokePattern_->copy() : nullptr),
      blendMode_(o.blendMode_),
      fillOpacity_(o.fillOpacity_),
      strokeOpacity_(o.strokeOpacity_),
      fillOverprint_(o.fillOverprint_),
      strokeOverprint_(o.strokeOverprint_),
      overprintMode_(o.overprintMode_),
      renderingIntent_(o.renderingIntent_),
      lineWidth_(o.lineWidth_),
      dash_(o.dash_),
      dashPhase_(o.dashPhase_),
      flatness_(o.flatness_),
      lineJoin_(o.lineJoin_),
      lineCap_(o.lineCap_),
      miterLimit_(o.miterLimit_),
      strokeAdjust_(o.strokeAdjust_),
      font_(o.font_),
      fontSize_(o.fontSize_),
      charSpace_(o.charSpace_),
      wordSpace_(o.wordSpace_),
      horizScaling_(o.horizScaling_),
      leading_(o.leading_),
      rise_(o.rise_),
      render_(o.render_),
      path_(copyPath ? std::shared_ptr<GfxPath>(o.path_->copy()) : o.path_),
      curX_(o.curX_),
      curY_(o.curY_),
      lineX_(o.lineX_),
      lineY_(o.lineY_),
      clipXMin_(o.clipXMin_),
      clipYMin_(o.clipYMin_),
      clipXMax_(o.clipXMax_),
      clipYMax_(o.clipYMax_),
      ignoreColorOps_(o.ignoreColorOps_) {
  // Arrays cannot be initialised from other arrays in the list above, so they are filled here.
  std::copy(o.ctm_, o.ctm_ + 6, ctm_);
  std::copy(o.pageBox_, o.pageBox_ + 4, pageBox_);
  std::copy(o.textMat_, o.textMat_ + 6, textMat_);
  for (int i = 0; i < 4; ++i) {
    if (o.transfer_[i]) transfer_[i] = o.transfer_[i]->copy();
  }
}

GfxState::~GfxState() = default;

std::unique_ptr<GfxState> GfxState::copy(bool copyPath) const {
  return std::unique_ptr<GfxState>(new GfxState(*this, copyPath));
}

// The new state shares the path object, so points added through it are seen by this state too,
// until clearPath() gives the new one a path of its own. restore() deletes it, so it has to come
// from plain new.
GfxState* GfxState::save() {
  GfxState* top = new GfxState(*this, false);
  top->saved_ = this;
  return top;
}

GfxState* GfxState::restore() {
  // A restore without a matching save changes nothing.
  if (!saved_) return this;
  GfxState* below = saved_;
  // Path and positions are not undone by a restore, so they must move down before this object is
  // deleted.
  below->path_ = std::move(path_);
  below->curX_ = curX_;
  below->curY_ = curY_;
  below->lineX_ = lineX_;
  below->lineY_ = lineY_;
  delete this;
  return below;
}

// An array yields its first known name: "Foo", "Multiply" gives multiply, and later elements are
// not looked at. An array that is empty or holds only unknown names gives normal and succeeds, but
// a non-name met before a known name fails. A single unknown name fails as well.
bool GfxState::parseBlendMode(const PdfObject* obj, GfxBlendMode* mode) {
  if (obj->isName()) return blendModeFromName(obj->getName(), mode);
  if (!obj->isArray()) return false;
  PdfArray* array = obj->getArray();
  for (int i = 0; i < array->count(); ++i) {
    PdfObject element;
    array->get(i, &element);
    const bool isName = element.isName();
    const bool known = isName && blendModeFromName(element.getName(), mode);
    // The name belongs to the element, so the lookup has to be finished before this call.
    element.free();
    if (!isName) return false;
    if (known) return true;
  }
  *mode = gfxBlendNormal;
  return true;
}

void GfxState::setCTM(double a, double b, double c, double d, double e, double f) {
  const double m[6] = {a, b, c, d, e, f};
  for (int i = 0; i < 6; ++i) ctm_[i] = clampCTMEntry(m[i]);
}

// The new matrix applies first and the current CTM second. With a CTM scaling by 2, concatenating
// a translation of 10, 5 gives offsets 20, 10. Reading ctm_ through o works because all the
// products are computed before setCTM() stores the first entry.
void GfxState::concatCTM(double a, double b, double c, double d, double e, double f) {
  const double* o = ctm_;
  setCTM(a * o[0] + b * o[2], a * o[1] + b * o[3], c * o[0] + d * o[2], c * o[1] + d * o[3],
         e * o[0] + f * o[2] + o[4], e * o[1] + f * o[3] + o[5]);
}

void GfxState::transform(double x, double y, double* tx, double* ty) const {
  *tx = ctm_[0] * x + ctm_[2] * y + ctm_[4];
  *ty = ctm_[1] * x + ctm_[3] * y + ctm_[5];
}

// For distances rather than positions, hence without the translation entries.
void GfxState::transformDelta(double dx, double dy, double* tx, double* ty) const {
  *tx = ctm_[0] * dx + ctm_[2] * dy;
  *ty = ctm_[1] * dx + ctm_[3] * dy;
}

// Maps the clip box back through the inverse CTM, which requires a non-zero determinant. With the
// matrix 2, 0, 0, -2, 0, 1584, device y = 0 becomes 792 and y = 1584 becomes 0; the box puts them
// back in ascending order.
void GfxState::getUserClipBBox(double* xMin, double* yMin, double* xMax, double* yMax) const {
  const double* m = ctm_;
  const double det = m[0] * m[3] - m[1] * m[2];
  const double ia = m[3] / det, ib = -m[1] / det, ic = -m[2] / det, id = m[0] / det;
  const double ie = (m[2] * m[5] - m[3] * m[4]) / det, iff = (m[1] * m[4] - m[0] * m[5]) / det;
  Box box;
  const double corners[4][2] = {{clipXMin_, clipYMin_},
                                {clipXMax_, clipYMin_},
                                {clipXMax_, clipYMax_},
                                {clipXMin_, clipYMax_}};
  // All four corners are needed, since under rotation or skew two opposite ones do not bound the
  // area.
  for (const auto& p : corners) box.add(ia * p[0] + ic * p[1] + ie, ib * p[0] + id * p[1] + iff);
  *xMin = box.xMin;
  *yMin = box.yMin;
  *xMax = box.xMax;
  *yMax = box.yMax;
}

namespace {

Box devicePathBox(const GfxState& state) {
  Box box;
  const GfxPath* path = state.getPath();
  for (int i = 0; i < path->getNumSubpaths(); ++i) {
    const GfxSubpath* sub = path->getSubpath(i);
    for (int j = 0; j < sub->getNumPoints(); ++j) {
      double x, y;
      state.transform(sub->getX(j), sub->getY(j), &x, &y);
      box.add(x, y);
    }
  }
  return box;
}

}  // namespace

// Intersects with the path's bounding box, not its outline. A path outside the clip leaves the
// minimum above the maximum: 0..100 cut by 200..300 becomes 200..100. A path without points counts
// as a box at the device origin.
void GfxState::clipToPath() {
  const Box box = devicePathBox(*this);
  clipXMin_ = std::max(clipXMin_, box.xMin);
  clipYMin_ = std::max(clipYMin_, box.yMin);
  clipXMax_ = std::min(clipXMax_, box.xMax);
  clipYMax_ = std::min(clipYMax_, box.yMax);
}

void GfxState::clipToStrokePath() {
  const Box box = devicePathBox(*this);
  // Half the line width, scaled by the larger CTM entry feeding each device axis. A width of 3
  // under a scale of 2 widens the box by 3 on each side.
  const double dx = lineWidth_ / 2 * std::max(std::fabs(ctm_[0]), std::fabs(ctm_[2]));
  const double dy = lineWidth_ / 2 * std::max(std::fabs(ctm_[1]), std::fabs(ctm_[3]));
  clipXMin_ = std::max(clipXMin_, box.xMin - dx);
  clipYMin_ = std::max(clipYMin_, box.yMin - dy);
  clipXMax_ = std::min(clipXMax_, box.xMax + dx);
  clipYMax_ = std::min(clipYMax_, box.yMax + dy);
}

// Under rotation the result is the upright box around the turned rectangle: a square of side 100
// turned by 45 degrees clips to about 141 by 141.
void GfxState::clipToRect(double xMin, double yMin, double xMax, double yMax) {
  Box box;
  const double corners[4][2] = {{xMin, yMin}, {xMax, yMin}, {xMax, yMax}, {xMin, yMax}};
  for (const auto& p : corners) {
    double x, y;
    transform(p[0], p[1], &x, &y);
    box.add(x, y);
  }
  clipXMin_ = std::max(clipXMin_, box.xMin);
  clipYMin_ = std::max(clipYMin_, box.yMin);
  clipXMax_ = std::min(clipXMax_, box.xMax);
  clipYMax_ = std::min(clipYMax_, box.yMax);
}

void GfxState::moveTo(double x, double y) {
  curX_ = x;
  curY_ = y;
  path_->moveTo(x, y);
}

void GfxState::lineTo(double x, double y) {
  curX_ = x;
  curY_ = y;
  path_->lineTo(x, y);
}

void GfxState::curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  curX_ = x3;
  curY_ = y3;
  path_->curveTo(x1, y1, x2, y2, x3, y3);
}

void GfxState::closePath() {
  path_->close();
  // Without a subpath there is no last point to read, so the current point stays.
  if (path_->getNumSubpaths() > 0) {
    curX_ = path_->getLastX();
    curY_ = path_->getLastY();
  }
}

// Replaces the object instead of emptying it, because a saved state below may still share the old
// one.
void GfxState::clearPath() { path_ = std::make_shared<GfxPath>(); }

// The line start is stored before the text matrix is applied, the current point after it. The
// matrix must therefore be set first.
void GfxState::textMoveTo(double tx, double ty) {
  lineX_ = tx;
  lineY_ = ty;
  curX_ = textMat_[0] * tx + textMat_[2] * ty + textMat_[4];
  curY_ = textMat_[1] * tx + textMat_[3] * ty + textMat_[5];
}

// Moves only the current point; the line start stays, so the next line still begins at the same
// place. Under a text matrix scaling by 2, a shift of 5 moves it by 10.
void GfxState::textShift(double tx, double ty) {
  curX_ += textMat_[0] * tx + textMat_[2] * ty;
  curY_ += textMat_[1] * tx + textMat_[3] * ty;
}

void GfxState::shift(double dx, double dy) {
  curX_ += dx;
  curY_ += dy;
}

void GfxState::setFillColorSpace(std::unique_ptr<GfxColorSpace> space) {
  fillColorSpace_ = std::move(space);
}

void GfxState::setStrokeColorSpace(std::unique_ptr<GfxColorSpace> space) {
  strokeColorSpace_ = std::move(space);
}

void GfxState::setFillPattern(std::unique_ptr<GfxPattern> pattern) {
  fillPattern_ = std::move(pattern);
}

void GfxState::setStrokePattern(std::unique_ptr<GfxPattern> pattern) {
  strokePattern_ = std::move(pattern);
}

void GfxState::setTransferFunctions(std::unique_ptr<Function> functions[4]) {
  for (int i = 0; i < 4; ++i) transfer_[i] = std::move(functions[i]);
}

void GfxState::setLineDash(std::vector<double> dash, double phase) {
  dash_ = std::move(dash);
  dashPhase_ = phase;
}

void GfxState::setTextMat(double a, double b, double c, double d, double e, double f) {
  const double m[6] = {a, b, c, d, e, f};
  std::copy(m, m + 6, textMat_);
}
