// The Qt printing renderer: state, transforms, paths and clips. Fills, strokes and pictures
// are in QRendererPaint.cpp, text in QRendererText.cpp.
#include <panebridge/QRenderer.h>

#include <panebridge/QKelPrinterContext.h>

#include "QuarterTurn.h"

#include <pictor/Fonts.h>

#include <QPainter>

#include <cmath>

namespace NSQRenderer {
namespace {

// Shared body of the getters: 0 on success, 1 for a null output, which is left unwritten. T is
// deduced from both arguments, so an output and a field of different types fail to compile instead
// of being converted silently.
template <class T>
long Get(T* out, const T& value) {
  if (!out) return 1;
  *out = value;
  return 0;
}

// Shared body of the setters. The value is stored unchecked and the painter is not touched, so
// ranges have to be handled where the field is used.
template <class T>
long Put(T& field, const T& value) {
  field = value;
  return 0;
}

}  // namespace

CQRenderer::CQRenderer(QKelPrinterContext* context) : m_pContext(context) {
  m_selectedFont.size = -1;  // the first text always selects its font
  m_converter.SetRenderer(this);
}

CQRenderer::~CQRenderer() = default;

// Places the page on the device and records its size in device pixels. A page width of 2480.4 is
// kept as 2480, while 0.5, NaN or infinity falls back to the raster's width. The coordinate scale
// is not recomputed here, so this has to run before put_Width and put_Height for the new size to
// count.
void CQRenderer::PrepareBitBlt(const int&, const int&, const int& width, const int& height,
                               const double& x, const double& y, const double& pageWidth,
                               const double& pageHeight, const double& angle) {
  // The page keeps the size of its place even when the core's raster of it was made
  // smaller.
  m_nDeviceWidth = pageWidth >= 1 && std::isfinite(pageWidth) ? int(std::lround(pageWidth)) : width;
  m_nDeviceHeight =
      pageHeight >= 1 && std::isfinite(pageHeight) ? int(std::lround(pageHeight)) : height;
  // In Qt's order the left factor acts first: the page is moved to its place and then turned about
  // that place.
  m_pageTransform = QTransform::fromTranslate(x, y);
  if (IsQuarterTurn(angle))
    m_pageTransform = m_pageTransform * QuarterTurnAbout(x, y, pageWidth, pageHeight);
  ApplyTransform();
}

// Rebuilds the whole chain from user to device coordinates, and must follow a change to any of its
// four parts. Reading left to right, a point passes the user transform, the base, the page scale
// and the page placement: x = 10 with scale 10 and page offset 50 ends at 150. The world transform
// is replaced, not multiplied, so repeated calls do not add up. With an inactive painter only
// m_appliedTransform changes.
void CQRenderer::ApplyTransform() {
  m_appliedTransform = m_transform * m_baseTransform * m_coordTransform * m_pageTransform;
  QPainter* painter = m_pContext->GetPainter();
  if (painter->isActive()) painter->setWorldTransform(m_appliedTransform);
}

void CQRenderer::GetBaseTransform(double& m11, double& m12, double& m21, double& m22,
                                  double& dx, double& dy) const {
  m11 = m_baseTransform.m11();
  m12 = m_baseTransform.m12();
  m21 = m_baseTransform.m21();
  m22 = m_baseTransform.m22();
  dx = m_baseTransform.dx();
  dy = m_baseTransform.dy();
}

void CQRenderer::ResetBaseTransform() {
  m_baseTransform.reset();
  ApplyTransform();
}

long CQRenderer::get_Type(long* type) { return Get(type, c_nQRenderer); }

// Transforms, clip mode and path are not reset here and carry over to the next page.
long CQRenderer::NewPage() {
  m_pContext->NewPage();
  return 0;
}

long CQRenderer::get_Height(double* value) { return Get(value, m_dHeight); }
long CQRenderer::get_Width(double* value) { return Get(value, m_dWidth); }

// Sets the horizontal scale so that the page width given fills the device width: 2100 pixels over
// a width of 210 gives 10 pixels per unit. A zero, negative or non-finite width is still stored
// for get_Width, but the earlier scale stays in force.
long CQRenderer::put_Width(const double& value) {
  m_dWidth = value;
  if (!(value > 0) || !std::isfinite(value)) return 0;  // no page to scale to
  int deviceWidth = m_nDeviceWidth;
  // A device width of 0 means PrepareBitBlt has supplied no size, so the full physical width from
  // the context is used.
  if (deviceWidth == 0) m_pContext->GetPhysicalRect(nullptr, nullptr, &deviceWidth, nullptr);
  const QTransform& t = m_coordTransform;
  // Only m11 changes, which leaves the vertical scale of put_Height alone; the two can be called
  // in either order. The old elements are passed by value, so reading them from the matrix being
  // set is fine.
  m_coordTransform.setMatrix(deviceWidth / value, t.m12(), t.m13(), t.m21(), t.m22(), t.m23(),
                             t.m31(), t.m32(), t.m33());
  ApplyTransform();
  return 0;
}

// The vertical counterpart of put_Width: it changes only m22 and treats unusable heights the same
// way.
long CQRenderer::put_Height(const double& value) {
  m_dHeight = value;
  if (!(value > 0) || !std::isfinite(value)) return 0;
  int deviceHeight = m_nDeviceHeight;
  if (deviceHeight == 0) m_pContext->GetPhysicalRect(nullptr, nullptr, nullptr, &deviceHeight);
  const QTransform& t = m_coordTransform;
  m_coordTransform.setMatrix(t.m11(), t.m12(), t.m13(), t.m21(), deviceHeight / value, t.m23(),
                             t.m31(), t.m32(), t.m33());
  ApplyTransform();
  return 0;
}

long CQRenderer::get_DpiX(double* value) {
  int x = 0;
  m_pContext->GetLogicalDPI(&x, nullptr);
  // The cast is needed because Get requires the value to have exactly the output's type.
  return Get(value, double(x));
}

long CQRenderer::get_DpiY(double* value) {
  int y = 0;
  m_pContext->GetLogicalDPI(nullptr, &y);
  return Get(value, double(y));
}

// Pen properties are only collected in m_pen. A change has no effect on what is already drawn and
// sends nothing to the painter by itself.
long CQRenderer::get_PenColor(long* v) { return Get(v, m_pen.color); }
long CQRenderer::put_PenColor(const long& v) { return Put(m_pen.color, v); }
long CQRenderer::get_PenAlpha(long* v) { return Get(v, m_pen.alpha); }
long CQRenderer::put_PenAlpha(const long& v) { return Put(m_pen.alpha, v); }
long CQRenderer::get_PenSize(double* v) { return Get(v, m_pen.size); }
long CQRenderer::put_PenSize(const double& v) { return Put(m_pen.size, v); }
long CQRenderer::get_PenDashStyle(unsigned char* v) { return Get(v, m_pen.dashStyle); }
long CQRenderer::put_PenDashStyle(const unsigned char& v) { return Put(m_pen.dashStyle, v); }
long CQRenderer::get_PenLineStartCap(unsigned char* v) { return Get(v, m_pen.startCap); }
long CQRenderer::put_PenLineStartCap(const unsigned char& v) { return Put(m_pen.startCap, v); }
long CQRenderer::get_PenLineEndCap(unsigned char* v) { return Get(v, m_pen.endCap); }
long CQRenderer::put_PenLineEndCap(const unsigned char& v) { return Put(m_pen.endCap, v); }
long CQRenderer::get_PenLineJoin(unsigned char* v) { return Get(v, m_pen.join); }
long CQRenderer::put_PenLineJoin(const unsigned char& v) { return Put(m_pen.join, v); }
long CQRenderer::get_PenDashOffset(double* v) { return Get(v, m_pen.dashOffset); }
long CQRenderer::put_PenDashOffset(const double& v) { return Put(m_pen.dashOffset, v); }
long CQRenderer::get_PenAlign(long* v) { return Get(v, m_pen.align); }
long CQRenderer::put_PenAlign(const long& v) { return Put(m_pen.align, v); }
long CQRenderer::get_PenMiterLimit(double* v) { return Get(v, m_pen.miterLimit); }
long CQRenderer::put_PenMiterLimit(const double& v) { return Put(m_pen.miterLimit, v); }

// The values are copied, so the caller may free its array after the call.
long CQRenderer::PenDashPattern(double* pattern, long count) {
  // A negative count, like a null pattern, clears it.
  if (!pattern || count <= 0)
    m_pen.dashPattern.clear();
  else
    m_pen.dashPattern.assign(pattern, pattern + count);
  return 0;
}

// Brush properties are gathered the same way in m_brush, independently of the pen.
long CQRenderer::get_BrushType(long* v) { return Get(v, m_brush.type); }
long CQRenderer::put_BrushType(const long& v) { return Put(m_brush.type, v); }
long CQRenderer::get_BrushColor1(long* v) { return Get(v, m_brush.color1); }
long CQRenderer::put_BrushColor1(const long& v) { return Put(m_brush.color1, v); }
long CQRenderer::get_BrushAlpha1(long* v) { return Get(v, m_brush.alpha1); }
long CQRenderer::put_BrushAlpha1(const long& v) { return Put(m_brush.alpha1, v); }
long CQRenderer::get_BrushColor2(long* v) { return Get(v, m_brush.color2); }
long CQRenderer::put_BrushColor2(const long& v) { return Put(m_brush.color2, v); }
long CQRenderer::get_BrushAlpha2(long* v) { return Get(v, m_brush.alpha2); }
long CQRenderer::put_BrushAlpha2(const long& v) { return Put(m_brush.alpha2, v); }
long CQRenderer::get_BrushTexturePath(std::wstring* v) { return Get(v, m_brush.texturePath); }
long CQRenderer::put_BrushTexturePath(const std::wstring& v) { return Put(m_brush.texturePath, v); }
long CQRenderer::get_BrushTextureMode(long* v) { return Get(v, m_brush.textureMode); }
long CQRenderer::put_BrushTextureMode(const long& v) { return Put(m_brush.textureMode, v); }
long CQRenderer::get_BrushTextureAlpha(long* v) { return Get(v, m_brush.textureAlpha); }
long CQRenderer::put_BrushTextureAlpha(const long& v) { return Put(m_brush.textureAlpha, v); }
long CQRenderer::get_BrushLinearAngle(double* v) { return Get(v, m_brush.linearAngle); }
long CQRenderer::put_BrushLinearAngle(const double& v) { return Put(m_brush.linearAngle, v); }

long CQRenderer::BrushRect(const int& enabled, const double& left, const double& top,
                           const double& width, const double& height) {
  // Stored as origin and size, unlike BrushBounds below, which stores edges.
  m_brush.rect = {enabled, float(left), float(top), float(width), float(height)};
  return 0;
}

// Keeps the box as left, top, right and bottom: left 10 with width 20 stores 10 and 30.
long CQRenderer::BrushBounds(const double& left, const double& top, const double& width,
                             const double& height) {
  m_brush.bounds[0] = float(left);
  m_brush.bounds[1] = float(top);
  m_brush.bounds[2] = float(left + width);
  m_brush.bounds[3] = float(top + height);
  return 0;
}

// Replaces the whole list of stops. The old stops are cleared before the arguments are checked, so
// a call that returns 1 leaves the gradient empty.
long CQRenderer::put_BrushGradientColors(long* colors, double* positions, long count) {
  m_brush.stops.clear();
  if (count <= 0 || !colors || !positions) return 1;
  for (long i = 0; i < count; ++i) {
    // Positions are kept as integers scaled by 65536: 0.5 becomes 32768 and 1 becomes 65536. The
    // 2e9 bound lies just below the largest int, so the cast cannot overflow.
    const double position = positions[i] * 65536;
    // Gradients are never drawn here; a position out of int range is kept as 0.
    const int kept = std::isfinite(position) && std::fabs(position) < 2e9 ? int(position) : 0;
    m_brush.stops.emplace_back(int(colors[i]), kept);
  }
  return 0;
}

// Font properties are only recorded here too; setting a name or path loads nothing.
long CQRenderer::get_FontName(std::wstring* v) { return Get(v, m_font.name); }
long CQRenderer::put_FontName(const std::wstring& v) { return Put(m_font.name, v); }
long CQRenderer::get_FontPath(std::wstring* v) { return Get(v, m_font.path); }
long CQRenderer::put_FontPath(const std::wstring& v) { return Put(m_font.path, v); }
long CQRenderer::get_FontSize(double* v) { return Get(v, m_font.size); }
long CQRenderer::put_FontSize(const double& v) { return Put(m_font.size, v); }
// The style goes through methods of m_font instead of a plain field, so Get receives a computed
// value here.
long CQRenderer::get_FontStyle(long* v) { return Get(v, m_font.Style()); }

long CQRenderer::put_FontStyle(const long& v) {
  m_font.SetStyle(v);
  return 0;
}

long CQRenderer::get_FontStringGID(int* v) { return Get(v, m_font.stringGid); }
long CQRenderer::put_FontStringGID(const int& v) { return Put(m_font.stringGid, v); }
long CQRenderer::get_FontCharSpace(double* v) { return Get(v, m_font.charSpace); }
long CQRenderer::put_FontCharSpace(const double& v) { return Put(m_font.charSpace, v); }
long CQRenderer::get_FontFaceIndex(int* v) { return Get(v, m_font.faceIndex); }
long CQRenderer::put_FontFaceIndex(const int& v) { return Put(m_font.faceIndex, v); }

// The current command decides where path segments go: under c_nSimpleGraphicType straight into
// m_path, otherwise to the converter. Commands do not nest, since EndCommand returns to 0 and not
// to the command before.
long CQRenderer::BeginCommand(const unsigned long& type) {
  m_nCommand = type;
  return 0;
}

// Clips take effect here, at the end of the command, using whatever path has been collected by
// then. The type passed in decides the action; the one given to BeginCommand is not compared with
// it.
long CQRenderer::EndCommand(const unsigned long& type) {
  QPainter* painter = m_pContext->GetPainter();
  if (type == c_nClipType && painter->isActive()) {
    m_path.setFillRule((m_nClipMode & c_nClipRegionTypeEvenOdd) ? Qt::OddEvenFill
                                                                : Qt::WindingFill);
    // The first clip replaces and later ones intersect, so the visible area can only shrink until
    // a reset. The reset turns clipping off, which makes hasClipping false and lets the next clip
    // start afresh. The path is read in the painter's current world coordinates, so transforms
    // must be set beforehand.
    painter->setClipPath(m_path, painter->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
  } else if (type == c_nResetClipType && painter->isActive()) {
    painter->setClipping(false);
  }
  m_nCommand = 0;
  return 1;
}

// The converter was given this renderer in the constructor. If it hands segments back, it must do
// so under c_nSimpleGraphicType, or the call would be sent round to it again. Its true result
// becomes 0, the success code here.
long CQRenderer::PathCommandMoveTo(const double& x, const double& y) {
  if (m_nCommand != c_nSimpleGraphicType) return m_converter.PathCommandMoveTo(x, y) ? 0 : 1;
  m_path.moveTo(x, y);
  return 0;
}

long CQRenderer::PathCommandLineTo(const double& x, const double& y) {
  if (m_nCommand != c_nSimpleGraphicType) return m_converter.PathCommandLineTo(x, y) ? 0 : 1;
  // On an empty path Qt starts the line at 0, 0, so a move has to come first for any other start.
  m_path.lineTo(x, y);
  return 0;
}

long CQRenderer::PathCommandCurveTo(const double& x1, const double& y1, const double& x2,
                                    const double& y2, const double& x3, const double& y3) {
  if (m_nCommand != c_nSimpleGraphicType)
    return m_converter.PathCommandCurveTo(x1, y1, x2, y2, x3, y3) ? 0 : 1;
  m_path.cubicTo(x1, y1, x2, y2, x3, y3);
  return 0;
}

long CQRenderer::PathCommandClose() {
  if (m_nCommand != c_nSimpleGraphicType) return m_converter.PathCommandClose() ? 0 : 1;
  m_path.closeSubpath();
  return 0;
}

// Under c_nSimpleGraphicType this discards the collected path, so drawing and clipping must happen
// before it.
long CQRenderer::PathCommandEnd() {
  if (m_nCommand != c_nSimpleGraphicType) return m_converter.PathCommandEnd() ? 0 : 1;
  m_path = QPainterPath();
  return 0;
}

// The batch forms and the arc go to the converter under every command, with no direct route into
// m_path.
long CQRenderer::PathCommandLinesTo(double* points, const int& count) {
  return m_converter.PathCommandLinesTo(points, count) ? 0 : 1;
}

long CQRenderer::PathCommandCurvesTo(double* points, const int& count) {
  return m_converter.PathCommandCurvesTo(points, count) ? 0 : 1;
}

long CQRenderer::PathCommandArcTo(const double& x, const double& y, const double& w,
                                  const double& h, const double& startAngle,
                                  const double& sweepAngle) {
  return m_converter.PathCommandArcTo(x, y, w, h, startAngle, sweepAngle) ? 0 : 1;
}

long CQRenderer::PathCommandStart() {
  // Through the converter, so that it forgets its current point with the path.
  m_converter.PathCommandStart();
  // A fresh path also loses the fill rule left by an earlier clip or fill; DrawPath and EndCommand
  // set the rule they need.
  m_path = QPainterPath();
  return 0;
}

// The point comes from the converter, not from m_path, and both outputs are required.
long CQRenderer::PathCommandGetCurrentPoint(double* x, double* y) {
  if (!x || !y) return 1;
  return m_converter.PathCommandGetCurrentPoint(x, y) ? 0 : 1;
}

// Draws the collected path and keeps it, so it can be drawn again or used as a clip until a start
// or end clears it. A path that is empty, or holds just a single move, returns 1 and draws
// nothing.
long CQRenderer::DrawPath(const long& flags) {
  if (m_path.isEmpty()) return 1;
  // Winding is tested first, so it wins if both fill bits are set. With neither bit the path is
  // not filled.
  if (flags & c_nWindingFillMode) {
    m_path.setFillRule(Qt::WindingFill);
    FillPath();
  } else if (flags & c_nEvenOddFillMode) {
    m_path.setFillRule(Qt::OddEvenFill);
    FillPath();
  }
  // Stroked after the fill, so that the outline lies on top instead of being half covered by it.
  if (flags & c_nStroke) StrokePath();
  return 0;
}

long CQRenderer::SetCommandParams(double, double, double, double, double, unsigned long) {
  return 0;
}

long CQRenderer::SetBaseTransform(const double& m11, const double& m12, const double& m21,
                                  const double& m22, const double& dx, const double& dy) {
  // The offsets sit in the third row, as Qt multiplies row vectors: x' = m11 * x + m21 * y + dx.
  m_baseTransform.setMatrix(m11, m12, 0, m21, m22, 0, dx, dy, 1);
  ApplyTransform();
  return 0;
}

// Replaces the user transform and does not multiply it with the previous one; a caller that wants
// both combines them first.
long CQRenderer::SetTransform(const double& m11, const double& m12, const double& m21,
                              const double& m22, const double& dx, const double& dy) {
  m_transform.setMatrix(m11, m12, 0, m21, m22, 0, dx, dy, 1);
  ApplyTransform();
  return 0;
}

// Reports only the transform given to SetTransform, without base, scale or placement. If any
// output is null, none is written.
long CQRenderer::GetTransform(double* m11, double* m12, double* m21, double* m22, double* dx,
                              double* dy) {
  if (!m11 || !m12 || !m21 || !m22 || !dx || !dy) return 1;
  *m11 = m_transform.m11();
  *m12 = m_transform.m12();
  *m21 = m_transform.m21();
  *m22 = m_transform.m22();
  *dx = m_transform.dx();
  *dy = m_transform.dy();
  return 0;
}

// The base transform, page scale and placement stay in force, so drawing continues in plain page
// units.
long CQRenderer::ResetTransform() {
  m_transform.reset();
  ApplyTransform();
  return 0;
}

// A new mode counts from the next clip command that ends; a clip already set keeps its rule.
long CQRenderer::get_ClipMode(long* v) { return Get(v, m_nClipMode); }
long CQRenderer::put_ClipMode(const long& v) { return Put(m_nClipMode, v); }

// The font manager here has no setting that the type-16 command switches; every command is
// taken and ignored.
long CQRenderer::CommandLong(const long& type, const long& value) {
  // A value of 1 switches the default font on and any other value switches it off. Before
  // InitRenderer has supplied a font manager the command is dropped, still with 0 as the result.
  if (type == kCommandUseDefaultFont && m_pFontManager) m_pFontManager->SetUseDefaultFont(value == 1);
  return 0;
}
long CQRenderer::CommandDouble(const long&, const double&) { return 0; }
long CQRenderer::CommandString(const long&, const std::wstring&) { return 0; }

}  // namespace NSQRenderer
