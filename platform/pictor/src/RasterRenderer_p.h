// The raster renderer over cairo, shared by the files of its steps: state records, path
// building, painting and clipping (here), gradients and glyphs (RasterRenderer.cpp), pictures
// (RasterRendererPictures.cpp), tiles (RasterRendererTiles.cpp), and groups and soft masks
// (RasterRendererGroups.cpp).
//
// Owner: made by NSPictor::Create, owned by its caller. Thread: one at a time. Failure: as
// IPictorRenderer says.
#pragma once

#include <cairo-tee.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "NonSeparableBlend_p.h"
#include "OwnedSurface_p.h"
#include "RasterBandedFill_p.h"
#include "RasterBrushes_p.h"
#include "RasterClipEdges_p.h"
#include "RasterCoverage_p.h"
#include "RasterDevicePath_p.h"
#include "RasterFonts_p.h"
#include "RasterGuard_p.h"
#include "RasterKeptShapes_p.h"
#include "RasterMasks_p.h"
#include "RasterShading_p.h"
#include "RasterSmallGlyphs_p.h"
#include "RasterTiles_p.h"
#include "pictor/BgraFrame.h"
#include "pictor/Image.h"
#include "pictor/Matrix.h"
#include "pictor/PictorRenderer.h"
#include "pictor/PictureFile.h"

namespace NSPictor {
namespace raster {

// Surfaces the renderer made for one drawing: destroyed at the end of the scope.
// The pattern (padded, filtered as pictures are drawn; the caller destroys it) of a picture
// whose samples the current matrix maps to the device. Unless `smooth`, a side enlarged
// while the other is reduced has its samples repeated (`surface` replaced, the matrix
// scaled to match). Sets the size, in the current matrix's units, of the area the picture
// covers.
cairo_pattern_t* PicturePattern(cairo_t* cr, OwnedSurface* surface, double* width, double* height,
                                bool smooth = false);
// The current matrix's scale, in device pixels per picture sample, along each side.
void SampleScale(cairo_t* cr, double* sx, double* sy);
// Whether a picture of width x height samples under cr's matrix is painted sample by sample
// as shapes: enlarged so far that pixman's 16.16 matrices cannot place its samples.
bool SamplesShapedAt(cairo_t* cr, uint32_t width, uint32_t height);
// Samples beyond those under a visible pixel that the filter may still read: a few, and a
// few device pixels' worth where the picture is reduced.
double FilterMargin(double sx, double sy);
// How often PicturePattern repeats each sample along each side at the scale (sx, sy).
void RepeatCounts(double sx, double sy, uint32_t* kx, uint32_t* ky);

// Samples read in place: rows of `channels` bytes a sample (4: straight blue-green-red-alpha;
// 1: coverage), top row first; a negative stride means the buffer starts with the bottom row.
struct SourceSamples {
  const uint8_t* data;
  int64_t stride;
  uint32_t width, height;
  int channels;
  const uint8_t* Row(uint32_t y) const;
};
// Whether a source of this size goes to cairo in pieces (CRasterRenderer::PaintInPieces).
bool LargeSource(uint32_t width, uint32_t height);
// Whether the coverage has samples and a size within the picture bounds.
bool ReadableCoverage(const CoverageSamples& coverage);
// The coverage as an A8 surface: its own bytes when its rows lie as cairo lays them out
// (cairo only reads a source), else a copy; null when cairo cannot make it.
OwnedSurface CoverageSurface(const CoverageSamples& coverage);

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
  std::shared_ptr<const unsigned char> program;  // the path's bytes in memory, else null
  size_t programLength = 0;
};

inline void SetColour(cairo_t* cr, long colour, long alpha) {
  cairo_set_source_rgba(cr, (colour & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0,
                        ((colour >> 16) & 0xFF) / 255.0, std::clamp(alpha, 0L, 255L) / 255.0);
}

inline cairo_operator_t BlendOperator(long mode) {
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
inline void Unpremultiply(uint8_t* row, int width) {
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

inline bool AllFinite(std::initializer_list<double> values) {
  for (double v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

inline bool Finite(std::initializer_list<double> values) {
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
    if (w <= 0 || h <= 0 || w > kMaxFrameSide || h > kMaxFrameSide || left < 0 || top < 0 ||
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
    m_coverageRun.Clear();
    // An opaque background is put under the drawing when it is finished: the page is drawn
    // as a group over a transparent backdrop, so blend modes on a bare page see nothing.
    m_opaque = m_backgroundPending = alpha >= 255;
    m_straight = false;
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
  long put_PictureSmoothing(bool smooth) override {
    m_pictureSmoothing = smooth;
    return 0;
  }
  long put_BlendMode(long mode) override {
    // Glyphs waiting are drawn (and masked) with the mode they were shown in.
    const cairo_operator_t blend = BlendOperator(mode);
    if (blend != m_blend) FlushGlyphs();
    m_blend = blend;
    return 0;
  }

  long put_ShadingBrush(const ShadingBrushInfo& info) override {
    m_shading = info;
    return 0;
  }

  double GetPixelsPerMillimetre() const override {
    return m_width > 0 ? m_pixelWidth / m_width : 96 / 25.4;
  }
  uint64_t LayerPixels() const override { return m_layerPixels; }

  void Finish() override {
    if (!m_surface) return;
    EndTile();
    FlushGlyphs();
    CloseGroups();
    PutUnderBackground();
    cairo_surface_flush(m_surface);
    if (m_opaque || m_straight) return;
    m_straight = true;
    const int stride = cairo_image_surface_get_stride(m_surface);
    const int width = cairo_image_surface_get_width(m_surface);
    for (int y = 0; y < cairo_image_surface_get_height(m_surface); ++y)
      Unpremultiply(m_frame->get_Data() + size_t(y) * size_t(stride), width);
    cairo_surface_mark_dirty(m_surface);
  }

  long BeginTile(const TileInfo& info) override;
  long EndTile() override;
  long BeginGroup() override;
  long BeginBackdropGroup(bool blended) override;
  long BeginGroupOverKnockoutStart() override;
  long EndGroup() override;
  long PaintGroup() override;
  long PaintGroupKnockingOut(bool wholeShape) override;
  long PaintGroupKeepingShape() override;
  long GreyEndedGroup() override;
  bool HasSoftMask() const override { return m_softMask != nullptr; }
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
  long put_FontProgram(std::shared_ptr<const unsigned char> bytes, size_t length) override {
    if (!bytes) length = 0;
    PutFont(m_font.programLength, length);
    return PutFont(m_font.program, std::move(bytes));
  }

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
      PathToCairo();
      cairo_identity_matrix(m_cr);
      if (m_clipMode & c_nClipRegionWholePixels) WidenUprightRectangleToPixels(m_cr);
      cairo_clip(m_cr);
      DropPath();  // a path cut for the clip is kept whole too
    } else if (type == c_nPathType && !m_inClip) {
      DropPath();
    }
    return 0;
  }

  long PathCommandMoveTo(const double& x, const double& y) override {
    if (!m_cr || !AllFinite({x, y})) return 0;
    UseTransform();
    const DevicePoint at = ToDevice(x, y);
    KeepInDeviceIfNeeded({at});
    if (m_pathInDevice)
      m_devicePath.MoveTo(at);
    else
      cairo_move_to(m_cr, x, y);
    return 0;
  }
  long PathCommandLineTo(const double& x, const double& y) override {
    if (!m_cr || !AllFinite({x, y})) return 0;
    UseTransform();
    const DevicePoint at = ToDevice(x, y);
    KeepInDeviceIfNeeded({at});
    if (m_pathInDevice) {
      m_devicePath.LineTo(at);
    } else if (cairo_has_current_point(m_cr)) {
      cairo_line_to(m_cr, x, y);
      CountSegment();
    } else {
      cairo_move_to(m_cr, x, y);
    }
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
    if (!m_cr || !AllFinite({x1, y1, x2, y2, x3, y3})) return 0;
    UseTransform();
    const DevicePoint a = ToDevice(x1, y1), b = ToDevice(x2, y2), c = ToDevice(x3, y3);
    KeepInDeviceIfNeeded({a, b, c});
    if (m_pathInDevice) {
      m_devicePath.CurveTo(a, b, c);
      return 0;
    }
    if (!cairo_has_current_point(m_cr)) cairo_move_to(m_cr, x1, y1);
    cairo_curve_to(m_cr, x1, y1, x2, y2, x3, y3);
    CountSegment();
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
    if (!m_cr || !AllFinite({x, y, w, h, startAngle, sweepAngle}) || w <= 0 || h <= 0) return 0;
    UseTransform();
    const double a0 = startAngle * M_PI / 180, a1 = (startAngle + sweepAngle) * M_PI / 180;
    // Far off or under a matrix cairo cannot take, the arc is made here as curves; else as
    // cairo makes it, to its tolerance.
    KeepInDeviceIfNeeded({ToDevice(x, y), ToDevice(x + w, y), ToDevice(x, y + h),
                          ToDevice(x + w, y + h)});
    if (m_pathInDevice && (CairoMatrixStale() || DevicePathNeedsCut() ||
                           !InsideTarget({ToDevice(x, y), ToDevice(x + w, y + h)})))
      return ArcAsCurves(x + w / 2, y + h / 2, w / 2, h / 2, a0, a1 - a0), 0;
    InCairo(true, [&] {
      cairo_save(m_cr);
      cairo_translate(m_cr, x + w / 2, y + h / 2);
      cairo_scale(m_cr, w / 2, h / 2);
      if (sweepAngle >= 0)
        cairo_arc(m_cr, 0, 0, 1, a0, a1);
      else
        cairo_arc_negative(m_cr, 0, 0, 1, a0, a1);
      cairo_restore(m_cr);
    });
    return 0;
  }
  long PathCommandClose() override {
    if (m_cr) ForgetCut();
    if (m_cr && m_pathInDevice) m_devicePath.Close();
    if (m_cr && !m_pathInDevice && cairo_has_current_point(m_cr)) cairo_close_path(m_cr);
    return 0;
  }
  long PathCommandEnd() override {
    if (m_cr) DropPath();
    return 0;
  }
  long DrawPath(const long& flags) override {
    if (!m_cr) return 0;
    FlushGlyphs();
    // A fill alone in a layer of its own takes a layer of its own size (a stroke, the clip's).
    const bool fillsOnly = (flags & (c_nWindingFillMode | c_nEvenOddFillMode)) && !(flags & c_nStroke);
    // A path kept in device pixels is filled in bands where the fill needs no cairo path.
    if (!(fillsOnly && m_brush.type != c_BrushTypeTexture &&
          !(m_brush.type == c_BrushTypeTile && m_finishedTile.surface)) ||
        DevicePathNeedsCut())
      PathToCairo();
    double box[4];
    if (fillsOnly && MasksDrawing()) FillBox(box);
    const bool masked = BeginMasked(fillsOnly && MasksDrawing() ? box : nullptr);
    cairo_save(m_cr);
    cairo_set_operator(m_cr, DrawOperator());
    if (flags & (c_nWindingFillMode | c_nEvenOddFillMode)) {
      cairo_set_fill_rule(m_cr, (flags & c_nEvenOddFillMode) ? CAIRO_FILL_RULE_EVEN_ODD
                                                             : CAIRO_FILL_RULE_WINDING);
      if (m_brush.type == c_BrushTypeTile && m_finishedTile.surface) {
        FillWithTile();
      } else {
        SetBrushSource();
        if (m_pathInDevice && !m_cutInCairo)
          FillInBands(m_cr, m_devicePath);
        else
          cairo_fill_preserve(m_cr);
      }
    }
    if (flags & c_nStroke) {
      if (m_pathInDevice) PathToCairo(true);
      StrokePreserve();
    }
    cairo_restore(m_cr);
    EndMasked(masked);
    return 0;
  }
  long PathCommandStart() override { return PathCommandEnd(); }
  long PathCommandGetCurrentPoint(double* x, double* y) override {
    double px = 0, py = 0;
    if (m_cr && m_pathInDevice && m_devicePath.HasCurrentPoint()) {
      UseTransform();
      px = m_devicePath.CurrentPoint().x, py = m_devicePath.CurrentPoint().y;
      cairo_device_to_user(m_cr, &px, &py);
    } else if (m_cr && !m_pathInDevice && cairo_has_current_point(m_cr)) {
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
  PictureWindow VisiblePart(uint32_t width, uint32_t height, double x, double y, double w,
                            double h) override;
  long DrawImagePart(IGrObject* object, const PictureWindow& window, uint32_t width,
                     uint32_t height, double x, double y, double w, double h) override;
  long DrawImageThroughAlpha(IGrObject* image, const CoverageSamples& alpha, double x, double y,
                             double w, double h) override;
  long FillCoverage(const CoverageSamples& coverage, long colour, long alpha, double x, double y,
                    double w, double h) override;
  long FillKeptShape(const KeptShape& shape) override;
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
    // Any finite matrix holds, singular or huge: the drawing under it must follow it.
    if (!AllFinite({m11, m12, m21, m22, dx, dy})) return 0;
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
    if (m_cr) DropPath();
    if (m_cr) cairo_destroy(m_cr);
    if (m_surface) cairo_surface_destroy(m_surface);
    m_cr = nullptr;
    m_surface = nullptr;
    m_frame = nullptr;
    m_straight = false;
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
  // The path: in cairo while short, in device pixels (m_devicePath) once it passes
  // kBandedFillSegments, and back in cairo for what needs it there (PathToCairo).
  // Through the renderer's own matrix: cairo's is left as it was when that is singular.
  DevicePoint ToDevice(double x, double y) const {
    const cairo_matrix_t both = UserToDevice();
    cairo_matrix_transform_point(&both, &x, &y);
    return {x, y};
  }
  // Whether cairo's matrix is not the renderer's (UseTransform leaves a singular one out).
  bool CairoMatrixStale() const {
    cairo_matrix_t check = UserToDevice();
    return cairo_matrix_invert(&check) != CAIRO_STATUS_SUCCESS;
  }
  // The target's box grown by `margin` device pixels on every side.
  void GuardBox(double margin, double box[4]) const {
    box[0] = -margin, box[1] = -margin;
    box[2] = m_targetWidth + margin, box[3] = m_targetHeight + margin;
  }
  // Points far off the target, or placed by a matrix cairo cannot take, are kept in device
  // pixels from then on (cut to the guard before cairo sees them).
  void KeepInDeviceIfNeeded(std::initializer_list<DevicePoint> points) {
    ForgetCut();
    if (m_pathInDevice) return;
    if (!InsideTarget(points) || CairoMatrixStale()) PathToDevice();
  }
  // Whether the points lie within kGuardSlack of the target.
  bool InsideTarget(std::initializer_list<DevicePoint> points) const {
    double box[4];
    GuardBox(kGuardSlack, box);
    for (const DevicePoint& p : points)
      if (!(p.x >= box[0] && p.x <= box[2] && p.y >= box[1] && p.y <= box[3])) return false;
    return true;
  }
  // An elliptic arc about (cx, cy) with radii rx, ry from angle a0 sweeping by `sweep`
  // (radians), as cubic curves, joined to the current point by a line.
  void ArcAsCurves(double cx, double cy, double rx, double ry, double a0, double sweep);
  // The device pixels the pen can reach beyond the path.
  double PenReach() const;
  // What a stroke of the path now measures it by (for cutting it to the guard).
  StrokeMeasure StrokeMeasureNow() const;
  // A dashed path holding curves has cr's path swapped for its dashes, cut here (see
  // RasterDash_p.h), and `kept` holds the path to put back; false: cairo is to dash it.
  bool DashCurvesHere(OwnedPath* kept);
  // Puts a path cairo copied under the identity matrix back as cr's path.
  void PutPathBack(const cairo_path_t& path);
  // Whether the path kept in device pixels reaches beyond what cairo can take whole.
  bool DevicePathNeedsCut() const {
    double bounds[4], guard[4];
    GuardBox(kGuardSlack, guard);
    return m_pathInDevice && m_devicePath.Bounds(bounds) && !InsideGuard(bounds, guard);
  }
  // The path is about to change: a cut copy of it in cairo is dropped.
  void ForgetCut() {
    if (!m_cutInCairo) return;
    cairo_new_path(m_cr);
    m_cutInCairo = false;
  }
  void CountSegment() {
    if (++m_pathSegments > kBandedFillSegments) PathToDevice();
  }
  void PathToDevice();
  // With `forStroke`, a path cut to the guard keeps its open subpaths open (and the guard
  // leaves room for the pen) and the path stays kept in device pixels too.
  void PathToCairo(bool forStroke = false);
  // Before m_cr changes to another context: the path stays in cairo with the context it was
  // built in, as cairo's own path would.
  void SettlePath() {
    PathToCairo();
    if (m_cutInCairo) {  // the cut copy is the path now
      m_devicePath.Clear();
      m_pathInDevice = m_cutInCairo = false;
    }
    m_pathSegments = 0;
  }
  // The path dropped wherever it is kept.
  void DropPath();
  // Runs `add`, which adds to cairo's path under the current matrix, onto the path kept in
  // device pixels; with `continues`, from its current point.
  void InCairo(bool continues, const std::function<void()>& add);
  bool TransformInvertible() const {
    return Aggplus::CMatrix::Invertible(m_transform[0], m_transform[1], m_transform[2],
                                        m_transform[3]);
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
    bool dashedHere = false;
    OwnedPath kept;
    if (m_pen.dashStyle == c_DashStyleCustom && !m_pen.dashes.empty()) {
      double total = 0;
      bool valid = true;
      for (double d : m_pen.dashes) {
        valid = valid && d >= 0 && std::isfinite(d);
        total += d;
      }
      if (valid && total > 0) {
        dashedHere = DashCurvesHere(&kept);
        if (dashedHere)
          cairo_set_dash(m_cr, nullptr, 0, 0);
        else
          cairo_set_dash(m_cr, m_pen.dashes.data(), int(m_pen.dashes.size()), m_pen.dashOffset);
      }
    } else {
      cairo_set_dash(m_cr, nullptr, 0, 0);
    }
    if (TransformInvertible() && !CairoMatrixStale()) cairo_stroke_preserve(m_cr);
    if (dashedHere) PutPathBack(*kept);
  }

  long Glyphs(const std::wstring& text, const uint32_t* gids, uint32_t count, double x, double y,
              bool asPath);
  // Draws the pending glyphs and coverage fills; every operation that paints, clips or hands
  // out pixels calls it first, so the batching is never seen.
  void FlushGlyphs();
  // Layers left open are dropped (their drawing is lost, as an unbalanced page asks).
  void CloseGroups();
  // A non-isolated group painted with a blend mode other than Normal (see
  // RasterRendererBlendedGroups.cpp); the group that lets its drawing blend with a copy of
  // what lies below and is then painted over it in place.
  long BeginNormalBackdropGroup();
  // The layer of such a group, begun from `start` (null: what lies below it).
  long BeginBlendedBackdropGroup(cairo_surface_t* start);
  // What a layer begun by BeginNormalBackdropGroup copied; null for other layers.
  static cairo_surface_t* BackdropSource(cairo_surface_t* layer);
  void PaintEndedLayer(cairo_operator_t op);
  bool PaintBackdropLayerMasked();
  bool EndsBlendedGroup() const;
  // PaintGroupKnockingOut onto the rasters of the blended group that ends next.
  long PaintGroupKnockingOutOfRasters(bool wholeShape);
  cairo_pattern_t* EndBlendedGroup();
  void DropBlendedGroup();
  void DropMasks();
  // Drawing under the current soft mask, or with a blend mode composited in software, goes to
  // a layer of its own, which the mask then lets through with the blend mode; DrawOperator is
  // what the drawing itself uses.
  // With `box` (device pixels: x0, y0, x1, y1, what the drawing can touch), the layer is
  // only that big.
  bool BeginMasked(const double* box = nullptr);
  // Whether BeginMasked would open a layer.
  bool MasksDrawing() const;
  void EndMasked(bool began);
  // The device box the current path's fill can touch.
  void FillBox(double box[4]);
  // `box` (device pixels) cut to the target and a pixel around it.
  void GuardedBox(double box[4]) const;
  // Clips to the rectangle of the current user space, cut to the guard first.
  void ClipToPlace(double x, double y, double w, double h) {
    double guard[4];
    GuardBox(1, guard);
    ClipToRectangle(m_cr, x, y, w, h, guard);
  }
  // cairo_push_group(_with_content), counting the layer's pixels (the clip's extents).
  void PushLayer(cairo_content_t content = CAIRO_CONTENT_COLOR_ALPHA);
  // The ended layer's shape as an alpha pattern: whole wherever it holds any alpha or its
  // nested groups' kept shape (RasterRendererGroupShapes.cpp).
  cairo_pattern_t* WholeShapeOfEndedLayer();
  // Adds `shape` (device pixels), through the clip, to the shape kept beside the layer drawn
  // onto; nothing on the page itself.
  void KeepShape(cairo_pattern_t* shape);
  // The shape kept beside the layer about to end, for m_endedShape.
  OwnedSurface ShapeOfEndingLayer();
  void EndNonSeparable(NonSeparableMode mode);
  // Where a picture goes: `width` x `height` samples stretched over (x, y, w, h) under the
  // transform, of which the surface painted holds the part from sample (left, top).
  struct PicturePlace {
    double x, y, w, h;
    uint32_t width, height;
    int32_t left = 0, top = 0;
  };
  // Sets the current matrix to the picture's samples on the device, as they are drawn.
  void UsePictureMatrix(const PicturePlace& place);
  // The picture's surface stretched over its place under the transform.
  void PaintPicture(OwnedSurface surface, const PicturePlace& place);
  // The same, each sample filled as a shape of its own colour (for samples enlarged hugely).
  void PaintSamplesAsShapes(cairo_surface_t* surface, const PicturePlace& place);
  // The same with the colours blended between the samples' centres (smoothed), each device
  // pixel the picture can cover sampled from the samples in double precision.
  void PaintSamplesBlended(cairo_surface_t* surface, const PicturePlace& place);
  // The same for a picture given as its colours (opaque) and its alpha (A8), each stretched
  // over its own place (the same rectangle; the sample counts may differ): with `smooth` the
  // colours blend between samples, the alpha keeps square samples.
  void PaintThroughAlpha(OwnedSurface colours, OwnedSurface alpha, const PicturePlace& colourPlace,
                         const PicturePlace& alphaPlace, bool smooth);
  // Whether the samples at their place are painted as shapes (SamplesShapedAt).
  bool ShapedAt(const PicturePlace& place);
  // The same for a picture with a side beyond kMaxSourceSide, and the step both it and
  // large coverage take: under the picture's matrix and clip, `paint` is called with a
  // pattern for each piece of the part that can show, reduced where it is drawn reduced.
  void PaintLargePicture(const Aggplus::CImage& image, const PicturePlace& place);
  void PaintInPieces(const SourceSamples& source, const PicturePlace& place,
                     const std::function<void(cairo_pattern_t*)>& paint);
  // The part of a picture of width x height samples, drawn at (sx, sy) under the current
  // matrix, that can reach a pixel inside the clip and the target.
  PictureWindow VisibleSamples(uint32_t width, uint32_t height, double sx, double sy);
  // The matrix that maps a picture of width x height samples over (x, y, w, h) under the
  // transform, fitted to device pixels.
  cairo_matrix_t PictureMatrix(uint32_t width, uint32_t height, double x, double y, double w,
                               double h) const;
  // Steps of FillCoverage: the coverage's kept reduction for `m` (made and kept if need
  // be) joins the run of coverage fills (false, nothing done, when `m` is not upright or the
  // reduction cannot be had); else the colour masked by the samples under `m`.
  bool JoinCoverageRun(const CoverageSamples& coverage, const cairo_matrix_t& m,
                       const CCoverageRun::Paint& paint);
  void MaskWithCoverage(const CoverageSamples& coverage, const cairo_matrix_t& m,
                        const CCoverageRun::Paint& paint);
  // Draws the run of coverage fills, or the pending glyphs; FlushGlyphs draws both.
  void FlushCoverage();
  void FlushFontGlyphs();
  cairo_operator_t DrawOperator() const { return m_inMaskLayer ? CAIRO_OPERATOR_OVER : m_blend; }

  cairo_surface_t* m_surface = nullptr;
  cairo_t* m_cr = nullptr;
  CBgraFrame* m_frame = nullptr;
  bool m_pathInDevice = false;  // the path is m_devicePath's, cairo's is empty
  // ... except for a copy of it cut to the guard (for a stroke, with m_cutForStroke).
  bool m_cutInCairo = false, m_cutForStroke = false;
  CDevicePath m_devicePath;
  size_t m_pathSegments = 0;  // segments of cairo's path (since it was last empty)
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
  bool m_pictureSmoothing = false;
  bool m_opaque = false;  // cleared to an opaque colour: no sample needs un-premultiplying
  bool m_straight = false;  // Finish has un-premultiplied the samples: a second must not again
  long m_background = 0xFFFFFF;      // the opaque colour put under the page by Finish
  bool m_backgroundPending = false;
  int m_groupDepth = 0;      // layers pushed and not yet ended
  uint64_t m_layerPixels = 0;  // pixels of the layers made so far
  int m_refusedGroups = 0;   // BeginGroup calls beyond kMaxGroupDepth, not yet ended
  cairo_pattern_t* m_endedGroup = nullptr;  // the last ended layer, in device pixels
  // The whole shapes its nested groups kept (PaintGroupKeepingShape): their alpha there can
  // have come out as 0 under their opacities. Null when none were kept.
  OwnedSurface m_endedShape;
  // The open blended groups, innermost last: the context below each, its own (drawing onto
  // both rasters at once), where its rasters lie in device pixels and the group depth it
  // began at.
  struct BlendedGroup {
    cairo_t* below = nullptr;
    cairo_t* cr = nullptr;  // owned
    OwnedSurface colour, coverage;
    int left = 0, top = 0;
    int depth = 0;
    // What the layer began from when not what lies below it (a knockout group's start):
    // borrowed from the knockout layer, which outlives the group.
    cairo_surface_t* start = nullptr;
  };
  std::vector<BlendedGroup> m_blendedGroups;
  cairo_surface_t* m_softMask = nullptr;    // A8, device pixels; one reference
  std::vector<cairo_surface_t*> m_savedMasks;  // one reference each (null: none)
  bool m_inMaskLayer = false;
  bool m_maskLayerBoxed = false;  // BeginMasked saved the state to clip the layer to a box
  static constexpr uint64_t kMaxLiveMaskBytes = uint64_t(256) << 20;
  // Bytes of the masks alive (current and saved).
  std::shared_ptr<uint64_t> m_liveMaskBytes = std::make_shared<uint64_t>(0);
  ShadingBrushInfo m_shading;
  CRasterFaces m_faces;  // before the scaled fonts, which hold references to its faces
  cairo_font_face_t* m_fontFace = nullptr;  // the current font's, owned by m_faces
  CScaledFonts m_scaledFonts;
  CKeptCoverage m_keptCoverage{kMaxKeptCoverageBytes};
  CCoverageRun m_coverageRun;
  PendingGlyphs m_pending;
  std::vector<cairo_glyph_t> m_glyphScratch;
};

}  // namespace raster
}  // namespace NSPictor
