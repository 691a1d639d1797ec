// WMF records onto the painter. Each record is its size in 16-bit words, a function number
// and parameters; sizes and counts are checked against the record and the file.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "MetafileRecords_p.h"

namespace NSPictorMeta {
namespace {

// Draws a Windows metafile onto a Painter. ReadWmfFrame finds the picture's frame, from the
// placeable header or from the window the records set. PlayWmf points the painter's state at a
// frame, then walks the records and hands their parameters to WmfPlayer::Play, which picks a
// handler from kHandlers by function number. Handlers change the painter's state or the object
// table, or draw. The window, position, pen, brush and font left by earlier records shape the
// later ones, so records must be played in file order.
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr size_t kPlaceableSize = 22;
constexpr size_t kHeaderSize = 18;
// Four bytes of size and two of function number; the parameters start behind them.
constexpr size_t kRecordHead = 6;

// The values are compared with the number at byte 4 of a record. A new one needs a row in
// kHandlers to be played.
enum Function : uint16_t {
  kEof = 0x0000,
  kSaveDc = 0x001E,
  kRestoreDc = 0x0127,
  kSetWindowOrg = 0x020B,
  kSetWindowExt = 0x020C,
  kOffsetWindowOrg = 0x020F,
  kScaleWindowExt = 0x0410,
  kSetTextColor = 0x0209,
  kSetTextAlign = 0x012E,
  kSetPolyFillMode = 0x0106,
  kCreatePen = 0x02FA,
  kCreateBrush = 0x02FC,
  kCreateFont = 0x02FB,
  kCreatePalette = 0x00F7,
  kCreatePatternBrush = 0x01F9,
  kDibCreatePatternBrush = 0x0142,
  kCreateRegion = 0x06FF,
  kSelectObject = 0x012D,
  kDeleteObject = 0x01F0,
  kMoveTo = 0x0214,
  kLineTo = 0x0213,
  kPolyline = 0x0325,
  kPolygon = 0x0324,
  kPolyPolygon = 0x0538,
  kRectangle = 0x041B,
  kRoundRect = 0x061C,
  kEllipse = 0x0418,
  kArc = 0x0817,
  kPie = 0x081A,
  kChord = 0x0830,
  kTextOut = 0x0521,
  kExtTextOut = 0x0A32,
  kIntersectClipRect = 0x0416,
  kExcludeClipRect = 0x0415,
  kPatBlt = 0x061D,
  kStretchDib = 0x0F43,
  kDibStretchBlt = 0x0B41,
  kDibBitBlt = 0x0940,
};

// The objects a WMF creates, in the first free slot of its table.
struct WmfObject {
  // kNone marks a free slot. The kind tells which of the three members below counts; kOther uses
  // none of them.
  enum Kind { kNone, kPen, kBrush, kFont, kOther } kind = kNone;
  Pen pen;
  Brush brush;
  Font font;
};

class WmfPlayer {
 public:
  // The object count is a ceiling and makes no slots here, so a header that claims 65535 objects
  // costs nothing until records create them.
  WmfPlayer(Painter& painter, size_t objectCount) : painter_(painter), tableSize_(objectCount) {}
  // False ends the playback (the end record, or a record that does not hold what it says).
  bool Play(uint16_t function, RecordBytes& r);

 private:
  // Each record kind has one handler; a function number without one is skipped.
  using Entry = RecordHandler<WmfPlayer, uint16_t>;
  static const Entry kHandlers[];

  DcState& State() { return painter_.State(); }
  // Parameters are stored in reverse of the GDI call, so y comes before x: the words 5, 10 give
  // the point (10, 5).
  Point At(RecordBytes& r, uint64_t yOffset) { return {double(r.S16(yOffset + 2)), double(r.S16(yOffset))}; }
  // A box stored as bottom, right, top, left from `at`.
  Rect Box(RecordBytes& r, uint64_t at) {
    return {double(r.S16(at + 6)), double(r.S16(at + 4)), double(r.S16(at + 2)), double(r.S16(at))};
  }
  // Point arrays, unlike single points, hold x before y. The counts passed in come from 16-bit
  // fields, so count * 4 cannot overflow; a list that does not fit the record comes back empty.
  std::vector<Point> Points(RecordBytes& r, uint64_t at, uint64_t count) {
    std::vector<Point> points;
    if (!r.Has(at, count * 4)) return points;
    points.reserve(size_t(count));
    for (uint64_t i = 0; i < count; ++i)
      points.push_back({double(r.S16(at + 4 * i)), double(r.S16(at + 4 * i + 2))});
    return points;
  }
  // Slots below firstFree_ are all taken, so each search goes on from there: a file of
  // many creations costs no more than their number.
  void Create(const WmfObject& object) {
    while (firstFree_ < objects_.size() && objects_[firstFree_].kind != WmfObject::kNone) ++firstFree_;
    if (firstFree_ == objects_.size()) {
      if (objects_.size() >= tableSize_) return;  // the table is full: the object is not made
      objects_.emplace_back();
    }
    // With slots 0 to 2 taken, deleting 1 sets the mark to 1: the next creation fills slot 1, and
    // the one after it steps over 2 and appends slot 3.
    objects_[firstFree_++] = object;
  }
  void Text(Point at, RecordBytes& r, uint64_t textAt, uint64_t length);

  // The state records.
  void SaveDc(uint16_t, RecordBytes&) { painter_.Save(); }
  // Read as signed, because GDI uses a negative number for a level counted back from the current
  // one.
  void RestoreDc(uint16_t, RecordBytes& r) { painter_.Restore(r.S16(0)); }
  void SetWindowOrg(uint16_t, RecordBytes& r) { State().windowOrg = At(r, 0); }
  void SetWindowExt(uint16_t, RecordBytes& r) { State().windowExt = At(r, 0); }
  void OffsetWindowOrg(uint16_t, RecordBytes& r) {
    State().windowOrg.x += r.S16(2);
    State().windowOrg.y += r.S16(0);
  }
  void ScaleWindowExt(uint16_t, RecordBytes& r);
  void SetTextColor(uint16_t, RecordBytes& r) { State().textColour = r.U32(0); }
  void SetTextAlign(uint16_t, RecordBytes& r) { State().textAlign = r.U16(0); }
  void SetPolyFillMode(uint16_t, RecordBytes& r) { State().winding = r.U16(0) == 2; }
  void MoveTo(uint16_t, RecordBytes& r) { State().position = At(r, 0); }
  void IntersectClipRect(uint16_t, RecordBytes& r) { painter_.ClipRectangle(Box(r, 0), false); }
  void ExcludeClipRect(uint16_t, RecordBytes& r) { painter_.ClipRectangle(Box(r, 0), true); }

  // The object records.
  void CreatePen(uint16_t, RecordBytes& r);
  void CreateBrush(uint16_t, RecordBytes& r);
  void CreateFont(uint16_t, RecordBytes& r);
  void CreatePatternBrush(uint16_t, RecordBytes&);
  // Palettes and regions take a slot and are never drawn with.
  void CreateOther(uint16_t, RecordBytes&);
  void SelectObject(uint16_t, RecordBytes& r);
  void DeleteObject(uint16_t, RecordBytes& r);

  // The drawing records.
  void LineTo(uint16_t, RecordBytes& r);
  void Poly(uint16_t function, RecordBytes& r);
  void PolyPolygon(uint16_t, RecordBytes& r);
  void Rectangle(uint16_t, RecordBytes& r) { painter_.Rectangle(Box(r, 0)); }
  // The corner size comes first, height before width, which puts the box at byte 4.
  void RoundRect(uint16_t, RecordBytes& r) { painter_.RoundRect(Box(r, 4), r.S16(2), r.S16(0)); }
  void Ellipse(uint16_t, RecordBytes& r) { painter_.Ellipse(Box(r, 0)); }
  void Arc(uint16_t function, RecordBytes& r);
  void TextOut(uint16_t, RecordBytes& r);
  void ExtTextOut(uint16_t, RecordBytes& r);
  void PatBlt(uint16_t, RecordBytes& r);
  void Dib(uint16_t function, RecordBytes& r);

  Painter& painter_;
  size_t tableSize_;
  std::vector<WmfObject> objects_;  // grows up to the header's table size
  // No slot below this index is free. Whatever frees a slot must lower it, or that slot is not
  // found again.
  size_t firstFree_ = 0;
};

// Rows that share Poly, Arc or Dib rely on the function number passed to the handler to tell their
// records apart.
const WmfPlayer::Entry WmfPlayer::kHandlers[] = {
    {kSaveDc, &WmfPlayer::SaveDc},
    {kRestoreDc, &WmfPlayer::RestoreDc},
    {kSetWindowOrg, &WmfPlayer::SetWindowOrg},
    {kSetWindowExt, &WmfPlayer::SetWindowExt},
    {kOffsetWindowOrg, &WmfPlayer::OffsetWindowOrg},
    {kScaleWindowExt, &WmfPlayer::ScaleWindowExt},
    {kSetTextColor, &WmfPlayer::SetTextColor},
    {kSetTextAlign, &WmfPlayer::SetTextAlign},
    {kSetPolyFillMode, &WmfPlayer::SetPolyFillMode},
    {kCreatePen, &WmfPlayer::CreatePen},
    {kCreateBrush, &WmfPlayer::CreateBrush},
    {kCreateFont, &WmfPlayer::CreateFont},
    {kCreatePatternBrush, &WmfPlayer::CreatePatternBrush},
    {kDibCreatePatternBrush, &WmfPlayer::CreatePatternBrush},
    {kCreatePalette, &WmfPlayer::CreateOther},
    {kCreateRegion, &WmfPlayer::CreateOther},
    {kSelectObject, &WmfPlayer::SelectObject},
    {kDeleteObject, &WmfPlayer::DeleteObject},
    {kMoveTo, &WmfPlayer::MoveTo},
    {kLineTo, &WmfPlayer::LineTo},
    {kPolyline, &WmfPlayer::Poly},
    {kPolygon, &WmfPlayer::Poly},
    {kPolyPolygon, &WmfPlayer::PolyPolygon},
    {kRectangle, &WmfPlayer::Rectangle},
    {kRoundRect, &WmfPlayer::RoundRect},
    {kEllipse, &WmfPlayer::Ellipse},
    {kArc, &WmfPlayer::Arc},
    {kPie, &WmfPlayer::Arc},
    {kChord, &WmfPlayer::Arc},
    {kTextOut, &WmfPlayer::TextOut},
    {kExtTextOut, &WmfPlayer::ExtTextOut},
    {kIntersectClipRect, &WmfPlayer::IntersectClipRect},
    {kExcludeClipRect, &WmfPlayer::ExcludeClipRect},
    {kPatBlt, &WmfPlayer::PatBlt},
    {kStretchDib, &WmfPlayer::Dib},
    {kDibStretchBlt, &WmfPlayer::Dib},
    {kDibBitBlt, &WmfPlayer::Dib},
};

bool WmfPlayer::Play(uint16_t function, RecordBytes& r) {
  return PlayRecord(*this, kHandlers, uint16_t(kEof), function, r);
}

// The ratios come as y denominator, y numerator, x denominator, x numerator. A zero denominator
// leaves both axes alone. An x extent of 1000 with the ratio 1 / 2 becomes 500.
void WmfPlayer::ScaleWindowExt(uint16_t, RecordBytes& r) {
  const int16_t yDen = r.S16(0), yNum = r.S16(2), xDen = r.S16(4), xNum = r.S16(6);
  if (xDen == 0 || yDen == 0) return;
  State().windowExt.x = State().windowExt.x * xNum / xDen;
  State().windowExt.y = State().windowExt.y * yNum / yDen;
}

void WmfPlayer::CreatePen(uint16_t, RecordBytes& r) {
  WmfObject o;
  o.kind = WmfObject::kPen;
  // The width is stored as a point: its x is used and its y, at byte 4, is passed over, so the
  // colour is at byte 6.
  o.pen = {r.U16(0), double(r.S16(2)), r.U32(6)};
  Create(o);
}

void WmfPlayer::CreateBrush(uint16_t, RecordBytes& r) {
  WmfObject o;
  o.kind = WmfObject::kBrush;
  // A null brush stays null; all other styles become solid in the brush's colour.
  o.brush = {r.U16(0) == kBrushNull ? int(kBrushNull) : int(kBrushSolid), r.U32(2)};
  Create(o);
}

void WmfPlayer::CreateFont(uint16_t, RecordBytes& r) {
  WmfObject o;
  o.kind = WmfObject::kFont;
  o.font.height = r.S16(0);
  o.font.escapement = r.S16(4);
  o.font.weight = r.S16(8);
  o.font.italic = r.U8(10) != 0;
  o.font.underline = r.U8(11) != 0;
  o.font.strikeout = r.U8(12) != 0;
  o.font.face.clear();
  // The face name is a field of 32 bytes. It ends at its first zero, at the end of the field or at
  // the end of the record, whichever comes first.
  for (uint64_t i = 18; i < 18 + 32 && r.Has(i, 1) && r.U8(i) != 0; ++i) o.font.face += wchar_t(r.U8(i));
  Create(o);
}

void WmfPlayer::CreatePatternBrush(uint16_t, RecordBytes&) {
  WmfObject o;
  o.kind = WmfObject::kBrush;
  o.brush.style = kBrushPattern;
  Create(o);
}

// An object that is not drawn with must still fill a slot: if it were skipped, those created after
// it would land one slot lower and SelectObject would pick the wrong ones.
void WmfPlayer::CreateOther(uint16_t, RecordBytes&) {
  WmfObject o;
  o.kind = WmfObject::kOther;
  Create(o);
}

// The index is the slot that Create filled. A free slot or a kOther object matches none of the
// kinds below and leaves the state as it was.
void WmfPlayer::SelectObject(uint16_t, RecordBytes& r) {
  const uint16_t index = r.U16(0);
  if (index >= objects_.size()) return;
  const WmfObject& object = objects_[index];
  if (object.kind == WmfObject::kPen) State().pen = object.pen;
  if (object.kind == WmfObject::kBrush) State().brush = object.brush;
  if (object.kind == WmfObject::kFont) State().font = object.font;
}

void WmfPlayer::DeleteObject(uint16_t, RecordBytes& r) {
  const uint16_t index = r.U16(0);
  if (index >= objects_.size()) return;
  // The slot is emptied but stays in the table, since erasing it would renumber the objects behind
  // it.
  objects_[index] = WmfObject();
  firstFree_ = std::min(firstFree_, size_t(index));
}

void WmfPlayer::LineTo(uint16_t, RecordBytes& r) {
  const Point to = At(r, 0);
  painter_.Polyline({State().position, to});
  // Moved after drawing, because the line starts at the old position; the next LineTo goes on from
  // here.
  State().position = to;
}

void WmfPlayer::Poly(uint16_t function, RecordBytes& r) {
  const int16_t count = r.S16(0);
  // The count is signed: 0xFFFF reads as -1 and stops here, before the cast to uint64_t could make
  // it huge.
  if (count <= 0 || !r.Has(2, uint64_t(count) * 4)) return;
  const std::vector<Point> points = Points(r, 2, uint64_t(count));
  if (function == kPolyline) painter_.Polyline(points);
  else painter_.Polygons({points});
}

void WmfPlayer::PolyPolygon(uint16_t, RecordBytes& r) {
  const uint16_t count = r.U16(0);
  if (!r.Has(2, uint64_t(count) * 2)) return;
  std::vector<std::vector<Point>> polygons;
  // All the counts come first, then all the points. For counts 3 and 4 the points start at 2 + 2 *
  // 2 = 6, and the second polygon at 6 + 3 * 4 = 18.
  uint64_t at = 2 + uint64_t(count) * 2;
  for (uint16_t i = 0; i < count; ++i) {
    const uint16_t points = r.U16(2 + 2ull * i);
    // Painting waits until the loop is done, so one polygon that overruns the record drops the
    // whole record.
    if (!r.Has(at, uint64_t(points) * 4)) return;
    polygons.push_back(Points(r, at, points));
    at += uint64_t(points) * 4;
  }
  painter_.Polygons(polygons);
}

void WmfPlayer::Arc(uint16_t function, RecordBytes& r) {
  const Painter::ArcKind kind = function == kArc   ? Painter::ArcKind::kArc
                                : function == kPie ? Painter::ArcKind::kPie
                                                   : Painter::ArcKind::kChord;
  // The record holds the end point first, then the start point, then the box.
  painter_.Arc(Box(r, 8), At(r, 4), At(r, 0), kind);
}

// Text is in the font's ANSI code page; Latin-1 is what is read.
void WmfPlayer::Text(Point at, RecordBytes& r, uint64_t textAt, uint64_t length) {
  if (!r.Has(textAt, length)) return;
  std::wstring text;
  for (uint64_t i = 0; i < length; ++i) text += wchar_t(r.U8(textAt + i));
  painter_.Text(at, text);
}

// The string comes first, padded to whole words; the point follows it.
void WmfPlayer::TextOut(uint16_t, RecordBytes& r) {
  const int16_t length = r.S16(0);
  if (length <= 0) return;
  // A length of 5 takes 6 bytes, which puts y at byte 8 and x at byte 10; a length of 4 puts them
  // at 6 and 8.
  const uint64_t padded = (uint64_t(length) + 1) / 2 * 2;
  Text(At(r, 2 + padded), r, 2, uint64_t(length));
}

void WmfPlayer::ExtTextOut(uint16_t, RecordBytes& r) {
  const Point at = At(r, 0);
  const int16_t length = r.S16(4);
  const uint16_t options = r.U16(6);
  const bool hasRect = (options & 0x0006) != 0;  // opaque or clipped
  if (length <= 0) return;
  // The optional rectangle is four words, so it moves the string from byte 8 to byte 16.
  Text(at, r, hasRect ? 16 : 8, uint64_t(length));
}

// Fills with the current brush (PATCOPY), black (BLACKNESS) or white (WHITENESS); other
// raster operations are not drawn.
void WmfPlayer::PatBlt(uint16_t, RecordBytes& r) {
  const uint32_t rop = r.U32(0);
  // Height and width come before the corner. The sums are made in int, so 32000 + 1000 gives 33000
  // and does not wrap at 16 bits.
  const Rect box{double(r.S16(10)), double(r.S16(8)), double(r.S16(10) + r.S16(6)), double(r.S16(8) + r.S16(4))};
  // Black and white are painted by swapping the brush; the selected one must come back, or later
  // shapes would be filled with the swapped colour.
  const Brush kept = State().brush;
  if (rop == 0x00000042) State().brush = {kBrushSolid, 0x000000};
  if (rop == 0x00FF0062) State().brush = {kBrushSolid, 0xFFFFFF};
  if (rop == 0x00F00021 || rop == 0x00000042 || rop == 0x00FF0062) painter_.Rectangle(box, false);
  State().brush = kept;
}

void WmfPlayer::Dib(uint16_t function, RecordBytes& r) {
  // Parameters from the start: raster operation, then (stretch DIB: usage) source and
  // destination; the DIB follows. Without a DIB the record paints a pattern: skipped.
  uint64_t dib = 0;
  Rect destination;
  if (function == kStretchDib) {
    // Four bytes of raster operation, two of usage, eight of source and eight of destination.
    dib = 22;
    destination = {double(r.S16(20)), double(r.S16(18)), 0, 0};
    destination.right = destination.left + r.S16(16);
    destination.bottom = destination.top + r.S16(14);
  } else if (function == kDibStretchBlt) {
    // There is no usage word, so everything behind the raster operation lies two bytes lower than
    // in a stretch DIB.
    dib = 20;
    destination = {double(r.S16(18)), double(r.S16(16)), 0, 0};
    destination.right = destination.left + r.S16(14);
    destination.bottom = destination.top + r.S16(12);
  } else {
    // Nothing is stretched, so the source is a corner without a size: 4 + 4 + 8 = 16.
    dib = 16;
    destination = {double(r.S16(14)), double(r.S16(12)), 0, 0};
    destination.right = destination.left + r.S16(10);
    destination.bottom = destination.top + r.S16(8);
  }
  // Besides finding records without a DIB, this check keeps r.Size() - dib below from wrapping
  // round.
  if (r.Failed() || !r.Has(dib, 40)) return;
  NSPictorDecode::Raster raster;
  if (NSPictorDecode::DecodeDib(r.At(dib), r.Size() - dib, raster)) painter_.Picture(std::move(raster), destination);
}

}  // namespace

// The frame may already be written when the answer is false, so it counts only after true.
bool ReadWmfFrame(const uint8_t* data, size_t size, Rect& frame) {
  RecordBytes file(data, size);
  uint64_t at = 0;
  bool placeable = false;
  if (file.Has(0, kPlaceableSize) && file.U32(0) == kPlaceableKey) {
    const double l = file.S16(6), t = file.S16(8), r = file.S16(10), b = file.S16(12);
    // The corners may be stored swapped: a left of 1000 and a right of 0 give a frame from 0 to
    // 1000.
    frame = {std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
    placeable = true;
    at = kPlaceableSize;
  }
  if (!file.Has(at, kHeaderSize)) return false;
  const uint16_t type = file.U16(at), headerWords = file.U16(at + 2);
  if ((type != 1 && type != 2) || headerWords != 9) return false;
  if (placeable) return frame.Width() > 0 && frame.Height() > 0;
  // Without a placeable header the window the records set is the frame.
  at += kHeaderSize;
  Point org, ext;
  bool haveExt = false;
  while (file.Has(at, kRecordHead) && !haveExt) {
    // Widened before doubling: 0x80000000 words become 2^32 bytes, where 32 bits would wrap to 0.
    const uint64_t bytes = uint64_t(file.U32(at)) * 2;
    const uint16_t function = file.U16(at + 4);
    // A size below the head ends the walk; a size of zero would otherwise keep it at the same
    // record.
    if (bytes < kRecordHead || !file.Has(at, bytes) || function == kEof) break;
    // Ten bytes are the head and the two words of a point; a shorter window record is passed over.
    if ((function == kSetWindowOrg || function == kSetWindowExt) && bytes >= 10) {
      const Point p{double(file.S16(at + 8)), double(file.S16(at + 6))};
      if (function == kSetWindowOrg) org = p;
      else ext = p, haveExt = true;
    }
    at += bytes;
  }
  if (!haveExt || ext.x == 0 || ext.y == 0) return false;
  // An extent is negative when its axis runs the other way, so the size is its absolute value.
  frame = {0, 0, std::abs(ext.x), std::abs(ext.y)};
  (void)org;
  return true;
}

void PlayWmf(const uint8_t* data, size_t size, const Rect& frame, Painter& painter) {
  RecordBytes file(data, size);
  uint64_t at = 0;
  DcState& state = painter.State();
  state.useExtents = true;
  state.viewportOrg = {frame.left, frame.top};
  state.viewportExt = {frame.Width(), frame.Height()};
  // Until a record sets a window it equals the viewport, so record units map one to one onto the
  // frame.
  state.windowOrg = state.viewportOrg;
  state.windowExt = state.viewportExt;
  if (file.Has(0, 4) && file.U32(0) == kPlaceableKey) at = kPlaceableSize;
  if (!file.Has(at, kHeaderSize)) return;
  WmfPlayer player(painter, file.U16(at + 10));
  // The header gives its own size in words: with 9, the first record is at 18, or at 40 behind a
  // placeable header.
  at += uint64_t(file.U16(at + 2)) * 2;
  while (file.Has(at, kRecordHead)) {
    const uint64_t bytes = uint64_t(file.U32(at)) * 2;
    // A size below the head would also wrap the subtraction in the next line. What was drawn
    // before a bad record stays.
    if (bytes < kRecordHead || !file.Has(at, bytes)) return;
    // Handlers see the parameters alone, so their byte 0 is byte 6 of the record: one of 5 words
    // leaves them 4 bytes.
    RecordBytes record(file.At(at + kRecordHead), size_t(bytes - kRecordHead));
    if (!player.Play(file.U16(at + 4), record)) return;
    at += bytes;
  }
}

}  // namespace NSPictorMeta
