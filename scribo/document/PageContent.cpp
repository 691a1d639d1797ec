// The content-stream writer of a page: paths, painting, clipping, drawing state and text
// positioning.
#include <algorithm>
#include <cmath>

#include <pictor/Matrix.h>

#include "document/FontDict.h"
#include "document/GraphicsState.h"
#include "document/Pages.h"
#include "document/TextLine.h"
#include "objects/Stream.h"
#include "objects/Utils.h"

namespace Scribo {
namespace {

// The factor of the four-curve ellipse.
constexpr double kEllipseFactor = 0.552;
// Degrees to radians as the arcs have always been written.
constexpr double kArcRadians = 3.141592025756836 / 180.0;
// Single precision, unlike kArcRadians: quadrant boundaries are rounded to float, so changing the
// type can shift the written coordinates of split arcs in their last digits.
constexpr float kQuadrantRadians = 3.141592f / 180.0f;

bool Finite(std::initializer_list<double> values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// [a b c d e f] x m, the operand order of "cm".
void Multiply(const double in[6], const double m[6], double out[6]) {
  // The product is built in a local array because out may be the same array as m: Concat passes
  // the current matrix as both.
  const double r[6] = {in[0] * m[0] + in[1] * m[2],        in[0] * m[1] + in[1] * m[3],
                       in[2] * m[0] + in[3] * m[2],        in[2] * m[1] + in[3] * m[3],
                       in[4] * m[0] + in[5] * m[2] + m[4], in[4] * m[1] + in[5] * m[3] + m[5]};
  std::copy(r, r + 6, out);
}

// Brings an angle into 0..360 as repeated adding or subtracting of 360 would, without
// looping over huge values.
double NormalizeAngle(double angle) {
  // 360 itself stays 360 and higher multiples also end there, so a full turn does not collapse to
  // nothing: 720 gives 360, 450 gives 90, -90 gives 270 and -360 gives 0.
  if (angle > 360) {
    angle = std::fmod(angle, 360.0);
    if (angle == 0) angle = 360;
  } else if (angle < 0) {
    angle = std::fmod(angle, 360.0);
    if (angle < 0) angle += 360;
  }
  return angle;
}

// Quadrants count from 1, and a boundary belongs to the higher one: 89 gives 1, 90 gives 2. The
// clamp keeps 360, which would give 5, in quadrant 4.
int Quadrant(double angle) {
  return std::clamp(static_cast<int>(angle / 90) + 1, 1, 4);
}

double QuadrantBoundary(int k) {
  return static_cast<double>(static_cast<float>(90 * k) * kQuadrantRadians);
}

}  // namespace

// The operator text brings its own leading space and line end. Without a stream nothing is
// written, yet the callers still update their tracked state.
void CPage::WriteReals(std::initializer_list<double> values, const char* op) {
  if (!m_pStream) return;
  bool first = true;
  for (double value : values) {
    if (!first) m_pStream->WriteChar(' ');
    m_pStream->WriteReal(value);
    first = false;
  }
  m_pStream->WriteStr(op);
}

// The six values are copied, so the caller's array need not outlive the call. Null switches the
// mapping off.
void CPage::SetPointMatrix(const double* matrix) {
  m_bPointMatrix = matrix != nullptr;
  if (matrix) std::copy(matrix, matrix + 6, m_dPointMatrix);
}

// Operands are x, y pairs, each mapped through the point matrix just before writing. The callers
// keep the current point in unmapped coordinates, so the mapping must not be applied to those
// fields too.
void CPage::WritePoints(std::initializer_list<double> values, const char* op) {
  if (!m_bPointMatrix) {
    WriteReals(values, op);
    return;
  }
  if (!m_pStream) return;
  const double* m = m_dPointMatrix;
  bool first = true;
  for (auto it = values.begin(); it != values.end() && it + 1 != values.end(); it += 2) {
    const double x = it[0], y = it[1];
    if (!first) m_pStream->WriteChar(' ');
    m_pStream->WriteReal(m[0] * x + m[2] * y + m[4]);
    m_pStream->WriteChar(' ');
    m_pStream->WriteReal(m[1] * x + m[3] * y + m[5]);
    first = false;
  }
  m_pStream->WriteStr(op);
}

void CPage::MoveTo(double x, double y) {
  WritePoints({x, y}, " m\n");
  // Mode 2 means a path is open; ClosingOperators ends it with "n" if the page is saved at this
  // moment.
  m_nMode = 2;
  m_dCurX = m_dStartX = x;
  m_dCurY = m_dStartY = y;
}

void CPage::LineTo(double x, double y) {
  WritePoints({x, y}, " l\n");
  m_dCurX = x;
  m_dCurY = y;
}

void CPage::CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  WritePoints({x1, y1, x2, y2, x3, y3}, " c\n");
  m_dCurX = x3;
  m_dCurY = y3;
}

void CPage::ClosePath() {
  if (m_pStream) m_pStream->WriteStr("h\n");
  // Closing takes the current point back to where the subpath began, as the "h" operator does.
  m_dCurX = m_dStartX;
  m_dCurY = m_dStartY;
}

// Four curves, one a quadrant, from the leftmost point through y + ry, the rightmost point and y -
// ry back to the start. It opens its own subpath, and the last curve ends on the first point, so
// no "h" is written.
void CPage::Ellipse(double x, double y, double rx, double ry) {
  const double kx = kEllipseFactor * rx;
  const double ky = kEllipseFactor * ry;
  WritePoints({x - rx, y}, " m\n");
  m_nMode = 2;
  WritePoints({x - rx, y + ky, x - kx, y + ry, x, y + ry}, " c\n");
  WritePoints({x + kx, y + ry, x + rx, y + ky, x + rx, y}, " c\n");
  WritePoints({x + rx, y - ky, x + kx, y - ry, x, y - ry}, " c\n");
  WritePoints({x - kx, y - ry, x - rx, y - ky, x - rx, y}, " c\n");
  m_dCurX = m_dStartX = x - rx;
  m_dCurY = m_dStartY = y;
}

// Appends one curve from the current point, so the path must already stand at the start of the
// segment. The angles are in radians and are turned into the ellipse's parameter angles first; for
// a circle the two are the same.
void CPage::ArcSegment(double x, double y, double rx, double ry, double from, double to) {
  const double t1 = std::atan2(std::sin(from) / ry, std::cos(from) / rx);
  const double t2 = std::atan2(std::sin(to) / ry, std::cos(to) / rx);
  // atan2 wraps at 180 degrees, so delta can be off by a full turn: a circle's arc from 180 to 200
  // gives -340 instead of 20. This does no harm, as sin(delta) and tan(delta / 2) are the same for
  // both.
  const double delta = t2 - t1;
  const double half = std::tan(delta / 2);
  // The length of the control handles in units of the radius. A quarter circle has delta 90
  // degrees and half 1, so k is (sqrt(7) - 1) / 3, about 0.549.
  const double k = std::sin(delta) * (std::sqrt(4 + 3 * half * half) - 1) / 3;
  const double c1 = std::cos(t1), s1 = std::sin(t1), c2 = std::cos(t2), s2 = std::sin(t2);
  CurveTo(x + rx * (c1 - k * s1), y + ry * (s1 + k * c1), x + rx * (c2 + k * s2),
          y + ry * (s2 - k * c2), x + rx * c2, y + ry * s2);
}

// One part of an arc that does not cross 0/360, split at the quadrant boundaries.
void CPage::ArcSegments(double x, double y, double rx, double ry, double from, double to,
                        bool clockwise) {
  const int first = Quadrant(from);
  const int last = Quadrant(to);
  // Going on here would step k away from last, and the loop would not meet its end condition.
  if (clockwise ? first < last : first > last) return;
  const int step = clockwise ? -1 : 1;
  for (int k = first;; k += step) {
    // Inner ends are quadrant boundaries, and neighbouring segments compute theirs from the same
    // k, so they join exactly. Counterclockwise from 30 to 200 gives 30-90, 90-180 and 180-200;
    // clockwise from 200 to 30 gives 200-180, 180-90 and 90-30.
    const double start =
        k == first ? from * kArcRadians : QuadrantBoundary(clockwise ? k : k - 1);
    const double end = k == last ? to * kArcRadians : QuadrantBoundary(clockwise ? k - 1 : k);
    ArcSegment(x, y, rx, ry, start, end);
    if (k == last) break;
  }
}

// Angles are in degrees. Nothing here writes a move: the curves continue from the current point,
// which the caller must have set to the start of the arc.
void CPage::EllipseArc(double x, double y, double rx, double ry, double startAngle,
                       double endAngle, bool clockwise) {
  // A NaN or infinite angle has no quadrant, and converting it to int would be undefined.
  if (!Finite({x, y, rx, ry, startAngle, endAngle})) return;
  // ArcSegment divides by both radii, so a flat ellipse is drawn as lines to the projected end
  // points. With x 100, rx 10, ry 0 and angles 0 to 180 the lines go to 110 and then 90.
  if (rx < 0.001 || ry < 0.001) {
    if (rx >= 0.001) {
      LineTo(x + rx * std::cos(startAngle * kArcRadians), y);
      LineTo(x + rx * std::cos(endAngle * kArcRadians), y);
    } else if (ry >= 0.001) {
      LineTo(x, y + ry * std::sin(startAngle * kArcRadians));
      LineTo(x, y + ry * std::sin(endAngle * kArcRadians));
    } else {
      LineTo(x, y);
    }
    return;
  }
  const double a1 = NormalizeAngle(startAngle);
  const double a2 = NormalizeAngle(endAngle);
  m_dCurX = m_dCurY = 0;
  // An arc across the zero angle is cut there, since ArcSegments needs quadrants that run one way.
  // Clockwise from 30 to 300 becomes 30-0 and 360-300; counterclockwise from 300 to 30 becomes
  // 300-360 and 0-30.
  if (clockwise && a2 > a1) {
    ArcSegments(x, y, rx, ry, a1, 0, true);
    ArcSegments(x, y, rx, ry, 360, a2, true);
  } else if (!clockwise && a2 < a1) {
    ArcSegments(x, y, rx, ry, a1, 360, false);
    ArcSegments(x, y, rx, ry, 0, a2, false);
  } else {
    ArcSegments(x, y, rx, ry, a1, a2, clockwise);
  }
  m_dStartX = m_dCurX;
  m_dStartY = m_dCurY;
}

// Every painting operator ends the path, so the mode goes back to 1 and the current point is
// cleared.
void CPage::Paint(const char* op) {
  if (m_pStream) m_pStream->WriteStr(op);
  m_nMode = 1;
  m_dCurX = m_dCurY = 0;
}

void CPage::EndPath() { Paint("n\n"); }
void CPage::Fill() { Paint("f\n"); }
void CPage::EoFill() { Paint("f*\n"); }
void CPage::Stroke() { Paint("S\n"); }
void CPage::FillStroke() { Paint("B\n"); }
void CPage::EoFillStroke() { Paint("B*\n"); }

// The clip takes effect when the next painting operator ends the path, so EndPath, a fill or a
// stroke has to follow.
void CPage::Clip() {
  if (m_pStream) m_pStream->WriteStr("W\n");
  m_nMode = 4;
}

void CPage::Eoclip() {
  if (m_pStream) m_pStream->WriteStr("W*\n");
  m_nMode = 4;
}

void CPage::Concat(double a, double b, double c, double d, double e, double f) {
  // Rejected before anything is written, so the file and the tracked matrix stay in step;
  // SetTransform depends on that.
  if (!Finite({a, b, c, d, e, f})) return;
  if (m_pStream) {
    // A tiny scale keeps its digits: five decimals would write 1e-6 as 0.
    for (double scale : {a, b, c, d}) {
      m_pStream->WriteScale(scale);
      m_pStream->WriteChar(' ');
    }
  }
  WriteReals({e, f}, " cm\n");
  const double given[6] = {a, b, c, d, e, f};
  // The new matrix goes in front of the current one, as "cm" does: after a scale by 2, a shift by
  // 10 moves the tracked origin by 20.
  Multiply(given, m_pGrState->m_dMatrix, m_pGrState->m_dMatrix);
}

// Makes the given matrix the whole current one. As "cm" can just multiply, it writes the given
// matrix times the inverse of the current one: with a scale of 2 in force and 3 wanted, it writes
// 1.5.
void CPage::SetTransform(double a, double b, double c, double d, double e, double f) {
  if (!Finite({a, b, c, d, e, f})) return;
  const double* m = m_pGrState->m_dMatrix;
  // Weighed against the entries: a scale by 1e-7 is invertible.
  if (!Aggplus::CMatrix::Invertible(m[0], m[1], m[2], m[3])) return;
  const double det = m[0] * m[3] - m[1] * m[2];
  const double inverse[6] = {m[3] / det,
                             -m[1] / det,
                             -m[2] / det,
                             m[0] / det,
                             (m[2] * m[5] - m[3] * m[4]) / det,
                             (m[1] * m[4] - m[0] * m[5]) / det};
  const double given[6] = {a, b, c, d, e, f};
  double relative[6];
  Multiply(given, inverse, relative);
  if (!Finite({relative[0], relative[1], relative[2], relative[3], relative[4], relative[5]}))
    return;
  const double identity[6] = {1, 0, 0, 1, 0, 0};
  bool same = true;
  // A change this small is not written, and the tracked matrix keeps its old values. The next call
  // is therefore measured from what the file holds, and small steps cannot add up unnoticed.
  for (int i = 0; i < 6; ++i) same = same && std::fabs(relative[i] - identity[i]) <= 0.001;
  if (same) return;
  Concat(relative[0], relative[1], relative[2], relative[3], relative[4], relative[5]);
}

void CPage::SetLineWidth(double width) {
  width = std::max(width, 0.0);
  WriteReals({width}, " w\n");
  m_pGrState->m_dLineWidth = width;
}

void CPage::SetLineCap(int cap) {
  // Out-of-range styles are pulled to the nearest of PDF's three caps, so 7 is written as 2.
  cap = std::clamp(cap, 0, 2);
  if (m_pStream) {
    m_pStream->WriteInt(cap);
    m_pStream->WriteStr(" J\n");
  }
  m_pGrState->m_nLineCap = cap;
}

void CPage::SetLineJoin(int join) {
  join = std::clamp(join, 0, 2);
  if (m_pStream) {
    m_pStream->WriteInt(join);
    m_pStream->WriteStr(" j\n");
  }
  m_pGrState->m_nLineJoin = join;
}

void CPage::SetMiterLimit(double limit) {
  // The comparison also turns NaN into 1.
  if (!(limit >= 1)) limit = 1;
  WriteReals({limit}, " M\n");
  m_pGrState->m_dMiterLimit = limit;
}

void CPage::SetDash(const double* pattern, size_t count, double phase) {
  // An empty or all-zero pattern is ignored, which leaves the earlier dash in force both in the
  // stream and in the state.
  if (!pattern || count == 0) return;
  if (std::all_of(pattern, pattern + count, [](double v) { return v == 0; })) return;
  if (m_pStream) {
    m_pStream->WriteChar('[');
    for (size_t i = 0; i < count; ++i) {
      m_pStream->WriteReal(pattern[i]);
      m_pStream->WriteChar(' ');
    }
    m_pStream->WriteStr("] ");
    m_pStream->WriteReal(phase);
    m_pStream->WriteStr(" d\n");
  }
  m_pGrState->m_vDash.assign(pattern, pattern + count);
  m_pGrState->m_dDashPhase = phase;
}

void CPage::WriteColor(unsigned char r, unsigned char g, unsigned char b, const char* op,
                       double stored[3]) {
  // Bytes become PDF's 0..1 components, so 51 is 0.2.
  stored[0] = r / 255.0;
  stored[1] = g / 255.0;
  stored[2] = b / 255.0;
  WriteReals({stored[0], stored[1], stored[2]}, op);
}

void CPage::SetFillColor(unsigned char r, unsigned char g, unsigned char b) {
  WriteColor(r, g, b, " rg\n", m_pGrState->m_dFillColor);
}

void CPage::SetStrokeColor(unsigned char r, unsigned char g, unsigned char b) {
  WriteColor(r, g, b, " RG\n", m_pGrState->m_dStrokeColor);
}

void CPage::SetPatternColorSpace(CObjectBase* pattern) {
  const char* name = GetPatternName(pattern);
  if (!name || !m_pStream) return;
  // The Pattern colour space has to be selected before "scn" can take a pattern name. This sets
  // the fill colour, not the stroke colour.
  m_pStream->WriteStr("/Pattern cs\n");
  m_pStream->WriteEscapeName(name);
  m_pStream->WriteStr(" scn\n");
}

void CPage::DrawImage(CObjectBase* image, double x, double y, double width, double height) {
  GrSave();
  // PDF draws an image into the unit square, so the matrix stretches that square to width by
  // height and puts its lower left corner at x, y. The surrounding save and restore keep the scale
  // away from later drawing.
  Concat(width, 0, 0, height, x, y);
  if (const char* name = GetXObjectName(image); name && m_pStream) {
    m_pStream->WriteEscapeName(name);
    m_pStream->WriteStr(" Do\n");
  }
  GrRestore();
}

void CPage::DrawShading(CObjectBase* shading) {
  const char* name = GetShadingName(shading);
  if (!name || !m_pStream) return;
  m_pStream->WriteEscapeName(name);
  m_pStream->WriteStr(" sh\n");
}

void CPage::BeginText() {
  if (m_pStream) m_pStream->WriteStr("BT\n");
  // Mode 3 makes ClosingOperators add "ET" when the page is saved inside the text object.
  m_nMode = 3;
  const double identity[6] = {1, 0, 0, 1, 0, 0};
  // "BT" resets the text matrix, and the tracked copy must follow, since MoveTextPosTo computes
  // its offsets from it.
  std::copy(identity, identity + 6, m_dTextMatrix);
  m_dTextLineX = m_dTextLineY = 0;
}

void CPage::EndText() {
  if (m_pStream) m_pStream->WriteStr("ET\n");
  m_nMode = 1;
}

// The offsets are in text space and count from the start of the line. With a text matrix that
// scales by 2 and a line at 100, 50, a move of 5, 0 leads to 110, 50.
void CPage::MoveTextPos(double tx, double ty) {
  WriteReals({tx, ty}, " Td\n");
  const double* m = m_dTextMatrix;
  const double e = tx * m[0] + ty * m[2] + m[4];
  const double f = tx * m[1] + ty * m[3] + m[5];
  m_dTextMatrix[4] = m_dTextLineX = e;
  m_dTextMatrix[5] = m_dTextLineY = f;
}

// "Tm" replaces the text matrix instead of multiplying it, so the tracked copy is overwritten too.
void CPage::SetTextMatrix(double a, double b, double c, double d, double e, double f) {
  WriteReals({a, b, c, d, e, f}, " Tm\n");
  const double given[6] = {a, b, c, d, e, f};
  std::copy(given, given + 6, m_dTextMatrix);
  m_dTextLineX = e;
  m_dTextLineY = f;
}

void CPage::SetCharSpace(double value) {
  value = std::clamp(value, -30.0, 300.0);
  m_pGrState->m_dCharSpace = UtilsRealAsWritten(value);
  WriteReals({value}, " Tc\n");
}

void CPage::SetHorizontalScaling(double value) {
  value = std::clamp(value, 0.01, 1000.0);
  m_pGrState->m_dHorizontalScaling = UtilsRealAsWritten(value);
  WriteReals({value}, " Tz\n");
}

// The mode is not kept in the graphics state and goes out as given, so the caller must pass one
// that PDF defines (0..7).
void CPage::SetTextRenderingMode(int mode) {
  if (!m_pStream) return;
  m_pStream->WriteInt(mode);
  m_pStream->WriteStr(" Tr\n");
}

void CPage::SetFontAndSize(CFontDict* font, double size) {
  // The comparisons also turn NaN into 0.
  if (!(size > 0)) size = 0;
  if (size > 1000) size = 1000;
  const char* name = GetFontName(font);
  // Without a resource name nothing changes: the earlier font and size stay in force.
  if (!name) return;
  if (m_pStream) {
    m_pStream->WriteEscapeName(name);
    m_pStream->WriteChar(' ');
    m_pStream->WriteReal(size);
    m_pStream->WriteStr(" Tf\n");
  }
  // WriteTextString looks at this font to choose the form of its strings, so it has to be set
  // before text is drawn.
  m_pFont = font;
  m_pGrState->m_dFontSize = UtilsRealAsWritten(size);
}

// Solves tx a + ty c = x - e and tx b + ty d = y - f through the inverse matrix, which stays
// exact for matrices made with cos and sin (no division by a near-zero a). A singular text
// matrix has no answer: nothing is written rather than numbers that are not finite.
void CPage::MoveTextPosTo(double x, double y) {
  const double* m = m_dTextMatrix;
  const double dx = x - m_dTextLineX;
  const double dy = y - m_dTextLineY;
  // With a scale of 2, a line at 100, 50 and a target of 110, 60, the determinant is 4, and tx and
  // ty are both 20 / 4 = 5.
  const double determinant = m[0] * m[3] - m[1] * m[2];
  if (determinant == 0) return;
  const double tx = (dx * m[3] - dy * m[2]) / determinant;
  const double ty = (dy * m[0] - dx * m[1]) / determinant;
  // A determinant close to zero can still make the quotients overflow.
  if (!Finite({tx, ty})) return;
  MoveTextPos(tx, ty);
}

// Writes the string operand alone; the caller adds "Tj" or places it in a "TJ" array. CID fonts
// get hexadecimal, two digits a byte, so the bytes 0 and 65 become <0041>.
void CPage::WriteTextString(const uint8_t* codes, size_t length) {
  if (!m_pStream) return;
  const int kind = m_pFont ? m_pFont->GetFontType() : fontType_BASE;
  if (kind >= fontType_CIDTYPE0 && kind <= fontType_CIDLAST) {
    m_pStream->WriteChar('<');
    for (size_t i = 0; i < length; ++i) m_pStream->WriteHex(codes[i], 2);
    m_pStream->WriteChar('>');
  } else {
    m_pStream->WriteEscapeText(codes, length, false, false);
  }
}

void CPage::DrawText(double x, double y, const uint8_t* codes, size_t length) {
  // Showing text does not change the tracked line start, and "Td" counts from that start too, so
  // the next string needs no knowledge of this one's width.
  MoveTextPosTo(x, y);
  WriteTextString(codes, length);
  if (m_pStream) m_pStream->WriteStr(" Tj\n");
}

void CPage::DrawTextLine(const CTextLine& line) {
  const auto& words = line.GetWords();
  if (words.empty()) return;
  MoveTextPosTo(line.GetX(), line.GetY());
  if (!m_pStream) return;
  if (words.size() == 1) {
    WriteTextString(words[0].m_vCodes.data(), words[0].m_vCodes.size());
    m_pStream->WriteStr(" Tj\n");
    return;
  }
  m_pStream->WriteChar('[');
  for (size_t i = 0; i < words.size(); ++i) {
    WriteTextString(words[i].m_vCodes.data(), words[i].m_vCodes.size());
    // A shift stands between two words, so one after the last word is left out: three words with
    // two shifts give word, shift, word, shift, word. If shifts run short, the remaining words
    // follow without adjustment.
    if (i < line.GetShifts().size() && i + 1 < words.size()) m_pStream->WriteReal(line.GetShifts()[i]);
  }
  m_pStream->WriteStr("]TJ\n");
}

}  // namespace Scribo
