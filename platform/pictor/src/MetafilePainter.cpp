/*
 * Turns metafile drawing calls into commands on a renderer that works in millimetres. Shapes
 * arrive in logical coordinates; ToPicture applies the current state's world transform and window
 * and viewport mapping, and steps and clips stay in those picture coordinates until SendSteps maps
 * them into the destination box. A shape is either added to an open path or drawn by PaintSteps,
 * which brackets its steps with BeginPaint and EndPaint. Text and Picture send their own commands
 * instead. The clip is sent late, by ApplyClip just before something is drawn, and EndPlayback
 * belongs at the very end to lift it.
 */
#include "MetafilePainter_p.h"

#include <algorithm>
#include <cmath>

#include "fontlookup/FontLookup.h"
#include "pictor/Fonts.h"
#include "pictor/IRenderer.h"
#include "pictor/Image.h"
#include "tessel/File.h"

namespace NSPictorMeta {
namespace {

// The installed face of the selection, or the substitute for a family none has.
NSFonts::CFontInfo InstalledOrSubstitute(const NSFonts::CFontSelectFormat& format) {
  NSFonts::CFontInfo info;
  kel::fontlookup::InstalledFont font;
  // When the lookup fails, the answer is a CFontInfo nobody has filled in, and PutFont sends its
  // path and index all the same.
  if (!kel::fontlookup::findFontOrSubstitute(
          NSFile::CUtf8Converter::GetUtf8StringFromUnicode(format.wsName), format.bBold,
          format.bItalic, &font))
    return info;
  info.m_wsFontPath = NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(font.path);
  info.m_lIndex = font.faceIndex;
  return info;
}

constexpr double kPi = 3.14159265358979323846;
constexpr double kPointsPerMm = 72 / 25.4;

// Besides NaN and infinity, this refuses coordinates of 1e9 and beyond, so extreme mappings don't
// reach the renderer.
bool Finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::fabs(p.x) < 1e9 && std::fabs(p.y) < 1e9; }

// Falls back to 1, meaning no scaling, when the denominator is 0 or the quotient is not finite; a
// degenerate extent or frame thus cannot put NaN into the coordinates.
double Ratio(double numerator, double denominator) {
  return denominator == 0 || !std::isfinite(numerator / denominator) ? 1 : numerator / denominator;
}

}  // namespace

PathSteps RectangleSteps(const Rect& box) {
  PathSteps steps(5);
  steps[0] = {PathStep::kMove, {Point{box.left, box.top}}};
  steps[1] = {PathStep::kLine, {Point{box.right, box.top}}};
  steps[2] = {PathStep::kLine, {Point{box.right, box.bottom}}};
  steps[3] = {PathStep::kLine, {Point{box.left, box.bottom}}};
  steps[4] = {PathStep::kClose, {}};
  return steps;
}

// start and end only give directions from the centre and need not lie on the ellipse. Dividing by
// the radii turns the ellipse into a unit circle before the angles are taken. A box with no width
// or height gives no points.
std::vector<Point> ArcPoints(const Rect& box, Point start, Point end) {
  const double cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
  const double rx = std::fabs(box.Width()) / 2, ry = std::fabs(box.Height()) / 2;
  if (rx == 0 || ry == 0) return {};
  // Angles measured with y upwards, so that increasing angles turn anticlockwise on the page.
  const double from = std::atan2(-(start.y - cy) / ry, (start.x - cx) / rx);
  double to = std::atan2(-(end.y - cy) / ry, (end.x - cx) / rx);
  // Keeps the sweep anticlockwise and positive. Equal start and end directions therefore give the
  // full ellipse, not an empty arc.
  if (to <= from) to += 2 * kPi;
  // One segment covers at most 2 degrees, so a half turn takes about 90; even the smallest arc
  // gets two.
  const int steps = std::max(2, int(std::ceil((to - from) / (kPi / 90))));
  std::vector<Point> points;
  points.reserve(size_t(steps) + 1);
  for (int i = 0; i <= steps; ++i) {
    const double a = from + (to - from) * i / steps;
    points.push_back({cx + rx * std::cos(a), cy - ry * std::sin(a)});
  }
  return points;
}

Painter::Painter(IRenderer* renderer, const Rect& frame, double x, double y, double w, double h,
                 NSFonts::IFontManager* fonts)
    : renderer_(renderer), fonts_(fonts), frame_(frame), x_(x), y_(y), w_(w), h_(h) {}

void Painter::Save() {
  // Bounded: a file that only saves cannot grow the stack without end.
  if (saved_.size() < 4096) saved_.push_back(state_);
}

// A negative value counts back from the newest saved state, a positive one counts from the oldest,
// starting at 1. With three saved, -1 picks index 2 and 1 picks index 0; 0 is refused. The chosen
// state and those saved after it leave the stack.
bool Painter::Restore(int back) {
  const long long index = back < 0 ? static_cast<long long>(saved_.size()) + back : back - 1;
  if (index < 0 || index >= static_cast<long long>(saved_.size())) return false;
  state_ = saved_[size_t(index)];
  saved_.resize(size_t(index));
  // The restored state may hold other clips, so the next drawing has to compare them with what the
  // renderer has.
  clipApplied_ = false;
  return true;
}

// The world transform comes first, then the window is mapped onto the viewport. With window origin
// 100, window extent 2000, viewport origin 0 and viewport extent 500, an x of 300 becomes (300 -
// 100) * 0.25 = 50. Without useExtents only the origins shift the point.
Point Painter::ToPicture(Point p) const {
  const auto& m = state_.world;
  Point q{m[0] * p.x + m[2] * p.y + m[4], m[1] * p.x + m[3] * p.y + m[5]};
  const double sx = state_.useExtents ? Ratio(state_.viewportExt.x, state_.windowExt.x) : 1;
  const double sy = state_.useExtents ? Ratio(state_.viewportExt.y, state_.windowExt.y) : 1;
  return {(q.x - state_.windowOrg.x) * sx + state_.viewportOrg.x,
          (q.y - state_.windowOrg.y) * sy + state_.viewportOrg.y};
}

// One factor for lengths that have no direction, such as pen widths: the square root of the area
// scale. A scale of 2 by 8 gives 4, and mirroring does not make it negative.
double Painter::ScaleToPicture() const {
  const auto& m = state_.world;
  const double sx = state_.useExtents ? Ratio(state_.viewportExt.x, state_.windowExt.x) : 1;
  const double sy = state_.useExtents ? Ratio(state_.viewportExt.y, state_.windowExt.y) : 1;
  return std::sqrt(std::fabs((m[0] * m[3] - m[1] * m[2]) * sx * sy));
}

// Maps the frame onto the destination box: with a frame 1000 wide starting at 0 and w_ at 200, a
// picture x of 250 lands at x_ + 50.
Point Painter::PictureToMm(Point d) const {
  return {x_ + (d.x - frame_.left) * Ratio(w_, frame_.Width()),
          y_ + (d.y - frame_.top) * Ratio(h_, frame_.Height())};
}

double Painter::LengthToMm(double logical) const {
  return std::fabs(logical) * ScaleToPicture() *
         std::sqrt(std::fabs(Ratio(w_, frame_.Width()) * Ratio(h_, frame_.Height())));
}

// Called from EndPaint, so the pen is sent anew for each stroked shape and state changes need no
// tracking.
void Painter::SetPen() {
  const Pen& pen = state_.pen;
  const double width = LengthToMm(pen.width);
  renderer_->put_PenColor(long(Colour(pen.colour)));
  renderer_->put_PenAlpha(255);
  renderer_->put_PenSize(width);
  // Ends and joins are round unless the style asks for square or flat ends, bevelled or
  // mitred joins; the renderer numbers them butt 0, square 1, round 2 and miter 0,
  // bevel 1, round 2.
  const int cap = (pen.style >> 8) & 0xF, join = (pen.style >> 12) & 0xF;
  // Style bits 8 to 11 hold the cap and bits 12 to 15 the join; here their values are translated
  // to the renderer's numbering.
  const unsigned char rendererCap = cap == 1 ? 1 : cap == 2 ? 0 : 2;
  renderer_->put_PenLineStartCap(rendererCap);
  renderer_->put_PenLineEndCap(rendererCap);
  renderer_->put_PenLineJoin(join == 1 ? 1 : join == 2 ? 0 : 2);
  const int dash = pen.style & 0xF;
  if (dash >= kPenDash && dash <= kPenDashDotDot) {
    // Dash lengths are multiples of the pen width, so a 0.5 mm pen has dashes of 1.5 mm and gaps
    // of 0.5 mm. The floor of 0.3 keeps a hairline's pattern from shrinking to nothing.
    const double unit = std::max(width, 0.3);
    static const std::vector<double> kPatterns[] = {
        {3, 1}, {1, 1}, {3, 1, 1, 1}, {3, 1, 1, 1, 1, 1}};
    // The index relies on the dash styles being numbered consecutively, in the order of the
    // patterns.
    std::vector<double> pattern = kPatterns[dash - kPenDash];
    for (double& d : pattern) d *= unit;
    renderer_->put_PenDashStyle(c_DashStyleCustom);
    renderer_->PenDashPattern(pattern.data(), long(pattern.size()));
  } else {
    renderer_->put_PenDashStyle(0);
  }
}

// A state that only added clips since the last drawing sends just those: the renderer
// intersects each clip with the ones it holds. Any other change starts the clip afresh.
void Painter::ApplyClip() {
  if (clipApplied_) return;
  clipApplied_ = true;
  const auto& clips = state_.clips;
  // Having the last sent clip at the same place in the list shows that the list has only grown. If
  // two clips were sent and a Restore leaves one, the size test fails and the clip is reset.
  const bool extends = sentClips_ == 0 || (sentClips_ <= clips.size() && clips[sentClips_ - 1] == lastSent_);
  renderer_->ResetTransform();
  if (!extends) {
    renderer_->BeginCommand(c_nResetClipType);
    renderer_->EndCommand(c_nResetClipType);
    clipSent_ = true;
    sentClips_ = 0;
  }
  for (size_t i = sentClips_; i < clips.size(); ++i) SendClip(*clips[i]);
  sentClips_ = clips.size();
  lastSent_ = clips.empty() ? nullptr : clips.back();
}

void Painter::SendClip(const ClipShape& clip) {
  clipSent_ = true;
  // An excluded shape is the frame with a hole: intersecting with it removes the hole.
  renderer_->BeginCommand(c_nClipType);
  // Even-odd is required for an exclusion, since it turns the inner shape into a hole whichever
  // way its points run.
  renderer_->put_ClipMode(clip.exclude || !clip.winding ? c_nClipRegionTypeEvenOdd : 0);
  renderer_->BeginCommand(c_nPathType);
  renderer_->PathCommandStart();
  if (clip.exclude) {
    // The outer rectangle reaches 10000 mm beyond the frame on each side. The inverse scale
    // expresses that margin in picture units, because SendSteps converts it back.
    const double sx = Ratio(frame_.Width(), w_), sy = Ratio(frame_.Height(), h_);
    const Point far{1e4 * std::fabs(sx), 1e4 * std::fabs(sy)};
    SendSteps(RectangleSteps({frame_.left - far.x, frame_.top - far.y, frame_.right + far.x,
                              frame_.bottom + far.y}));
  }
  SendSteps(clip.steps);
  renderer_->EndCommand(c_nPathType);
  renderer_->EndCommand(c_nClipType);
  renderer_->PathCommandEnd();
}

// Without a sent clip there is nothing to lift, and the renderer's clip is left alone.
void Painter::EndPlayback() {
  if (!clipSent_) return;
  renderer_->BeginCommand(c_nResetClipType);
  renderer_->EndCommand(c_nResetClipType);
}

void Painter::ClipRectangle(const Rect& box, bool exclude) {
  const Point a = ToPicture({box.left, box.top}), b = ToPicture({box.right, box.bottom});
  if (!Finite(a) || !Finite(b)) return;
  ClipShape shape;
  shape.winding = true;
  // The corners are mapped now, so later changes to the mapping don't move the clip. Sorting them
  // allows for a mapping that flips an axis.
  shape.steps = RectangleSteps({std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)});
  CombineClip(std::move(shape), exclude ? kClipDiff : kClipAnd);
}

// Narrows the caller's wishes to what the state's brush and pen allow. On false no command has
// been opened, so EndPaint must not follow. The clip goes first because sending it uses path
// commands of its own.
bool Painter::BeginPaint(bool closed, bool* fill, bool* stroke) {
  *fill = *fill && closed && FillWanted();
  *stroke = *stroke && StrokeWanted();
  if (!*fill && !*stroke) return false;
  ApplyClip();
  renderer_->ResetTransform();
  renderer_->BeginCommand(c_nPathType);
  renderer_->PathCommandStart();
  return true;
}

// Fill and stroke go out in a single DrawPath, with the state's fill mode deciding how overlapping
// figures combine.
void Painter::EndPaint(bool fill, bool stroke) {
  IRenderer* r = renderer_;
  long flags = 0;
  if (fill) {
    r->put_BrushType(c_BrushTypeSolid);
    r->put_BrushColor1(long(Colour(state_.brush.colour)));
    r->put_BrushAlpha1(255);
    flags |= state_.winding ? c_nWindingFillMode : c_nEvenOddFillMode;
  }
  if (stroke) {
    SetPen();
    flags |= c_nStroke;
  }
  r->DrawPath(flags);
  r->PathCommandEnd();
  r->EndCommand(c_nPathType);
}

void Painter::Paint(const std::vector<std::vector<Point>>& figures, bool closed, bool fill,
                    bool stroke) {
  PathSteps steps;
  for (const auto& figure : figures) {
    if (figure.empty()) continue;
    for (size_t i = 0; i < figure.size(); ++i)
      steps.push_back({i == 0 ? PathStep::kMove : PathStep::kLine, {ToPicture(figure[i])}});
    if (closed) steps.push_back({PathStep::kClose, {}});
  }
  // While a path is open, shapes are collected in it instead of being drawn.
  if (pathOpen_) AddToPath(steps);
  else PaintSteps(steps, fill && closed, stroke);
}

void Painter::PaintSteps(const PathSteps& steps, bool fill, bool stroke) {
  // Passing true for closed is right here: callers have already settled whether these steps may be
  // filled.
  if (steps.empty() || !BeginPaint(true, &fill, &stroke)) return;
  SendSteps(steps);
  EndPaint(fill, stroke);
}

// Steps whose points are not finite are left out; a line after a left-out move starts the
// figure.
void Painter::SendSteps(const PathSteps& steps) {
  // The budget covers the steps sent by this painter so far. A list that would exceed it is left
  // out whole rather than cut midway, and testing before adding keeps the subtraction from
  // wrapping.
  if (steps.size() > kMaxSentSteps - sentSteps_) return;
  sentSteps_ += steps.size();
  IRenderer* r = renderer_;
  bool started = false;
  for (const PathStep& step : steps) {
    const int count = step.kind == PathStep::kCurve ? 3 : step.kind == PathStep::kClose ? 0 : 1;
    Point mm[3];
    bool finite = true;
    for (int i = 0; i < count; ++i) {
      mm[i] = PictureToMm(step.points[size_t(i)]);
      finite = finite && Finite(mm[i]);
    }
    if (!finite) continue;
    if (step.kind == PathStep::kClose) {
      if (started) r->PathCommandClose();
      // A line that follows a close without a move begins a new figure at its own point.
      started = false;
    } else if (step.kind == PathStep::kMove || !started) {
      // For a curve with no start this is its end point, the place where the next step would
      // continue from. A close never gets here, so count is at least 1.
      const Point& to = mm[count - 1];
      r->PathCommandMoveTo(to.x, to.y);
      started = true;
    } else if (step.kind == PathStep::kLine) {
      r->PathCommandLineTo(mm[0].x, mm[0].y);
    } else {
      r->PathCommandCurveTo(mm[0].x, mm[0].y, mm[1].x, mm[1].y, mm[2].x, mm[2].y);
    }
  }
}

void Painter::Polyline(const std::vector<Point>& points) { Paint({points}, false, false, true); }

// All polygons form one path, so with the even-odd mode one lying inside another cuts a hole.
void Painter::Polygons(const std::vector<std::vector<Point>>& polygons) {
  Paint(polygons, true, true, true);
}

void Painter::Rectangle(const Rect& box, bool stroke) {
  Paint({{{box.left, box.top}, {box.right, box.top}, {box.right, box.bottom}, {box.left, box.bottom}}},
        true, true, stroke);
}

// Four cubic quarters, anticlockwise from the right: a few points, not one per degree.
void Painter::Ellipse(const Rect& box) {
  const double cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
  const double rx = std::fabs(box.Width()) / 2, ry = std::fabs(box.Height()) / 2;
  const double k = 0.5522847498;  // a quarter circle's control distance
  const Point points[13] = {{cx + rx, cy},          {cx + rx, cy - k * ry}, {cx + k * rx, cy - ry},
                            {cx, cy - ry},          {cx - k * rx, cy - ry}, {cx - rx, cy - k * ry},
                            {cx - rx, cy},          {cx - rx, cy + k * ry}, {cx - k * rx, cy + ry},
                            {cx, cy + ry},          {cx + k * rx, cy + ry}, {cx + rx, cy + k * ry},
                            {cx + rx, cy}};
  if (rx == 0 || ry == 0) return;
  // One point out of range drops the whole ellipse. Leaving out just one quarter would join the
  // remaining ones wrongly.
  for (const Point& p : points)
    if (!Finite(ToMm(p))) return;
  PathSteps steps{{PathStep::kMove, {ToPicture(points[0])}}};
  for (int i = 1; i < 13; i += 3)
    steps.push_back({PathStep::kCurve, {ToPicture(points[i]), ToPicture(points[i + 1]), ToPicture(points[i + 2])}});
  steps.push_back({PathStep::kClose, {}});
  if (pathOpen_) AddToPath(steps);
  else PaintSteps(steps, true, true);
}

void Painter::RoundRect(const Rect& box, double cornerW, double cornerH) {
  // The corner sizes are full widths and heights, halved into radii and limited to the box: a
  // corner width of 30 in a box 10 wide gives a radius of 5, and the horizontal edges vanish.
  const double rx = std::min(std::fabs(cornerW), std::fabs(box.Width())) / 2;
  const double ry = std::min(std::fabs(cornerH), std::fabs(box.Height())) / 2;
  const double l = std::min(box.left, box.right), r = std::max(box.left, box.right);
  const double t = std::min(box.top, box.bottom), b = std::max(box.top, box.bottom);
  std::vector<Point> points;
  const auto corner = [&](double cx, double cy, double fromDeg) {
    // Each corner is 19 points at 5 degree steps. The corners follow one another anticlockwise
    // from the top right, so the straight edges arise from joining one corner's last point to the
    // next one's first.
    for (int i = 0; i <= 18; ++i) {
      const double a = (fromDeg + 5.0 * i) * kPi / 180;
      points.push_back({cx + rx * std::cos(a), cy - ry * std::sin(a)});
    }
  };
  corner(r - rx, t + ry, 0);
  corner(l + rx, t + ry, 90);
  corner(l + rx, b - ry, 180);
  corner(r - rx, b - ry, 270);
  Paint({points}, true, true, true);
}

void Painter::Arc(const Rect& box, Point start, Point end, ArcKind kind) {
  std::vector<Point> points = ArcPoints(box, start, end);
  if (points.empty()) return;
  if (kind == ArcKind::kArc) {
    Paint({points}, false, false, true);
    return;
  }
  // A pie closes through the centre. The remaining kind closes straight from the arc's end to its
  // start.
  if (kind == ArcKind::kPie) points.push_back({(box.left + box.right) / 2, (box.top + box.bottom) / 2});
  Paint({points}, true, true, true);
}

void Painter::Text(Point at, const std::wstring& text) {
  if (text.empty()) return;
  const Font& font = state_.font;
  const double cell = LengthToMm(font.height);
  // The sign of the height chooses its meaning, and LengthToMm drops it, so it is read from the
  // font. A mapped height of 10 mm is the em itself if negative, and an em of 8.7 mm if positive.
  const double em = font.height < 0 ? cell : cell * 0.87;  // a cell holds the em and leading
  if (!(em > 0) || !std::isfinite(em)) return;
  Point base = ToMm(at);
  if (!Finite(base)) return;
  // Top alignment (the default) puts the point at the cell's top: the baseline is an ascent
  // lower; bottom alignment a descent higher.
  const uint32_t vertical = state_.textAlign & kAlignBaseline;
  const double ascent = 0.905 * em, descent = 0.212 * em;
  const double angle = font.escapement / 10 * kPi / 180;
  const double down = vertical == kAlignBaseline ? 0 : vertical == kAlignBottom ? -descent : ascent;
  // The shift follows the rotated text's own downward direction: along y at 0 degrees, along x at
  // 90. For a 10 mm em it is 9.05 mm with top alignment and -2.12 mm with bottom alignment.
  base.x += std::sin(angle) * down;
  base.y += std::cos(angle) * down;
  ApplyClip();
  IRenderer* r = renderer_;
  PutFont(font, em);
  r->put_BrushType(c_BrushTypeSolid);
  r->put_BrushColor1(long(Colour(state_.textColour)));
  r->put_BrushAlpha1(255);
  // Rotated text turns about its start; the transform is reset before the next drawing.
  const double c = std::cos(angle), s = std::sin(angle);
  if (angle != 0)
    r->SetTransform(c, -s, s, c, base.x - c * base.x - s * base.y, base.y + s * base.x - c * base.y);
  r->BeginCommand(c_nTextType);
  r->CommandDrawText(text, base.x, base.y, 0, 0);
  r->EndCommand(c_nTextType);
  r->ResetTransform();
}

void Painter::PutFont(const Font& font, double em) {
  IRenderer* r = renderer_;
  const std::wstring name = font.face.empty() ? L"Arial" : font.face;
  const bool bold = font.weight >= 600;
  r->put_FontName(name);
  // Converts millimetres to points, so an em of 25.4 mm is size 72.
  r->put_FontSize(em * kPointsPerMm);
  r->put_FontStyle((bold ? 1 : 0) | (font.italic ? 2 : 0) | (font.underline ? 4 : 0) |
                   (font.strikeout ? 8 : 0));
  // The renderer may know only the installed faces: a face only the given fonts hold
  // reaches it as a file. So does the substitute for a family nothing holds, the face the
  // raster renderer draws for it, since a renderer without a fallback would draw no text.
  NSFonts::CFontSelectFormat format;
  format.wsName = name;
  format.bBold = bold;
  format.bItalic = font.italic;
  NSFonts::CFontInfo info;
  if (!fonts_ || !fonts_->GetFontInfoByParams(format, &info)) info = InstalledOrSubstitute(format);
  // Path and index are sent for every text, so a face from an earlier one cannot linger.
  r->put_FontPath(info.m_wsFontPath);
  r->put_FontFaceIndex(info.m_lIndex);
}

void Painter::Picture(NSPictorDecode::Raster&& raster, const Rect& destination) {
  if (!raster.pixels || raster.width == 0 || raster.height == 0) return;
  const Point a = ToMm({destination.left, destination.top});
  // The opposite corner is mapped as well, and the box sorted afterwards, because a flipped axis
  // can swap the two.
  const Point b = ToMm({destination.left + destination.Width(), destination.top + destination.Height()});
  if (!Finite(a) || !Finite(b)) return;
  ApplyClip();
  Aggplus::CImage image;
  // release gives up the raster's hold on the pixels, which pass to the image.
  image.Create(raster.pixels.release(), raster.width, raster.height, int32_t(raster.width * 4));
  renderer_->ResetTransform();
  renderer_->DrawImage(&image, std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x),
                       std::fabs(b.y - a.y));
}

}  // namespace NSPictorMeta
