// The graphics state of a page being interpreted: CTM, colours and colour
// spaces, patterns, transparency and overprint, transfer functions, line and
// text parameters, the current font, the current path with its current point
// and a device-space clip box. Each state links to the one saved below it, so
// the chain is the q/Q stack.
//
// Ownership: a state owns its colour spaces, patterns, transfer functions and
// dash array; the font and the saved state are borrowed. Only the top state of
// a chain owns the path: save() lends it upwards and restore() hands it back.
// Thread: one thread at a time. Failure: none; CTM entries are held within
// plus or minus 1e10 instead.
#ifndef LECTIO_CONTENT_GFXSTATE_H
#define LECTIO_CONTENT_GFXSTATE_H

#include <cmath>
#include <memory>
#include <vector>

#include "content/GfxPath.h"
#include "content/colour/ColorValue.h"

class Function;
class GfxColorSpace;
class GfxFont;
class GfxPattern;
class PdfObject;

enum GfxBlendMode {
  gfxBlendNormal = 0,
  gfxBlendMultiply = 1,
  gfxBlendScreen = 2,
  gfxBlendOverlay = 3,
  gfxBlendDarken = 4,
  gfxBlendLighten = 5,
  gfxBlendColorDodge = 6,
  gfxBlendColorBurn = 7,
  gfxBlendHardLight = 8,
  gfxBlendSoftLight = 9,
  gfxBlendDifference = 10,
  gfxBlendExclusion = 11,
  gfxBlendHue = 12,
  gfxBlendSaturation = 13,
  gfxBlendColor = 14,
  gfxBlendLuminosity = 15,
};

class GfxState {
 public:
  // pageBox: x1, y1, x2, y2 in default user space. upsideDown: the device's
  // y grows downwards.
  GfxState(double hDPI, double vDPI, const double pageBox[4], int rotation, bool upsideDown);
  ~GfxState();
  GfxState(const GfxState&) = delete;
  GfxState& operator=(const GfxState&) = delete;

  // A detached state equal to this one; the path is duplicated or lent.
  std::unique_ptr<GfxState> copy(bool copyPath) const;
  // The new top of the stack, linked to this state, which it must not outlive.
  GfxState* save();
  // The saved state, which takes over the path, the current point and the
  // text line start; this state is deleted. At the bottom: this state.
  GfxState* restore();
  bool hasSaves() const { return saved_ != nullptr; }
  GfxState* getSaved() const { return saved_; }

  // Whether name (or the first known name of an array) is a blend mode.
  static bool parseBlendMode(const PdfObject* obj, GfxBlendMode* mode);

  // Transformations.
  const double* getCTM() const { return ctm_; }
  void setCTM(double a, double b, double c, double d, double e, double f);
  void concatCTM(double a, double b, double c, double d, double e, double f);
  void transform(double x, double y, double* tx, double* ty) const;
  void transformDelta(double dx, double dy, double* tx, double* ty) const;
  void getUserClipBBox(double* xMin, double* yMin, double* xMax, double* yMax) const;

  // Clipping only ever shrinks the box.
  void clipToPath();
  void clipToStrokePath();
  void clipToRect(double xMin, double yMin, double xMax, double yMax);
  // A clip box of its own, for content drawn apart from the page's clip (a pattern cell
  // drawn once onto a surface of the device's).
  void setClipBox(double xMin, double yMin, double xMax, double yMax) {
    clipXMin_ = xMin, clipYMin_ = yMin, clipXMax_ = xMax, clipYMax_ = yMax;
  }
  double getClipXMin() const { return clipXMin_; }
  double getClipYMin() const { return clipYMin_; }
  double getClipXMax() const { return clipXMax_; }
  double getClipYMax() const { return clipYMax_; }

  // Path.
  GfxPath* getPath() const { return path_.get(); }
  bool isCurrentPoint() const { return path_->isCurrentPoint(); }
  double getCurX() const { return curX_; }
  double getCurY() const { return curY_; }
  void moveTo(double x, double y);
  void lineTo(double x, double y);
  void curveTo(double x1, double y1, double x2, double y2, double x3, double y3);
  void closePath();
  // A new empty path; the current point stays.
  void clearPath();

  // Text position.
  void textMoveTo(double tx, double ty);
  void textShift(double tx, double ty);
  void shift(double dx, double dy);
  double getLineX() const { return lineX_; }
  double getLineY() const { return lineY_; }

  // Page.
  double getHDPI() const { return hDPI_; }
  double getVDPI() const { return vDPI_; }
  const double* getPageBox() const { return pageBox_; }
  double getPageWidth() const { return pageWidth_; }
  double getPageHeight() const { return pageHeight_; }
  int getRotate() const { return rotate_; }

  // Colour. The setters take ownership and delete what they replace.
  GfxColorSpace* getFillColorSpace() const { return fillColorSpace_.get(); }
  GfxColorSpace* getStrokeColorSpace() const { return strokeColorSpace_.get(); }
  void setFillColorSpace(std::unique_ptr<GfxColorSpace> space);
  void setStrokeColorSpace(std::unique_ptr<GfxColorSpace> space);
  const ColorValue* getFillColor() const { return &fillColor_; }
  const ColorValue* getStrokeColor() const { return &strokeColor_; }
  void setFillColor(const ColorValue* color) { fillColor_ = *color; }
  void setStrokeColor(const ColorValue* color) { strokeColor_ = *color; }
  GfxPattern* getFillPattern() const { return fillPattern_.get(); }
  GfxPattern* getStrokePattern() const { return strokePattern_.get(); }
  void setFillPattern(std::unique_ptr<GfxPattern> pattern);
  void setStrokePattern(std::unique_ptr<GfxPattern> pattern);

  // Transparency, overprint, intent, transfer.
  GfxBlendMode getBlendMode() const { return blendMode_; }
  void setBlendMode(GfxBlendMode mode) { blendMode_ = mode; }
  double getFillOpacity() const { return fillOpacity_; }
  double getStrokeOpacity() const { return strokeOpacity_; }
  void setFillOpacity(double opacity) { fillOpacity_ = opacity; }
  void setStrokeOpacity(double opacity) { strokeOpacity_ = opacity; }
  bool getFillOverprint() const { return fillOverprint_; }
  bool getStrokeOverprint() const { return strokeOverprint_; }
  void setFillOverprint(bool on) { fillOverprint_ = on; }
  void setStrokeOverprint(bool on) { strokeOverprint_ = on; }
  int getOverprintMode() const { return overprintMode_; }
  void setOverprintMode(int mode) { overprintMode_ = mode; }
  int getRenderingIntent() const { return renderingIntent_; }
  void setRenderingIntent(int intent) { renderingIntent_ = intent; }
  // Channel 0..3; null for none.
  Function* getTransfer(int channel) const { return transfer_[channel].get(); }
  void setTransferFunctions(std::unique_ptr<Function> functions[4]);

  // Lines.
  double getLineWidth() const { return lineWidth_; }
  void setLineWidth(double width) { lineWidth_ = width; }
  const std::vector<double>& getLineDash() const { return dash_; }
  double getLineDashPhase() const { return dashPhase_; }
  void setLineDash(std::vector<double> dash, double phase);
  double getFlatness() const { return flatness_; }
  // Whole numbers, truncated as a double: no value can overflow an int conversion.
  void setFlatness(double flatness) { flatness_ = std::trunc(flatness); }
  int getLineJoin() const { return lineJoin_; }
  // Joins and caps outside 0..2 fall back to 0.
  void setLineJoin(int join) { lineJoin_ = join >= 0 && join <= 2 ? join : 0; }
  int getLineCap() const { return lineCap_; }
  void setLineCap(int cap) { lineCap_ = cap >= 0 && cap <= 2 ? cap : 0; }
  double getMiterLimit() const { return miterLimit_; }
  void setMiterLimit(double limit) { miterLimit_ = limit; }
  bool getStrokeAdjust() const { return strokeAdjust_; }
  void setStrokeAdjust(bool on) { strokeAdjust_ = on; }

  // Text.
  GfxFont* getFont() const { return font_; }
  double getFontSize() const { return fontSize_; }
  void setFont(GfxFont* font, double size) {
    font_ = font;
    fontSize_ = size;
  }
  const double* getTextMat() const { return textMat_; }
  void setTextMat(double a, double b, double c, double d, double e, double f);
  double getCharSpace() const { return charSpace_; }
  void setCharSpace(double space) { charSpace_ = space; }
  double getWordSpace() const { return wordSpace_; }
  void setWordSpace(double space) { wordSpace_ = space; }
  double getHorizScaling() const { return horizScaling_; }
  void setHorizScaling(double scale) { horizScaling_ = scale; }
  double getLeading() const { return leading_; }
  void setLeading(double leading) { leading_ = leading; }
  double getRise() const { return rise_; }
  void setRise(double rise) { rise_ = rise; }
  int getRender() const { return render_; }
  void setRender(int render) { render_ = render; }

  bool getIgnoreColorOps() const { return ignoreColorOps_; }
  void setIgnoreColorOps(bool on) { ignoreColorOps_ = on; }

 private:
  GfxState(const GfxState& other, bool copyPath);

  double hDPI_, vDPI_;
  double ctm_[6];
  double pageBox_[4];
  double pageWidth_, pageHeight_;
  int rotate_;

  std::unique_ptr<GfxColorSpace> fillColorSpace_;
  std::unique_ptr<GfxColorSpace> strokeColorSpace_;
  ColorValue fillColor_{};
  ColorValue strokeColor_{};
  std::unique_ptr<GfxPattern> fillPattern_;
  std::unique_ptr<GfxPattern> strokePattern_;
  GfxBlendMode blendMode_ = gfxBlendNormal;
  double fillOpacity_ = 1;
  double strokeOpacity_ = 1;
  bool fillOverprint_ = false;
  bool strokeOverprint_ = false;
  int overprintMode_ = 0;
  int renderingIntent_ = 1;
  std::unique_ptr<Function> transfer_[4];

  double lineWidth_ = 1;
  std::vector<double> dash_;
  double dashPhase_ = 0;
  double flatness_ = 1;
  int lineJoin_ = 0;
  int lineCap_ = 0;
  double miterLimit_ = 10;
  bool strokeAdjust_ = false;

  GfxFont* font_ = nullptr;
  double fontSize_ = 0;
  double textMat_[6] = {1, 0, 0, 1, 0, 0};
  double charSpace_ = 0;
  double wordSpace_ = 0;
  double horizScaling_ = 1;
  double leading_ = 0;
  double rise_ = 0;
  int render_ = 0;

  // Shared with the state below until this one replaces it or is restored.
  std::shared_ptr<GfxPath> path_;
  double curX_ = 0, curY_ = 0;
  double lineX_ = 0, lineY_ = 0;
  double clipXMin_ = 0, clipYMin_ = 0, clipXMax_ = 0, clipYMax_ = 0;
  bool ignoreColorOps_ = false;
  GfxState* saved_ = nullptr;
};

#endif  // LECTIO_CONTENT_GFXSTATE_H
