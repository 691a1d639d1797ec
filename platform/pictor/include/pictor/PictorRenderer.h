// The raster renderer: an IRenderer that draws into a CBgraFrame over cairo.
//
// Coordinates arrive in millimetres, y downwards, under the renderer's transform; the
// frame's pixels cover put_Width x put_Height millimetres. Glyphs come from the font file
// put_FontPath names (FreeType through cairo), or from the program in memory put_FontProgram
// gives, or from the installed face fontconfig matches for put_FontName when no path is set.
//
// Owner: the caller, one renderer per thread; it draws into a frame it does not own, which
// must outlive it. Failure: operations answer 0 (S_OK) or 1 and never throw; a frame too
// large for the raster bound or without pixels is refused by CreateFromBgraFrame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "pictor/IRenderer.h"

class CBgraFrame;

namespace NSPictor {

// Blend modes of the renderer, in the order of the PDF blend-mode names.
enum BlendMode {
  kBlendNormal = 0,
  kBlendMultiply,
  kBlendScreen,
  kBlendOverlay,
  kBlendDarken,
  kBlendLighten,
  kBlendColorDodge,
  kBlendColorBurn,
  kBlendHardLight,
  kBlendSoftLight,
  kBlendDifference,
  kBlendExclusion,
  kBlendHue,
  kBlendSaturation,
  kBlendColor,
  kBlendLuminosity,
};

// A shading brush: the colours of a PDF shading sampled into tables or meshes, in the user
// space (millimetres) of the path it fills. Colours are words whose bytes in memory order are
// blue, green, red, alpha (straight alpha).
struct ShadingBrushInfo {
  enum Kind { kFunction = 0, kAxial = 1, kRadial = 2, kTriangles = 3, kPatches = 4 };
  Kind kind = kAxial;
  // Axial and radial: 256 colours from the start (t0) to the end (t1) of the parameter.
  // Function: 256 rows of 256 colours over the domain, row by row from y0.
  std::vector<uint32_t> table;
  double domain[4] = {0, 1, 0, 1};          // function: x0, x1, y0, y1
  double matrix[6] = {1, 0, 0, 1, 0, 0};    // function: domain space to user space
  double coords[6] = {0, 0, 0, 0, 0, 0};    // axial: x0 y0 x1 y1; radial: x0 y0 r0 x1 y1 r1
  bool extend[2] = {false, false};
  struct Vertex {
    double x, y;
    uint32_t colour;
  };
  std::vector<Vertex> triangles;  // three per triangle
  struct Patch {
    double x[4][4], y[4][4];  // the 16 control points, p00 to p33
    uint32_t colour[4];       // at p00, p03, p33 and p30
  };
  std::vector<Patch> patches;
};

// Brush types of the shading brush (put_BrushType), one per shading family.
constexpr long c_BrushTypeShadingFunction = 6000;
constexpr long c_BrushTypeShadingRadial = 6001;
constexpr long c_BrushTypeShadingAxial = 6004;
constexpr long c_BrushTypeShadingTriangles = 6005;
constexpr long c_BrushTypeShadingPatches = 6007;

// The brush type that fills with the last finished tile (IPictorRenderer::EndTile).
constexpr long c_BrushTypeTile = 6010;

// A tile: one cell of a repeated drawing, and where its copies go. The cell's box (page
// millimetres) is that of copy (x0, y0); copy (i, j) lies at i stepX + j stepY from
// `origin` (page millimetres), for i in [x0, x1) and j in [y0, y1), painted row by row (j),
// each row from x0 up, later copies over earlier ones. The cell is drawn once, at the
// origin's place within a device pixel, and each copy is moved by whole pixels to the pixel
// its own place falls in: with steps of whole pixels every copy lies exactly at its place,
// otherwise up to a pixel before it, and all copies look alike (lines stay as crisp as the
// origin's).
struct TileInfo {
  double box[4] = {0, 0, 0, 0};  // left, top, right, bottom
  double stepX[2] = {0, 0}, stepY[2] = {0, 0};
  double origin[2] = {0, 0};  // where copy (0, 0) lies
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// CommandLong(kCommandDarkMode, 1) switches dark mode on (0 off): the colours of pens, solid
// and gradient brushes and text are drawn with their lightness turned over into the range
// from the dark page grey to white, hue and saturation kept, so white fills become the dark
// page and black text turns white. Pictures and shadings are drawn as they are.
constexpr long kCommandDarkMode = 8;
constexpr int kDarkPageGrey = 58;
// The colour dark mode draws for `colour` (R | G << 8 | B << 16; the top byte is kept).
long DarkModeColour(long colour);

// How a finished group becomes a soft mask: by the luminosity of the group drawn over an
// opaque backdrop colour, or by the group's alpha; each mask value then goes through the
// transfer table.
struct SoftMaskInfo {
  bool luminosity = true;
  long backdrop = 0;  // R | G << 8 | B << 16; the luminosity mask's colour outside the group
  uint8_t transfer[256];
  SoftMaskInfo() {
    for (int i = 0; i < 256; ++i) transfer[i] = uint8_t(i);
  }
};

// How an upright picture meets the pixel grid: it covers every device pixel its area
// touches (the default), or its edges go to the nearest pixel edges (glyph bitmaps drawn
// near their own size, which widening would make a column and a row bolder).
enum class PictureEdges { kCoverTouched, kNearest };

// The samples [left, left + width) x [top, top + height) of a picture.
struct PictureWindow {
  int32_t left = 0, top = 0, width = 0, height = 0;
};

// Coverage samples: one byte a sample (0 covers nothing, 255 all), `width` x `height`, rows top
// first and `width` bytes apart. `owner` keeps them alive and unchanged: while the renderer
// holds it, their address names the same samples.
struct CoverageSamples {
  std::shared_ptr<const void> owner;
  const uint8_t* samples = nullptr;
  int32_t width = 0, height = 0;
};

// A path filled in one colour whose coverage the raster renderer may keep at device size
// (FillKeptShape): its moves, lines, curves and closes in the user space of the renderer's
// transform (millimetres), and its fill rule. `digest` is ShapeDigest of the rest, set once
// the shape is complete, so that a fill does not hash the path again; a digest that does
// not match only costs the kept coverage (shapes are compared whole).
struct KeptShape {
  enum class Op : uint8_t { kMove, kLine, kCurve, kClose };
  std::vector<Op> ops;
  std::vector<double> coords;  // x, y: one point for a move or a line, three for a curve
  bool evenOdd = false;
  uint64_t digest = 0;
  bool SamePath(const KeptShape& o) const {
    return evenOdd == o.evenOdd && ops == o.ops && coords == o.coords;
  }
};
uint64_t ShapeDigest(const KeptShape& shape);

class IPictorRenderer : public IRenderer {
 public:
  // The largest raster accepted: 2^28 pixels (1 GiB of 32-bit samples), each side at most
  // 2^16 pixels. A frame (one band of a raster) has at most kMaxFrameSide pixels a side:
  // cairo makes surfaces of 32,767 but paints pictures, gradients and groups on them wrongly
  // (nothing at all); DrawPagePixels draws larger rasters in bands, and a tile's raster
  // keeps to kMaxFrameSide too.
  static constexpr uint64_t kMaxPixels = uint64_t(1) << 28;
  static constexpr int32_t kMaxPageSide = 1 << 16;
  static constexpr int32_t kMaxSide = 32767;
  static constexpr int32_t kMaxFrameSide = 32766;
  // Pictures and coverage with a side beyond kMaxSourceSide reach cairo in pieces, averaged
  // in blocks of at most a device pixel where they are drawn reduced (cairo's filter draws
  // nothing where its reach passes 32,767 samples).
  static constexpr int32_t kMaxSourceSide = 1 << 14;

  // Draws into `frame` from now on (32-bit blue-green-red-alpha rows, top row first; the
  // frame's stride 0 or 4 x width). False, with nothing changed, for a frame without
  // pixels or beyond the bounds above.
  virtual bool CreateFromBgraFrame(CBgraFrame* frame) = 0;
  // The same for one band of a page raster of pageWidth x pageHeight pixels: the frame
  // holds its pixels from column `left` and row `top` (its stride may be the raster's),
  // and the page's millimetres cover the whole raster. False also for a band that does not
  // lie inside the raster.
  virtual bool CreateFromBgraBand(CBgraFrame* frame, int32_t pageWidth, int32_t pageHeight,
                                  int32_t left, int32_t top) = 0;
  // Fills the whole frame with one colour (R | G << 8 | B << 16) and alpha.
  virtual void Clear(long colour, long alpha) = 0;
  virtual long put_BlendMode(long mode) = 0;
  // The edge rule of the pictures drawn from now on (kept until changed).
  virtual long put_PictureEdges(PictureEdges edges) = 0;
  // Whether the pictures drawn from now on are enlarged smoothly, their samples blended
  // between the samples' centres, as a PDF image's Interpolate flag asks (kept until
  // changed; off: enlarged samples stay square). Coverage (FillCoverage) is not smoothed.
  virtual long put_PictureSmoothing(bool smooth) = 0;
  // Paints `colour` (R | G << 8 | B << 16) at `alpha` through the coverage stretched over
  // the rectangle (x, y, w, h) under the transform: the pixels DrawImage gives a picture of
  // that colour whose alpha is the coverage (same edge rule, filter, clip, soft mask and
  // blend mode), dark mode leaving the colour as it is. Coverage drawn upright (or turned a
  // quarter) is reduced to device pixels once per size (kept up to kMaxKeptCoverageBytes for
  // the renderer's life; the reduction may differ from DrawImage's, which varies with where
  // the picture falls, by a level or two, or by a sample edge where one falls on a pixel
  // centre), and fills in one colour wait to be drawn as one fill before anything else is
  // drawn or the pixels are handed out. Answers 1, drawing nothing, for samples beyond the
  // picture bounds or an empty rectangle.
  static constexpr uint64_t kMaxKeptCoverageBytes = uint64_t(8) << 20;
  virtual long FillCoverage(const CoverageSamples& coverage, long colour, long alpha, double x,
                            double y, double w, double h) = 0;
  // Fills the shape with the solid brush as DrawPath fills it (rule, clip, soft mask, blend
  // mode, dark mode), its origin moved to the nearest quarter device pixel: the coverage is
  // made once per shape, linear part of the transform and quarter-pixel phase, kept on the
  // calling thread for all its raster renderers (at most kMaxKeptShapeBytes, a shape at most
  // kMaxKeptShapeSide device pixels a side), laid at whole pixels, and fills in one paint
  // gather into one masked fill as FillCoverage's do. Answers 1, drawing nothing, when the
  // shape is not filled so: the brush is not solid, the transform singular, a clip being
  // recorded, the shape empty, too large or placed too far off.
  static constexpr int32_t kMaxKeptShapeSide = 256;
  static constexpr uint64_t kMaxKeptShapeBytes = uint64_t(8) << 20;
  virtual long FillKeptShape(const KeptShape& shape) = 0;
  // The shading the brush types 6000 to 6007 fill with (kept until the next one).
  virtual long put_ShadingBrush(const ShadingBrushInfo& info) = 0;
  // The part of a picture of `width` x `height` samples, drawn as DrawImage draws it over
  // (x, y, w, h), whose samples can reach a pixel inside the current clip and the frame (with
  // room for the filter), so that a caller may read only those: the whole picture when that
  // cannot be told, empty (width 0) when no pixel can show.
  virtual PictureWindow VisiblePart(uint32_t width, uint32_t height, double x, double y,
                                    double w, double h) = 0;
  // DrawImage of a picture of `width` x `height` samples of which `image` holds only the part
  // `window` (as VisiblePart gave it for the same transform, clip and frame): every pixel it
  // can reach is drawn as the whole picture would draw it. Answers 1 for a window that does
  // not lie inside the picture or does not match the image's size.
  virtual long DrawImagePart(IGrObject* image, const PictureWindow& window, uint32_t width,
                             uint32_t height, double x, double y, double w, double h) = 0;
  // A picture whose alpha has samples of its own: the colours of `image` (its alpha left
  // out) painted through `alpha`, both stretched over (x, y, w, h) under the transform, each
  // on its own grid, so that the sample edges of each fall where DrawImage would put them
  // (smoothing, when on, blends the colours only). Answers 1, drawing nothing, for sizes
  // beyond the picture bounds or kMaxSourceSide, or samples enlarged so far that they are
  // drawn as shapes: the caller then combines the two itself.
  virtual long DrawImageThroughAlpha(IGrObject* image, const CoverageSamples& alpha, double x,
                                     double y, double w, double h) = 0;
  // The current font's program in memory (null: none). While one is set, the font path
  // (put_FontPath) names these bytes rather than a file: the face is made from them and
  // kept for that path and these bytes (the same bytes given again find it); the renderer
  // and its kept faces hold a reference on them, so they are freed with the last face.
  virtual long put_FontProgram(std::shared_ptr<const unsigned char> bytes, size_t length) = 0;
  // Pixels per millimetre of the frame, for callers that sample pictures of their own.
  virtual double GetPixelsPerMillimetre() const = 0;
  // Pixels of the layers made so far (groups, drawing under soft masks or non-separable
  // blend modes, knockout composition): the work transparency has cost, for callers that
  // watch it.
  virtual uint64_t LayerPixels() const = 0;
  // Ends drawing: the frame's samples become straight (not premultiplied) alpha. Asked again
  // with no Clear between, it leaves them as they are.
  virtual void Finish() = 0;

  // Transparency groups and soft masks. BeginGroup sends all drawing to a new transparent
  // layer (groups nest up to kMaxGroupDepth; deeper ones draw straight onto the layer
  // below); EndGroup closes the newest layer and keeps it for one of the two calls that
  // follow: PaintGroup composes it onto what lies below with the brush alpha, the blend mode
  // and the current soft mask; UseGroupAsSoftMask makes it the soft mask of all later
  // drawing. ClearSoftMask drops the mask; SaveSoftMask and RestoreSoftMask keep it with the
  // caller's graphics state. Answers 1 when there is nothing to act on, and
  // UseGroupAsSoftMask also when the masks alive at once (current and saved, one byte a
  // pixel) would pass 256 MiB: the drawing then keeps the mask it had.
  // BeginBackdropGroup is BeginGroup for a group that sees what lies below (non-isolated):
  // its layer starts as a copy of it, so blend modes inside mix with it. For a group painted
  // with the normal blend mode (`blended` false) PaintGroup puts the layer back over it in
  // proportion to the brush alpha and the soft mask; for one painted with another mode the
  // layer also keeps the group's own coverage, and EndGroup takes what lay below back out of
  // its colours, so that PaintGroup composes it as an isolated group's; such a group draws
  // through a context of its own, which takes the clip afresh. Inside one, the groups begun
  // this way, with either mode, are made the same way. A layer that holds what lay below,
  // painted under a soft mask, replaces what is there in proportion to the mask and the
  // alpha.
  // PaintGroupKnockingOut composes the ended layer as one object of a knockout group: what
  // lies below is taken away where the layer covers (its alpha taken as the object's
  // shape; with `wholeShape`, every pixel the layer holds any alpha in is wholly covered, as
  // for a nested group whose alpha is its objects' opacity as well as their shape), and the
  // layer put there in proportion to the brush alpha and the soft mask; on
  // a layer that began as a copy of what lay below it (BeginBackdropGroup, Normal), over
  // that copy with the blend mode. HasSoftMask tells whether drawing goes through a soft
  // mask. BeginGroupOverKnockoutStart is BeginBackdropGroup(true) for a group drawn in such a
  // layer as one object of a knockout group: it sees what lay below that layer.
  // PaintGroupKnockingOut onto the layer of a blended group (two rasters) starts both again
  // where the ended layer's shape lies, the colours from what that group began from, and
  // paints the layer there as PaintGroup does.
  // PaintGroupKeepingShape is PaintGroup for a group nested in one object of a knockout
  // group: the layer's whole shape is also kept beside the layer below, whose own whole
  // shape then holds it however little alpha the opacities on the way leave (a group's
  // opacity is not its shape); PaintGroupKnockingOut with `wholeShape` keeps it too.
  // GreyEndedGroup turns the ended layer's colours into their grey (0.30 R + 0.59 G +
  // 0.11 B), alpha kept, for an isolated group that blends in a grey space; answers 1 when
  // no layer has ended.
  static constexpr int kMaxGroupDepth = 64;

  // Tiles: drawing between BeginTile and EndTile goes onto the tile's own raster (the
  // cell's box at the page's resolution) instead of the frame, through the same transforms.
  // The page's clips and soft mask do not reach it; groups, masks and clips begun inside end
  // with the tile. EndTile keeps the tile for brush type c_BrushTypeTile: a fill with it
  // paints the copies, each moved by whole pixels (TileInfo), inside the path and the clip.
  // BeginTile answers 1, changing nothing, when a tile is already open, the raster would pass
  // kMaxTilePixels (16 MiB) or the copies kMaxTileCopies; EndTile answers 1 without an
  // open tile. The copies are laid out in bands of at most kMaxTileBandPixels (1 MiB), so a
  // page-wide fill holds a few rows of copies beside the page, not a second page.
  static constexpr uint64_t kMaxTilePixels = uint64_t(1) << 22;
  static constexpr uint64_t kMaxTileCopies = uint64_t(1) << 20;
  static constexpr uint64_t kMaxTileBandPixels = uint64_t(1) << 18;
  virtual long BeginTile(const TileInfo& info) = 0;
  virtual long EndTile() = 0;
  virtual long BeginGroup() = 0;
  virtual long BeginBackdropGroup(bool blended) = 0;
  virtual long BeginGroupOverKnockoutStart() = 0;
  virtual long EndGroup() = 0;
  virtual long PaintGroup() = 0;
  virtual long PaintGroupKnockingOut(bool wholeShape) = 0;
  virtual long PaintGroupKeepingShape() = 0;
  virtual long GreyEndedGroup() = 0;
  virtual bool HasSoftMask() const = 0;
  virtual long UseGroupAsSoftMask(const SoftMaskInfo& info) = 0;
  virtual long ClearSoftMask() = 0;
  virtual long SaveSoftMask() = 0;
  virtual long RestoreSoftMask() = 0;
};

// A new raster renderer (reference count 1; Release frees it).
IPictorRenderer* Create();

}  // namespace NSPictor
