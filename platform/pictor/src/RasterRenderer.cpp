// The raster renderer over cairo: state records, path building, painting, clipping, glyphs
// and pictures.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "RasterBrushes_p.h"
#include "RasterFonts_p.h"
#include "RasterMasks_p.h"
#include "RasterShading_p.h"
#include "RasterTiles_p.h"
#include "pictor/BgraFrame.h"
#include "pictor/Image.h"
#include "pictor/PictorRenderer.h"
#include "pictor/PictureFile.h"

namespace NSPictor {
namespace {

// Surfaces the renderer made for one drawing: destroyed at the end of the scope.
struct SurfaceDestroyer {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using OwnedSurface = std::unique_ptr<cairo_surface_t, SurfaceDestroyer>;

struct Pen {
  long colour = 0;
  long alpha = 255;
  double size = 0.3528;  // one point
  unsigned char dashStyle = 0;
  unsigned char startCap = 0, endCap = 0, join = 0;
  double dashOffset = 0;
  long align = 0;
  double miterLimit = 10;
  std::vector<double> dashes;
};

struct Brush {
  long type = c_BrushTypeSolid;
  long colour1 = 0, alpha1 = 255, colour2 = 0, alpha2 = 255;
  std::wstring texturePath;
  long textureMode = 0, textureAlpha = 255;
  double linearAngle = 0;
  double rectLeft = 0, rectTop = 0, rectWidth = 0, rectHeight = 0;
  bool rectEnabled = false;
  std::vector<long> gradientColours;
  std::vector<double> gradientPositions;
};

struct Font {
  std::wstring name = L"Arial";
  std::wstring path;
  double size = 10;
  long style = 0;
  int stringGid = 0;
  double charSpace = 0;
  int faceIndex = 0;
};

void SetColour(cairo_t* cr, long colour, long alpha) {
  cairo_set_source_rgba(cr, (colour & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0,
                        ((colour >> 16) & 0xFF) / 255.0, std::clamp(alpha, 0L, 255L) / 255.0);
}

cairo_operator_t BlendOperator(long mode) {
  static const cairo_operator_t kModes[] = {
      CAIRO_OPERATOR_OVER,        CAIRO_OPERATOR_MULTIPLY,    CAIRO_OPERATOR_SCREEN,
      CAIRO_OPERATOR_OVERLAY,     CAIRO_OPERATOR_DARKEN,      CAIRO_OPERATOR_LIGHTEN,
      CAIRO_OPERATOR_COLOR_DODGE, CAIRO_OPERATOR_COLOR_BURN,  CAIRO_OPERATOR_HARD_LIGHT,
      CAIRO_OPERATOR_SOFT_LIGHT,  CAIRO_OPERATOR_DIFFERENCE,  CAIRO_OPERATOR_EXCLUSION,
      CAIRO_OPERATOR_HSL_HUE,     CAIRO_OPERATOR_HSL_SATURATION, CAIRO_OPERATOR_HSL_COLOR,
      CAIRO_OPERATOR_HSL_LUMINOSITY};
  if (mode < 0 || mode >= long(sizeof(kModes) / sizeof(kModes[0]))) return CAIRO_OPERATOR_OVER;
  return kModes[mode];
}

// Filled glyphs waiting to be drawn in one call: one scaled font, colour and blend mode,
// positions in device pixels.
struct PendingGlyphs {
  cairo_scaled_font_t* font = nullptr;  // the renderer's CScaledFonts owns it
  long colour = 0, alpha = 255;
  cairo_operator_t blend = CAIRO_OPERATOR_OVER;
  std::vector<cairo_glyph_t> glyphs;

  bool Accepts(cairo_scaled_font_t* f, long c, long a, cairo_operator_t b) const {
    return !glyphs.empty() && (f == font && c == colour && a == alpha && b == blend);
  }
  void Start(cairo_scaled_font_t* f, long c, long a, cairo_operator_t b) {
    font = f, colour = c, alpha = a, blend = b;
  }
};

// cairo keeps premultiplied samples; the frame's readers expect straight alpha. Most pixels
// of a page are opaque: they are passed over a word at a time.
void Unpremultiply(uint8_t* row, int width) {
  for (int i = 0; i < width; ++i) {
    uint8_t* p = row + 4 * size_t(i);
    uint32_t word;
    std::memcpy(&word, p, 4);
    if (word >= 0xFF000000u || word == 0) continue;
    const unsigned a = p[3];
    if (a == 0) continue;
    for (int c = 0; c < 3; ++c) p[c] = uint8_t(std::min(255u, (p[c] * 255u + a / 2) / a));
  }
}

bool Finite(std::initializer_list<double> values) {
  for (double v : values)
    if (!std::isfinite(v) || std::fabs(v) > 1e9) return false;
  return true;
}

class CRasterRenderer final : public IPictorRenderer {
 public:
  CRasterRenderer() = default;
  ~CRasterRenderer() override { Drop(); }

  bool CreateFromBgraFrame(CBgraFrame* frame) override {
    if (!frame) return false;
    const int32_t stride = frame->get_Stride();
    if (stride != 0 && stride != 4 * frame->get_Width()) return false;
    return CreateFromBgraBand(frame, frame->get_Width(), frame->get_Height(), 0, 0);
  }

  bool CreateFromBgraBand(CBgraFrame* frame, int32_t pageWidth, int32_t pageHeight, int32_t left,
                          int32_t top) override {
    if (!frame || !frame->get_Data()) return false;
    const int32_t w = frame->get_Width(), h = frame->get_Height();
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || left < 0 || top < 0 ||
        pageWidth > kMaxPageSide || pageHeight > kMaxPageSide || w > pageWidth - left ||
        h > pageHeight - top || uint64_t(pageWidth) * uint64_t(pageHeight) > kMaxPixels)
      return false;
    const int32_t stride = frame->get_Stride() ? frame->get_Stride() : 4 * w;
    if (stride < 4 * w || stride % 4 != 0) return false;
    Drop();
    m_surface =
        cairo_image_surface_create_for_data(frame->get_Data(), CAIRO_FORMAT_ARGB32, w, h, stride);
    if (cairo_surface_status(m_surface) != CAIRO_STATUS_SUCCESS) {
      Drop();
      return false;
    }
    m_cr = cairo_create(m_surface);
    m_frame = frame;
    m_pixelWidth = pageWidth;
    m_pixelHeight = pageHeight;
    m_bandLeft = left;
    m_bandTop = top;
    m_targetWidth = w;
    m_targetHeight = h;
    if (m_width <= 0) m_width = pageWidth * 25.4 / 96;
    if (m_height <= 0) m_height = pageHeight * 25.4 / 96;
    return true;
  }

  void Clear(long colour, long alpha) override {
    if (!m_cr) return;
    m_pending.glyphs.clear();  // painted over anyway
    // An opaque background is put under the drawing when it is finished: the page is drawn
    // as a group over a transparent backdrop, so blend modes on a bare page see nothing.
    m_opaque = m_backgroundPending = alpha >= 255;
    m_background = colour;
    cairo_save(m_cr);
    cairo_reset_clip(m_cr);
    cairo_set_operator(m_cr, CAIRO_OPERATOR_SOURCE);
    SetColour(m_cr, colour, m_opaque ? 0 : alpha);
    cairo_paint(m_cr);
    cairo_restore(m_cr);
  }

  long put_PictureEdges(PictureEdges edges) override {
    m_pictureEdges = edges;
    return 0;
  }
  long put_BlendMode(long mode) override {
    m_blend = BlendOperator(mode);
    return 0;
  }

  long put_ShadingBrush(const ShadingBrushInfo& info) override {
    m_shading = info;
    return 0;
  }

  double GetPixelsPerMillimetre() const override {
    return m_width > 0 ? m_pixelWidth / m_width : 96 / 25.4;
  }

  void Finish() override {
    if (!m_surface) return;
    EndTile();
    FlushGlyphs();
    CloseGroups();
    PutUnderBackground();
    cairo_surface_flush(m_surface);
    if (m_opaque) return;
    const int stride = cairo_image_surface_get_stride(m_surface);
    const int width = cairo_image_surface_get_width(m_surface);
    for (int y = 0; y < cairo_image_surface_get_height(m_surface); ++y)
      Unpremultiply(m_frame->get_Data() + size_t(y) * size_t(stride), width);
    cairo_surface_mark_dirty(m_surface);
  }

  long BeginTile(const TileInfo& info) override;
  long EndTile() override;
  long BeginGroup() override;
  long BeginBackdropGroup() override;
  long EndGroup() override;
  long PaintGroup() override;
  long UseGroupAsSoftMask(const SoftMaskInfo& info) override;
  long ClearSoftMask() override;
  long SaveSoftMask() override;
  long RestoreSoftMask() override;

  long get_Type(long* type) override {
    if (type) *type = 0;
    return 0;
  }
  long NewPage() override { return 0; }
  long get_Height(double* v) override { return Get(v, m_height); }
  long put_Height(const double& v) override {
    if (v > 0 && std::isfinite(v)) m_height = v;
    return 0;
  }
  long get_Width(double* v) override { return Get(v, m_width); }
  long put_Width(const double& v) override {
    if (v > 0 && std::isfinite(v)) m_width = v;
    return 0;
  }
  long get_DpiX(double* v) override { return Get(v, m_width > 0 ? m_pixelWidth * 25.4 / m_width : 96); }
  long get_DpiY(double* v) override {
    return Get(v, m_height > 0 ? m_pixelHeight * 25.4 / m_height : 96);
  }

  long get_PenColor(long* v) override { return Get(v, m_pen.colour); }
  long put_PenColor(const long& v) override { return Put(m_pen.colour, v); }
  long get_PenAlpha(long* v) override { return Get(v, m_pen.alpha); }
  long put_PenAlpha(const long& v) override { return Put(m_pen.alpha, v); }
  long get_PenSize(double* v) override { return Get(v, m_pen.size); }
  long put_PenSize(const double& v) override { return Put(m_pen.size, v); }
  long get_PenDashStyle(unsigned char* v) override { return Get(v, m_pen.dashStyle); }
  long put_PenDashStyle(const unsigned char& v) override { return Put(m_pen.dashStyle, v); }
  long get_PenLineStartCap(unsigned char* v) override { return Get(v, m_pen.startCap); }
  long put_PenLineStartCap(const unsigned char& v) override { return Put(m_pen.startCap, v); }
  long get_PenLineEndCap(unsigned char* v) override { return Get(v, m_pen.endCap); }
  long put_PenLineEndCap(const unsigned char& v) override { return Put(m_pen.endCap, v); }
  long get_PenLineJoin(unsigned char* v) override { return Get(v, m_pen.join); }
  long put_PenLineJoin(const unsigned char& v) override { return Put(m_pen.join, v); }
  long get_PenDashOffset(double* v) override { return Get(v, m_pen.dashOffset); }
  long put_PenDashOffset(const double& v) override { return Put(m_pen.dashOffset, v); }
  long get_PenAlign(long* v) override { return Get(v, m_pen.align); }
  long put_PenAlign(const long& v) override { return Put(m_pen.align, v); }
  long get_PenMiterLimit(double* v) override { return Get(v, m_pen.miterLimit); }
  long put_PenMiterLimit(const double& v) override { return Put(m_pen.miterLimit, v); }
  long PenDashPattern(double* pattern, long count) override {
    m_pen.dashes.clear();
    if (pattern && count > 0 && count < 4096) m_pen.dashes.assign(pattern, pattern + count);
    return 0;
  }

  long get_BrushType(long* v) override { return Get(v, m_brush.type); }
  long put_BrushType(const long& v) override { return Put(m_brush.type, v); }
  long get_BrushColor1(long* v) override { return Get(v, m_brush.colour1); }
  long put_BrushColor1(const long& v) override { return Put(m_brush.colour1, v); }
  long get_BrushAlpha1(long* v) override { return Get(v, m_brush.alpha1); }
  long put_BrushAlpha1(const long& v) override { return Put(m_brush.alpha1, v); }
  long get_BrushColor2(long* v) override { return Get(v, m_brush.colour2); }
  long put_BrushColor2(const long& v) override { return Put(m_brush.colour2, v); }
  long get_BrushAlpha2(long* v) override { return Get(v, m_brush.alpha2); }
  long put_BrushAlpha2(const long& v) override { return Put(m_brush.alpha2, v); }
  long get_BrushTexturePath(std::wstring* v) override { return Get(v, m_brush.texturePath); }
  long put_BrushTexturePath(const std::wstring& v) override { return Put(m_brush.texturePath, v); }
  long get_BrushTextureMode(long* v) override { return Get(v, m_brush.textureMode); }
  long put_BrushTextureMode(const long& v) override { return Put(m_brush.textureMode, v); }
  long get_BrushTextureAlpha(long* v) override { return Get(v, m_brush.textureAlpha); }
  long put_BrushTextureAlpha(const long& v) override { return Put(m_brush.textureAlpha, v); }
  long get_BrushLinearAngle(double* v) override { return Get(v, m_brush.linearAngle); }
  long put_BrushLinearAngle(const double& v) override { return Put(m_brush.linearAngle, v); }
  long BrushRect(const int& enabled, const double& left, const double& top, const double& width,
                 const double& height) override {
    m_brush.rectEnabled = enabled != 0;
    m_brush.rectLeft = left, m_brush.rectTop = top;
    m_brush.rectWidth = width, m_brush.rectHeight = height;
    return 0;
  }
  long BrushBounds(const double& left, const double& top, const double& width,
                   const double& height) override {
    return BrushRect(1, left, top, width, height);
  }
  long put_BrushGradientColors(long* colours, double* positions, long count) override {
    m_brush.gradientColours.clear();
    m_brush.gradientPositions.clear();
    if (colours && positions && count > 0 && count < 65536) {
      m_brush.gradientColours.assign(colours, colours + count);
      m_brush.gradientPositions.assign(positions, positions + count);
    }
    return 0;
  }

  long get_FontName(std::wstring* v) override { return Get(v, m_font.name); }
  long put_FontName(const std::wstring& v) override { return PutFont(m_font.name, v); }
  long get_FontPath(std::wstring* v) override { return Get(v, m_font.path); }
  long put_FontPath(const std::wstring& v) override { return PutFont(m_font.path, v); }
  long get_FontSize(double* v) override { return Get(v, m_font.size); }
  long put_FontSize(const double& v) override { return Put(m_font.size, v); }
  long get_FontStyle(long* v) override { return Get(v, m_font.style); }
  long put_FontStyle(const long& v) override { return PutFont(m_font.style, v); }
  long get_FontStringGID(int* v) override { return Get(v, m_font.stringGid); }
  long put_FontStringGID(const int& v) override { return Put(m_font.stringGid, v); }
  long get_FontCharSpace(double* v) override { return Get(v, m_font.charSpace); }
  long put_FontCharSpace(const double& v) override { return Put(m_font.charSpace, v); }
  long get_FontFaceIndex(int* v) override { return Get(v, m_font.faceIndex); }
  long put_FontFaceIndex(const int& v) override { return PutFont(m_font.faceIndex, v); }

  long CommandDrawTextCHAR(const long& code, const double& x, const double& y, const double&,
                           const double&) override {
    return Glyphs(std::wstring(1, wchar_t(code)), nullptr, 0, x, y, false);
  }
  long CommandDrawText(const std::wstring& text, const double& x, const double& y, const double&,
                       const double&) override {
    return Glyphs(text, nullptr, 0, x, y, false);
  }
  long CommandDrawTextExCHAR(const long& unicode, const long& gid, const double& x,
                             const double& y, const double&, const double&) override {
    const uint32_t g = uint32_t(gid);
    return Glyphs(std::wstring(1, wchar_t(unicode)), &g, 1, x, y, false);
  }
  long CommandDrawTextEx(const std::wstring& text, const uint32_t* gids, uint32_t count,
                         const double& x, const double& y, const double&, const double&) override {
    return Glyphs(text, gids, count, x, y, false);
  }

  long BeginCommand(const unsigned long& type) override {
    if (type == c_nClipType) m_inClip = true;
    if (type == c_nResetClipType && m_cr) {
      FlushGlyphs();
      cairo_reset_clip(m_cr);
    }
    return 0;
  }
  long EndCommand(const unsigned long& type) override {
    if (!m_cr) return 0;
    if (type == c_nClipType) {
      FlushGlyphs();
      m_inClip = false;
      cairo_set_fill_rule(m_cr, (m_clipMode & c_nClipRegionTypeEvenOdd) ? CAIRO_FILL_RULE_EVEN_ODD
                                                                          : CAIRO_FILL_RULE_WINDING);
      cairo_identity_matrix(m_cr);
      cairo_clip(m_cr);
    } else if (type == c_nPathType && !m_inClip) {
      cairo_new_path(m_cr);
    }
    return 0;
  }

  long PathCommandMoveTo(const double& x, const double& y) override {
    if (!m_cr || !Finite({x, y})) return 0;
    UseTransform();
    cairo_move_to(m_cr, x, y);
    return 0;
  }
  long PathCommandLineTo(const double& x, const double& y) override {
    if (!m_cr || !Finite({x, y})) return 0;
    UseTransform();
    if (cairo_has_current_point(m_cr))
      cairo_line_to(m_cr, x, y);
    else
      cairo_move_to(m_cr, x, y);
    return 0;
  }
  long PathCommandLinesTo(double* points, const int& count) override {
    if (!points || count < 2) return 0;
    PathCommandMoveTo(points[0], points[1]);
    for (int i = 2; i + 1 < count; i += 2) PathCommandLineTo(points[i], points[i + 1]);
    return 0;
  }
  long PathCommandCurveTo(const double& x1, const double& y1, const double& x2, const double& y2,
                          const double& x3, const double& y3) override {
    if (!m_cr || !Finite({x1, y1, x2, y2, x3, y3})) return 0;
    UseTransform();
    if (!cairo_has_current_point(m_cr)) cairo_move_to(m_cr, x1, y1);
    cairo_curve_to(m_cr, x1, y1, x2, y2, x3, y3);
    return 0;
  }
  long PathCommandCurvesTo(double* points, const int& count) override {
    if (!points || count < 2) return 0;
    PathCommandMoveTo(points[0], points[1]);
    for (int i = 2; i + 5 < count; i += 6)
      PathCommandCurveTo(points[i], points[i + 1], points[i + 2], points[i + 3], points[i + 4],
                         points[i + 5]);
    return 0;
  }
  long PathCommandArcTo(const double& x, const double& y, const double& w, const double& h,
                        const double& startAngle, const double& sweepAngle) override {
    if (!m_cr || !Finite({x, y, w, h, startAngle, sweepAngle}) || w <= 0 || h <= 0) return 0;
    UseTransform();
    cairo_save(m_cr);
    cairo_translate(m_cr, x + w / 2, y + h / 2);
    cairo_scale(m_cr, w / 2, h / 2);
    const double a0 = startAngle * M_PI / 180, a1 = (startAngle + sweepAngle) * M_PI / 180;
    if (sweepAngle >= 0)
      cairo_arc(m_cr, 0, 0, 1, a0, a1);
    else
      cairo_arc_negative(m_cr, 0, 0, 1, a0, a1);
    cairo_restore(m_cr);
    return 0;
  }
  long PathCommandClose() override {
    if (m_cr && cairo_has_current_point(m_cr)) cairo_close_path(m_cr);
    return 0;
  }
  long PathCommandEnd() override {
    if (m_cr) cairo_new_path(m_cr);
    return 0;
  }
  long DrawPath(const long& flags) override {
    if (!m_cr) return 0;
    FlushGlyphs();
    const bool masked = BeginMasked();
    cairo_save(m_cr);
    cairo_set_operator(m_cr, DrawOperator());
    if (flags & (c_nWindingFillMode | c_nEvenOddFillMode)) {
      cairo_set_fill_rule(m_cr, (flags & c_nEvenOddFillMode) ? CAIRO_FILL_RULE_EVEN_ODD
                                                             : CAIRO_FILL_RULE_WINDING);
      if (m_brush.type == c_BrushTypeTile && m_finishedTile.surface) {
        FillWithTile();
      } else {
        SetBrushSource();
        cairo_fill_preserve(m_cr);
      }
    }
    if (flags & c_nStroke) StrokePreserve();
    cairo_restore(m_cr);
    EndMasked(masked);
    return 0;
  }
  long PathCommandStart() override { return PathCommandEnd(); }
  long PathCommandGetCurrentPoint(double* x, double* y) override {
    double px = 0, py = 0;
    if (m_cr && cairo_has_current_point(m_cr)) {
      UseTransform();
      cairo_get_current_point(m_cr, &px, &py);
    }
    if (x) *x = px;
    if (y) *y = py;
    return 0;
  }
  long PathCommandTextCHAR(const long& code, const double& x, const double& y, const double&,
                           const double&) override {
    return Glyphs(std::wstring(1, wchar_t(code)), nullptr, 0, x, y, true);
  }
  long PathCommandText(const std::wstring& text, const double& x, const double& y, const double&,
                       const double&) override {
    return Glyphs(text, nullptr, 0, x, y, true);
  }
  long PathCommandTextExCHAR(const long& unicode, const long& gid, const double& x,
                             const double& y, const double&, const double&) override {
    const uint32_t g = uint32_t(gid);
    return Glyphs(std::wstring(1, wchar_t(unicode)), &g, 1, x, y, true);
  }
  long PathCommandTextEx(const std::wstring& text, const uint32_t* gids, uint32_t count,
                         const double& x, const double& y, const double&, const double&) override {
    return Glyphs(text, gids, count, x, y, true);
  }

  long DrawImage(IGrObject* object, const double& x, const double& y, const double& w,
                 const double& h) override;
  long DrawImageFromFile(const std::wstring& path, const double& x, const double& y,
                         const double& w, const double& h, const unsigned char& alpha) override {
    // A metafile is rastered at about the size it is drawn at, at most 4096 pixels wide.
    const double scale = std::hypot(m_transform[0], m_transform[1]);
    const double pixels = std::fabs(w) * GetPixelsPerMillimetre() * (scale > 0 ? scale : 1);
    const int width = std::isfinite(pixels) ? int(std::clamp(pixels, 1.0, 4096.0)) : 1;
    std::unique_ptr<Aggplus::CImage> image = NSPictor::DecodePictureFile(path, nullptr, width);
    if (!image) return 1;
    m_imageAlpha = alpha;
    const long result = DrawImage(image.get(), x, y, w, h);
    m_imageAlpha = 255;
    return result;
  }

  long SetTransform(const double& m11, const double& m12, const double& m21, const double& m22,
                    const double& dx, const double& dy) override {
    if (!Finite({m11, m12, m21, m22, dx, dy})) return 0;
    m_transform = {m11, m12, m21, m22, dx, dy};
    return 0;
  }
  long GetTransform(double* m11, double* m12, double* m21, double* m22, double* dx,
                    double* dy) override {
    double* out[6] = {m11, m12, m21, m22, dx, dy};
    for (int i = 0; i < 6; ++i)
      if (out[i]) *out[i] = m_transform[size_t(i)];
    return 0;
  }
  long ResetTransform() override {
    m_transform = {1, 0, 0, 1, 0, 0};
    return 0;
  }
  long get_ClipMode(long* v) override { return Get(v, m_clipMode); }
  long put_ClipMode(const long& v) override { return Put(m_clipMode, v); }
  long CommandLong(const long& type, const long& value) override {
    if (type == kCommandDarkMode) m_dark = value != 0;
    return 0;
  }
  long CommandDouble(const long&, const double&) override { return 0; }
  long CommandString(const long&, const std::wstring&) override { return 0; }

 private:
  template <typename T, typename V>
  static long Get(T* out, const V& value) {
    if (out) *out = T(value);
    return 0;
  }
  template <typename T, typename V>
  static long Put(T& field, const V& value) {
    field = value;
    return 0;
  }

  // A font field: the face is looked up again only when one of them changed.
  template <typename T>
  long PutFont(T& field, const T& value) {
    if (!(field == value)) {
      field = value;
      m_fontFace = nullptr;
    }
    return 0;
  }

  void PutUnderBackground() {
    if (!m_backgroundPending) return;
    m_backgroundPending = false;
    cairo_save(m_cr);
    cairo_reset_clip(m_cr);
    cairo_identity_matrix(m_cr);
    cairo_set_operator(m_cr, CAIRO_OPERATOR_DEST_OVER);
    SetColour(m_cr, m_background, 255);
    cairo_paint(m_cr);
    cairo_restore(m_cr);
  }

  void Drop() {
    EndTile();
    if (m_finishedTile.surface) cairo_surface_destroy(m_finishedTile.surface);
    m_finishedTile = DeviceTile();
    FlushGlyphs();
    CloseGroups();
    DropMasks();
    if (m_cr) cairo_destroy(m_cr);
    if (m_surface) cairo_surface_destroy(m_surface);
    m_cr = nullptr;
    m_surface = nullptr;
    m_frame = nullptr;
  }

  // The page's millimetres to the frame's pixels, then the renderer's transform.
  cairo_matrix_t PageMatrix() const {
    cairo_matrix_t page;
    cairo_matrix_init(&page, m_pixelWidth / m_width, 0, 0, m_pixelHeight / m_height, -m_bandLeft,
                      -m_bandTop);
    return page;
  }
  cairo_matrix_t UserToDevice() const {
    cairo_matrix_t page = PageMatrix(), user, both;
    cairo_matrix_init(&user, m_transform[0], m_transform[1], m_transform[2], m_transform[3],
                      m_transform[4], m_transform[5]);
    cairo_matrix_multiply(&both, &user, &page);
    if (m_tile.cr) cairo_matrix_multiply(&both, &both, &m_tile.pageToTile);
    return both;
  }
  void UseTransform() {
    const cairo_matrix_t both = UserToDevice();
    // A singular matrix would put the cairo context in an error state for good.
    cairo_matrix_t check = both;
    if (cairo_matrix_invert(&check) == CAIRO_STATUS_SUCCESS) cairo_set_matrix(m_cr, &both);
  }
  bool TransformInvertible() const {
    const double det = m_transform[0] * m_transform[3] - m_transform[1] * m_transform[2];
    return std::isfinite(det) && std::fabs(det) > 1e-12;
  }

  // A pen, brush or text colour as drawn: turned over in dark mode.
  long Shown(long colour) const { return m_dark ? DarkModeColour(colour) : colour; }

  void SetBrushSource() {
    if (m_brush.type == c_BrushTypePathGradient1 || m_brush.type == c_BrushTypePathGradient2) {
      if (SetGradientSource()) return;
    }
    if (m_brush.type == c_BrushTypeTexture || m_brush.type == c_BrushTypeHatch1) {
      if (SetPictureSource()) return;
    }
    if (m_brush.type >= c_BrushTypeShadingFunction && m_brush.type <= c_BrushTypeShadingPatches) {
      if (cairo_pattern_t* pattern = ShadingPattern(m_shading, UserToDevice())) {
        // The pattern is in device space: lock it there, then go back to user space.
        cairo_identity_matrix(m_cr);
        cairo_set_source(m_cr, pattern);
        cairo_pattern_destroy(pattern);
        UseTransform();
        return;
      }
    }
    SetColour(m_cr, Shown(m_brush.colour1), m_brush.alpha1);
  }
  bool SetGradientSource();
  // Fills the current path (device pixels) with the finished tile's copies, band by band.
  void FillWithTile();
  // Texture pictures over the brush rectangle or the path's bounds; hatch tiles.
  bool SetPictureSource() {
    UseTransform();
    cairo_pattern_t* pattern = nullptr;
    if (m_brush.type == c_BrushTypeHatch1) {
      pattern = HatchPattern(m_brush.texturePath, Shown(m_brush.colour1), m_brush.alpha1,
                             Shown(m_brush.colour2), m_brush.alpha2, 6 * 25.4 / 72, m_height);
    } else {
      double x0 = m_brush.rectLeft, y0 = m_brush.rectTop;
      double x1 = x0 + m_brush.rectWidth, y1 = y0 + m_brush.rectHeight;
      if (!m_brush.rectEnabled || m_brush.rectWidth <= 0 || m_brush.rectHeight <= 0)
        cairo_fill_extents(m_cr, &x0, &y0, &x1, &y1);
      pattern = TexturePattern(m_brush.texturePath, m_brush.textureMode != 0,
                               m_brush.textureAlpha, x0, y0, x1 - x0, y1 - y0,
                               GetPixelsPerMillimetre());
    }
    if (!pattern) return false;
    cairo_set_source(m_cr, pattern);
    cairo_pattern_destroy(pattern);
    return true;
  }

  void StrokePreserve() {
    UseTransform();
    SetColour(m_cr, Shown(m_pen.colour), m_pen.alpha);
    // A zero width is the thinnest line the device can draw: one pixel.
    double width = m_pen.size;
    if (width <= 0 || !std::isfinite(width)) {
      double dx = 1, dy = 0;
      cairo_device_to_user_distance(m_cr, &dx, &dy);
      width = std::hypot(dx, dy);
    }
    cairo_set_line_width(m_cr, width);
    const unsigned char cap = m_pen.startCap;
    cairo_set_line_cap(m_cr, cap == 2 ? CAIRO_LINE_CAP_ROUND
                             : cap == 1 ? CAIRO_LINE_CAP_SQUARE
                                        : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(m_cr, m_pen.join == 2 ? CAIRO_LINE_JOIN_ROUND
                              : m_pen.join == 1 ? CAIRO_LINE_JOIN_BEVEL
                                                : CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(m_cr, std::max(1.0, m_pen.miterLimit));
    if (m_pen.dashStyle == c_DashStyleCustom && !m_pen.dashes.empty()) {
      double total = 0;
      bool valid = true;
      for (double d : m_pen.dashes) {
        valid = valid && d >= 0 && std::isfinite(d);
        total += d;
      }
      if (valid && total > 0)
        cairo_set_dash(m_cr, m_pen.dashes.data(), int(m_pen.dashes.size()), m_pen.dashOffset);
    } else {
      cairo_set_dash(m_cr, nullptr, 0, 0);
    }
    if (TransformInvertible()) cairo_stroke_preserve(m_cr);
  }

  long Glyphs(const std::wstring& text, const uint32_t* gids, uint32_t count, double x, double y,
              bool asPath);
  // Draws the pending glyphs; every operation that paints, clips or hands out pixels calls
  // it first, so the batching is never seen.
  void FlushGlyphs();
  // Layers left open are dropped (their drawing is lost, as an unbalanced page asks).
  void CloseGroups();
  void DropMasks();
  // Drawing under the current soft mask goes to a layer of its own, which the mask then
  // lets through with the blend mode; DrawOperator is what the drawing itself uses.
  bool BeginMasked();
  void EndMasked(bool began);
  // The picture's surface stretched over (x, y, w, h) under the transform.
  void PaintPicture(OwnedSurface surface, double x, double y, double w, double h);
  cairo_pattern_t* RepeatEnlargedSide(OwnedSurface* surface, double sx, double sy, uint32_t* kx,
                                      uint32_t* ky);
  cairo_operator_t DrawOperator() const { return m_inMaskLayer ? CAIRO_OPERATOR_OVER : m_blend; }

  cairo_surface_t* m_surface = nullptr;
  cairo_t* m_cr = nullptr;
  CBgraFrame* m_frame = nullptr;
  // The whole page's raster, and where the frame's band of it begins.
  int32_t m_pixelWidth = 0, m_pixelHeight = 0;
  int32_t m_bandLeft = 0, m_bandTop = 0;
  // The raster drawing goes to: the frame's, or the open tile's.
  int32_t m_targetWidth = 0, m_targetHeight = 0;
  // While a tile is open, the page's drawing state waits here and m_cr draws on the tile.
  struct OpenTile {
    cairo_t* cr = nullptr;  // the page's context (null: no tile open)
    cairo_matrix_t pageToTile;  // device pixels of the page to the tile's
    cairo_surface_t* softMask = nullptr;
    size_t savedMasks = 0;
    int groupDepth = 0, refusedGroups = 0;
    cairo_pattern_t* endedGroup = nullptr;
    int32_t width = 0, height = 0;
  } m_tile;
  DeviceTile m_openTile;      // the tile being drawn (no surface yet)
  DeviceTile m_finishedTile;  // the last finished tile
  double m_width = 0, m_height = 0;  // millimetres
  Pen m_pen;
  Brush m_brush;
  Font m_font;
  std::vector<double> m_transform = {1, 0, 0, 1, 0, 0};
  long m_clipMode = 0;
  bool m_inClip = false;
  cairo_operator_t m_blend = CAIRO_OPERATOR_OVER;
  bool m_dark = false;
  unsigned char m_imageAlpha = 255;
  PictureEdges m_pictureEdges = PictureEdges::kCoverTouched;
  bool m_opaque = false;  // cleared to an opaque colour: no sample needs un-premultiplying
  long m_background = 0xFFFFFF;      // the opaque colour put under the page by Finish
  bool m_backgroundPending = false;
  int m_groupDepth = 0;      // layers pushed and not yet ended
  int m_refusedGroups = 0;   // BeginGroup calls beyond kMaxGroupDepth, not yet ended
  cairo_pattern_t* m_endedGroup = nullptr;  // the last ended layer, in device pixels
  cairo_surface_t* m_softMask = nullptr;    // A8, device pixels; one reference
  std::vector<cairo_surface_t*> m_savedMasks;  // one reference each (null: none)
  bool m_inMaskLayer = false;
  static constexpr uint64_t kMaxLiveMaskBytes = uint64_t(256) << 20;
  // Bytes of the masks alive (current and saved).
  std::shared_ptr<uint64_t> m_liveMaskBytes = std::make_shared<uint64_t>(0);
  ShadingBrushInfo m_shading;
  CRasterFaces m_faces;  // before the scaled fonts, which hold references to its faces
  cairo_font_face_t* m_fontFace = nullptr;  // the current font's, owned by m_faces
  CScaledFonts m_scaledFonts;
  PendingGlyphs m_pending;
  std::vector<cairo_glyph_t> m_glyphScratch;
};

// Gradient brushes: colours and positions from put_BrushGradientColors (or colour 1 to
// colour 2), over the brush rectangle; the first kind runs along the linear angle, the
// second is radial from the rectangle's centre.
bool CRasterRenderer::SetGradientSource() {
  if (!m_brush.rectEnabled || m_brush.rectWidth <= 0 || m_brush.rectHeight <= 0) return false;
  UseTransform();
  const double cx = m_brush.rectLeft + m_brush.rectWidth / 2;
  const double cy = m_brush.rectTop + m_brush.rectHeight / 2;
  cairo_pattern_t* pattern = nullptr;
  if (m_brush.type == c_BrushTypePathGradient2) {
    pattern = cairo_pattern_create_radial(cx, cy, 0, cx, cy,
                                          std::hypot(m_brush.rectWidth, m_brush.rectHeight) / 2);
  } else {
    const double a = m_brush.linearAngle * M_PI / 180;
    const double half = (std::fabs(std::cos(a)) * m_brush.rectWidth +
                         std::fabs(std::sin(a)) * m_brush.rectHeight) / 2;
    pattern = cairo_pattern_create_linear(cx - std::cos(a) * half, cy - std::sin(a) * half,
                                          cx + std::cos(a) * half, cy + std::sin(a) * half);
  }
  if (m_brush.gradientColours.empty()) {
    const long c1 = Shown(m_brush.colour1), c2 = Shown(m_brush.colour2);
    cairo_pattern_add_color_stop_rgba(pattern, 0, (c1 & 0xFF) / 255.0, ((c1 >> 8) & 0xFF) / 255.0,
                                      ((c1 >> 16) & 0xFF) / 255.0, m_brush.alpha1 / 255.0);
    cairo_pattern_add_color_stop_rgba(pattern, 1, (c2 & 0xFF) / 255.0, ((c2 >> 8) & 0xFF) / 255.0,
                                      ((c2 >> 16) & 0xFF) / 255.0, m_brush.alpha2 / 255.0);
  } else {
    // Gradient colours carry alpha in their top byte.
    for (size_t i = 0; i < m_brush.gradientColours.size(); ++i) {
      const unsigned long c = static_cast<unsigned long>(Shown(m_brush.gradientColours[i]));
      cairo_pattern_add_color_stop_rgba(pattern, std::clamp(m_brush.gradientPositions[i], 0.0, 1.0),
                                        (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                                        ((c >> 16) & 0xFF) / 255.0, ((c >> 24) & 0xFF) / 255.0);
    }
  }
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_set_source(m_cr, pattern);
  cairo_pattern_destroy(pattern);
  return true;
}

// Glyphs at (x, y) on the baseline, at the font size in points, from the font file (or the
// installed face of the font's name). With glyph indices they are used as they stand;
// otherwise the text's characters go through the face's character map. Filled glyphs wait
// in the pending run (device space) until something else draws.
long CRasterRenderer::Glyphs(const std::wstring& text, const uint32_t* gids, uint32_t count,
                             double x, double y, bool asPath) {
  if (!m_cr || !Finite({x, y, m_font.size})) return 0;
  if (!m_fontFace)
    m_fontFace = m_font.path.empty() ? m_faces.FaceByName(m_font.name, m_font.style)
                                     : m_faces.Face(m_font.path, m_font.faceIndex);
  cairo_font_face_t* face = m_fontFace;
  if (!face) return 1;
  const double size = m_font.size * 25.4 / 72;
  if (!TransformInvertible() || size == 0) return 0;
  const cairo_matrix_t both = UserToDevice();
  if (m_scaledFonts.Full()) {
    FlushGlyphs();
    m_scaledFonts.Clear();
  }
  cairo_scaled_font_t* font = m_scaledFonts.Get(face, size, both);
  if (!font) return 0;
  std::vector<cairo_glyph_t>& glyphs = m_glyphScratch;
  glyphs.clear();
  if (gids && count > 0) {
    for (uint32_t i = 0; i < count && i < 65536; ++i) glyphs.push_back({gids[i], 0, 0});
  } else if (!text.empty()) {
    FT_Face ftFace = cairo_ft_scaled_font_lock_face(font);
    if (!ftFace) return 0;
    for (wchar_t c : text) glyphs.push_back({FT_Get_Char_Index(ftFace, FT_ULong(c)), 0, 0});
    cairo_ft_scaled_font_unlock_face(font);
  }
  if (glyphs.empty()) return 0;
  // Later glyphs of a run follow the advances the face gives.
  double px = x, py = y;
  cairo_matrix_transform_point(&both, &px, &py);
  double spaceX = m_font.charSpace, spaceY = 0;
  cairo_matrix_transform_distance(&both, &spaceX, &spaceY);
  for (size_t i = 0; i < glyphs.size(); ++i) {
    glyphs[i].x = px;
    glyphs[i].y = py;
    if (i + 1 < glyphs.size()) {
      cairo_text_extents_t extents;
      cairo_scaled_font_glyph_extents(font, &glyphs[i], 1, &extents);
      px += extents.x_advance + spaceX;
      py += extents.y_advance + spaceY;
    }
  }
  if (asPath) {
    cairo_save(m_cr);
    cairo_identity_matrix(m_cr);
    cairo_set_scaled_font(m_cr, font);
    cairo_glyph_path(m_cr, glyphs.data(), int(glyphs.size()));
    cairo_restore(m_cr);
    return 0;
  }
  if (!m_pending.Accepts(font, Shown(m_brush.colour1), m_brush.alpha1, m_blend)) {
    FlushGlyphs();
    m_pending.Start(font, Shown(m_brush.colour1), m_brush.alpha1, m_blend);
  }
  m_pending.glyphs.insert(m_pending.glyphs.end(), glyphs.begin(), glyphs.end());
  return 0;
}

void CRasterRenderer::FlushGlyphs() {
  if (!m_cr || m_pending.glyphs.empty()) return;
  const bool masked = BeginMasked();
  cairo_save(m_cr);
  cairo_identity_matrix(m_cr);
  cairo_set_scaled_font(m_cr, m_pending.font);
  cairo_set_operator(m_cr, m_inMaskLayer ? CAIRO_OPERATOR_OVER : m_pending.blend);
  SetColour(m_cr, m_pending.colour, m_pending.alpha);
  cairo_show_glyphs(m_cr, m_pending.glyphs.data(), int(m_pending.glyphs.size()));
  cairo_restore(m_cr);
  EndMasked(masked);
  m_pending.glyphs.clear();
}

namespace {

// A device span [lo, hi] widened to the whole pixels it touches (ends within a hundredth of
// a pixel of a pixel edge stay there), or with `nearest` each end moved to the nearest pixel
// edge; at least one pixel wide either way.
void FitSpanToPixels(double* lo, double* hi, bool nearest) {
  const double kSlack = 0.01;
  const double from = nearest ? std::round(*lo) : std::floor(*lo + kSlack);
  double to = nearest ? std::round(*hi) : std::ceil(*hi - kSlack);
  if (to <= from) to = from + 1;
  *lo = from, *hi = to;
}

// A picture drawn upright (or turned a quarter) covers every device pixel its area touches,
// as other PDF viewers draw them: a one-sample rule thinner than a pixel stays solid, and
// strips laid edge to edge leave no light seams. With `nearest` (glyph bitmaps) its edges go
// to the nearest pixel edges instead, so that a bitmap drawn at its own size keeps it.
// The current matrix maps the picture's (0, 0, width, height) to the device; turned
// pictures at other angles keep it.
void FitToPixels(cairo_t* cr, uint32_t width, uint32_t height, bool nearest) {
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  const bool upright = m.xy == 0 && m.yx == 0, quarter = m.xx == 0 && m.yy == 0;
  if (!upright && !quarter) return;
  // The device x and y of the picture's corners (0, 0) and (width, height).
  double x0 = m.x0, y0 = m.y0, x1 = m.x0 + m.xx * width + m.xy * height,
         y1 = m.y0 + m.yx * width + m.yy * height;
  const bool flipX = x1 < x0, flipY = y1 < y0;
  double left = std::min(x0, x1), right = std::max(x0, x1);
  double top = std::min(y0, y1), bottom = std::max(y0, y1);
  FitSpanToPixels(&left, &right, nearest);
  FitSpanToPixels(&top, &bottom, nearest);
  x0 = flipX ? right : left, x1 = flipX ? left : right;
  y0 = flipY ? bottom : top, y1 = flipY ? top : bottom;
  cairo_matrix_t fitted;
  if (upright)
    cairo_matrix_init(&fitted, (x1 - x0) / width, 0, 0, (y1 - y0) / height, x0, y0);
  else
    cairo_matrix_init(&fitted, 0, (y1 - y0) / width, (x1 - x0) / height, 0, x0, y0);
  cairo_set_matrix(cr, &fitted);
}

// The picture with each column repeated `kx` times and each row `ky` times; null when the
// copy would pass 2^24 pixels (64 MiB) or a side's bound, or cannot be had.
cairo_surface_t* Repeated(cairo_surface_t* picture, uint32_t kx, uint32_t ky) {
  constexpr uint64_t kMaxRepeatedPixels = uint64_t(1) << 24;
  const uint64_t iw = uint64_t(cairo_image_surface_get_width(picture)),
                 ih = uint64_t(cairo_image_surface_get_height(picture));
  const uint64_t w = iw * kx, h = ih * ky;
  if (w > uint64_t(IPictorRenderer::kMaxSide) || h > uint64_t(IPictorRenderer::kMaxSide) ||
      w * h > kMaxRepeatedPixels)
    return nullptr;
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(w), int(h));
  if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(out);
    return nullptr;
  }
  const uint8_t* in = cairo_image_surface_get_data(picture);
  const size_t inStride = size_t(cairo_image_surface_get_stride(picture));
  uint8_t* data = cairo_image_surface_get_data(out);
  const size_t stride = size_t(cairo_image_surface_get_stride(out));
  for (uint64_t y = 0; y < h; ++y) {
    const uint32_t* src = reinterpret_cast<const uint32_t*>(in + size_t(y / ky) * inStride);
    uint32_t* dst = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
    for (uint64_t x = 0; x < w; ++x) dst[x] = src[x / kx];
  }
  cairo_surface_mark_dirty(out);
  return out;
}

}  // namespace

namespace {

// Whether the picture's data can be read as rows of its width, within the size bounds.
bool ReadablePicture(const Aggplus::CImage& image) {
  const uint32_t iw = image.GetWidth(), ih = image.GetHeight();
  if (!image.GetData() || iw == 0 || ih == 0 || iw > uint32_t(IPictorRenderer::kMaxSide) ||
      ih > uint32_t(IPictorRenderer::kMaxSide) ||
      uint64_t(iw) * ih > IPictorRenderer::kMaxPixels)
    return false;
  return uint64_t(std::abs(int64_t(image.GetStride()))) >= uint64_t(iw) * 4;
}

// The picture's straight blue-green-red-alpha rows as a premultiplied surface, top row
// first; null when cairo cannot make the surface.
OwnedSurface PremultipliedCopy(const Aggplus::CImage& image) {
  const uint32_t iw = image.GetWidth(), ih = image.GetHeight();
  const int32_t stride = image.GetStride();
  OwnedSurface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(iw), int(ih)));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  uint8_t* out = cairo_image_surface_get_data(surface.get());
  const int outStride = cairo_image_surface_get_stride(surface.get());
  const uint8_t* in = image.GetData();
  for (uint32_t row = 0; row < ih; ++row) {
    // A negative stride: the buffer starts with the bottom row.
    const uint8_t* src = stride < 0 ? in + size_t(ih - 1 - row) * size_t(-int64_t(stride))
                                    : in + size_t(row) * size_t(stride);
    uint8_t* dst = out + size_t(row) * size_t(outStride);
    for (uint32_t col = 0; col < iw; ++col) {
      const unsigned a = src[4 * col + 3];
      for (int c = 0; c < 3; ++c) dst[4 * col + c] = uint8_t((src[4 * col + c] * a + 127) / 255);
      dst[4 * col + 3] = uint8_t(a);
    }
  }
  cairo_surface_mark_dirty(surface.get());
  return surface;
}

// The current matrix's scale, in device pixels per picture sample, along each side.
void SampleScale(cairo_t* cr, double* sx, double* sy) {
  double ux = 1, uy = 0, vx = 0, vy = 1;
  cairo_user_to_device_distance(cr, &ux, &uy);
  cairo_user_to_device_distance(cr, &vx, &vy);
  *sx = std::hypot(ux, uy), *sy = std::hypot(vx, vy);
}

// Sets `surface` as the source, its edges padded, and returns the source pattern.
cairo_pattern_t* UsePictureSource(cairo_t* cr, cairo_surface_t* surface) {
  cairo_set_source_surface(cr, surface, 0, 0);
  cairo_pattern_t* pattern = cairo_get_source(cr);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  return pattern;
}

}  // namespace

// A picture (an Aggplus::CImage of straight blue-green-red-alpha rows) stretched over the
// rectangle (x, y, w, h) under the transform.
long CRasterRenderer::DrawImage(IGrObject* object, const double& x, const double& y,
                                const double& w, const double& h) {
  auto* image = dynamic_cast<Aggplus::CImage*>(object);
  if (!m_cr || !image || !Finite({x, y, w, h}) || w == 0 || h == 0 || !ReadablePicture(*image))
    return 1;
  OwnedSurface surface = PremultipliedCopy(*image);
  if (!surface) return 1;
  FlushGlyphs();
  if (TransformInvertible()) PaintPicture(std::move(surface), x, y, w, h);
  return 0;
}

void CRasterRenderer::PaintPicture(OwnedSurface surface, double x, double y, double w,
                                   double h) {
  const uint32_t iw = uint32_t(cairo_image_surface_get_width(surface.get())),
                 ih = uint32_t(cairo_image_surface_get_height(surface.get()));
  const bool masked = BeginMasked();
  cairo_save(m_cr);
  cairo_new_path(m_cr);
  UseTransform();
  cairo_translate(m_cr, x, y);
  cairo_scale(m_cr, w / iw, h / ih);
  FitToPixels(m_cr, iw, ih, m_pictureEdges == PictureEdges::kNearest);
  cairo_set_operator(m_cr, DrawOperator());
  cairo_pattern_t* pattern = UsePictureSource(m_cr, surface.get());
  // Enlarged pictures keep their pixels square, as other PDF viewers draw them; reduced
  // ones are filtered.
  double sx = 1, sy = 1;
  SampleScale(m_cr, &sx, &sy);
  const bool enlarged = sx >= 1 && sy >= 1;
  uint32_t kx = 1, ky = 1;
  if (!enlarged && (sx > 1 || sy > 1)) pattern = RepeatEnlargedSide(&surface, sx, sy, &kx, &ky);
  cairo_pattern_set_filter(pattern, enlarged ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
  cairo_rectangle(m_cr, 0, 0, double(iw) * kx, double(ih) * ky);
  cairo_clip(m_cr);
  cairo_paint_with_alpha(m_cr, m_imageAlpha / 255.0);
  cairo_restore(m_cr);
  EndMasked(masked);
}

// Enlarged along one side only (a soft mask of another shape than its picture), the filter
// would blur that side's samples into each other: its samples are repeated until that side
// too is reduced, so both keep their edges. Sets the repeat counts (1 when the copy cannot
// be had) and returns the source pattern.
cairo_pattern_t* CRasterRenderer::RepeatEnlargedSide(OwnedSurface* surface, double sx,
                                                     double sy, uint32_t* kx, uint32_t* ky) {
  *kx = sx > 1 ? uint32_t(std::min(std::ceil(sx), double(kMaxSide))) : 1;
  *ky = sy > 1 ? uint32_t(std::min(std::ceil(sy), double(kMaxSide))) : 1;
  OwnedSurface repeated(Repeated(surface->get(), *kx, *ky));
  if (!repeated) {
    *kx = *ky = 1;
    return cairo_get_source(m_cr);
  }
  *surface = std::move(repeated);
  cairo_scale(m_cr, 1.0 / *kx, 1.0 / *ky);
  return UsePictureSource(m_cr, surface->get());
}

// ---- Tiles

long CRasterRenderer::BeginTile(const TileInfo& info) {
  if (!m_cr || m_tile.cr || info.x1 <= info.x0 || info.y1 <= info.y0 ||
      uint64_t(int64_t(info.x1) - info.x0) * uint64_t(int64_t(info.y1) - info.y0) >
          kMaxTileCopies)
    return 1;
  const cairo_matrix_t page = PageMatrix();
  const double left = std::floor(info.box[0] * page.xx + page.x0),
               right = std::ceil(info.box[2] * page.xx + page.x0);
  const double top = std::floor(info.box[1] * page.yy + page.y0),
               bottom = std::ceil(info.box[3] * page.yy + page.y0);
  const double steps[4] = {info.stepX[0] * page.xx, info.stepX[1] * page.yy,
                           info.stepY[0] * page.xx, info.stepY[1] * page.yy};
  if (!Finite({left, right, top, bottom, steps[0], steps[1], steps[2], steps[3]})) return 1;
  const double w = std::max(1.0, right - left), h = std::max(1.0, bottom - top);
  if (w > kMaxSide || h > kMaxSide || w * h > double(kMaxTilePixels)) return 1;
  cairo_t* cr = NewTileContext(int(w), int(h));
  if (!cr) return 1;
  FlushGlyphs();
  cairo_matrix_t pageToTile;
  cairo_matrix_init_translate(&pageToTile, -left, -top);
  m_tile = OpenTile{m_cr,          pageToTile,      m_softMask,    m_savedMasks.size(),
                    m_groupDepth,  m_refusedGroups, m_endedGroup,  m_targetWidth,
                    m_targetHeight};
  m_openTile = DeviceTile{nullptr,  int(left), int(top), steps[0], steps[1], steps[2], steps[3],
                          info.x0,  info.y0,   info.x1,  info.y1};
  m_cr = cr;
  m_softMask = nullptr;
  m_groupDepth = m_refusedGroups = 0;
  m_endedGroup = nullptr;
  m_targetWidth = int(w);
  m_targetHeight = int(h);
  return 0;
}

long CRasterRenderer::EndTile() {
  if (!m_tile.cr) return 1;
  FlushGlyphs();
  CloseGroups();
  if (m_softMask) cairo_surface_destroy(m_softMask);
  while (m_savedMasks.size() > m_tile.savedMasks) {
    if (m_savedMasks.back()) cairo_surface_destroy(m_savedMasks.back());
    m_savedMasks.pop_back();
  }
  if (m_finishedTile.surface) cairo_surface_destroy(m_finishedTile.surface);
  m_finishedTile = m_openTile;
  m_finishedTile.surface = cairo_surface_reference(cairo_get_target(m_cr));
  m_openTile = DeviceTile();
  cairo_destroy(m_cr);
  m_cr = m_tile.cr;
  m_softMask = m_tile.softMask;
  m_groupDepth = m_tile.groupDepth;
  m_refusedGroups = m_tile.refusedGroups;
  m_endedGroup = m_tile.endedGroup;
  m_targetWidth = m_tile.width;
  m_targetHeight = m_tile.height;
  m_tile = OpenTile();
  return 0;
}

// The copies go onto bands of the area both the path and the clip cover, each band then
// filled through the path; outside a band its raster is transparent and leaves the page.
void CRasterRenderer::FillWithTile() {
  cairo_save(m_cr);
  cairo_identity_matrix(m_cr);
  double fx0, fy0, fx1, fy1, cx0, cy0, cx1, cy1;
  cairo_fill_extents(m_cr, &fx0, &fy0, &fx1, &fy1);
  cairo_clip_extents(m_cr, &cx0, &cy0, &cx1, &cy1);
  const double x0 = std::max({0.0, std::floor(fx0), std::floor(cx0)});
  const double y0 = std::max({0.0, std::floor(fy0), std::floor(cy0)});
  const double x1 = std::min({double(m_targetWidth), std::ceil(fx1), std::ceil(cx1)});
  const double y1 = std::min({double(m_targetHeight), std::ceil(fy1), std::ceil(cy1)});
  if (x1 > x0 && y1 > y0) {
    const int width = int(x1 - x0);
    const int rows = int(std::max<uint64_t>(1, kMaxTileBandPixels / uint64_t(width)));
    for (int top = int(y0); top < int(y1); top += rows) {
      const int height = std::min(rows, int(y1) - top);
      OwnedSurface band(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
      if (cairo_surface_status(band.get()) != CAIRO_STATUS_SUCCESS) break;
      PaintTileCopies(m_finishedTile, band.get(), int(x0), top);
      cairo_set_source_surface(m_cr, band.get(), x0, top);
      cairo_fill_preserve(m_cr);
    }
  }
  cairo_restore(m_cr);
}

// ---- Groups and soft masks

bool CRasterRenderer::BeginMasked() {
  if (!m_cr || !m_softMask || m_inMaskLayer) return false;
  cairo_push_group(m_cr);
  m_inMaskLayer = true;
  return true;
}

void CRasterRenderer::EndMasked(bool began) {
  if (!began) return;
  m_inMaskLayer = false;
  cairo_pop_group_to_source(m_cr);
  cairo_save(m_cr);
  cairo_identity_matrix(m_cr);
  cairo_set_operator(m_cr, m_blend);
  cairo_mask_surface(m_cr, m_softMask, 0, 0);
  cairo_restore(m_cr);
}

long CRasterRenderer::BeginGroup() {
  if (!m_cr) return 1;
  FlushGlyphs();
  if (m_groupDepth >= kMaxGroupDepth) {
    ++m_refusedGroups;
    return 1;
  }
  cairo_push_group(m_cr);
  ++m_groupDepth;
  return 0;
}

namespace {

// Marks the layers of groups that started from a copy of what lies below.
const cairo_user_data_key_t kBackdropLayerKey = {};

// The layer's surface when it holds a copy of what lay below it, else null.
cairo_surface_t* BackdropLayer(cairo_pattern_t* group) {
  cairo_surface_t* layer = nullptr;
  if (cairo_pattern_get_surface(group, &layer) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_get_type(layer) != CAIRO_SURFACE_TYPE_IMAGE ||
      !cairo_surface_get_user_data(layer, &kBackdropLayerKey))
    return nullptr;
  return layer;
}

// Limits drawing (in device pixels) to where the layer lies: only there does it hold what
// lay below.
void ClipToLayer(cairo_t* cr, cairo_surface_t* layer) {
  double dx = 0, dy = 0;
  cairo_surface_get_device_offset(layer, &dx, &dy);
  cairo_rectangle(cr, -dx, -dy, cairo_image_surface_get_width(layer),
                  cairo_image_surface_get_height(layer));
  cairo_clip(cr);
}

}  // namespace

long CRasterRenderer::BeginBackdropGroup() {
  if (!m_cr) return 1;
  cairo_surface_t* below = cairo_get_group_target(m_cr);
  const long refused = BeginGroup();
  if (refused) return refused;
  cairo_surface_t* layer = cairo_get_group_target(m_cr);
  static char marker;
  cairo_surface_set_user_data(layer, &kBackdropLayerKey, &marker, nullptr);
  // The whole layer, not only the clip's shape: the layer replaces what is below it.
  cairo_save(m_cr);
  cairo_reset_clip(m_cr);
  cairo_identity_matrix(m_cr);
  cairo_set_operator(m_cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(m_cr, below, 0, 0);
  cairo_paint(m_cr);
  cairo_restore(m_cr);
  return 0;
}

long CRasterRenderer::EndGroup() {
  if (!m_cr) return 1;
  FlushGlyphs();
  if (m_refusedGroups > 0) {
    --m_refusedGroups;
    return 1;
  }
  if (m_groupDepth == 0) return 1;
  --m_groupDepth;
  if (m_endedGroup) cairo_pattern_destroy(m_endedGroup);
  // In device pixels, whatever the transform the group's drawing left behind.
  cairo_identity_matrix(m_cr);
  m_endedGroup = cairo_pop_group(m_cr);
  return 0;
}

long CRasterRenderer::PaintGroup() {
  if (!m_cr || !m_endedGroup) return 1;
  FlushGlyphs();
  const bool masked = BeginMasked();
  cairo_save(m_cr);
  cairo_identity_matrix(m_cr);
  cairo_new_path(m_cr);
  // A layer that holds what lay below replaces it in proportion to the alpha, where it
  // lies; inside a mask layer (transparent) the mask does the same.
  cairo_surface_t* backdrop = masked ? nullptr : BackdropLayer(m_endedGroup);
  if (backdrop) ClipToLayer(m_cr, backdrop);
  cairo_set_operator(m_cr, backdrop ? CAIRO_OPERATOR_SOURCE : DrawOperator());
  cairo_set_source(m_cr, m_endedGroup);
  cairo_paint_with_alpha(m_cr, std::clamp(m_brush.alpha1, 0L, 255L) / 255.0);
  cairo_restore(m_cr);
  EndMasked(masked);
  cairo_pattern_destroy(m_endedGroup);
  m_endedGroup = nullptr;
  return 0;
}

namespace {

const cairo_user_data_key_t kMaskBytesKey = {};

// Counts a mask's bytes while it lives (the count is shared: cairo could drop its last
// reference after the renderer is gone).
void TrackMaskBytes(cairo_surface_t* mask, const std::shared_ptr<uint64_t>& liveBytes) {
  const uint64_t bytes = uint64_t(cairo_image_surface_get_stride(mask)) *
                         uint64_t(cairo_image_surface_get_height(mask));
  struct Tracked {
    std::shared_ptr<uint64_t> live;
    uint64_t bytes;
  };
  auto* tracked = new Tracked{liveBytes, bytes};
  if (cairo_surface_set_user_data(mask, &kMaskBytesKey, tracked, [](void* data) {
        auto* t = static_cast<Tracked*>(data);
        *t->live -= t->bytes;
        delete t;
      }) != CAIRO_STATUS_SUCCESS) {
    delete tracked;
    return;
  }
  *liveBytes += bytes;
}

}  // namespace

long CRasterRenderer::UseGroupAsSoftMask(const SoftMaskInfo& info) {
  if (!m_cr || !m_endedGroup) return 1;
  FlushGlyphs();
  // Masks saved with the caller's states all live at once: beyond the bound a new one is
  // refused and the drawing keeps the mask it had.
  // A mask covers the group's own layer where it is 0 outside it, else the page.
  const MaskBounds bounds = SoftMaskBounds(m_endedGroup, m_targetWidth, m_targetHeight, info);
  const uint64_t bytes = uint64_t(bounds.width) * uint64_t(bounds.height);
  cairo_surface_t* mask = *m_liveMaskBytes + bytes <= kMaxLiveMaskBytes
                              ? SoftMaskSurface(m_endedGroup, bounds, info)
                              : nullptr;
  cairo_pattern_destroy(m_endedGroup);
  m_endedGroup = nullptr;
  if (!mask) return 1;
  TrackMaskBytes(mask, m_liveMaskBytes);
  if (m_softMask) cairo_surface_destroy(m_softMask);
  m_softMask = mask;
  return 0;
}

long CRasterRenderer::ClearSoftMask() {
  if (!m_softMask) return 0;
  FlushGlyphs();
  cairo_surface_destroy(m_softMask);
  m_softMask = nullptr;
  return 0;
}

long CRasterRenderer::SaveSoftMask() {
  m_savedMasks.push_back(m_softMask ? cairo_surface_reference(m_softMask) : nullptr);
  return 0;
}

long CRasterRenderer::RestoreSoftMask() {
  if (m_savedMasks.empty()) return 1;
  // Glyphs waiting under the mask that ends are drawn first; most restores keep the mask.
  if (m_savedMasks.back() != m_softMask) FlushGlyphs();
  if (m_softMask) cairo_surface_destroy(m_softMask);
  m_softMask = m_savedMasks.back();
  m_savedMasks.pop_back();
  return 0;
}

void CRasterRenderer::CloseGroups() {
  for (; m_groupDepth > 0 && m_cr; --m_groupDepth) cairo_pattern_destroy(cairo_pop_group(m_cr));
  m_groupDepth = 0;
  m_refusedGroups = 0;
  if (m_endedGroup) cairo_pattern_destroy(m_endedGroup);
  m_endedGroup = nullptr;
}

void CRasterRenderer::DropMasks() {
  if (m_softMask) cairo_surface_destroy(m_softMask);
  m_softMask = nullptr;
  for (cairo_surface_t* mask : m_savedMasks)
    if (mask) cairo_surface_destroy(mask);
  m_savedMasks.clear();
}

}  // namespace

IPictorRenderer* Create() { return new CRasterRenderer(); }

}  // namespace NSPictor
