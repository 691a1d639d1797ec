// An output device that writes down what the interpreter asks of it: one line
// of text per call (the golden traces of the tests), and every painted or
// clipping path in device space with its colour (for comparing with mutool's
// trace of the same page).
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
};

class RecordingOutputDev : public OutputDev {
 public:
  explicit RecordingOutputDev(bool upsideDown = true) : upsideDown_(upsideDown) {}

  const std::vector<std::string>& lines() const { return lines_; }
  // The lines joined, one per row.
  std::string trace() const;
  const std::vector<RecordedPaint>& paints() const { return paints_; }
  void clear() {
    lines_.clear();
    paints_.clear();
  }
  // false: only paints are kept (for long runs).
  void setKeepLines(bool keep) { keepLines_ = keep; }

  bool isUpsideDown() override { return upsideDown_; }
  bool usesDrawChar() override { return false; }
  bool interpretsType3Chars() override { return false; }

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
  void clip(GfxState* state) override;
  void eoClip(GfxState* state) override;
  void beginActualText(GfxState* state, const unsigned* text, int length) override;
  void endActualText(GfxState* state) override;
  void drawForm(PdfRef ref) override;
  void psXObject(Stream* psStream, Stream* level1Stream) override;
  void clearSoftMask(GfxState* state) override;

 private:
  void line(const std::string& text);
  void paint(const char* op, GfxState* state, bool stroke);

  bool upsideDown_;
  bool keepLines_ = true;
  std::vector<std::string> lines_;
  std::vector<RecordedPaint> paints_;
};

#endif  // LECTIO_CONTENT_TESTS_RECORDINGOUTPUTDEV_H
