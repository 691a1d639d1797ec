/*
 * Writes down the calls an output device receives, so that tests can compare them as text or as
 * records instead of pixels. Callbacks format their arguments and pass them to line(), which keeps
 * the text when keepLines_ is set; trace() joins what was kept. Paths, glyphs and images are also
 * stored in paints_, glyphs_ and images_, with positions in device space, whether or not lines are
 * kept. The transparency group callbacks maintain groups_ and openMasks_, from which those records
 * learn whether they were made inside a soft mask.
 */
#include "content/tests/RecordingOutputDev.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "content/GfxState.h"
#include "content/colour/GfxColorSpace.h"
#include "content/colour/ImageColorMap.h"
#include "content/font/GfxFont.h"
#include "core/GString.h"
#include "content/shading/GfxShading.h"
#include "core/PdfObject.h"

namespace {

// Six significant digits hide rounding noise, so 0.1 + 0.2 is written 0.3. Larger values lose
// digits: 1234567 becomes 1.23457e+06.
std::string num(double v) {
  char buffer[32];
  snprintf(buffer, sizeof buffer, "%.6g", v);
  return buffer;
}

// A count of zero gives an empty string without reading values, which lets updateLineDash() pass
// the data pointer of an empty vector.
std::string nums(const double* values, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += (i ? " " : "") + num(values[i]);
  return text;
}

// Stops at gfxColorMaxComps even if the space reports more components.
std::vector<double> components(const GfxColorSpace* space, const ColorValue* colour) {
  std::vector<double> values;
  for (int i = 0; i < space->getNComps() && i < gfxColorMaxComps; ++i) {
    values.push_back(colToDbl(colour->c[i]));
  }
  return values;
}

// The components, each after a space.
std::string colourText(const GfxColorSpace* space, const ColorValue* colour) {
  std::string text;
  for (double v : components(space, colour)) text += " " + num(v);
  return text;
}

// The path in user space: "m x y l x y c x1 y1 x2 y2 x3 y3 h".
std::string pathText(const GfxPath* path) {
  std::string text;
  for (int i = 0; i < path->getNumSubpaths(); ++i) {
    const GfxSubpath* sub = path->getSubpath(i);
    // The first point is read without a check, so each subpath must hold at least one.
    text += (text.empty() ? "m " : " m ") + num(sub->getX(0)) + " " + num(sub->getY(0));
    for (int j = 1; j < sub->getNumPoints(); ++j) {
      // The curve flag on point j means that j, j + 1 and j + 2 are two control points and the end
      // point. A flagged point without two more after it is written as a line, which keeps the
      // reads inside the subpath.
      if (sub->getCurve(j) && j + 2 < sub->getNumPoints()) {
        text += " c";
        for (int k = j; k < j + 3; ++k) text += " " + num(sub->getX(k)) + " " + num(sub->getY(k));
        // Together with the loop's own step this moves past the curve: one starting at point 1
        // uses 1, 2 and 3, and the loop goes on at 4.
        j += 2;
      } else {
        text += " l " + num(sub->getX(j)) + " " + num(sub->getY(j));
      }
    }
    if (sub->isClosed()) text += " h";
  }
  return text;
}

}  // namespace

std::string RecordingOutputDev::trace() const {
  std::string text;
  for (const std::string& l : lines_) text += l + "\n";
  return text;
}

// The call is counted even when its text is dropped, because shadedFill() measures distance in
// calls_.
void RecordingOutputDev::line(const std::string& text) {
  ++calls_;
  if (keepLines_) lines_.push_back(text);
}

// Keeps a path painting call in two forms: a text line with the path in user space, and a
// RecordedPaint with its points in device space. The stroke flag only selects which colour space
// and colour are read from the state.
void RecordingOutputDev::paint(const char* op, GfxState* state, bool stroke) {
  // Tells the clips by spelling: "clip" starts with c, and "eoClip" has C where "eoFill" has F. A
  // new operator name starting with c would be taken for a clip and lose its colour.
  const bool isClip = op[0] == 'c' || (op[0] == 'e' && op[2] == 'C');
  const GfxColorSpace* space = stroke ? state->getStrokeColorSpace() : state->getFillColorSpace();
  const ColorValue* colour = stroke ? state->getStrokeColor() : state->getFillColor();
  // The path text is built only if it will be kept. Without lines the paint itself does not
  // advance calls_, but record.call is taken afterwards, so in both modes it marks the point just
  // after the paint.
  if (keepLines_) {
    std::string text = std::string(op) + " " + pathText(state->getPath());
    if (!isClip) {
      text += " / " + std::string(GfxColorSpace::getModeName(space->getMode())) +
              colourText(space, colour);
    }
    line(text);
  }

  RecordedPaint record;
  record.op = op;
  if (!isClip) {
    record.colourSpace = GfxColorSpace::getModeName(space->getMode());
    record.colour = components(space, colour);
  }
  const GfxPath* path = state->getPath();
  for (int i = 0; i < path->getNumSubpaths(); ++i) {
    const GfxSubpath* sub = path->getSubpath(i);
    // Curve control points are stored like any others, and the points of all subpaths run
    // together, so the record does not show where a subpath ends or whether it is closed.
    for (int j = 0; j < sub->getNumPoints(); ++j) {
      double x, y;
      state->transform(sub->getX(j), sub->getY(j), &x, &y);
      record.points.push_back({x, y});
    }
  }
  // True at any depth inside a soft mask's group; an ordinary group alone does not set it.
  record.grouped = openMasks_ > 0;
  record.call = calls_;
  paints_.push_back(std::move(record));
}

void RecordingOutputDev::startPage(int pageNum, GfxState*) {
  line("startPage " + std::to_string(pageNum));
}
void RecordingOutputDev::endPage() { line("endPage"); }
void RecordingOutputDev::pageCutShort(const char* why) { line(std::string("pageCutShort ") + why); }
void RecordingOutputDev::saveState(GfxState*) { line("saveState"); }
void RecordingOutputDev::restoreState(GfxState*) { line("restoreState"); }

// The line holds the matrix passed in and, after the arrow, the whole CTM the state has at this
// call.
void RecordingOutputDev::updateCTM(GfxState* state, double m11, double m12, double m21,
                                   double m22, double m31, double m32) {
  const double m[6] = {m11, m12, m21, m22, m31, m32};
  line("updateCTM " + nums(m, 6) + " -> " + nums(state->getCTM(), 6));
}

// An empty dash array with phase 0 gives "lineDash [] 0".
void RecordingOutputDev::updateLineDash(GfxState* state) {
  const std::vector<double>& dash = state->getLineDash();
  line("lineDash [" + nums(dash.data(), static_cast<int>(dash.size())) + "] " +
       num(state->getLineDashPhase()));
}

void RecordingOutputDev::updateFlatness(GfxState* state) {
  line("flatness " + num(state->getFlatness()));
}
void RecordingOutputDev::updateLineJoin(GfxState* state) {
  line("lineJoin " + std::to_string(state->getLineJoin()));
}
void RecordingOutputDev::updateLineCap(GfxState* state) {
  line("lineCap " + std::to_string(state->getLineCap()));
}
void RecordingOutputDev::updateMiterLimit(GfxState* state) {
  line("miterLimit " + num(state->getMiterLimit()));
}
void RecordingOutputDev::updateLineWidth(GfxState* state) {
  line("lineWidth " + num(state->getLineWidth()));
}
void RecordingOutputDev::updateStrokeAdjust(GfxState* state) {
  line("strokeAdjust " + std::to_string(state->getStrokeAdjust()));
}
void RecordingOutputDev::updateFillColorSpace(GfxState* state) {
  line(std::string("fillColorSpace ") +
       GfxColorSpace::getModeName(state->getFillColorSpace()->getMode()));
}
void RecordingOutputDev::updateStrokeColorSpace(GfxState* state) {
  line(std::string("strokeColorSpace ") +
       GfxColorSpace::getModeName(state->getStrokeColorSpace()->getMode()));
}
// No space after the name, since colourText() puts one before each component.
void RecordingOutputDev::updateFillColor(GfxState* state) {
  line("fillColor" + colourText(state->getFillColorSpace(), state->getFillColor()));
}
void RecordingOutputDev::updateStrokeColor(GfxState* state) {
  line("strokeColor" + colourText(state->getStrokeColorSpace(), state->getStrokeColor()));
}
// The mode goes in as its number, so renumbering the enumeration would change the traces tests
// expect.
void RecordingOutputDev::updateBlendMode(GfxState* state) {
  line("blendMode " + std::to_string(state->getBlendMode()));
}
void RecordingOutputDev::updateFillOpacity(GfxState* state) {
  line("fillOpacity " + num(state->getFillOpacity()));
}
void RecordingOutputDev::updateStrokeOpacity(GfxState* state) {
  line("strokeOpacity " + num(state->getStrokeOpacity()));
}
void RecordingOutputDev::updateFillOverprint(GfxState* state) {
  line("fillOverprint " + std::to_string(state->getFillOverprint()));
}
void RecordingOutputDev::updateStrokeOverprint(GfxState* state) {
  line("strokeOverprint " + std::to_string(state->getStrokeOverprint()));
}
void RecordingOutputDev::updateOverprintMode(GfxState* state) {
  line("overprintMode " + std::to_string(state->getOverprintMode()));
}
void RecordingOutputDev::updateRenderingIntent(GfxState* state) {
  line("renderingIntent " + std::to_string(state->getRenderingIntent()));
}
// Only the number of transfer functions set, 0 to 4, is written, not which ones they are.
void RecordingOutputDev::updateTransfer(GfxState* state) {
  int count = 0;
  for (int i = 0; i < 4; ++i) count += state->getTransfer(i) != nullptr;
  line("transfer " + std::to_string(count));
}
void RecordingOutputDev::updateFont(GfxState* state) {
  line("font " + std::string(state->getFont() ? "set" : "none") + " " +
       num(state->getFontSize()));
}

// The clips pass false as well, but paint() records no colour for them, so the flag has no effect
// there.
void RecordingOutputDev::stroke(GfxState* state) { paint("stroke", state, true); }
void RecordingOutputDev::fill(GfxState* state) { paint("fill", state, false); }
void RecordingOutputDev::eoFill(GfxState* state) { paint("eoFill", state, false); }
void RecordingOutputDev::clip(GfxState* state) { paint("clip", state, false); }
void RecordingOutputDev::eoClip(GfxState* state) { paint("eoClip", state, false); }

bool RecordingOutputDev::shadedFill(GfxState*, GfxShading* shading) {
  // A refused shading leaves no line and is not counted.
  if (!shadings_) return false;
  // The box clip made just before (a fill colour space between) is the shading's.
  if (!paints_.empty() && paints_.back().op == "clip" && calls_ - paints_.back().call <= 2) {
    paints_.back().shadingBox = true;
  }
  // Written after the distance test, so this call does not count itself: a clip at call 10 and a
  // fill colour space at 11 give a distance of 1.
  line("shadedFill " + std::to_string(shading->getType()));
  return true;
}

// Only the placement of the cells is written. The pattern's content is not run from here, so this
// call adds nothing to paints_, glyphs_ or images_.
void RecordingOutputDev::tilingPatternFill(GfxState*, GfxInterpreter*, PdfObject*, int paintType,
                                           int tilingType, PdfDict*, const double mat[6],
                                           const double bbox[4], int x0, int y0, int x1, int y1,
                                           double xStep, double yStep) {
  line("tilingPatternFill paint " + std::to_string(paintType) + " tiling " +
       std::to_string(tilingType) + " matrix " + nums(mat, 6) + " box " + nums(bbox, 4) +
       " cells " + std::to_string(x0) + " " + std::to_string(y0) + " " + std::to_string(x1) +
       " " + std::to_string(y1) + " step " + num(xStep) + " " + num(yStep));
}

// ---- Text

namespace {

// Empty both when no font is set and when the font has no base name.
std::string fontName(GfxState* state) {
  const GfxFont* font = state->getFont();
  return font && font->baseFontName ? font->baseFontName->cstr() : "";
}

// The font size in device units along the text's vertical axis.
double deviceFontSize(GfxState* state) {
  // Sends the vector (0, size) through the text matrix and the CTM and takes its length, so
  // translation and rotation do not matter. Size 12 under an identity text matrix and a CTM
  // scaling by 2 gives 24.
  const double* tm = state->getTextMat();
  double x, y;
  state->transformDelta(tm[2] * state->getFontSize(), tm[3] * state->getFontSize(), &x, &y);
  return std::sqrt(x * x + y * y);
}

// Printable ASCII stays as it is and other bytes become two hex digits in angle brackets, so "A"
// and a newline give "A<0a>". A "<" in the string is not escaped, so the text cannot always be
// turned back into bytes.
std::string bytesText(const GString* s) {
  std::string text;
  for (int i = 0; i < s->length(); ++i) {
    // Without the cast a byte from 128 up could be negative and would print with its sign
    // extended, as ffffffe9 instead of e9.
    const unsigned char c = static_cast<unsigned char>(s->byteAt(i));
    if (c >= 32 && c < 127) {
      text += static_cast<char>(c);
    } else {
      char hex[8];
      snprintf(hex, sizeof hex, "<%02x>", c);
      text += hex;
    }
  }
  return text;
}

}  // namespace

void RecordingOutputDev::updateTextMat(GfxState* state) {
  line("textMat " + nums(state->getTextMat(), 6));
}
void RecordingOutputDev::updateCharSpace(GfxState* state) {
  line("charSpace " + num(state->getCharSpace()));
}
void RecordingOutputDev::updateRender(GfxState* state) {
  line("render " + std::to_string(state->getRender()));
}
void RecordingOutputDev::updateRise(GfxState* state) { line("rise " + num(state->getRise())); }
void RecordingOutputDev::updateWordSpace(GfxState* state) {
  line("wordSpace " + num(state->getWordSpace()));
}
void RecordingOutputDev::updateHorizScaling(GfxState* state) {
  line("horizScaling " + num(state->getHorizScaling()));
}
void RecordingOutputDev::updateTextPos(GfxState* state) {
  line("textPos " + num(state->getCurX()) + " " + num(state->getCurY()));
}
// The shift comes first, then the text position the state holds at this call.
void RecordingOutputDev::updateTextShift(GfxState* state, double shift) {
  line("textShift " + num(shift) + " -> " + num(state->getCurX()) + " " + num(state->getCurY()));
}
void RecordingOutputDev::saveTextPos(GfxState*) { line("saveTextPos"); }
void RecordingOutputDev::restoreTextPos(GfxState*) { line("restoreTextPos"); }
void RecordingOutputDev::beginStringOp(GfxState*) { line("beginStringOp"); }
void RecordingOutputDev::endStringOp(GfxState*) { line("endStringOp"); }
void RecordingOutputDev::beginString(GfxState*, GString* s) {
  line("beginString " + bytesText(s));
}
void RecordingOutputDev::endString(GfxState*) { line("endString"); }

void RecordingOutputDev::drawChar(GfxState* state, double x, double y, double dx, double dy,
                                  double originX, double originY, unsigned code, int nBytes,
                                  const unsigned* text, int textLength) {
  // As in paint(), the text is built only when kept; without lines a glyph does not advance
  // calls_.
  if (keepLines_) {
    const double v[6] = {x, y, dx, dy, originX, originY};
    std::string u;
    // The value after "U+" is decimal, not the usual hexadecimal: the letter A appears as U+65.
    for (int i = 0; i < textLength; ++i) u += " U+" + std::to_string(text[i]);
    line("drawChar " + nums(v, 6) + " code " + std::to_string(code) + "/" +
         std::to_string(nBytes) + u);
  }
  RecordedGlyph glyph;
  glyph.font = fontName(state);
  glyph.size = deviceFontSize(state);
  glyph.code = code;
  // One code may stand for several characters or for none; a textLength of 0 leaves unicode empty.
  glyph.unicode.assign(text, text + textLength);
  // Takes x and y alone to device space; originX and originY appear only in the line.
  state->transform(x, y, &glyph.x, &glyph.y);
  glyph.render = state->getRender();
  glyph.grouped = openMasks_ > 0;
  glyphs_.push_back(std::move(glyph));
}

// Leaves a line but no RecordedGlyph, so tests that read glyphs_ do not see text delivered this
// way.
void RecordingOutputDev::drawString(GfxState* state, GString* s) {
  line("drawString " + fontName(state) + " " + num(state->getFontSize()) + " at " +
       num(state->getCurX()) + " " + num(state->getCurY()) + " (" + bytesText(s) + ")");
}

// Adds nothing to glyphs_ and answers false for every character. The CTM is written out in full,
// so the line shows the matrix in force as the glyph begins.
bool RecordingOutputDev::beginType3Char(GfxState* state, double x, double y, double dx, double dy,
                                        unsigned code, const unsigned*, int) {
  const double v[4] = {x, y, dx, dy};
  line("beginType3Char " + nums(v, 4) + " code " + std::to_string(code) + " ctm " +
       nums(state->getCTM(), 6));
  return false;
}
void RecordingOutputDev::endType3Char(GfxState*) { line("endType3Char"); }
void RecordingOutputDev::type3CharPaintedOneMask(GfxState*) {
  line("type3CharPaintedOneMask");
}
void RecordingOutputDev::type3CharFilledOnly(GfxState*) { line("type3CharFilledOnly"); }
void RecordingOutputDev::endTextObject(GfxState*) { line("endTextObject"); }
void RecordingOutputDev::incCharCount(int count) {
  line("incCharCount " + std::to_string(count));
}
void RecordingOutputDev::type3D0(GfxState*, double wx, double wy) {
  line("type3D0 " + num(wx) + " " + num(wy));
}
// The order is the width vector first, then the lower left and upper right corners of the box.
void RecordingOutputDev::type3D1(GfxState*, double wx, double wy, double llx, double lly,
                                 double urx, double ury) {
  const double v[6] = {wx, wy, llx, lly, urx, ury};
  line("type3D1 " + nums(v, 6));
}

// ---- Images

void RecordingOutputDev::image(const char* kind, GfxState* state, int width, int height,
                               ImageColorMap* colorMap, bool inlineImg) {
  // Shared by the mask and image callbacks, which differ in the kind they pass. It stores one
  // RecordedImage and writes one line.
  RecordedImage record;
  record.kind = kind;
  record.width = width;
  record.height = height;
  record.inlineImage = inlineImg;
  // Stencil masks come without a colour map; they count as one bit and have no colour space name.
  record.bits = colorMap ? colorMap->getBits() : 1;
  if (colorMap) {
    record.colourSpace = GfxColorSpace::getModeName(colorMap->getColorSpace()->getMode());
  }
  bool first = true;
  // An image fills the unit square of user space. Taking all four corners keeps the box right
  // under rotation and flips: the CTM [0 50 -100 0 100 0] sends them to (100,0), (100,50), (0,50)
  // and (0,0), so the box is 0 0 100 50.
  const double corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (const auto& c : corners) {
    double x, y;
    state->transform(c[0], c[1], &x, &y);
    // The first corner sets both ends of the box; starting from zeros would stretch it to the
    // device origin.
    if (first) {
      record.box[0] = record.box[2] = x;
      record.box[1] = record.box[3] = y;
      first = false;
    }
    record.box[0] = std::min(record.box[0], x);
    record.box[1] = std::min(record.box[1], y);
    record.box[2] = std::max(record.box[2], x);
    record.box[3] = std::max(record.box[3], y);
  }
  line(std::string(kind) + " " + std::to_string(width) + "x" + std::to_string(height) + " bits " +
       std::to_string(record.bits) + (record.colourSpace.empty() ? "" : " " + record.colourSpace) +
       (inlineImg ? " inline" : "") + " box " + nums(record.box, 4));
  record.grouped = openMasks_ > 0;
  // The move comes last because the line above still reads the record.
  images_.push_back(std::move(record));
}

void RecordingOutputDev::drawImageMask(GfxState* state, PdfObject* ref, Stream* str, int width,
                                       int height, bool invert, bool inlineImg,
                                       bool interpolate) {
  // The record is made first, then the base class gets the same arguments, so its own handling of
  // the stream still takes place.
  image(invert ? "mask inverted" : "mask", state, width, height, nullptr, inlineImg);
  OutputDev::drawImageMask(state, ref, str, width, height, invert, inlineImg, interpolate);
}

void RecordingOutputDev::setSoftMaskFromImageMask(GfxState* state, PdfObject* ref, Stream* str,
                                                  int width, int height, bool invert,
                                                  bool inlineImg, bool interpolate) {
  // The qualified call below goes to the base class, not to this device's drawImageMask(), so a
  // mask used this way gives a single line and no RecordedImage.
  line("setSoftMaskFromImageMask");
  OutputDev::drawImageMask(state, ref, str, width, height, invert, inlineImg, interpolate);
}

void RecordingOutputDev::drawImage(GfxState* state, PdfObject* ref, Stream* str, int width,
                                   int height, ImageColorMap* colorMap, const int* maskColors,
                                   bool inlineImg, bool interpolate) {
  // The kind tells that a colour key was given; the key's values are not written.
  image(maskColors ? "image colourKey" : "image", state, width, height, colorMap, inlineImg);
  OutputDev::drawImage(state, ref, str, width, height, colorMap, maskColors, inlineImg,
                       interpolate);
}

void RecordingOutputDev::drawMaskedImage(GfxState* state, PdfObject*, Stream*, int width,
                                         int height, ImageColorMap* colorMap, PdfObject*,
                                         Stream*, int maskWidth, int maskHeight, bool,
                                         bool) {
  // Only the base image becomes a RecordedImage. The mask's size is in the second, indented line,
  // so one call advances calls_ by two.
  image("masked", state, width, height, colorMap, false);
  line("  mask " + std::to_string(maskWidth) + "x" + std::to_string(maskHeight));
}

void RecordingOutputDev::drawSoftMaskedImage(GfxState* state, PdfObject*, Stream*, int width,
                                             int height, ImageColorMap* colorMap, PdfObject*,
                                             Stream*, int maskWidth, int maskHeight,
                                             ImageColorMap*, const double* matte, bool) {
  // Two lines here too. For the matte only its presence is noted, and the soft mask's own colour
  // map is ignored.
  image("softMasked", state, width, height, colorMap, false);
  line("  softMask " + std::to_string(maskWidth) + "x" + std::to_string(maskHeight) +
       (matte ? " matte" : ""));
}

void RecordingOutputDev::beginActualText(GfxState*, const unsigned* text, int length) {
  std::string ascii;
  // A code point from 128 up becomes a single "?", so the text keeps one character per code point
  // but different non-ASCII texts can look the same.
  for (int i = 0; i < length; ++i) ascii += text[i] < 128 ? static_cast<char>(text[i]) : '?';
  line("beginActualText " + ascii);
}
void RecordingOutputDev::endActualText(GfxState*) { line("endActualText"); }
void RecordingOutputDev::drawForm(PdfRef ref) {
  line("drawForm " + std::to_string(ref.num) + " " + std::to_string(ref.gen));
}
// Says only whether a level 1 stream was passed; neither stream is read.
void RecordingOutputDev::psXObject(Stream*, Stream* level1Stream) {
  line(std::string("psXObject") + (level1Stream ? " level1" : ""));
}
void RecordingOutputDev::clearSoftMask(GfxState*) { line("clearSoftMask"); }

// Writes the line width but neither the path nor a RecordedPaint, unlike clip() and eoClip().
void RecordingOutputDev::clipToStrokePath(GfxState* state) {
  line("clipToStrokePath width " + num(state->getLineWidth()));
}

void RecordingOutputDev::beginTransparencyGroup(GfxState*, const double bbox[4],
                                                GfxColorSpace* blendingColorSpace,
                                                bool isolated, bool knockout, bool forSoftMask) {
  // A soft mask's box clip comes just before its group and belongs to it.
  if (forSoftMask && !paints_.empty() && paints_.back().op == "clip") {
    // That clip was recorded before openMasks_ went up, so its mark has to be set afterwards. Only
    // the latest paint is looked at.
    paints_.back().grouped = true;
  }
  // One flag per open group, since endTransparencyGroup() is not told which kind it closes. For an
  // ordinary group inside a soft mask, openMasks_ stays 1 when the inner one ends and drops to 0
  // with the outer.
  groups_.push_back(forSoftMask);
  if (forSoftMask) ++openMasks_;
  line(std::string("beginTransparencyGroup ") + nums(bbox, 4) + " " +
       (blendingColorSpace ? GfxColorSpace::getModeName(blendingColorSpace->getMode()) : "none") +
       (isolated ? " isolated" : "") + (knockout ? " knockout" : "") +
       (forSoftMask ? " softMask" : ""));
}

void RecordingOutputDev::endTransparencyGroup(GfxState*) {
  // An end without a matching begin leaves the counters alone, so openMasks_ cannot fall below
  // zero, but its line is still written.
  if (!groups_.empty()) {
    if (groups_.back()) --openMasks_;
    groups_.pop_back();
  }
  line("endTransparencyGroup");
}

void RecordingOutputDev::paintTransparencyGroup(GfxState*, const double bbox[4]) {
  line("paintTransparencyGroup " + nums(bbox, 4));
}

// The backdrop as its first four components in 16.16 units.
void RecordingOutputDev::setSoftMask(GfxState*, const double bbox[4], bool alpha,
                                     Function* transferFunc, ColorValue* backdropColor) {
  // Four raw values are written whatever the colour space, not converted as in colourText(), so
  // full intensity reads 65536 rather than 1. The pointer is used without a check and must not be
  // null.
  const double backdrop[4] = {double(backdropColor->c[0]), double(backdropColor->c[1]),
                              double(backdropColor->c[2]), double(backdropColor->c[3])};
  line(std::string("setSoftMask ") + nums(bbox, 4) + (alpha ? " alpha" : " luminosity") +
       (transferFunc ? " transfer" : "") + " backdrop " + nums(backdrop, 4));
}
