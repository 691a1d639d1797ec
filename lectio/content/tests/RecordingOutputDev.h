// An output device that writes down what the interpreter asks of it: one line
// of text per call (the golden traces of the tests), and every painted or
// clipping path, every glyph and every image placement in device space (for
// comparing with mutool's trace of the same page). Inline image data is
// consumed as the base device does.
//
// Ownership: owns its records. Thread: one thread. Failure: none.
#ifndef LECTIO_CONTENT_TESTS_RECORDINGOUTPUTDEV_H
#define LECTIO_CONTENT_TESTS_RECORDINGOUTPUTDEV_H

#include <string>
#include <vector>

#include "content/OutputDev.h"

// A path painted or clipped, in device space.
struct RecordedPaint {
  struct Point {
    double x, y;
  };
  std::string op;           // "fill", "eoFill", "stroke", "clip", "eoClip"
  std::string colourSpace;  // of the paint colour; empty for clips
  std::vector<double> colour;
  std::vector<Point> points;
  bool grouped = false;  // drawn for a soft mask (its group, or the group's box clip)
  bool shadingBox = false;  // the box clip of a shading painted whole by the device
  long call = 0;  // the device call that recorded it
};

// One glyph, as drawChar gave it, in device space.
struct RecordedGlyph {
  std::string font;  // the base font name; empty when the font has none
  double size = 0;   // device units: the font size through text matrix and CTM
  unsigned code = 0;
  std::vector<unsigned> unicode;
  double x = 0, y = 0;  // the glyph origin
  int render = 0;
  bool grouped = false;
};

// One image drawn: the unit square through the CTM gives its box.
struct RecordedImage {
  std::string kind;  // "image", "mask" (stencil), "masked", "softMasked"
  double box[4] = {0, 0, 0, 0};
  int width = 0, height = 0, bits = 0;
  std::string colourSpace;  // of the image; empty for a stencil mask
  bool inlineImage = false;
  bool grouped = false;
};

class RecordingOutputDev : public OutputDev {
 public:
  explicit RecordingOutputDev(bool upsideDown = true) : upsideDown_(upsideDown) {}

  const std::vector<std::string>& lines() const { return lines_; }
  // The lines joined, one per row.
  std::string trace() const;
  const std::vector<RecordedPaint>& paints() const { return paints_; }
  const std::vector<RecordedGlyph>& glyphs() const { return glyphs_; }
  const std::vector<RecordedImage>& images() const { return images_; }
  void clear() {
    lines_.clear();
    paints_.clear();
    glyphs_.clear();
    images_.clear();
  }
  // false: only paints, glyphs and images are kept (for long runs).
  void setKeepLines(bool keep) { keepLines_ = keep; }
  // Text glyph by glyph (default: string by string).
  void setUsesDrawChar(bool on) { drawChar_ = on; }
  void setInterpretsType3Chars(bool on) { type3_ = on; }
  void setNeedsCharCount(bool on) { charCount_ = on; }
  // false: shadings are left to the interpreter's decomposition.
  void setPaintsShadings(bool on) { shadings_ = on; }
  // true: tiling patterns come whole through tilingPatternFill.
  void setTilesPatterns(bool on) { tiles_ = on; }

  bool isUpsideDown() override { return upsideDown_; }
  bool usesDrawChar() override { return drawChar_; }
  bool interpretsType3Chars() override { return type3_; }
  bool needsCharCount() override { return charCount_; }
  bool usesTilingPatternFill() override { return tiles_; }

  void startPage(int pageNum, GfxState* state) override;
  void endPage() override;
  void saveState(GfxState* state) override;
  void restoreState(GfxState* state) override;
  void updateCTM(GfxState* state, double m11, double m12, double m21, double m22, double m31,
                 double m32) override;
  void updateLineDash(GfxState* state) override;
  void updateFlatness(GfxState* state) override;
  void updateLineJoin(GfxState* state) override;
  void updateLineCap(GfxState* state) override;
  void updateMiterLimit(GfxState* state) override;
  void updateLineWidth(GfxState* state) override;
  void updateStrokeAdjust(GfxState* state) override;
  void updateFillColorSpace(GfxState* state) override;
  void updateStrokeColorSpace(GfxState* state) override;
  void updateFillColor(GfxState* state) override;
  void updateStrokeColor(GfxState* state) override;
  void updateBlendMode(GfxState* state) override;
  void updateFillOpacity(GfxState* state) override;
  void updateStrokeOpacity(GfxState* state) override;
  void updateFillOverprint(GfxState* state) override;
  void updateStrokeOverprint(GfxState* state) override;
  void updateOverprintMode(GfxState* state) override;
  void updateRenderingIntent(GfxState* state) override;
  void updateTransfer(GfxState* state) override;
  void updateFont(GfxState* state) override;
  void stroke(GfxState* state) override;
  void fill(GfxState* state) override;
  void eoFill(GfxState* state) override;
  bool shadedFill(GfxState* state, GfxShading* shading) override;
  void pageCutShort(const char* why) override;
  void tilingPatternFill(GfxState* state, GfxInterpreter* gfx, PdfObject* cellContent,
                         int paintType, int tilingType, PdfDict* resources, const double mat[6],
                         const double bbox[4], int x0, int y0, int x1, int y1, double xStep,
                         double yStep) override;
  void clip(GfxState* state) override;
  void eoClip(GfxState* state) override;
  void updateTextMat(GfxState* state) override;
  void updateCharSpace(GfxState* state) override;
  void updateRender(GfxState* state) override;
  void updateRise(GfxState* state) override;
  void updateWordSpace(GfxState* state) override;
  void updateHorizScaling(GfxState* state) override;
  void updateTextPos(GfxState* state) override;
  void updateTextShift(GfxState* state, double shift) override;
  void saveTextPos(GfxState* state) override;
  void restoreTextPos(GfxState* state) override;
  void beginStringOp(GfxState* state) override;
  void endStringOp(GfxState* state) override;
  void beginString(GfxState* state, GString* s) override;
  void endString(GfxState* state) override;
  void drawChar(GfxState* state, double x, double y, double dx, double dy, double originX,
                double originY, unsigned code, int nBytes, const unsigned* text,
                int textLength) override;
  void drawString(GfxState* state, GString* s) override;
  bool beginType3Char(GfxState* state, double x, double y, double dx, double dy, unsigned code,
                      const unsigned* text, int textLength) override;
  void endType3Char(GfxState* state) override;
  void type3CharPaintedOneMask(GfxState* state) override;
  void type3CharFilledOnly(GfxState* state) override;
  void endTextObject(GfxState* state) override;
  void incCharCount(int count) override;
  void type3D0(GfxState* state, double wx, double wy) override;
  void type3D1(GfxState* state, double wx, double wy, double llx, double lly, double urx,
               double ury) override;
  void drawImageMask(GfxState* state, PdfObject* ref, Stream* str, int width, int height,
                     bool invert, bool inlineImg, bool interpolate) override;
  void setSoftMaskFromImageMask(GfxState* state, PdfObject* ref, Stream* str, int width,
                                int height, bool invert, bool inlineImg,
                                bool interpolate) override;
  void drawImage(GfxState* state, PdfObject* ref, Stream* str, int width, int height,
                 ImageColorMap* colorMap, const int* maskColors, bool inlineImg,
                 bool interpolate) override;
  void drawMaskedImage(GfxState* state, PdfObject* ref, Stream* str, int width, int height,
                       ImageColorMap* colorMap, PdfObject* maskRef, Stream* maskStr,
                       int maskWidth, int maskHeight, bool maskInvert,
                       bool interpolate) override;
  void drawSoftMaskedImage(GfxState* state, PdfObject* ref, Stream* str, int width, int height,
                           ImageColorMap* colorMap, PdfObject* maskRef, Stream* maskStr,
                           int maskWidth, int maskHeight, ImageColorMap* maskColorMap,
                           const double* matte, bool interpolate) override;
  void beginActualText(GfxState* state, const unsigned* text, int length) override;
  void endActualText(GfxState* state) override;
  void drawForm(PdfRef ref) override;
  void psXObject(Stream* psStream, Stream* level1Stream) override;
  void clearSoftMask(GfxState* state) override;
  void clipToStrokePath(GfxState* state) override;
  void beginTransparencyGroup(GfxState* state, const double bbox[4],
                              GfxColorSpace* blendingColorSpace, bool isolated, bool knockout,
                              bool forSoftMask) override;
  void endTransparencyGroup(GfxState* state) override;
  void paintTransparencyGroup(GfxState* state, const double bbox[4]) override;
  void setSoftMask(GfxState* state, const double bbox[4], bool alpha, Function* transferFunc,
                   ColorValue* backdropColor) override;

 private:
  void line(const std::string& text);
  void paint(const char* op, GfxState* state, bool stroke);
  void image(const char* kind, GfxState* state, int width, int height, ImageColorMap* colorMap,
             bool inlineImg);

  bool upsideDown_;
  bool keepLines_ = true;
  bool drawChar_ = false;
  bool type3_ = false;
  bool charCount_ = false;
  bool shadings_ = true;
  bool tiles_ = false;
  std::vector<bool> groups_;  // open groups: true for a soft mask's
  int openMasks_ = 0;
  long calls_ = 0;
  std::vector<std::string> lines_;
  std::vector<RecordedPaint> paints_;
  std::vector<RecordedGlyph> glyphs_;
  std::vector<RecordedImage> images_;
};

#endif  // LECTIO_CONTENT_TESTS_RECORDINGOUTPUTDEV_H
