// Coverage the raster renderer reduced to device pixels (FillCoverage): kept per samples and
// per drawing size, so that a glyph bitmap drawn many times at one size is reduced once, and
// gathered while one colour is painted through them, so that a run of glyphs is one fill.
//
// Bound: CKeptCoverage keeps the bytes given at construction, counting each entry's
// reduction and its samples (held through their owner); past it, nothing more is kept.
// CCoverageRun gathers at most kMaxPieces over at most kMaxPixels.
//
// Owner: the renderer, one of each per renderer. Thread: the renderer's. Failure: Keep
// answers false, keeping nothing, when the bound would be passed; Compose answers null when
// cairo cannot make the raster.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "OwnedSurface_p.h"
#include "pictor/PictorRenderer.h"

namespace NSPictor {

class CKeptCoverage {
 public:
  // The samples, and the linear part of the matrix that maps them to device pixels (its
  // corners on pixel corners): together they decide every reduced value.
  struct Key {
    const uint8_t* samples = nullptr;
    double xx = 0, yx = 0, xy = 0, yy = 0;
    bool operator<(const Key& o) const {
      return std::tie(samples, xx, yx, xy, yy) < std::tie(o.samples, o.xx, o.yx, o.xy, o.yy);
    }
  };

  explicit CKeptCoverage(uint64_t maxBytes) : maxBytes_(maxBytes) {}

  // The A8 reduction kept under key (the cache keeps the reference); null when none is.
  cairo_surface_t* Find(const Key& key) const;
  // Keeps `reduced` (one more reference to it) under key, holding the samples' owner with
  // it so that their address keeps naming them.
  bool Keep(const Key& key, const CoverageSamples& coverage, cairo_surface_t* reduced);
  uint64_t Bytes() const { return bytes_; }

 private:
  struct Entry {
    std::shared_ptr<const void> owner;
    OwnedSurface reduced;
  };
  std::map<Key, Entry> entries_;
  uint64_t bytes_ = 0;
  uint64_t maxBytes_;
};

// Reductions waiting to be painted in one colour, alpha and blend mode: each at whole
// device pixels, composed into one A8 raster over the box they span when painted. Where
// two overlap, the raster holds what painting one after the other would let through.
class CCoverageRun {
 public:
  static constexpr size_t kMaxPieces = 4096;
  static constexpr int64_t kMaxPixels = int64_t(1) << 16;

  struct Paint {
    long colour = 0, alpha = 255;
    cairo_operator_t blend = CAIRO_OPERATOR_OVER;
    bool operator==(const Paint& o) const {
      return colour == o.colour && alpha == o.alpha && blend == o.blend;
    }
  };

  CCoverageRun() = default;
  CCoverageRun(const CCoverageRun&) = delete;
  CCoverageRun& operator=(const CCoverageRun&) = delete;

  bool Empty() const { return pieces_.empty(); }
  const Paint& PaintOf() const { return paint_; }
  // Whether `reduced` placed at (x, y) in `paint` may join the run: the same paint, and the
  // box within the bounds. An empty run takes any paint.
  bool Accepts(const Paint& paint, cairo_surface_t* reduced, int x, int y) const;
  // Adds `reduced` (one more reference to it) at (x, y); an empty run takes `paint`.
  void Add(const Paint& paint, cairo_surface_t* reduced, int x, int y);
  // The run's coverage as a new A8 raster (the caller destroys it) whose pixel (0, 0) is
  // device pixel (*x, *y); the run is then empty. Null for an empty run.
  cairo_surface_t* Compose(int* x, int* y);
  void Clear();

 private:
  struct Piece {
    OwnedSurface reduced;
    int x, y;
  };
  Paint paint_;
  std::vector<Piece> pieces_;
  int left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;  // the box, device pixels
};

}  // namespace NSPictor
