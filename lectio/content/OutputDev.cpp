/*
 * Supplies the default behaviour of an output device: most callbacks are empty, so a derived
 * device overrides just what it draws. setDefaultCTM stores the page matrix and its inverse, which
 * the coordinate conversions read, so it has to run before them. The image defaults do have work:
 * the data of an inline image lies in the content stream itself and must be consumed even when
 * nothing is painted, or parsing would resume among the pixels. The masked-image and mask variants
 * fall back on drawImage and drawImageMask, so overriding those two catches them as well.
 */
#include "content/OutputDev.h"

#include "content/ImageDataSkip.h"
#include "content/colour/ImageColorMap.h"
#include "core/PdfObject.h"
#include "core/Stream.h"

// Out of line, so that the library holds the one vtable its users derive from.
OutputDev::~OutputDev() = default;

// Answering true while keeping the empty tilingPatternFill leaves patterns undrawn, as
// ImageOutputDev does.
bool OutputDev::usesTilingPatternFill() { return false; }
bool OutputDev::usesDrawForm() { return false; }
bool OutputDev::needsNonText() { return true; }
bool OutputDev::needsCharCount() { return false; }
bool OutputDev::drawsTransparencyGroups() { return false; }
void OutputDev::pageCutShort(const char*) {}

// Inverts the matrix as its adjugate over the determinant. For [2 0 0 -2 0 800] det is -0.25 and
// the inverse is [0.5 0 0 -0.5 0 400], so device point (0, 0) goes back to user point (0, 400).
void OutputDev::setDefaultCTM(const double ctm[6]) {
  for (int i = 0; i < 6; ++i) defaultCTM_[i] = ctm[i];
  // A singular matrix gives infinities; the conversions are then only bounds.
  const double det = 1 / (ctm[0] * ctm[3] - ctm[1] * ctm[2]);
  defaultInverse_[0] = ctm[3] * det;
  defaultInverse_[1] = -ctm[1] * det;
  defaultInverse_[2] = -ctm[2] * det;
  defaultInverse_[3] = ctm[0] * det;
  // The inverse offset is the negated translation carried through the inverted 2x2 part, not
  // simply -e and -f.
  defaultInverse_[4] = (ctm[2] * ctm[5] - ctm[3] * ctm[4]) * det;
  defaultInverse_[5] = (ctm[1] * ctm[4] - ctm[0] * ctm[5]) * det;
}

bool OutputDev::checkPageSlice(PdfPage*, double, double, int, bool, bool, int, int, int, int, bool,
                               AbortCheckCallback, void*) {
  return true;
}

void OutputDev::startPage(int, GfxState*) {}
void OutputDev::endPage() {}

// Works from the matrix given to setDefaultCTM, not from the current matrix of a graphics state.
void OutputDev::cvtDevToUser(double dx, double dy, double* ux, double* uy) {
  const double* i = defaultInverse_;
  *ux = dx * i[0] + dy * i[2] + i[4];
  *uy = dx * i[1] + dy * i[3] + i[5];
}

namespace {
// int(v) that holds far-off points at the ends of the int range instead of
// overflowing.
int toDeviceInt(double v) {
  // Only NaN differs from itself. It would pass both range tests below, and converting it to int
  // is undefined.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  // Written as a subtraction because 2147483648 does not fit an int literal.
  if (v <= -2147483648.0) return -2147483647 - 1;
  // The cast drops the fraction; with the 0.5 added by cvtUserToDev, 10.4 gives 10 and 10.6 gives
  // 11.
  return static_cast<int>(v);
}
}  // namespace

// Rounds to whole device pixels and clamps through toDeviceInt, so a far-off point stays a valid
// int.
void OutputDev::cvtUserToDev(double ux, double uy, int* dx, int* dy) {
  const double* m = defaultCTM_;
  *dx = toDeviceInt(ux * m[0] + uy * m[2] + m[4] + 0.5);
  *dy = toDeviceInt(ux * m[1] + uy * m[3] + m[5] + 0.5);
}

// The type of the result pointers selects this overload, which keeps fractions and does not clamp.
void OutputDev::cvtUserToDev(double ux, double uy, double* dx, double* dy) {
  const double* m = defaultCTM_;
  *dx = ux * m[0] + uy * m[2] + m[4];
  *dy = ux * m[1] + uy * m[3] + m[5];
}

void OutputDev::saveState(GfxState*) {}
void OutputDev::restoreState(GfxState*) {}

// Replays the graphics parameters through the virtual update calls, so a device can bring its own
// copy in line with the state. The matrix, the rendering intent and the text parameters other than
// the font are not sent.
void OutputDev::updateAll(GfxState* state) {
  updateLineDash(state);
  updateFlatness(state);
  updateLineJoin(state);
  updateLineCap(state);
  updateMiterLimit(state);
  updateLineWidth(state);
  updateStrokeAdjust(state);
  // For fill and stroke alike the colour space goes before the colour, so a device knows the space
  // when the components arrive.
  updateFillColorSpace(state);
  updateFillColor(state);
  updateStrokeColorSpace(state);
  updateStrokeColor(state);
  updateBlendMode(state);
  updateFillOpacity(state);
  updateStrokeOpacity(state);
  updateFillOverprint(state);
  updateStrokeOverprint(state);
  updateOverprintMode(state);
  updateTransfer(state);
  updateFont(state);
}

void OutputDev::updateCTM(GfxState*, double, double, double, double, double, double) {}
void OutputDev::updateLineDash(GfxState*) {}
void OutputDev::updateFlatness(GfxState*) {}
void OutputDev::updateLineJoin(GfxState*) {}
void OutputDev::updateLineCap(GfxState*) {}
void OutputDev::updateMiterLimit(GfxState*) {}
void OutputDev::updateLineWidth(GfxState*) {}
void OutputDev::updateStrokeAdjust(GfxState*) {}
void OutputDev::updateFillColorSpace(GfxState*) {}
void OutputDev::updateStrokeColorSpace(GfxState*) {}
void OutputDev::updateFillColor(GfxState*) {}
void OutputDev::updateStrokeColor(GfxState*) {}
void OutputDev::updateBlendMode(GfxState*) {}
void OutputDev::updateFillOpacity(GfxState*) {}
void OutputDev::updateStrokeOpacity(GfxState*) {}
void OutputDev::updateFillOverprint(GfxState*) {}
void OutputDev::updateStrokeOverprint(GfxState*) {}
void OutputDev::updateOverprintMode(GfxState*) {}
void OutputDev::updateRenderingIntent(GfxState*) {}
void OutputDev::updateTransfer(GfxState*) {}
void OutputDev::updateFont(GfxState*) {}
void OutputDev::updateTextMat(GfxState*) {}
void OutputDev::updateCharSpace(GfxState*) {}
void OutputDev::updateRender(GfxState*) {}
void OutputDev::updateRise(GfxState*) {}
void OutputDev::updateWordSpace(GfxState*) {}
void OutputDev::updateHorizScaling(GfxState*) {}
void OutputDev::updateTextPos(GfxState*) {}
void OutputDev::updateTextShift(GfxState*, double) {}
void OutputDev::saveTextPos(GfxState*) {}
void OutputDev::restoreTextPos(GfxState*) {}

void OutputDev::stroke(GfxState*) {}
void OutputDev::fill(GfxState*) {}
void OutputDev::beginFillStroke(GfxState*) {}
void OutputDev::endFillStroke(GfxState*) {}
void OutputDev::eoFill(GfxState*) {}
void OutputDev::tilingPatternFill(GfxState*, GfxInterpreter*, PdfObject*, int, int, PdfDict*,
                                  const double*, const double*, int, int, int, int, double,
                                  double) {}
bool OutputDev::shadedFill(GfxState*, GfxShading*) { return false; }
void OutputDev::clip(GfxState*) {}
void OutputDev::eoClip(GfxState*) {}
void OutputDev::clipToStrokePath(GfxState*) {}

void OutputDev::beginStringOp(GfxState*) {}
void OutputDev::endStringOp(GfxState*) {}
void OutputDev::beginString(GfxState*, GString*) {}
void OutputDev::endString(GfxState*) {}
void OutputDev::drawChar(GfxState*, double, double, double, double, double, double, unsigned, int,
                         const unsigned*, int) {}
void OutputDev::drawString(GfxState*, GString*) {}
bool OutputDev::beginType3Char(GfxState*, double, double, double, double, unsigned,
                               const unsigned*, int) {
  return false;
}
void OutputDev::endType3Char(GfxState*) {}
void OutputDev::type3CharPaintedOneMask(GfxState*) {}
void OutputDev::type3CharFilledOnly(GfxState*) {}
void OutputDev::endTextObject(GfxState*) {}
void OutputDev::incCharCount(int) {}
void OutputDev::beginActualText(GfxState*, const unsigned*, int) {}
void OutputDev::endActualText(GfxState*) {}

// Rewinds the stream, discards the rows of an image and closes it. A height of zero or less
// discards nothing, but the stream is still reset and closed.
void skipImageData(Stream* str, long long bytesPerRow, int height) {
  long long total = bytesPerRow * (height > 0 ? height : 0);
  str->reset();
  while (total > 0) {
    // discardChars counts in unsigned, so a large total goes in pieces: 0x50000000 bytes are asked
    // for as 0x40000000 and then 0x10000000.
    const unsigned chunk = total > 0x40000000 ? 0x40000000u : static_cast<unsigned>(total);
    const unsigned skipped = str->discardChars(chunk);
    // Nothing skipped means the data ended early; without this exit a truncated image would loop
    // forever.
    if (skipped == 0) break;
    // Subtracts what was really skipped, so a partial discard is followed by another request for
    // the rest.
    total -= skipped;
  }
  str->close();
}

void OutputDev::drawImageMask(GfxState*, PdfObject*, Stream* str, int width, int height, bool,
                              bool inlineImg, bool) {
  // A mask has one bit per pixel and its rows end on whole bytes: width 10 gives 17 / 8 = 2 bytes.
  // Widening before the addition keeps a width near the int limit from overflowing.
  if (inlineImg) skipImageData(str, (static_cast<long long>(width) + 7) / 8, height);
}

// Without an override the mask is painted as an ordinary stencil, and inline data is still
// consumed through drawImageMask.
void OutputDev::setSoftMaskFromImageMask(GfxState* state, PdfObject* ref, Stream* str, int width,
                                         int height, bool invert, bool inlineImg,
                                         bool interpolate) {
  drawImageMask(state, ref, str, width, height, invert, inlineImg, interpolate);
}

void OutputDev::drawImage(GfxState*, PdfObject*, Stream* str, int width, int height,
                          ImageColorMap* colorMap, const int*, bool inlineImg, bool) {
  // An image XObject has a stream of its own, so leaving it unread does not disturb the content
  // stream.
  if (!inlineImg) return;
  // The first factor is widened so that the whole product is computed in long long. One component
  // of 4 bits at width 5 makes 20 bits, rounded up to 3 bytes a row. An inline image needs a
  // non-null colorMap here.
  const long long bits = static_cast<long long>(colorMap->getNumPixelComps()) *
                         colorMap->getBits() * width;
  skipImageData(str, (bits + 7) / 8, height);
}

// Drops the mask and hands the base image to the device's own drawImage, with no colour-key mask
// and marked as not inline. The mask stream is never read.
void OutputDev::drawMaskedImage(GfxState* state, PdfObject* ref, Stream* str, int width,
                                int height, ImageColorMap* colorMap, PdfObject*, Stream*, int,
                                int, bool, bool interpolate) {
  drawImage(state, ref, str, width, height, colorMap, nullptr, false, interpolate);
}

// The same fallback for a soft mask: its colour map and matte are dropped too, so an overriding
// drawImage receives the image without any transparency.
void OutputDev::drawSoftMaskedImage(GfxState* state, PdfObject* ref, Stream* str, int width,
                                    int height, ImageColorMap* colorMap, PdfObject*, Stream*, int,
                                    int, ImageColorMap*, const double*, bool interpolate) {
  drawImage(state, ref, str, width, height, colorMap, nullptr, false, interpolate);
}

void OutputDev::type3D0(GfxState*, double, double) {}
void OutputDev::type3D1(GfxState*, double, double, double, double, double, double) {}
void OutputDev::drawForm(PdfRef) {}
void OutputDev::psXObject(Stream*, Stream*) {}
void OutputDev::beginTransparencyGroup(GfxState*, const double*, GfxColorSpace*, bool, bool,
                                       bool) {}
void OutputDev::endTransparencyGroup(GfxState*) {}
void OutputDev::paintTransparencyGroup(GfxState*, const double*) {}
void OutputDev::setSoftMask(GfxState*, const double*, bool, Function*, ColorValue*) {}
void OutputDev::clearSoftMask(GfxState*) {}
