// The device context of a metafile's playback and its drawing onto an IRenderer: what the
// WMF and EMF record players share. Points arrive in the metafile's logical units; the
// context maps them through the world transform (EMF) and the window and viewport to the
// picture's units, and those onto the target rectangle in millimetres.
//
// Owner: the player, for one playback. Thread: the player's. Failure: none; drawing with
// values that are not finite draws nothing.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ImageDecoders_p.h"

class IRenderer;
namespace NSFonts {
class IFontManager;
}

namespace NSPictorMeta {

struct Point {
  double x = 0;
  double y = 0;
};

struct Rect {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
  double Width() const { return right - left; }
  double Height() const { return bottom - top; }
};

// Pen styles, brush styles and text alignment bits as the metafiles write them.
enum PenStyle { kPenSolid = 0, kPenDash = 1, kPenDot = 2, kPenDashDot = 3, kPenDashDotDot = 4, kPenNull = 5 };
enum BrushStyle { kBrushSolid = 0, kBrushNull = 1, kBrushHatched = 2, kBrushPattern = 3 };
enum TextAlign : uint32_t { kAlignRight = 2, kAlignCentre = 6, kAlignBottom = 8, kAlignBaseline = 24 };

struct Pen {
  int style = kPenSolid;  // the dash kind (low four bits) with the end-cap and join bits
  double width = 0;  // logical units; 0: the thinnest line
  uint32_t colour = 0;
};

struct Brush {
  int style = kBrushSolid;
  uint32_t colour = 0xFFFFFF;
};

struct Font {
  double height = 0;  // logical units; negative: the em height, positive: the cell height
  int weight = 400;
  bool italic = false;
  bool underline = false;
  bool strikeout = false;
  double escapement = 0;  // tenths of a degree, anticlockwise
  std::wstring face = L"Arial";
};

// One step of a path: a move, a line, a cubic curve (three points: two controls and the
// end) or the close of the figure.
struct PathStep {
  enum Kind : uint8_t { kMove, kLine, kCurve, kClose } kind = kMove;
  std::array<Point, 3> points{};
};
using PathSteps = std::vector<PathStep>;

// A clip: closed figures in picture units, kept inside (or, `exclude`, outside).
struct ClipShape {
  PathSteps steps;
  bool winding = false;
  bool exclude = false;
};

// How a new clip meets the clip in force (the metafiles' region modes).
enum ClipMode { kClipAnd = 1, kClipOr = 2, kClipXor = 3, kClipDiff = 4, kClipCopy = 5 };

// A logical palette's colours (COLORREFs); palettes are shared by the object table and the
// device contexts that selected them, so that later changes reach both.
using Palette = std::shared_ptr<std::vector<uint32_t>>;

struct DcState {
  Pen pen;
  Brush brush;
  Font font;
  uint32_t textColour = 0;
  uint32_t textAlign = 0;
  bool winding = false;  // polygon fill rule: false alternate (even-odd)
  Point position;
  Point windowOrg, windowExt{1, 1};
  Point viewportOrg, viewportExt{1, 1};
  // Whether the window and viewport extents scale (the anisotropic and isotropic mapping
  // modes); the origins always apply.
  bool useExtents = false;
  std::array<double, 6> world{1, 0, 0, 1, 0, 0};
  // Shared, so that saving a state does not copy its clips.
  std::vector<std::shared_ptr<const ClipShape>> clips;
  Palette palette;  // null: the default palette
};

class Painter {
 public:
  // The picture's frame (`frame`, picture units) fills (x, y, w, h) on the renderer. Text
  // names its faces through `fonts` when given (not owned; the renderer then gets the face's
  // file), else by name alone.
  Painter(IRenderer* renderer, const Rect& frame, double x, double y, double w, double h,
          NSFonts::IFontManager* fonts = nullptr);

  DcState& State() { return state_; }
  void Save();
  // Restores the state saved `back` levels up (negative, relative) or at index `back`
  // (positive, absolute, from 1). False when there is no such state.
  bool Restore(int back);

  // Logical units to picture units, and a logical length (for pens and fonts).
  Point ToPicture(Point logical) const;
  double ScaleToPicture() const;

  // The path bracket: between BeginPath and EndPath shapes add figures to the path instead
  // of being drawn. The path holds at most kMaxPathSteps steps; more are dropped.
  static constexpr size_t kMaxPathSteps = size_t(1) << 20;
  // The clips in force hold at most this many steps (a clip beyond leaves them as they
  // were), and one playback sends at most kMaxSentSteps steps to the renderer (paths past
  // them are sent empty): clips are sent again after every change, and a file may change
  // them often.
  static constexpr size_t kMaxClipSteps = size_t(1) << 16;
  static constexpr uint64_t kMaxSentSteps = uint64_t(1) << 27;
  void BeginPath();
  void EndPath() { pathOpen_ = false; }
  void AbortPath();
  void CloseFigure();
  // Moves the current position; in a path the next line starts a new figure.
  void MoveTo(Point logical);
  // Steps in logical units drawn with the pen (or added to the path). `fromPosition`: they
  // continue from the current position (a first line or curve starts there) and move it to
  // their last point.
  void Trace(const PathSteps& logical, bool fromPosition);
  // Paints the path (fill figures closed, strokes them as they are) and discards it.
  void PaintPath(bool fill, bool stroke);
  void FlattenPath();
  // The path becomes what stroking it with the current pen covers.
  void WidenPath();
  // The path (then discarded) or rectangles in picture units meet the clip by `mode`; no
  // rectangles with kClipCopy: no clip.
  void ClipPath(int mode);
  void ClipRegion(const std::vector<Rect>& rects, int mode);
  // Rectangles in picture units filled with a brush, framed with it (a border `w` by `h`
  // logical units inside each rectangle) or inverted.
  void FillRegion(const std::vector<Rect>& rects, const Brush& brush);
  void FrameRegion(const std::vector<Rect>& rects, const Brush& brush, double w, double h);
  void InvertRegion(const std::vector<Rect>& rects);
  // A COLORREF made an RGB colour: palette indices (high byte 1) through the selected
  // palette; indices past its end show its first colour.
  uint32_t Colour(uint32_t colourRef) const;
  // The selected palette's entry (black past its end).
  uint32_t PaletteEntry(uint32_t index) const;

  void Polyline(const std::vector<Point>& points);
  void Polygons(const std::vector<std::vector<Point>>& polygons);
  void Rectangle(const Rect& box, bool stroke = true);
  void RoundRect(const Rect& box, double cornerW, double cornerH);
  void Ellipse(const Rect& box);
  enum class ArcKind { kArc, kChord, kPie };
  void Arc(const Rect& box, Point start, Point end, ArcKind kind);
  void Text(Point at, const std::wstring& text);
  // A picture (its pixels handed over) stretched over the logical rectangle.
  void Picture(NSPictorDecode::Raster&& raster, const Rect& destination);
  // Clip rectangles in logical units, intersected with what is there.
  void ClipRectangle(const Rect& box, bool exclude);
  // Leaves the renderer without the picture's clip.
  void EndPlayback();

 private:
  Point ToMm(Point logical) const { return PictureToMm(ToPicture(logical)); }
  Point PictureToMm(Point picture) const;
  double LengthToMm(double logical) const;
  void AddToPath(const PathSteps& steps);
  void SendSteps(const PathSteps& steps);
  void PaintSteps(const PathSteps& steps, bool fill, bool stroke);
  // Paints rectangles in picture units with `brush`, winding, no pen.
  void PaintRects(const std::vector<Rect>& rects, const Brush& brush);
  void CombineClip(ClipShape shape, int mode);
  void ApplyClip();
  void SendClip(const ClipShape& clip);
  void SetPen();
  bool StrokeWanted() const { return (state_.pen.style & 0xF) != kPenNull; }
  bool FillWanted() const {
    return state_.brush.style != kBrushNull && state_.brush.style != kBrushPattern;
  }
  // The path bracket around a painted shape; false (and nothing sent) when neither the
  // fill nor the stroke is wanted, which clears them.
  bool BeginPaint(bool closed, bool* fill, bool* stroke);
  void EndPaint(bool fill, bool stroke);
  // Sends closed or open figures (logical points) and paints them.
  void Paint(const std::vector<std::vector<Point>>& figures, bool closed, bool fill, bool stroke);

  // The font of the state for the renderer: by name, and by file when `fonts_` finds it.
  void PutFont(const Font& font, double em);

  IRenderer* renderer_;
  NSFonts::IFontManager* fonts_;
  Rect frame_;
  double x_, y_, w_, h_;
  DcState state_;
  std::vector<DcState> saved_;
  bool clipApplied_ = true;  // nothing to clip at the start
  bool clipSent_ = false;
  // The renderer's clip: the first sentClips_ clips of a state whose last one is lastSent_
  // (held, so that its address names no other shape while compared).
  size_t sentClips_ = 0;
  std::shared_ptr<const ClipShape> lastSent_;
  uint64_t sentSteps_ = 0;
  PathSteps path_;      // picture units
  bool pathOpen_ = false;
  bool figureOpen_ = false;  // a line from the position continues the path's last figure
  // The pen a widened path was widened with (its width > 0): filling such a path strokes
  // it with that pen in the brush's colour.
  Pen widenedBy_;
  bool widened_ = false;
};

// The twenty colours of the default palette.
extern const uint32_t kDefaultPalette[20];

// A rectangle as one closed figure.
PathSteps RectangleSteps(const Rect& box);

// Points of an elliptic arc of `box` from the angle of `start` to that of `end`,
// anticlockwise as seen on the page (the metafiles' default direction).
std::vector<Point> ArcPoints(const Rect& box, Point start, Point end);

}  // namespace NSPictorMeta
