#include "content/tests/RecordingOutputDev.h"

#include <cstdio>

#include "content/GfxState.h"
#include "content/colour/GfxColorSpace.h"
#include "content/shading/GfxShading.h"
#include "core/PdfObject.h"

namespace {

std::string num(double v) {
  char buffer[32];
  snprintf(buffer, sizeof buffer, "%.6g", v);
  return buffer;
}

std::string nums(const double* values, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += (i ? " " : "") + num(values[i]);
  return text;
}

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
    text += (text.empty() ? "m " : " m ") + num(sub->getX(0)) + " " + num(sub->getY(0));
    for (int j = 1; j < sub->getNumPoints(); ++j) {
      if (sub->getCurve(j) && j + 2 < sub->getNumPoints()) {
        text += " c";
        for (int k = j; k < j + 3; ++k) text += " " + num(sub->getX(k)) + " " + num(sub->getY(k));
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

void RecordingOutputDev::line(const std::string& text) {
  if (keepLines_) lines_.push_back(text);
}

void RecordingOutputDev::paint(const char* op, GfxState* state, bool stroke) {
  const bool isClip = op[0] == 'c' || (op[0] == 'e' && op[2] == 'C');
  const GfxColorSpace* space = stroke ? state->getStrokeColorSpace() : state->getFillColorSpace();
  const ColorValue* colour = stroke ? state->getStrokeColor() : state->getFillColor();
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
    for (int j = 0; j < sub->getNumPoints(); ++j) {
      double x, y;
      state->transform(sub->getX(j), sub->getY(j), &x, &y);
      record.points.push_back({x, y});
    }
  }
  paints_.push_back(std::move(record));
}

void RecordingOutputDev::startPage(int pageNum, GfxState*) {
  line("startPage " + std::to_string(pageNum));
}
void RecordingOutputDev::endPage() { line("endPage"); }
void RecordingOutputDev::saveState(GfxState*) { line("saveState"); }
void RecordingOutputDev::restoreState(GfxState*) { line("restoreState"); }

void RecordingOutputDev::updateCTM(GfxState* state, double m11, double m12, double m21,
                                   double m22, double m31, double m32) {
  const double m[6] = {m11, m12, m21, m22, m31, m32};
  line("updateCTM " + nums(m, 6) + " -> " + nums(state->getCTM(), 6));
}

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
void RecordingOutputDev::updateFillColor(GfxState* state) {
  line("fillColor" + colourText(state->getFillColorSpace(), state->getFillColor()));
}
void RecordingOutputDev::updateStrokeColor(GfxState* state) {
  line("strokeColor" + colourText(state->getStrokeColorSpace(), state->getStrokeColor()));
}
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
void RecordingOutputDev::updateTransfer(GfxState* state) {
  int count = 0;
  for (int i = 0; i < 4; ++i) count += state->getTransfer(i) != nullptr;
  line("transfer " + std::to_string(count));
}
void RecordingOutputDev::updateFont(GfxState* state) {
  line("font " + std::string(state->getFont() ? "set" : "none") + " " +
       num(state->getFontSize()));
}

void RecordingOutputDev::stroke(GfxState* state) { paint("stroke", state, true); }
void RecordingOutputDev::fill(GfxState* state) { paint("fill", state, false); }
void RecordingOutputDev::eoFill(GfxState* state) { paint("eoFill", state, false); }
void RecordingOutputDev::clip(GfxState* state) { paint("clip", state, false); }
void RecordingOutputDev::eoClip(GfxState* state) { paint("eoClip", state, false); }

bool RecordingOutputDev::shadedFill(GfxState*, GfxShading* shading) {
  line("shadedFill " + std::to_string(shading->getType()));
  return true;
}

void RecordingOutputDev::beginActualText(GfxState*, const unsigned* text, int length) {
  std::string ascii;
  for (int i = 0; i < length; ++i) ascii += text[i] < 128 ? static_cast<char>(text[i]) : '?';
  line("beginActualText " + ascii);
}
void RecordingOutputDev::endActualText(GfxState*) { line("endActualText"); }
void RecordingOutputDev::drawForm(PdfRef ref) {
  line("drawForm " + std::to_string(ref.num) + " " + std::to_string(ref.gen));
}
void RecordingOutputDev::psXObject(Stream*, Stream* level1Stream) {
  line(std::string("psXObject") + (level1Stream ? " level1" : ""));
}
void RecordingOutputDev::clearSoftMask(GfxState*) { line("clearSoftMask"); }
