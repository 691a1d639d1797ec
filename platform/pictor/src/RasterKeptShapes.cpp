/*
 * Fills paths into A8 coverage surfaces and keeps them in a hash map, so that a repeated fill
 * becomes a lookup. Find splits the matrix's translation into whole pixels and a phase, looks up
 * the linear part, phase and digest, and on a miss has Make rasterise the path and SharedCopy keep
 * one copy of it for its entries. Digests only narrow the search; SamePath decides. The byte count
 * spans both maps, which are therefore emptied together.
 */
#include "RasterKeptShapes_p.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "RasterSmallGlyphs_p.h"

namespace NSPictor {

namespace {

uint64_t MixBytes(uint64_t hash, const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ull;
  return hash;
}

uint64_t ShapeBytes(const KeptShape& shape) {
  return shape.ops.size() + shape.coords.size() * sizeof(double) + CKeptShapes::kEntryOverhead;
}

// Adds the shape's path to cr's; false when its points run short of its operations.
bool AppendShape(cairo_t* cr, const KeptShape& shape) {
  const std::vector<double>& c = shape.coords;
  size_t at = 0;
  for (KeptShape::Op op : shape.ops) {
    const size_t points = op == KeptShape::Op::kCurve ? 3 : op == KeptShape::Op::kClose ? 0 : 1;
    // Since `at` grows only after this test, the subtraction cannot wrap. With 6 coordinates and
    // `at` at 2, a curve needs 6 but finds 4 and is refused; what was added before stays in cr's
    // path, so Make skips the fill.
    if (c.size() - at < 2 * points) return false;
    switch (op) {
      case KeptShape::Op::kMove: cairo_move_to(cr, c[at], c[at + 1]); break;
      case KeptShape::Op::kLine: cairo_line_to(cr, c[at], c[at + 1]); break;
      case KeptShape::Op::kCurve:
        cairo_curve_to(cr, c[at], c[at + 1], c[at + 2], c[at + 3], c[at + 4], c[at + 5]);
        break;
      case KeptShape::Op::kClose: cairo_close_path(cr); break;
    }
    at += 2 * points;
  }
  return true;
}

}  // namespace

// The fill rule is mixed in because the same points can cover different pixels under each rule.
// Find takes shape.digest as given and does not compute it here.
uint64_t ShapeDigest(const KeptShape& shape) {
  uint64_t hash = 0xcbf29ce484222325ull;
  hash = MixBytes(hash, shape.ops.data(), shape.ops.size());
  hash = MixBytes(hash, shape.coords.data(), shape.coords.size() * sizeof(double));
  const uint8_t rule = shape.evenOdd ? 1 : 0;
  return MixBytes(hash, &rule, 1);
}

size_t CKeptShapes::KeyHash::operator()(const Key& key) const {
  uint64_t hash = MixBytes(key.digest, &key.xx, sizeof(double));
  hash = MixBytes(hash, &key.yx, sizeof(double));
  hash = MixBytes(hash, &key.xy, sizeof(double));
  hash = MixBytes(hash, &key.yy, sizeof(double));
  const int phases[2] = {key.phaseX, key.phaseY};
  return size_t(MixBytes(hash, phases, sizeof phases));
}

CKeptShapes& CKeptShapes::OfThisThread() {
  thread_local CKeptShapes shapes(IPictorRenderer::kMaxKeptShapeBytes,
                                  IPictorRenderer::kMaxKeptShapeSide);
  return shapes;
}

// Surfaces handed out by Find survive this only if the borrower took its own reference. The count
// of coverage made carries on.
void CKeptShapes::Clear() {
  entries_.clear();
  shapes_.clear();
  bytes_ = 0;
}

// The shape filled on a raster of its own box (a pixel of room around its points' box),
// its origin at the phase: a move by whole pixels leaves every coverage value as it is.
bool CKeptShapes::Make(const KeptShape& shape, const Key& key, Entry* entry) const {
  const double fx = double(key.phaseX) / CSmallGlyphs::kPhases,
               fy = double(key.phaseY) / CSmallGlyphs::kPhases;
  double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
  for (size_t i = 0; i + 1 < shape.coords.size(); i += 2) {
    const double u = shape.coords[i], v = shape.coords[i + 1];
    const double x = key.xx * u + key.xy * v + fx, y = key.yx * u + key.yy * v + fy;
    // Tested before the box grows, since std::min and std::max as called here would pass over a
    // NaN unnoticed.
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
  // Without points, the comparisons below fail.
  if (!(x1 - x0 < maxSide_ && y1 - y0 < maxSide_)) return false;
  const double left = std::floor(x0) - 1, top = std::floor(y0) - 1;
  const int width = int(std::ceil(x1) + 1 - left), height = int(std::ceil(y1) + 1 - top);
  // Rounding and the margin can push a box that passed the first test over the limit: with a side
  // of 64, points from 0.25 to 63.75 span 63.5 but need 66 pixels.
  if (width > maxSide_ || height > maxSide_) return false;
  OwnedSurface coverage(cairo_image_surface_create(CAIRO_FORMAT_A8, width, height));
  if (cairo_surface_status(coverage.get()) != CAIRO_STATUS_SUCCESS) return false;
  cairo_matrix_t m{key.xx, key.yx, key.xy, key.yy, fx - left, fy - top};
  cairo_matrix_t check = m;
  // Inverted on a copy because cairo overwrites its argument; a singular matrix would put cr into
  // an error state.
  if (cairo_matrix_invert(&check) != CAIRO_STATUS_SUCCESS) return false;
  cairo_t* cr = cairo_create(coverage.get());
  cairo_set_matrix(cr, &m);
  const bool whole = AppendShape(cr, shape);
  cairo_set_fill_rule(cr, shape.evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  if (whole) cairo_fill(cr);
  const bool drawn = whole && cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  if (!drawn) return false;
  cairo_surface_flush(coverage.get());
  entry->coverage = std::move(coverage);
  entry->left = int(left), entry->top = int(top);
  return true;
}

std::shared_ptr<const KeptShape> CKeptShapes::SharedCopy(const KeptShape& shape, uint64_t* bytes) {
  auto found = shapes_.find(shape.digest);
  // On a digest shared by different paths the newer copy takes the slot, while older entries keep
  // theirs alive through their own pointers.
  if (found != shapes_.end() && found->second->SamePath(shape)) return found->second;
  auto copy = std::make_shared<const KeptShape>(shape);
  *bytes += ShapeBytes(shape);
  shapes_[shape.digest] = copy;
  return copy;
}

bool CKeptShapes::Find(const KeptShape& shape, const cairo_matrix_t& toDevice, Placed* placed) {
  if (shape.ops.empty()) return false;
  int64_t x = 0, y = 0;
  int phaseX = 0, phaseY = 0;
  if (!CSmallGlyphs::Quantise(toDevice.x0, &x, &phaseX) ||
      !CSmallGlyphs::Quantise(toDevice.y0, &y, &phaseY))
    return false;
  const Key key{shape.digest, toDevice.xx, toDevice.yx, toDevice.xy, toDevice.yy, phaseX, phaseY};
  auto found = entries_.find(key);
  if (found == entries_.end() || !found->second.shape->SamePath(shape)) {
    Entry made;
    if (!Make(shape, key, &made)) return false;
    ++made_;
    const uint64_t size = uint64_t(cairo_image_surface_get_stride(made.coverage.get())) *
                              uint64_t(cairo_image_surface_get_height(made.coverage.get())) +
                          kEntryOverhead;
    // Capping bytes_ at maxBytes_ keeps the unsigned subtraction from wrapping. Clearing must come
    // before SharedCopy, or the new copy would be dropped from shapes_ while still counted.
    if (entries_.size() >= kMaxEntries ||
        size + ShapeBytes(shape) > maxBytes_ - std::min(maxBytes_, bytes_))
      Clear();
    uint64_t bytes = size;
    made.shape = SharedCopy(shape, &bytes);
    bytes_ += bytes;
    found = entries_.insert_or_assign(key, std::move(made)).first;
  }
  placed->coverage = found->second.coverage.get();
  // Whole pixels are added back only here, so one entry serves every such shift: origin pixel 100
  // with left -3 gives 97.
  placed->x = x + found->second.left;
  placed->y = y + found->second.top;
  return true;
}

}  // namespace NSPictor
