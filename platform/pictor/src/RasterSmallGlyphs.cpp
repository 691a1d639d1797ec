#include "RasterSmallGlyphs_p.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "RasterFonts_p.h"
#include "RasterGlyphOutline_p.h"

namespace NSPictor {

namespace {

// Where a glyph's origin lies on the scratch raster: room for its ink on every side.
constexpr int kScratchOrigin = CSmallGlyphs::kMaxSide / 2;

// Adds `in` (width x height, packed) into `out` at (x, y), each value at most 255.
void AddCoverage(const uint8_t* in, int width, int height, uint8_t* out, size_t stride, int64_t x,
                 int64_t y) {
  for (int row = 0; row < height; ++row) {
    const uint8_t* s = in + size_t(row) * size_t(width);
    uint8_t* d = out + size_t(y + row) * stride + size_t(x);
    for (int col = 0; col < width; ++col) d[col] = uint8_t(std::min(255u, unsigned(d[col]) + s[col]));
  }
}

bool RowHasInk(const uint8_t* row) {
  uint64_t any = 0;
  for (int x = 0; x < CSmallGlyphs::kMaxSide; x += 8) {
    uint64_t word;
    std::memcpy(&word, row + x, 8);
    any |= word;
  }
  return any != 0;
}

// The box of the nonzero values of a kMaxSide square raster; false when it touches the edge
// (the glyph may reach beyond it) or is empty (*empty set).
bool InkBox(const uint8_t* data, size_t stride, int box[4], bool* empty) {
  const int side = CSmallGlyphs::kMaxSide;
  int left = side, top = side, right = -1, bottom = -1;
  for (int y = 0; y < side; ++y) {
    const uint8_t* row = data + size_t(y) * stride;
    if (!RowHasInk(row)) continue;
    top = std::min(top, y), bottom = y;
    int x = 0;
    while (!row[x]) ++x;
    left = std::min(left, x);
    x = side - 1;
    while (!row[x]) --x;
    right = std::max(right, x);
  }
  *empty = right < 0;
  if (*empty) return true;
  if (left == 0 || top == 0 || right == side - 1 || bottom == side - 1) return false;
  box[0] = left, box[1] = top, box[2] = right + 1, box[3] = bottom + 1;
  return true;
}

// The glyph's outline onto cr's path (cr's scaled font), built from FreeType's outline
// where it can be: the path cairo_glyph_path would keep in cairo's glyph cache is filled once
// into coverage kept here, and dropped at once.
void AddOutline(cairo_t* cr, const CGlyphOutline* outline, unsigned long gid, double x,
                double y) {
  if (outline && outline->AddTo(cr, x, y)) return;
  const cairo_glyph_t at{gid, x, y};
  cairo_glyph_path(cr, &at, 1);
}

// The whole-pixel origin that puts the middle of the glyph's outline in the middle of the
// scratch raster (`cr` draws on it); false when that lies too far off or the outline is
// too large to be kept. The
// outline, not the font's metrics: those leave skews out.
bool InkCentredOrigin(cairo_t* cr, const CGlyphOutline* outline, unsigned long gid, int* x,
                      int* y) {
  cairo_new_path(cr);
  AddOutline(cr, outline, gid, 0, 0);
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  cairo_path_extents(cr, &x0, &y0, &x1, &y1);
  cairo_new_path(cr);
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) return false;
  // Faint ink may not reach the raster's edge where the outline does: the box decides.
  const double room = CSmallGlyphs::kMaxSide - 4;
  if (!(x1 - x0 < room && y1 - y0 < room)) return false;
  const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
  if (!(std::fabs(cx) < CSmallGlyphs::kMaxPlace && std::fabs(cy) < CSmallGlyphs::kMaxPlace))
    return false;
  *x = kScratchOrigin - int(std::lround(cx));
  *y = kScratchOrigin - int(std::lround(cy));
  return true;
}

}  // namespace

bool CSmallGlyphs::Quantise(double at, int64_t* whole, int* phase) {
  const double steps = std::floor(at * kPhases + 0.5);
  if (!(std::fabs(steps) < kMaxPlace * kPhases)) return false;
  const int64_t n = int64_t(steps);
  *phase = int(((n % kPhases) + kPhases) % kPhases);
  *whole = (n - *phase) / kPhases;
  return true;
}

CSmallGlyphs& CSmallGlyphs::OfThisThread() {
  thread_local CSmallGlyphs glyphs(kThreadBytes);
  return glyphs;
}

void CSmallGlyphs::Clear() {
  for (auto& font : fonts_) cairo_font_face_destroy(std::get<0>(font.first));
  fonts_.clear();
  bytes_ = 0;
  entries_ = 0;
}

CSmallGlyphs::FontCoverage* CSmallGlyphs::CoverageOf(cairo_scaled_font_t* font) {
  cairo_matrix_t m;
  cairo_scaled_font_get_scale_matrix(font, &m);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_scaled_font_get_font_options(font, options);
  const FontKey key{cairo_scaled_font_get_font_face(font), {m.xx, m.yx, m.xy, m.yy},
                    cairo_font_options_hash(options)};
  cairo_font_options_destroy(options);
  auto found = fonts_.find(key);
  if (found == fonts_.end()) {
    if (fonts_.size() >= kMaxFonts) Clear();
    found = fonts_.emplace(key, FontCoverage()).first;
    cairo_font_face_reference(std::get<0>(key));
    bytes_ += kFontOverhead;
  }
  return &found->second;
}

// The glyph filled from its outline on the scratch raster, as the outline path fills it on
// the page: a move by whole pixels leaves every coverage value as it is.
CSmallGlyphs::Coverage CSmallGlyphs::Make(cairo_scaled_font_t* font, unsigned long gid,
                                          int phaseX, int phaseY) {
  Coverage made;
  made_.clear();
  if (!scratch_) {
    scratch_.reset(cairo_image_surface_create(CAIRO_FORMAT_A8, kMaxSide, kMaxSide));
    if (cairo_surface_status(scratch_.get()) != CAIRO_STATUS_SUCCESS) {
      scratch_.reset();
      return made;
    }
  }
  // The scratch raster is all zeros between glyphs: each clears what it inked.
  cairo_surface_t* scratch = scratch_.get();
  // The origin is put where the glyph's ink lands in the middle of the scratch raster: a
  // skewed or shifted glyph may have all its ink far from its origin.
  int originX = kScratchOrigin, originY = kScratchOrigin;
  cairo_t* cr = cairo_create(scratch);
  cairo_set_scaled_font(cr, font);
  // Loaded once for the box and the fill.
  const CGlyphOutline* outline = outline_.Load(font, gid) ? &outline_ : nullptr;
  if (!InkCentredOrigin(cr, outline, gid, &originX, &originY)) {
    cairo_destroy(cr);
    return made;
  }
  // Filled as FillGlyphOutlines fills it.
  cairo_set_tolerance(cr, 0.01);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  AddOutline(cr, outline, gid, originX + double(phaseX) / kPhases,
             originY + double(phaseY) / kPhases);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_flush(scratch);
  uint8_t* data = cairo_image_surface_get_data(scratch);
  const size_t stride = size_t(cairo_image_surface_get_stride(scratch));
  int box[4] = {0, 0, kMaxSide, kMaxSide};
  bool empty = false;
  made.kept = InkBox(data, stride, box, &empty);
  if (!made.kept || empty) {
    if (!empty) std::memset(data, 0, stride * kMaxSide);
    cairo_surface_mark_dirty(scratch);
    return made;
  }
  made.left = box[0] - originX, made.top = box[1] - originY;
  const int width = box[2] - box[0], height = box[3] - box[1];
  made.width = uint8_t(width), made.height = uint8_t(height);
  made_.resize(size_t(width) * size_t(height));
  for (int row = 0; row < height; ++row)
    std::memcpy(made_.data() + size_t(row) * size_t(width),
                data + size_t(box[1] + row) * stride + size_t(box[0]), size_t(width));
  for (int row = box[1]; row < box[3]; ++row)
    std::memset(data + size_t(row) * stride + size_t(box[0]), 0, size_t(width));
  cairo_surface_mark_dirty(scratch);
  return made;
}

bool CSmallGlyphs::Add(const Piece& piece) {
  const Coverage& c = *piece.coverage;
  const int64_t right = int64_t(piece.x) + c.width, bottom = int64_t(piece.y) + c.height;
  const double l = piece.x, t = piece.y, r = double(right), b = double(bottom);
  if (run_.empty()) {
    left_ = piece.x, top_ = piece.y, right_ = right, bottom_ = bottom;
    spread_.Clear();
    spread_.Add(l, t, r, b);
    run_.push_back(piece);
    return true;
  }
  const int64_t left = std::min<int64_t>(left_, piece.x), top = std::min<int64_t>(top_, piece.y);
  const int64_t most = std::max(right_, right), least = std::max(bottom_, bottom);
  if ((most - left) * (least - top) > kMaxRunPixels || most - left > kMaxRunSide ||
      least - top > kMaxRunSide || !spread_.Takes(l, t, r, b))
    return false;
  left_ = left, top_ = top, right_ = most, bottom_ = least;
  spread_.Add(l, t, r, b);
  run_.push_back(piece);
  return true;
}

void CSmallGlyphs::PaintRun(cairo_t* cr) {
  if (run_.empty()) return;
  OwnedSurface run(
      cairo_image_surface_create(CAIRO_FORMAT_A8, int(right_ - left_), int(bottom_ - top_)));
  if (cairo_surface_status(run.get()) == CAIRO_STATUS_SUCCESS) {
    cairo_surface_flush(run.get());
    uint8_t* data = cairo_image_surface_get_data(run.get());
    const size_t stride = size_t(cairo_image_surface_get_stride(run.get()));
    for (const Piece& p : run_)
      AddCoverage(runStore_->data() + p.coverage->at, p.coverage->width, p.coverage->height,
                  data, stride, p.x - left_, p.y - top_);
    cairo_surface_mark_dirty(run.get());
    cairo_mask_surface(cr, run.get(), double(left_), double(top_));
    maskedPixels_ += uint64_t(right_ - left_) * uint64_t(bottom_ - top_);
  }
  run_.clear();
}

// The coverage kept for the glyph at the phase, made now if it is not kept yet.
const CSmallGlyphs::Coverage& CSmallGlyphs::Lookup(cairo_t* cr, cairo_scaled_font_t* font,
                                                   FontCoverage** table, unsigned long gid,
                                                   int phaseX, int phaseY) {
  const uint64_t key = (uint64_t(gid) * kPhases + uint64_t(phaseX)) * kPhases + uint64_t(phaseY);
  auto found = (*table)->glyphs.find(key);
  if (found != (*table)->glyphs.end()) return found->second;
  Coverage made = Make(font, gid, phaseX, phaseY);
  const uint64_t bytes = made_.size() + kEntryOverhead;
  if (bytes > maxBytes_ - std::min(maxBytes_, bytes_)) {
    // Dropping what is kept drops what the run points to: the run is painted first.
    PaintRun(cr);
    Clear();
    *table = CoverageOf(font);
    runStore_ = &(*table)->store;
  }
  bytes_ += bytes;
  ++entries_;
  made.at = (*table)->store.size();
  (*table)->store.insert((*table)->store.end(), made_.begin(), made_.end());
  return (*table)->glyphs.emplace(key, made).first->second;
}

void CSmallGlyphs::Paint(cairo_t* cr, cairo_scaled_font_t* font, const cairo_glyph_t* glyphs,
                         int count) {
  FontCoverage* table = CoverageOf(font);
  std::vector<cairo_glyph_t> outlines;
  run_.clear();
  runStore_ = &table->store;
  for (int i = 0; i < count; ++i) {
    int64_t x = 0, y = 0;
    int phaseX = 0, phaseY = 0;
    if (!Quantise(glyphs[i].x, &x, &phaseX) || !Quantise(glyphs[i].y, &y, &phaseY)) {
      outlines.push_back(glyphs[i]);
      continue;
    }
    const Coverage& coverage = Lookup(cr, font, &table, glyphs[i].index, phaseX, phaseY);
    if (!coverage.kept) {
      outlines.push_back(glyphs[i]);
      continue;
    }
    if (coverage.width == 0) continue;
    const Piece piece{&coverage, int(x + coverage.left), int(y + coverage.top)};
    if (!Add(piece)) {
      PaintRun(cr);
      Add(piece);
    }
  }
  PaintRun(cr);
  if (!outlines.empty()) FillGlyphOutlines(cr, outlines.data(), int(outlines.size()));
}

}  // namespace NSPictor
