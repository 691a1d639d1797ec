// The output device through which a PDF page reaches any IRenderer: state updates, paths,
// clips, text, images and shadings become renderer calls in millimetres, y downwards, the
// page origin at the top left. Paths are sent in user space under the current transform.
//
// Owner: the reader front builds one device on the stack per page draw; none of the
// pointers it is given are owned. Thread: the drawing thread only; the font list it shares
// with other devices locks itself. Failure: what cannot be drawn (a font without a file, an
// image too large, a damaged stream) is skipped; nothing throws.
#ifndef LECTIO_READER_RENDEREROUTPUTDEV_H
#define LECTIO_READER_RENDEREROUTPUTDEV_H

#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "content/OutputDev.h"
#include "core/PdfObject.h"
#include "reader/CoverageRects.h"
#include "reader/GlyphMaskCache.h"
#include "reader/ImageCache.h"
#include "reader/ImageReduction.h"
#include "reader/PdfFontList.h"
#include "reader/Type3OutlineCache.h"

class GfxPath;
class GfxState;
class GfxFont;
class GfxColorSpace;
class IRenderer;
class XRefTable;
namespace NSFonts {
class IFontManager;
}
class GfxRadialShading;
namespace NSPictor {
class IPictorRenderer;
struct ShadingBrushInfo;
}  // namespace NSPictor

namespace Lectio {

struct TilePlan;

struct TextClipGlyph {
  std::wstring fontName, fontPath;
  double fontSize = 0;
  long fontStyle = 0;
  double matrix[6] = {1, 0, 0, 1, 0, 0};
  unsigned gid = 0;
  // A Type 3 glyph's path (user space under `matrix`), sent in place of a font's glyph.
  std::shared_ptr<const GfxPath> path;
  // A Type 3 glyph's image mask (its unit square under `matrix`), likewise.
  std::shared_ptr<const CoverageRects> mask;
};

struct ClipLevel {
  std::vector<std::unique_ptr<GfxPath>> paths;
  std::vector<bool> evenOdd;
  std::vector<std::vector<double>> matrices;
  std::vector<TextClipGlyph> textClip;
  // Where each ended text object's glyphs end in textClip: each object's glyphs are one
  // clip, and the clips of several objects intersect.
  std::vector<size_t> textClipEnds;
  // The state saveState was given for this level (null for the page's own level): only the
  // restore of that state drops the level.
  const GfxState* saved = nullptr;
  void AddPath(const GfxPath* path, const double* ctm, bool eo);
};

class RendererOutputDev : public OutputDev {
 public:
  // Clip path points and text clip glyphs one page may send to the renderer: a restore that
  // drops a clip re-sends the clips below it, so a page alternating the two could otherwise
  // send the product of their counts. Past it the page draws nothing more (one report).
  static constexpr long kMaxClipWork = 50000000;
  // Device pixels one page's objects may knock out of the knockout groups they are drawn in
  // (at 72 dpi; scaled with the raster's resolution): paths and pictures count the pixels of
  // their own bounds, text its glyphs' (TextBox), nested groups the clip's bounds inside
  // them, other objects those of the clip's, each at least kMinKnockoutPixels.
  // Objects past the bound are drawn over what lies below them (one report).
  static constexpr double kMaxKnockoutPixels = double(1 << 28);
  static constexpr double kMinKnockoutPixels = 1024;

  // A rectangle in the CTM's space (points, y up).
  struct DeviceBox {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  };

  RendererOutputDev(IRenderer* renderer, NSFonts::IFontManager* fontManager,
                    CPdfFontList* fontList);
  ~RendererOutputDev() override;

  void SetXRef(XRefTable* xref) { xref_ = xref; }
  void SetTempFolder(const std::wstring& folder) { tempFolder_ = folder; }
  void SetBreak(bool* breakFlag) { breakFlag_ = breakFlag; }
  // Where pictures of image XObjects are kept between draws (none: each draw reads them).
  void SetImageCache(ImageCache* cache) { imageCache_ = cache; }
  // True once the page's clip work passed kMaxClipWork, or the renderer threw: the drawing
  // should end.
  bool WorkExhausted() const { return clipWorkExhausted_ || rendererError_ != nullptr; }
  // Empty when the page was drawn whole; else the report of the work bound (the
  // interpreter's or the clip work's) that left part of it undrawn.
  const std::string& CutShort() const { return cutShort_; }
  // Throws again what the renderer threw during the page, once the interpreter has ended.
  void RethrowRendererError() const {
    if (rendererError_) std::rethrow_exception(rendererError_);
  }

  bool isUpsideDown() override { return false; }
  bool usesDrawChar() override { return true; }
  // pictor's raster renderer draws a cell once and repeats it; text-only mode leaves the
  // cells out. Other renderers get every cell.
  bool usesTilingPatternFill() override { return textOnly_ || raster_ != nullptr; }
  bool usesDrawForm() override { return false; }
  bool interpretsType3Chars() override { return true; }
  bool needsNonText() override { return true; }
  bool needsCharCount() override { return false; }
  // pictor's raster renderer composes groups and soft masks; other renderers get none.
  bool drawsTransparencyGroups() override { return raster_ != nullptr; }

  void startPage(int pageNum, GfxState* state) override;
  void endPage() override;
  void pageCutShort(const char* why) override {
    if (cutShort_.empty()) cutShort_ = why;
  }
  void saveState(GfxState* state) override;
  void restoreState(GfxState* state) override;
  void updateAll(GfxState* state) override;
  void updateLineDash(GfxState* state) override;
  void updateLineJoin(GfxState* state) override;
  void updateLineCap(GfxState* state) override;
  void updateMiterLimit(GfxState* state) override;
  void updateLineWidth(GfxState* state) override;
  void updateFillColor(GfxState* state) override;
  void updateStrokeColor(GfxState* state) override;
  void updateBlendMode(GfxState* state) override;
  void updateFillOpacity(GfxState* state) override;
  void updateStrokeOpacity(GfxState* state) override;
  void updateFont(GfxState* state) override;

  void stroke(GfxState* state) override;
  void fill(GfxState* state) override;
  void eoFill(GfxState* state) override;
  // Under a soft mask the fill and the stroke are drawn into one layer in which the stroke
  // knocks the fill out; the layer goes through the mask once.
  void beginFillStroke(GfxState* state) override;
  void endFillStroke(GfxState* state) override;
  void tilingPatternFill(GfxState* state, GfxInterpreter* gfx, PdfObject* content, int paintType,
                         int tilingType, PdfDict* resources, const double* m1, const double* bbox,
                         int x0, int y0, int x1, int y1, double xStep, double yStep) override;
  bool shadedFill(GfxState* state, GfxShading* shading) override;
  void clip(GfxState* state) override;
  void eoClip(GfxState* state) override;
  void clipToStrokePath(GfxState* state) override;

  void beginStringOp(GfxState* state) override;
  void endStringOp(GfxState* state) override;
  void drawChar(GfxState* state, double x, double y, double dx, double dy, double originX,
                double originY, unsigned code, int nBytes, const unsigned* text,
                int textLength) override;
  // Glyph procedures are run (false: nothing cached), except for invisible text, whose
  // glyphs paint nothing; the device notes that it is inside one.
  bool beginType3Char(GfxState* state, double, double, double, double, unsigned, const unsigned*,
                      int) override;
  void endType3Char(GfxState*) override {
    if (type3Depth_ > 0) --type3Depth_;
    if (!type3Glyphs_.empty()) type3Glyphs_.pop_back();
  }
  // A coloured glyph paints in every mode; in a clip mode it is shown but adds no shape,
  // so the text object still clips (to the other glyphs' shapes, or to nothing).
  void type3D0(GfxState* state, double, double) override;
  void type3D1(GfxState* state, double, double, double, double, double, double) override;
  // The glyph's procedure painted one mask and nothing else: kept, unless the matrices
  // followed do not give the one the mask was drawn with.
  void type3CharPaintedOneMask(GfxState* state) override;
  // The glyph's procedure only filled paths, each through the renderer's kept shapes: the
  // shapes are kept, and the glyph shown again is filled from them.
  void type3CharFilledOnly(GfxState* state) override;
  // Followed inside glyph procedures, so that the mask they paint can be placed again.
  void updateCTM(GfxState* state, double m11, double m12, double m21, double m22, double m31,
                 double m32) override;
  void endTextObject(GfxState* state) override;

  void drawImageMask(GfxState* state, PdfObject* ref, Stream* str, int width, int height,
                     bool invert, bool inlineImg, bool interpolate) override;
  void setSoftMaskFromImageMask(GfxState* state, PdfObject* ref, Stream* str, int width, int height,
                                bool invert, bool inlineImg, bool interpolate) override;
  void drawImage(GfxState* state, PdfObject* ref, Stream* str, int width, int height,
                 ImageColorMap* colorMap, const int* maskColors, bool inlineImg,
                 bool interpolate) override;
  void drawMaskedImage(GfxState* state, PdfObject* ref, Stream* str, int width, int height,
                       ImageColorMap* colorMap, PdfObject* maskRef, Stream* maskStr, int maskWidth,
                       int maskHeight, bool maskInvert, bool interpolate) override;
  void drawSoftMaskedImage(GfxState* state, PdfObject* ref, Stream* str, int width, int height,
                           ImageColorMap* colorMap, PdfObject* maskRef, Stream* maskStr,
                           int maskWidth, int maskHeight, ImageColorMap* maskColorMap,
                           const double* matte, bool interpolate) override;

  void beginTransparencyGroup(GfxState* state, const double bbox[4],
                              GfxColorSpace* blendingColorSpace, bool isolated, bool knockout,
                              bool forSoftMask) override;
  void endTransparencyGroup(GfxState* state) override;
  void paintTransparencyGroup(GfxState* state, const double bbox[4]) override;
  void setSoftMask(GfxState* state, const double bbox[4], bool alpha, Function* transferFunc,
                   ColorValue* backdropColor) override;
  void clearSoftMask(GfxState* state) override;

  // Sends a matrix whose translation is in points; a pure translation becomes a shift the
  // caller adds to its coordinates (unless forced).
  void ApplyTransform(const double* m, double* shiftX, double* shiftY, bool force);
  // `keepTransform`: the matrix is sent even when it only moves, for brushes placed in user
  // space (shadings) that must move with the path.
  void SendPath(GfxState* state, const GfxPath* path, double pageHeight, const double* ctm,
                bool keepTransform = false);
  // Brings the renderer's clip in step with the clip stack before something is drawn: the
  // whole stack is re-sent only after a restore dropped a clip (or a clip was recorded
  // unsent); a new clip reaches the renderer at once as one more clip command, which the
  // renderer intersects with the clip it holds.
  void ApplyClip(GfxState* state);

 private:
  // The pen takes the fill colour and alpha, for one stroke.
  void PenFromFill(GfxState* state);
  // `fillAlpha`: a stroke that takes the fill's alpha (knocked out at that alpha).
  void PaintPath(GfxState* state, long flags, bool fillAlpha = false);
  // `path` (the state's, or the outline of its stroke) narrows the newest clip level.
  void AddClip(GfxState* state, const GfxPath* path, bool evenOdd);
  void SendClipPath(GfxState* state, const ClipLevel& level, size_t index);
  // The renderer's clip dropped, then the oldest `levels` levels of the stack sent.
  void SendClipLevels(GfxState* state, size_t levels);
  // Counts clip work; false (after one report) once the page's bound is passed.
  bool ChargeClipWork(long units);
  static long PathPoints(const GfxPath& path);
  // The level's text clips, less the glyphs of a text object still being shown.
  void SendTextClip(const ClipLevel& level);
  // Glyphs [start, end) of the level's text clip as one clip.
  void SendTextClipGlyphs(const ClipLevel& level, size_t start, size_t end);
  // Steps of drawChar (RendererOutputDevText.cpp).
  const PdfFontEntry* fontEntryFor(const GfxFont& font);
  // The font's key in the shared list for this device's renderer.
  PdfFontKey ListKey(const GfxFont& font) const;
  // Whether the file the entry names was removed since it was loaded; asked once a draw.
  bool FontFileGone(const PdfFontEntry& entry);
  // penScale: what a length in user space is under the glyph's transform.
  bool placeGlyph(GfxState* state, double x, double y, double* oldSize, double m[6],
                  double* penScale);
  void strokeGlyph(GfxState* state, const std::wstring& text, unsigned gid, double wMm, double hMm,
                   double penScale);
  // The dash pattern with its lengths times `scale`.
  void SendLineDash(GfxState* state, double scale);
  void addToTextClip(const double m[6], unsigned gid);
  // The render mode of the innermost Type 3 glyph being run when it adds to the clip (4-7);
  // -1 otherwise (coloured glyphs too).
  int Type3ClipRender() const;
  // In a clip mode, a path a Type 3 glyph fills (or a stroke's outline) joins the text clip
  // of the level the text is shown in.
  void AddGlyphPathToTextClip(GfxState* state, const GfxPath* path);
  // Likewise the painted samples of a mask a Type 3 glyph draws (`key` names it when it is
  // one the glyph procedure draws inline, so that its rectangles are found once a page).
  void AddGlyphMaskToTextClip(GfxState* state, const ImageCache::Picture& coverage,
                              const GlyphMaskCache::Key* key);
  // The glyph, placed by the CTM, joins the text clip of the level the text is shown in.
  void AddToGlyphTextClip(GfxState* state, TextClipGlyph glyph);
  // The painted samples of a stencil's coverage as clip rectangles, charged as clip work;
  // null once the page's clip work is used up.
  std::shared_ptr<const CoverageRects> ClipRectsOf(const ImageCache::Picture& coverage);
  // The rectangles, placed on the unit square of the CTM, narrow the clip.
  void ClipToStencil(GfxState* state, std::shared_ptr<const CoverageRects> rects);
  void AppendCoverageRects(const CoverageRects& mask);
  void AppendPath(const GfxPath* path, double sx, double sy);
  // Draws a bottom-up BGRA buffer over the image's unit square; takes the buffer. With
  // `part`, the buffer is that part of a picture of fullWidth x fullHeight. `smooth` (the
  // image's Interpolate flag) has the raster renderer blend its samples where enlarged.
  void DrawPixels(GfxState* state, uint8_t* pixels, int width, int height, bool smooth,
                  const NSPictor::PictureWindow* part = nullptr, int fullWidth = 0,
                  int fullHeight = 0);
  // Draws an image through its mask (values times `alphaScale`), both read at their reduced
  // sizes, over the image's unit square: on their own grids where both are enlarged and no
  // common grid keeps the sample edges of both, else combined into one picture; `matte` (RGB
  // bytes, blue first), when given, is taken out of the colours, which needs them combined.
  void DrawThroughMask(GfxState* state, const uint8_t* image, int width, int height,
                       const uint8_t* mask, int maskWidth, int maskHeight, double alphaScale,
                       bool smooth, const int* matte = nullptr);
  // The part of a picture of width x height samples (at the size it is read at) over the
  // image's unit square that can show: all of it without a raster, empty when none can.
  NSPictor::PictureWindow VisibleWindow(GfxState* state, int width, int height);
  // Brings the clip in step and sends the transform that maps a picture over the unit
  // square of `ctm`.
  void PlaceUnitSquare(GfxState* state, const double* ctm);
  // Paints the fill colour through a stencil's coverage over the unit square of `ctm`; a
  // glyph's (`glyph`) keeps its size when drawn near or above it.
  void PaintCoverage(GfxState* state, const double* ctm,
                     const std::shared_ptr<const ImageCache::Picture>& cover, bool glyph);
  // A glyph whose procedure painted one mask, painted again from it (true) unless the text
  // may make its procedure's run differ: inside another glyph, in a clip mode, a pattern
  // fill.
  bool RepaintGlyph(GfxState* state, const PdfFontKey& font, unsigned code);
  // Type 3 glyphs that only fill (RendererOutputDevType3Outlines.cpp). Whether a fill in
  // the fill colour may go through the raster renderer's kept shapes now: a solid opaque
  // colour, the normal blend mode, no soft mask, no knockout group, nothing held back.
  bool PaintsKeptShapes(GfxState* state) const;
  // Inside the procedure of an uncoloured glyph shown in mode 0, not nested: the state's
  // path filled as a kept shape in the glyph's own space (true), noted for the glyph; false,
  // with nothing drawn, when it is not filled so.
  bool FillGlyphShape(GfxState* state, bool evenOdd);
  // A glyph whose procedure only filled, filled again from its shapes (true) unless it is
  // shown inside another glyph, in a mode other than 0, or where kept shapes do not paint.
  bool RefillGlyph(GfxState* state, const PdfFontKey& font, unsigned code);
  // The renderer's transform to the glyph space of `start` (a glyph's CTM).
  void PlaceGlyphSpace(GfxState* state, const double* start);
  // The shape drawn as a path, for a renderer that does not keep it.
  void FillShapeAsPath(const NSPictor::KeptShape& shape);
  // Notes what the innermost glyph procedure painted (the mask and the matrices followed).
  void NotePaintedMask(GfxState* state, const std::shared_ptr<const ImageCache::Picture>& cover);
  // Names the next mask the innermost glyph procedure draws (counting it); false outside
  // glyph procedures.
  bool NextGlyphMask(int width, int height, bool invert, GlyphMaskCache::Key* key);
  // A stencil's coverage, from the document's cache (XObjects), the page's glyph masks
  // (`glyphKey`, inline masks of glyph procedures), or read and kept there; null when it
  // cannot be had.
  std::shared_ptr<const ImageCache::Picture> StencilCoverage(GfxState* state, PdfObject* ref,
                                                             Stream* str, int width, int height,
                                                             bool invert, bool inlineImg,
                                                             const GlyphMaskCache::Key* glyphKey);
  double GroupAlpha(GfxState* state) const;
  // How far an image of width x height samples may be reduced as it is read: to the size
  // its unit square spans on the raster (none for other renderers, which keep it whole).
  // Whether each sample of a picture of width x height samples under the CTM covers at
  // least three quarters of a device pixel each way (false without a raster).
  bool SamplesCoverMostOfAPixel(const double* ctm, int width, int height) const;
  Reduction ReductionFor(GfxState* state, int width, int height,
                         double least = Reduction::kLeastFactor) const;
  // The cache key of an image XObject's picture; false when it is not to be kept (no
  // cache, an inline image, no reference).
  bool CacheKey(PdfObject* ref, bool inlineImg, ImageCache::Kind kind, const Reduction& reduction,
                uint64_t digest, ImageCache::Key* key) const;
  bool Skip() const {
    return textOnly_ || drawingSuppressed_ || clipWorkExhausted_ || rendererError_ != nullptr;
  }
  // The renderer's DrawPath; what it throws is kept for the caller of the page's drawing,
  // since the interpreter does not unwind cleanly.
  void DrawRendererPath(long flags);
  void FillShadingArea(GfxState* state, bool keepTransform = false);
  void AnnounceShading(GfxState* state, GfxShading* shading);
  // Fills `area` (user space; null: the whole page, as the clip leaves it) with the brush.
  void FillWithShadingBrush(GfxState* state, long brushType, const NSPictor::ShadingBrushInfo& info,
                            const GfxPath* area = nullptr);
  void PaintOpenCone(GfxState* state, GfxRadialShading* radial, uint32_t alpha);
  // The page's area as one more clip, which narrows nothing: the raster renderer places a
  // group's layer by the transform in force when it begins, which a clip leaves plain.
  void ClipToPageArea(GfxState* state);
  // Knockout groups (RendererOutputDevKnockout.cpp).
  // The bounds of what painting the state's path with `flags` covers, with a margin of two
  // device pixels; false for an empty path or one beyond numbers.
  bool PathBox(GfxState* state, long flags, DeviceBox* box) const;
  // In a knockout group, the bounds of the unit square under the CTM (a picture's place),
  // with that margin, kept in `box`; else null.
  const DeviceBox* PictureBox(GfxState* state, DeviceBox* box) const;
  // A glyph of a text-showing operator in a knockout group, held until the operator ends
  // (drawChar's numbers).
  struct HeldGlyph {
    double x, y, dx, dy, originX, originY;
    unsigned code;
  };
  // The bounds of what the glyphs may paint: each one's font box joined to its em square,
  // grown by a quarter em all round (and by the stroke's reach when stroked), with that margin;
  // false when there are none or they are beyond numbers.
  bool TextBox(GfxState* state, const std::vector<HeldGlyph>& glyphs, DeviceBox* box) const;
  // Whether an object drawn now is drawn onto a layer of its own to knock out.
  bool KnocksOutObjects() const;
  // The held glyphs as one object of the knockout group, on a layer no larger than their
  // box, charged that box.
  void DrawHeldText(GfxState* state);
  // The device pixels of `box` on the page (the clip's bounds when `box` is null).
  double KnockoutPixels(GfxState* state, const DeviceBox* box) const;
  // The box as one more clip: a layer begun under it is no larger than the box.
  void ClipToDeviceBox(GfxState* state, const DeviceBox& box);
  // Inside a knockout group, what the group holds is taken away under the fill's shape
  // before the fill is drawn.
  bool InKnockoutGroup() const;
  // Whether the next object knocks out: in a knockout group, unless it is the first of a
  // fill and stroke's layer, and while the page's bound of pixels is not passed by the
  // object's `box` (the clip's bounds when null; one report).
  bool TakeKnockout(GfxState* state, const DeviceBox* box);
  // In a group painted with a blend mode: `flags`, a fill rule or c_nStroke, the state's
  // path being the shape; the group's layer is composed afresh.
  void KnockOut(GfxState* state, long flags);
  // Paths, text, pictures and shadings in a knockout group: the object is drawn opaque and
  // unmasked onto a layer of its own (no larger than `box`, when given), which then takes
  // away what lies below it and is put there with the alpha (the stroke alpha when
  // `strokeAlpha`) and the soft mask.
  bool BeginKnockoutObject(GfxState* state, const DeviceBox* box = nullptr);
  void EndKnockoutObject(bool strokeAlpha);
  struct KnockoutObjectScope {
    KnockoutObjectScope(RendererOutputDev* device, GfxState* state,
                        const DeviceBox* box = nullptr)
        : dev(device), open(device->BeginKnockoutObject(state, box)) {}
    ~KnockoutObjectScope() {
      if (open) dev->EndKnockoutObject(false);
    }
    KnockoutObjectScope(const KnockoutObjectScope&) = delete;
    KnockoutObjectScope& operator=(const KnockoutObjectScope&) = delete;
    RendererOutputDev* dev;
    bool open;
  };
  // The state's alphas and blend mode while an object is drawn into a layer of its own.
  struct HeldPaint {
    GfxState* state = nullptr;
    double fill = 1, stroke = 1;
    int blend = 0;  // a GfxBlendMode
  };
  void HoldPaint(GfxState* state, bool alphas, HeldPaint* held);
  void ReleasePaint(const HeldPaint& held);
  // Tiling patterns (RendererOutputDevTiles.cpp).
  bool FillWithTile(GfxState* state, GfxInterpreter* gfx, PdfObject* content, PdfDict* resources,
                    const double* m1, const double* bbox, int x0, int y0, int x1, int y1,
                    double xStep, double yStep);
  bool PlanTile(GfxState* state, const double* m1, const double* bbox, int x0, int y0, int x1,
                int y1, double xStep, double yStep, TilePlan* plan) const;

  IRenderer* renderer_;
  NSPictor::IPictorRenderer* raster_ = nullptr;  // the renderer, when it is pictor's
  long rendererType_ = 0;
  double lastTransform_[6] = {1, 0, 0, 1, 0, 0};
  NSFonts::IFontManager* fontManager_;
  XRefTable* xref_ = nullptr;
  CPdfFontList* fontList_;
  std::wstring tempFolder_;
  bool* breakFlag_ = nullptr;
  ImageCache* imageCache_ = nullptr;
  std::deque<ClipLevel> clipStack_;
  // The renderer's clip differs from the stack (less the glyphs of a text object being
  // shown): the whole stack must be re-sent.
  bool clipChanged_ = true;
  // Glyphs of the text object being shown joined the text clip: they take effect at its
  // end, and what it paints before then goes through the clip in force.
  bool textClipPending_ = false;
  long clipWork_ = 0;
  bool clipWorkExhausted_ = false;
  std::string cutShort_;
  std::exception_ptr rendererError_;
  bool inTransparencyGroup_ = false;
  bool groupIsolated_ = false;
  bool drawingSuppressed_ = false;
  bool softMaskGroupEnded_ = false;
  std::vector<bool> softMaskGroupStack_;
  // The raster renderer's open groups: knockout or not, and the clip levels in force when
  // each began.
  struct RasterGroup {
    bool knockout;
    size_t clipLevels;
    bool overBackdrop;        // begun over a copy of what lies below it
    bool blended;             // and painted with a blend mode other than Normal
    bool fresh = false;       // nothing drawn yet (a fill and stroke's layer)
    bool objectOpen = false;  // an object is being drawn onto a layer of its own
    bool grey = false;        // isolated, blending in a grey space
    bool ownContext = false;  // drawn through a context of its own (onto two rasters)
    DeviceBox area = {};      // the clip's bounds when it began: what its layer can cover
  };
  DeviceBox endedGroupArea_;  // that of the group ended last, charged when it is painted
  bool holdingText_ = false;  // a text-showing operator's glyphs are held (DrawHeldText)
  std::vector<HeldGlyph> heldGlyphs_;
  bool fillStrokeOpen_ = false;
  bool fillStrokeBoxed_ = false;  // its layer has a clip of its own
  HeldPaint fillStrokePaint_;
  HeldPaint knockoutPaint_;
  bool knockoutTextOpen_ = false;    // a text-showing operator draws onto a layer of its own
  bool knockoutStrokeText_ = false;  // and is added with the stroke alpha
  std::vector<RasterGroup> rasterGroups_;
  double knockoutPixels_ = 0;
  bool knockoutsExhausted_ = false;
  bool knockoutBoxed_ = false;  // the open knockout object's layer has a clip of its own
  bool textOnly_ = false;
  bool inTile_ = false;  // a pattern cell is being drawn onto a tile
  // An image mask filled with a pattern joined a glyph's text clip (or could not be had):
  // the pattern fill's paths wait until the state saved before it (clip level
  // imageMaskSoftMaskLevel_) is restored, not at the restores of the pattern's own cells.
  bool imageMaskSoftMask_ = false;
  size_t imageMaskSoftMaskLevel_ = 0;
  int type3Depth_ = 0;  // Type 3 glyph procedures being run
  // The glyphs whose procedures are being run, innermost last, with the masks each drew.
  struct Type3Glyph {
    PdfFontKey font;
    unsigned code;
    int masks;
    int render;                      // the text render mode
    size_t textLevel;                // the clip level the text is shown in
    bool coloured = false;           // began with d0: paints its own colours, joins no clip
    GlyphMaskCache::Matrix start{};  // the CTM the procedure began with
    // The matrices its cm operators concatenated, the length of that list at each of its
    // saves not yet restored, and what it painted (no cover: nothing to paint again).
    std::vector<GlyphMaskCache::Matrix> concat;
    std::vector<size_t> saved;
    bool lost = false;  // more matrices were concatenated than are followed
    GlyphMaskCache::Painted painted;
    // Began with d1 and shown in a mode that only fills: its strokes take the fill colour.
    bool strokesInFill = false;
    bool uncoloured = false;  // began with d1
    // Every fill of its procedure went through the kept shapes: those, in glyph space.
    bool shapesOnly = true;
    Type3OutlineCache::Shapes shapes;
  };
  std::vector<Type3Glyph> type3Glyphs_;
  GlyphMaskCache glyphMasks_;
  Type3OutlineCache glyphOutlines_;
  // The rectangles of the glyph masks that joined text clips on this page.
  std::map<GlyphMaskCache::Key, std::shared_ptr<const CoverageRects>> glyphMaskRects_;
  // The font entry drawChar used last, by its font's reference.
  PdfFontKey lastKey_{PdfRef{-1, -1}};
  const PdfFontEntry* lastEntry_ = nullptr;
  // The font entries whose files this draw has found in place.
  std::set<const PdfFontEntry*> fontFilesSeen_;
  // The blending spaces of the soft-mask groups begun and not yet made masks (nested
  // masks end first): each backdrop colour's space.
  std::vector<std::unique_ptr<GfxColorSpace>> softMaskSpaces_;
};

}  // namespace Lectio

#endif  // LECTIO_READER_RENDEREROUTPUTDEV_H
