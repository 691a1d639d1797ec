// EMF records onto the painter. Each record is a type and a byte size (both 32-bit); its
// offsets count from the record's start. Sizes, counts and inner offsets are checked
// against the record before anything is read.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "MetafileRecords_p.h"

namespace NSPictorMeta {
namespace {

// The type and size fields, and so the least size a record can have.
constexpr uint64_t kRecordHead = 8;
// This top bit in a handle marks a stock object, so 0x80000007 is stock object 7 and is not looked
// up in the object table.
constexpr uint32_t kStockObject = 0x80000000;

// The record numbers as the file stores them. kHeader has no entry in kHandlers, since its values
// are read by ReadEmfFrame, and kEof is handed to PlayRecord separately.
enum Record : uint32_t {
  kHeader = 1,
  kPolyBezier = 2,
  kPolygon = 3,
  kPolyline = 4,
  kPolyBezierTo = 5,
  kPolylineTo = 6,
  kPolyPolygon = 8,
  kSetWindowExt = 9,
  kSetWindowOrg = 10,
  kSetViewportExt = 11,
  kSetViewportOrg = 12,
  kEof = 14,
  kSetMapMode = 17,
  kSetPolyFillMode = 19,
  kSetTextAlign = 22,
  kSetTextColor = 24,
  kMoveTo = 27,
  kExcludeClipRect = 29,
  kIntersectClipRect = 30,
  kSaveDc = 33,
  kRestoreDc = 34,
  kSetWorldTransform = 35,
  kModifyWorldTransform = 36,
  kSelectObject = 37,
  kCreatePen = 38,
  kCreateBrush = 39,
  kDeleteObject = 40,
  kSelectPalette = 48,
  kCreatePalette = 49,
  kSetPaletteEntries = 50,
  kResizePalette = 51,
  kEllipse = 42,
  kRectangle = 43,
  kRoundRect = 44,
  kArc = 45,
  kChord = 46,
  kPie = 47,
  kLineTo = 54,
  kPolyDraw = 56,
  kBeginPath = 59,
  kEndPath = 60,
  kCloseFigure = 61,
  kFillPath = 62,
  kStrokeAndFillPath = 63,
  kStrokePath = 64,
  kFlattenPath = 65,
  kWidenPath = 66,
  kSelectClipPath = 67,
  kAbortPath = 68,
  kFillRgn = 71,
  kFrameRgn = 72,
  kInvertRgn = 73,
  kPaintRgn = 74,
  kExtSelectClipRgn = 75,
  kStretchDibits = 81,
  kCreateFont = 82,
  kExtTextOutW = 84,
  kPolyBezier16 = 85,
  kPolygon16 = 86,
  kPolyline16 = 87,
  kPolyBezierTo16 = 88,
  kPolylineTo16 = 89,
  kPolyPolygon16 = 91,
  kPolyDraw16 = 92,
  kExtCreatePen = 95,
};

// Point kinds of the poly-draw records; the close bit may join a line or the last point
// of a curve.
enum PointKind : uint8_t { kPointClose = 1, kPointLine = 2, kPointCurve = 4, kPointMove = 6 };

// Joined with kStockObject this makes the handle that takes the selected palette away again.
constexpr uint32_t kStockDefaultPalette = 15;
// The most colours a logical palette holds.
constexpr uint32_t kMaxPaletteEntries = 1024;
// The header before a region's rectangles.
constexpr uint32_t kRegionHeader = 32;
// The colour-table usage of a DIB whose table holds palette indices.
constexpr uint32_t kDibPaletteColours = 1;

// One entry of the handle table. The kind tells which of the members was filled in; the others
// keep their defaults, so check it before reading one.
struct EmfObject {
  enum Kind { kPen, kBrush, kFont, kPalette } kind = kPen;
  Pen pen;
  Brush brush;
  Font font;
  Palette palette;
};

// The stock brushes: white, light grey, grey, dark grey, black and none.
bool StockBrush(uint32_t stock, Brush* brush) {
  // The three colour bytes of each grey are equal, so the channel order does not matter here. For
  // a stock number that is no brush, the caller's brush is left untouched.
  static const uint32_t kBrushGreys[] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000};
  if (stock <= 4) *brush = {kBrushSolid, kBrushGreys[stock]};
  else if (stock == 5) *brush = {kBrushNull, 0};
  else return false;
  return true;
}

using Matrix = std::array<double, 6>;

// a then b: points go through a first.
Matrix Multiply(const Matrix& a, const Matrix& b) {
  // A point (x, y) becomes (x*m[0] + y*m[2] + m[4], x*m[1] + y*m[3] + m[5]). The shift of a goes
  // through b's scale before b's own shift is added, so swapping the arguments gives another
  // result.
  return {a[0] * b[0] + a[1] * b[2],        a[0] * b[1] + a[1] * b[3],
          a[2] * b[0] + a[3] * b[2],        a[2] * b[1] + a[3] * b[3],
          a[4] * b[0] + a[5] * b[2] + b[4], a[4] * b[1] + a[5] * b[3] + b[5]};
}

// Turns records into painter calls. Modes and selected objects are written to the painter's state,
// while made objects stay in this class's own table, which SaveDc and RestoreDc do not touch. One
// player serves a whole file, because later records refer to handles made by earlier ones.
class EmfPlayer {
 public:
  explicit EmfPlayer(Painter& painter) : painter_(painter) {}
  bool Play(uint32_t type, RecordBytes& r);

 private:
  // Each record type has one handler; a type without one is skipped.
  using Entry = RecordHandler<EmfPlayer, uint32_t>;
  static const Entry kHandlers[];

  DcState& State() { return painter_.State(); }
  Point PointL(RecordBytes& r, uint64_t at) { return {double(r.S32(at)), double(r.S32(at + 4))}; }
  Rect RectL(RecordBytes& r, uint64_t at) {
    return {double(r.S32(at)), double(r.S32(at + 4)), double(r.S32(at + 8)), double(r.S32(at + 12))};
  }
  // Reads count points, as 16-bit pairs (4 bytes) when small, else 32-bit pairs (8 bytes). The
  // space is checked before the reserve, so a damaged count cannot ask for a huge block, and the
  // 64-bit product cannot overflow for the 32-bit counts passed in.
  std::vector<Point> Points(RecordBytes& r, uint64_t at, uint64_t count, bool small) {
    const uint64_t step = small ? 4 : 8;
    if (!r.Has(at, count * step)) return {};
    std::vector<Point> points;
    points.reserve(size_t(count));
    for (uint64_t i = 0; i < count; ++i) {
      const uint64_t p = at + i * step;
      points.push_back(small ? Point{double(r.S16(p)), double(r.S16(p + 2))} : PointL(r, p));
    }
    return points;
  }
  void PolyPolygon(RecordBytes& r, bool small);
  // The points of the poly records (count at 24, points at 28); empty when they do not fit.
  std::vector<Point> CountedPoints(RecordBytes& r, bool small) {
    // A count of zero and a count that does not fit both come back as an empty list, so callers
    // cannot tell them apart.
    const uint32_t count = r.U32(24);
    std::vector<Point> points = Points(r, 28, count, small);
    if (points.size() != count) points.clear();
    return points;
  }
  // A region's rectangles (device units) at `at`, `size` bytes; empty when damaged.
  std::vector<Rect> Region(RecordBytes& r, uint64_t at, uint64_t size);
  bool BrushOf(uint32_t index, Brush* brush);
  EmfObject* PaletteObject(uint32_t index);
  std::vector<uint8_t> PaletteDib(RecordBytes& r, uint32_t infoAt, uint32_t infoSize);
  // Keeps a made object under the handle the record names; a record cut short makes none,
  // and the table holds at most 65,536 objects.
  void Keep(RecordBytes& r, const EmfObject& object) {
    // Handlers read their fields before calling this, so Failed() covers those reads too. A handle
    // used again gets the new object in place of the old one.
    if (!r.Failed() && objects_.size() < 65536) objects_[r.U32(8)] = object;
  }
  void Transform(RecordBytes& r, bool modify);

  // The state records.
  void SetWindowExt(uint32_t, RecordBytes& r) { State().windowExt = PointL(r, 8); }
  void SetWindowOrg(uint32_t, RecordBytes& r) { State().windowOrg = PointL(r, 8); }
  void SetViewportExt(uint32_t, RecordBytes& r) { State().viewportExt = PointL(r, 8); }
  void SetViewportOrg(uint32_t, RecordBytes& r) { State().viewportOrg = PointL(r, 8); }
  // Modes 7 and 8 turn the extents on and other modes turn them off; the stored window and
  // viewport extents are not changed.
  void SetMapMode(uint32_t, RecordBytes& r) { State().useExtents = r.U32(8) == 7 || r.U32(8) == 8; }
  void SetPolyFillMode(uint32_t, RecordBytes& r) { State().winding = r.U32(8) == 2; }
  void SetTextAlign(uint32_t, RecordBytes& r) { State().textAlign = r.U32(8); }
  void SetTextColor(uint32_t, RecordBytes& r) { State().textColour = r.U32(8); }
  void MoveTo(uint32_t, RecordBytes& r) { painter_.MoveTo(PointL(r, 8)); }
  void ExcludeClipRect(uint32_t, RecordBytes& r) { painter_.ClipRectangle(RectL(r, 8), true); }
  void IntersectClipRect(uint32_t, RecordBytes& r) { painter_.ClipRectangle(RectL(r, 8), false); }
  void SaveDc(uint32_t, RecordBytes&) { painter_.Save(); }
  // The number is read as signed, because a record may name a saved state by a negative count.
  void RestoreDc(uint32_t, RecordBytes& r) { painter_.Restore(r.S32(8)); }
  void SetWorldTransform(uint32_t, RecordBytes& r) { Transform(r, false); }
  void ModifyWorldTransform(uint32_t, RecordBytes& r) { Transform(r, true); }

  // The object records.
  void SelectObject(uint32_t, RecordBytes& r);
  // Selected pens, brushes and fonts were assigned into the state and a palette is shared with it,
  // so deleting the handle does not take away what is in use. An unknown handle is ignored.
  void DeleteObject(uint32_t, RecordBytes& r) { objects_.erase(r.U32(8)); }
  void CreatePen(uint32_t, RecordBytes& r);
  void ExtCreatePen(uint32_t, RecordBytes& r);
  void CreateBrush(uint32_t, RecordBytes& r);
  void CreateFont(uint32_t, RecordBytes& r);
  void CreatePalette(uint32_t, RecordBytes& r);
  void SelectPalette(uint32_t, RecordBytes& r);
  void SetPaletteEntries(uint32_t, RecordBytes& r);
  void ResizePalette(uint32_t, RecordBytes& r);

  // The path records.
  void BeginPath(uint32_t, RecordBytes&) { painter_.BeginPath(); }
  void EndPath(uint32_t, RecordBytes&) { painter_.EndPath(); }
  void CloseFigure(uint32_t, RecordBytes&) { painter_.CloseFigure(); }
  void AbortPath(uint32_t, RecordBytes&) { painter_.AbortPath(); }
  void FlattenPath(uint32_t, RecordBytes&) { painter_.FlattenPath(); }
  void WidenPath(uint32_t, RecordBytes&) { painter_.WidenPath(); }
  void PaintPath(uint32_t type, RecordBytes&) {
    // The first flag fills and the second strokes: kFillPath gives true and false, kStrokePath
    // false and true, kStrokeAndFillPath true and true.
    painter_.PaintPath(type != kStrokePath, type != kFillPath);
  }
  void SelectClipPath(uint32_t, RecordBytes& r) {
    const uint32_t mode = r.U32(8);
    if (!r.Failed()) painter_.ClipPath(int(mode));
  }

  // The region records.
  void FillRegion(uint32_t type, RecordBytes& r);
  void InvertRegion(uint32_t type, RecordBytes& r);
  void ExtSelectClipRegion(uint32_t, RecordBytes& r);

  // The drawing records.
  void LineTo(uint32_t, RecordBytes& r);
  void Ellipse(uint32_t, RecordBytes& r) { painter_.Ellipse(RectL(r, 8)); }
  void Rectangle(uint32_t, RecordBytes& r) { painter_.Rectangle(RectL(r, 8)); }
  void RoundRect(uint32_t, RecordBytes& r) { painter_.RoundRect(RectL(r, 8), r.S32(24), r.S32(28)); }
  void Arc(uint32_t type, RecordBytes& r);
  void Poly(uint32_t type, RecordBytes& r);
  void PolyTo(uint32_t type, RecordBytes& r);
  void Bezier(uint32_t type, RecordBytes& r);
  void PolyDraw(uint32_t type, RecordBytes& r);
  void PolyPolygon32(uint32_t, RecordBytes& r) { PolyPolygon(r, false); }
  void PolyPolygon16(uint32_t, RecordBytes& r) { PolyPolygon(r, true); }
  void Text(uint32_t, RecordBytes& r);
  void StretchDibits(uint32_t, RecordBytes& r);

  // Held by reference, so the painter must outlive the player.
  Painter& painter_;
  // Keyed by the handle as the file gives it. The number can be any 32-bit value, so a map is used
  // instead of an array indexed by it.
  std::map<uint32_t, EmfObject> objects_;
};

// Types that share a layout share a handler, which tells them apart by the type it is given. A new
// record type needs a value in Record and a line here.
const EmfPlayer::Entry EmfPlayer::kHandlers[] = {
    {kSetWindowExt, &EmfPlayer::SetWindowExt},
    {kSetWindowOrg, &EmfPlayer::SetWindowOrg},
    {kSetViewportExt, &EmfPlayer::SetViewportExt},
    {kSetViewportOrg, &EmfPlayer::SetViewportOrg},
    {kSetMapMode, &EmfPlayer::SetMapMode},
    {kSetPolyFillMode, &EmfPlayer::SetPolyFillMode},
    {kSetTextAlign, &EmfPlayer::SetTextAlign},
    {kSetTextColor, &EmfPlayer::SetTextColor},
    {kMoveTo, &EmfPlayer::MoveTo},
    {kLineTo, &EmfPlayer::LineTo},
    {kExcludeClipRect, &EmfPlayer::ExcludeClipRect},
    {kIntersectClipRect, &EmfPlayer::IntersectClipRect},
    {kSaveDc, &EmfPlayer::SaveDc},
    {kRestoreDc, &EmfPlayer::RestoreDc},
    {kSetWorldTransform, &EmfPlayer::SetWorldTransform},
    {kModifyWorldTransform, &EmfPlayer::ModifyWorldTransform},
    {kSelectObject, &EmfPlayer::SelectObject},
    {kDeleteObject, &EmfPlayer::DeleteObject},
    {kCreatePen, &EmfPlayer::CreatePen},
    {kExtCreatePen, &EmfPlayer::ExtCreatePen},
    {kCreateBrush, &EmfPlayer::CreateBrush},
    {kCreateFont, &EmfPlayer::CreateFont},
    {kEllipse, &EmfPlayer::Ellipse},
    {kRectangle, &EmfPlayer::Rectangle},
    {kRoundRect, &EmfPlayer::RoundRect},
    {kArc, &EmfPlayer::Arc},
    {kChord, &EmfPlayer::Arc},
    {kPie, &EmfPlayer::Arc},
    {kPolygon, &EmfPlayer::Poly},
    {kPolyline, &EmfPlayer::Poly},
    {kPolygon16, &EmfPlayer::Poly},
    {kPolyline16, &EmfPlayer::Poly},
    {kPolyPolygon, &EmfPlayer::PolyPolygon32},
    {kPolyPolygon16, &EmfPlayer::PolyPolygon16},
    {kExtTextOutW, &EmfPlayer::Text},
    {kStretchDibits, &EmfPlayer::StretchDibits},
    {kPolylineTo, &EmfPlayer::PolyTo},
    {kPolylineTo16, &EmfPlayer::PolyTo},
    {kPolyBezier, &EmfPlayer::Bezier},
    {kPolyBezierTo, &EmfPlayer::Bezier},
    {kPolyBezier16, &EmfPlayer::Bezier},
    {kPolyBezierTo16, &EmfPlayer::Bezier},
    {kPolyDraw, &EmfPlayer::PolyDraw},
    {kPolyDraw16, &EmfPlayer::PolyDraw},
    {kBeginPath, &EmfPlayer::BeginPath},
    {kEndPath, &EmfPlayer::EndPath},
    {kCloseFigure, &EmfPlayer::CloseFigure},
    {kAbortPath, &EmfPlayer::AbortPath},
    {kFillPath, &EmfPlayer::PaintPath},
    {kStrokePath, &EmfPlayer::PaintPath},
    {kStrokeAndFillPath, &EmfPlayer::PaintPath},
    {kFlattenPath, &EmfPlayer::FlattenPath},
    {kWidenPath, &EmfPlayer::WidenPath},
    {kSelectClipPath, &EmfPlayer::SelectClipPath},
    {kFillRgn, &EmfPlayer::FillRegion},
    {kFrameRgn, &EmfPlayer::FillRegion},
    {kPaintRgn, &EmfPlayer::FillRegion},
    {kInvertRgn, &EmfPlayer::InvertRegion},
    {kExtSelectClipRgn, &EmfPlayer::ExtSelectClipRegion},
    {kCreatePalette, &EmfPlayer::CreatePalette},
    {kSelectPalette, &EmfPlayer::SelectPalette},
    {kSetPaletteEntries, &EmfPlayer::SetPaletteEntries},
    {kResizePalette, &EmfPlayer::ResizePalette},
};

// False tells PlayEmf to stop reading the file.
bool EmfPlayer::Play(uint32_t type, RecordBytes& r) {
  return PlayRecord(*this, kHandlers, uint32_t(kEof), type, r);
}

void EmfPlayer::LineTo(uint32_t, RecordBytes& r) {
  const Point to = PointL(r, 8);
  // The true flag makes the path go on from the current position, as for the "to" forms in Bezier.
  if (!r.Failed()) painter_.Trace({{PathStep::kLine, {to}}}, true);
}

void EmfPlayer::PolyTo(uint32_t type, RecordBytes& r) {
  const std::vector<Point> points = CountedPoints(r, type == kPolylineTo16);
  PathSteps steps;
  steps.reserve(points.size());
  for (const Point& p : points) steps.push_back({PathStep::kLine, {p}});
  painter_.Trace(steps, true);
}

// Curves of three points each: after a first point that starts them, or (the "to" forms)
// from the current position. A count that makes no whole curves draws nothing.
void EmfPlayer::Bezier(uint32_t type, RecordBytes& r) {
  const bool small = type == kPolyBezier16 || type == kPolyBezierTo16;
  const bool to = type == kPolyBezierTo || type == kPolyBezierTo16;
  const std::vector<Point> points = CountedPoints(r, small);
  // The plain forms spend point 0 on the start: 7 points make a move and two curves, while a "to"
  // form needs 6 points for two curves.
  const size_t first = to ? 0 : 1;
  // The size test must come first. With an empty list, 0 - 1 would wrap to the largest size_t,
  // which divides by 3, and points[0] would then be read from nothing.
  if (points.size() <= first || (points.size() - first) % 3 != 0) return;
  PathSteps steps;
  steps.reserve(points.size() / 3 + 1);
  if (!to) steps.push_back({PathStep::kMove, {points[0]}});
  for (size_t i = first; i + 2 < points.size(); i += 3)
    steps.push_back({PathStep::kCurve, {points[i], points[i + 1], points[i + 2]}});
  painter_.Trace(steps, to);
}

// Points with a kind byte each (after all the points); a kind out of place draws nothing.
void EmfPlayer::PolyDraw(uint32_t type, RecordBytes& r) {
  const bool small = type == kPolyDraw16;
  const std::vector<Point> points = CountedPoints(r, small);
  // The kind bytes begin where the points end: four small points fill 28 to 43, so the kinds start
  // at 44.
  const uint64_t kindsAt = 28 + uint64_t(points.size()) * (small ? 4 : 8);
  // The room for the kinds is checked once here, so the loop can read one for each point.
  if (points.empty() || !r.Has(kindsAt, points.size())) return;
  PathSteps steps;
  steps.reserve(points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    const uint8_t kind = r.U8(kindsAt + i);
    bool close = (kind & kPointClose) != 0;
    // A move is compared as a whole byte, because its value 6 holds both the line and the curve
    // bit. A 7, a move with the close bit, matches no branch and drops the record.
    if (kind == kPointMove) {
      steps.push_back({PathStep::kMove, {points[i]}});
      close = false;
    } else if ((kind & ~kPointClose) == kPointLine) {
      steps.push_back({PathStep::kLine, {points[i]}});
    } else if ((kind & ~kPointClose) == kPointCurve && i + 2 < points.size() &&
               r.U8(kindsAt + i + 1) == kPointCurve && (r.U8(kindsAt + i + 2) & ~kPointClose) == kPointCurve) {
      // The close bit counts on the third point of a curve, and one on the first is ignored. Kinds
      // 6, 4, 4, 5 give a move, a curve and a close.
      close = (r.U8(kindsAt + i + 2) & kPointClose) != 0;
      steps.push_back({PathStep::kCurve, {points[i], points[i + 1], points[i + 2]}});
      // Two more points were used; the loop's own step passes the third.
      i += 2;
    } else {
      // Steps are gathered first and traced at the end, so a bad kind late in the record leaves
      // nothing half drawn.
      return;
    }
    if (close) steps.push_back({PathStep::kClose, {}});
  }
  painter_.Trace(steps, true);
}

void EmfPlayer::Arc(uint32_t type, RecordBytes& r) {
  const Painter::ArcKind kind = type == kArc   ? Painter::ArcKind::kArc
                                : type == kPie ? Painter::ArcKind::kPie
                                               : Painter::ArcKind::kChord;
  // The box fills 8 to 23; the two points that bound the arc follow at 24 and 32.
  painter_.Arc(RectL(r, 8), PointL(r, 24), PointL(r, 32), kind);
}

void EmfPlayer::CreatePen(uint32_t, RecordBytes& r) {
  EmfObject o;
  o.kind = EmfObject::kPen;
  // The style is the low 16 bits. The width is the x of a point at 16, whose y at 20 is not used,
  // so the colour comes at 24.
  o.pen = {int(r.U32(12) & 0xFFFF), double(r.S32(16)), r.U32(24)};
  Keep(r, o);
}

void EmfPlayer::ExtCreatePen(uint32_t, RecordBytes& r) {
  EmfObject o;
  o.kind = EmfObject::kPen;
  // Four 32-bit fields about a pen bitmap come before the style, so this layout starts at 28 and
  // not at 12. Flags above the low 16 bits are dropped: 0x00010200 becomes 0x0200.
  o.pen = {int(r.U32(28) & 0xFFFF), double(r.U32(32)), r.U32(40)};
  // A pen with a null brush leaves no mark whatever its line style, so it is kept as a null pen.
  if (r.U32(36) == kBrushNull) o.pen.style = kPenNull;
  Keep(r, o);
}

void EmfPlayer::CreateBrush(uint32_t, RecordBytes& r) {
  EmfObject o;
  o.kind = EmfObject::kBrush;
  // Any style other than null becomes a solid brush in the record's colour, hatches and patterns
  // included.
  o.brush = {r.U32(12) == kBrushNull ? int(kBrushNull) : int(kBrushSolid), r.U32(16)};
  Keep(r, o);
}

void EmfPlayer::CreateFont(uint32_t, RecordBytes& r) {
  EmfObject o;
  o.kind = EmfObject::kFont;
  o.font.height = r.S32(12);
  o.font.escapement = r.S32(20);
  o.font.weight = r.S32(28);
  o.font.italic = r.U8(32) != 0;
  o.font.underline = r.U8(33) != 0;
  o.font.strikeout = r.U8(34) != 0;
  o.font.face.clear();
  // The name ends at a zero unit, after 32 units or at the end of the record. Has comes before
  // each read, so a name without a closing zero does not run past the record.
  for (uint64_t i = 0; i < 32 && r.Has(40 + 2 * i, 2) && r.U16(40 + 2 * i) != 0; ++i)
    o.font.face += wchar_t(r.U16(40 + 2 * i));
  Keep(r, o);
}

void EmfPlayer::Poly(uint32_t type, RecordBytes& r) {
  const bool small = type == kPolygon16 || type == kPolyline16;
  const uint32_t count = r.U32(24);
  const std::vector<Point> points = Points(r, 28, count, small);
  // Covers a zero count as well as one that does not fit, since Points gives an empty list for
  // both.
  if (points.empty()) return;
  if (type == kPolyline || type == kPolyline16) painter_.Polyline(points);
  else painter_.Polygons({points});
}

void EmfPlayer::PolyPolygon(RecordBytes& r, bool small) {
  const uint32_t polygons = r.U32(24), total = r.U32(28);
  if (!r.Has(32, uint64_t(polygons) * 4)) return;
  // The points follow the list of counts. With two small polygons of 3 and 4 points, the counts
  // are at 32 and 36, the first points at 40 and the second figure at 40 + 12 = 52. Both sums are
  // 64-bit, so large counts cannot wrap.
  uint64_t at = 32 + uint64_t(polygons) * 4, used = 0;
  std::vector<std::vector<Point>> figures;
  for (uint32_t i = 0; i < polygons; ++i) {
    const uint32_t count = r.U32(32 + 4ull * i);
    used += count;
    // The counts together may not exceed the record's own total. Painting waits until each figure
    // has been read, so a damaged record draws none of them.
    if (used > total) return;
    std::vector<Point> points = Points(r, at, count, small);
    if (points.size() != count) return;
    figures.push_back(std::move(points));
    at += uint64_t(count) * (small ? 4 : 8);
  }
  painter_.Polygons(figures);
}

// Stock objects: the brushes, pens and the system font a device context starts with.
void EmfPlayer::SelectObject(uint32_t, RecordBytes& r) {
  const uint32_t index = r.U32(8);
  if (index & kStockObject) {
    const uint32_t stock = index & ~kStockObject;
    // The result is not needed: for a stock number that is no brush, the state's brush stays as it
    // was.
    StockBrush(stock, &State().brush);
    if (stock == 6) State().pen = {kPenSolid, 0, 0xFFFFFF};
    if (stock == 7) State().pen = {kPenSolid, 0, 0x000000};
    if (stock == 8) State().pen = {kPenNull, 0, 0};
    return;
  }
  auto found = objects_.find(index);
  // An unknown handle leaves the current selection alone. A palette's handle changes nothing here
  // either, since palettes are chosen by SelectPalette.
  if (found == objects_.end()) return;
  const EmfObject& object = found->second;
  if (object.kind == EmfObject::kPen) State().pen = object.pen;
  if (object.kind == EmfObject::kBrush) State().brush = object.brush;
  if (object.kind == EmfObject::kFont) State().font = object.font;
}

// Accepts a stock or a made brush. On false, for an unknown handle or another kind of object, the
// caller's brush has not been changed.
bool EmfPlayer::BrushOf(uint32_t index, Brush* brush) {
  if (index & kStockObject) return StockBrush(index & ~kStockObject, brush);
  auto found = objects_.find(index);
  if (found == objects_.end() || found->second.kind != EmfObject::kBrush) return false;
  *brush = found->second.brush;
  return true;
}

std::vector<Rect> EmfPlayer::Region(RecordBytes& r, uint64_t at, uint64_t size) {
  // The least size is checked first, so that size - kRegionHeader below cannot wrap.
  if (size < kRegionHeader || !r.Has(at, size)) return {};
  const uint32_t count = r.U32(at + 8);
  // The header gives its own size at 0 and the number of rectangles at 8. Two rectangles need 32 +
  // 2 * 16 = 64 bytes; a count that asks for more than size gives an empty list before anything is
  // reserved.
  if (r.U32(at) != kRegionHeader || uint64_t(count) * 16 > size - kRegionHeader) return {};
  std::vector<Rect> rects;
  rects.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const Rect box = RectL(r, at + kRegionHeader + 16ull * i);
    // Boxes without area are left out, so a sound region can also come back empty.
    if (box.Width() > 0 && box.Height() > 0) rects.push_back(box);
  }
  return rects;
}

// Fill and paint regions (the record's brush, or the selected one) and frame them.
void EmfPlayer::FillRegion(uint32_t type, RecordBytes& r) {
  const uint32_t size = r.U32(24);
  Brush brush = State().brush;
  if (type != kPaintRgn && !BrushOf(r.U32(28), &brush)) return;
  // What stands before the region sets its place: paint has only the size at 24, fill adds a brush
  // handle at 28, and frame adds a width and a height at 32 and 36 as well.
  const uint64_t at = type == kPaintRgn ? 28 : type == kFillRgn ? 32 : 40;
  const std::vector<Rect> rects = Region(r, at, size);
  if (r.Failed() || rects.empty() || brush.style == kBrushNull) return;
  if (type == kFrameRgn) painter_.FrameRegion(rects, brush, r.S32(32), r.S32(36));
  else painter_.FillRegion(rects, brush);
}

void EmfPlayer::InvertRegion(uint32_t, RecordBytes& r) {
  // No brush takes part, so the region follows its size directly, as in a paint record.
  const std::vector<Rect> rects = Region(r, 28, r.U32(24));
  if (!r.Failed() && !rects.empty()) painter_.InvertRegion(rects);
}

// An empty region with the copy mode drops the clip.
void EmfPlayer::ExtSelectClipRegion(uint32_t, RecordBytes& r) {
  const uint32_t size = r.U32(8), mode = r.U32(12);
  if (r.Failed()) return;
  const std::vector<Rect> rects = Region(r, 16, size);
  // Region gives an empty list both for damaged data and for no data, and the size tells them
  // apart. Size 0 goes on to the painter; a region with bytes but no usable rectangle leaves the
  // clip as it is.
  if (rects.empty() && size != 0) return;
  painter_.ClipRegion(rects, int(mode));
}

// The pointer leads into the map and holds until that handle is erased. Null means an unknown
// handle or an object of another kind.
EmfObject* EmfPlayer::PaletteObject(uint32_t index) {
  auto found = objects_.find(index);
  if (found == objects_.end() || found->second.kind != EmfObject::kPalette) return nullptr;
  return &found->second;
}

// Entries are four bytes: red, green, blue and flags.
void EmfPlayer::CreatePalette(uint32_t, RecordBytes& r) {
  const uint32_t count = r.U16(14);
  if (r.Failed() || count > kMaxPaletteEntries || !r.Has(16, 4ull * count)) return;
  EmfObject o;
  o.kind = EmfObject::kPalette;
  // The entries are held by a shared pointer, so SetPaletteEntries and ResizePalette also reach a
  // palette already selected, and a selected one outlives its handle.
  o.palette = std::make_shared<std::vector<uint32_t>>(count);
  // The mask drops the flags and leaves red in the lowest byte: the bytes 10 20 30 05 (hex) become
  // 0x302010.
  for (uint32_t i = 0; i < count; ++i) (*o.palette)[i] = r.U32(16 + 4ull * i) & 0xFFFFFF;
  Keep(r, o);
}

void EmfPlayer::SelectPalette(uint32_t, RecordBytes& r) {
  const uint32_t index = r.U32(8);
  if (r.Failed()) return;
  if (index == (kStockObject | kStockDefaultPalette)) {
    State().palette.reset();
    return;
  }
  // The state takes the shared pointer and not a copy of the colours. An unknown handle keeps the
  // palette selected before.
  if (EmfObject* o = PaletteObject(index)) State().palette = o->palette;
}

void EmfPlayer::SetPaletteEntries(uint32_t, RecordBytes& r) {
  EmfObject* o = PaletteObject(r.U32(8));
  const uint32_t start = r.U32(12), count = r.U32(16);
  if (!o || r.Failed() || !r.Has(20, 4ull * count)) return;
  std::vector<uint32_t>& colours = *o->palette;
  // The 64-bit index keeps start + i from wrapping. Entries past the end are ignored: with 16
  // colours, start 14 and count 4, only 14 and 15 are set.
  for (uint64_t i = 0; i < count && start + i < colours.size(); ++i)
    colours[size_t(start + i)] = r.U32(20 + 4 * i) & 0xFFFFFF;
}

void EmfPlayer::ResizePalette(uint32_t, RecordBytes& r) {
  EmfObject* o = PaletteObject(r.U32(8));
  const uint32_t count = r.U32(12);
  // Added entries are 0, black, and a larger count than the limit leaves the palette at its old
  // size.
  if (o && !r.Failed() && count <= kMaxPaletteEntries) o->palette->resize(count);
}

// A DIB whose colour table holds 16-bit indices into the selected palette, made one of
// colours; empty when it has no such table.
std::vector<uint8_t> EmfPlayer::PaletteDib(RecordBytes& r, uint32_t infoAt, uint32_t infoSize) {
  // A view of the header and table alone, so the checks below count from the header's start and
  // stop at its end. StretchDibits has already checked that these bytes lie in the record.
  RecordBytes info(r.At(infoAt), infoSize);
  const uint32_t headerSize = info.U32(0);
  const bool core = headerSize == 12;
  const uint32_t bits = core ? info.U16(10) : info.U16(14);
  // A core header has no colour count, so 0 stands for a full table.
  uint32_t used = core ? 0 : info.U32(32);
  // A core header or an info header of 40 bytes or more (which holds the colour count).
  if (info.Failed() || (!core && headerSize < 40) || headerSize > infoSize || bits == 0 || bits > 8) return {};
  // Zero or too many means a full table: 4 bits give 16 colours, 8 bits give 256.
  if (used == 0 || used > (1u << bits)) used = 1u << bits;
  if (!info.Has(headerSize, 2ull * used)) return {};
  std::vector<uint8_t> dib(info.At(0), info.At(0) + headerSize);
  if (!core) {
    // The count is written back, low byte first, because it may have been corrected above and must
    // match the number of colours added below.
    for (int i = 0; i < 4; ++i) dib[32 + size_t(i)] = uint8_t(used >> (8 * i));
  }
  for (uint32_t i = 0; i < used; ++i) {
    const uint32_t colour = painter_.PaletteEntry(info.U16(headerSize + 2ull * i));
    // Palette colours keep red in the low byte while a DIB stores blue first, so the high byte
    // goes out first. A core table has three bytes a colour; the others have a fourth, written as
    // 0.
    dib.push_back(uint8_t(colour >> 16));
    dib.push_back(uint8_t(colour >> 8));
    dib.push_back(uint8_t(colour));
    if (!core) dib.push_back(0);
  }
  return dib;
}

void EmfPlayer::Transform(RecordBytes& r, bool modify) {
  Matrix m;
  for (int i = 0; i < 6; ++i) m[size_t(i)] = r.F32(8 + 4ull * i);
  if (r.Failed()) return;
  for (double v : m)
    if (!std::isfinite(v) || std::fabs(v) > 1e7) return;
  // A set record has no mode field; 4, replace, gives it the same path as a modify record.
  const uint32_t mode = modify ? r.U32(32) : 4;
  Matrix& world = State().world;
  if (mode == 1) world = {1, 0, 0, 1, 0, 0};
  // Mode 2 puts the new matrix before the world, mode 3 after it. With a world that doubles and a
  // new shift of 10, x = 3 becomes 26 in mode 2 and 16 in mode 3. Modes other than 1 to 4 change
  // nothing.
  if (mode == 2) world = Multiply(m, world);
  if (mode == 3) world = Multiply(world, m);
  if (mode == 4) world = m;
}

void EmfPlayer::Text(uint32_t, RecordBytes& r) {
  // The text record: reference point at 36, character count at 44, string offset at 48.
  const Point at = PointL(r, 36);
  const uint32_t count = r.U32(44), offset = r.U32(48);
  // The offset counts from the record's start and each unit takes two bytes; the 64-bit product
  // cannot overflow.
  if (r.Failed() || count == 0 || !r.Has(offset, uint64_t(count) * 2)) return;
  std::wstring text;
  for (uint32_t i = 0; i < count; ++i) {
    const uint16_t unit = r.U16(offset + 2ull * i);
    // UTF-16: pairs of surrogates make one character.
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < count) {
      const uint16_t low = r.U16(offset + 2ull * (i + 1));
      if (low >= 0xDC00 && low < 0xE000) {
        // D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        text += wchar_t(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    // A surrogate without its partner is kept as a single unit.
    text += wchar_t(unit);
  }
  painter_.Text(at, text);
}

void EmfPlayer::StretchDibits(uint32_t, RecordBytes& r) {
  const double x = r.S32(24), y = r.S32(28);
  // The sums are made in double, so a position and size near the 32-bit limits cannot overflow.
  const Rect destination{x, y, x + r.S32(72), y + r.S32(76)};
  const uint32_t infoAt = r.U32(48), infoSize = r.U32(52), bitsAt = r.U32(56), bitsSize = r.U32(60);
  const uint32_t usage = r.U32(64);
  // Header and pixels are checked apart, since each has its own offset and size. The 12 bytes are
  // the smallest header, the core one.
  if (r.Failed() || !r.Has(infoAt, infoSize) || !r.Has(bitsAt, bitsSize) || infoSize < 12) return;
  std::vector<uint8_t> dib = usage == kDibPaletteColours ? PaletteDib(r, infoAt, infoSize)
                                                         : std::vector<uint8_t>(r.At(infoAt), r.At(infoAt) + infoSize);
  if (dib.empty()) return;
  // DecodeDib takes one block, so the pixels are put straight after the header and colours,
  // whatever gap the record had between them.
  dib.insert(dib.end(), r.At(bitsAt), r.At(bitsAt) + bitsSize);
  NSPictorDecode::Raster raster;
  if (NSPictorDecode::DecodeDib(dib.data(), dib.size(), raster)) painter_.Picture(std::move(raster), destination);
}

}  // namespace

float RecordBytes::F32(uint64_t at) {
  const uint32_t bits = U32(at);
  float value;
  // Copying the bytes reads the bits as a float without breaking the language's aliasing rules.
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The frame: the header's picture frame (hundredths of a millimetre) in device pixels
// when the reference device is known, else its bounds.
bool ReadEmfFrame(const uint8_t* data, size_t size, Rect& frame) {
  RecordBytes header(data, size);
  // The first record must be the header, with the EMF signature at offset 40.
  if (header.U32(0) != kHeader || header.U32(40) != 0x464D4520 || header.Failed()) return false;
  const double deviceW = header.S32(72), deviceH = header.S32(76);
  const double mmW = header.S32(80), mmH = header.S32(84);
  Rect bounds{double(header.S32(8)), double(header.S32(12)), double(header.S32(16)), double(header.S32(20))};
  Rect hundredths{double(header.S32(24)), double(header.S32(28)), double(header.S32(32)), double(header.S32(36))};
  // Asked again because the fields above were read after the first check.
  if (header.Failed()) return false;
  if (deviceW > 0 && deviceH > 0 && mmW > 0 && mmH > 0 && hundredths.Width() > 0 && hundredths.Height() > 0) {
    // Pixels per hundredth of a millimetre: 1920 pixels over 480 mm give 0.04, so a frame edge at
    // 10000 (100 mm) lands on pixel 400.
    const double sx = deviceW / mmW / 100, sy = deviceH / mmH / 100;
    frame = {hundredths.left * sx, hundredths.top * sy, hundredths.right * sx, hundredths.bottom * sy};
  } else {
    // The bounds include their last pixel, so 0 to 99 is 100 wide.
    frame = {bounds.left, bounds.top, bounds.right + 1, bounds.bottom + 1};
  }
  return frame.Width() > 0 && frame.Height() > 0 && std::isfinite(frame.Width()) && std::isfinite(frame.Height());
}

void PlayEmf(const uint8_t* data, size_t size, const Rect&, Painter& painter) {
  RecordBytes file(data, size);
  EmfPlayer player(painter);
  uint64_t at = 0;
  while (file.Has(at, kRecordHead)) {
    const uint32_t type = file.U32(at), bytes = file.U32(at + 4);
    // A size of at least 8 makes the loop move forward each time. At a damaged size playing ends,
    // and what was drawn before stays.
    if (bytes < kRecordHead || bytes % 4 != 0 || !file.Has(at, bytes)) return;
    // Each handler gets a view of its own record, so offsets count from the record's start and
    // checks against its size cannot let a read into the next one.
    RecordBytes record(file.At(at), bytes);
    if (!player.Play(type, record)) return;
    at += bytes;
  }
}

}  // namespace NSPictorMeta
