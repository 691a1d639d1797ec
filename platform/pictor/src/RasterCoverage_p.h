// Coverage the raster renderer reduced to device pixels (FillCoverage), kept per samples and
// per drawing size, so that a glyph bitmap drawn many times at one size is reduced once.
//
// Bound: the bytes given at construction, counting each entry's reduction and its samples
// (held through their owner); past it, nothing more is kept.
//
// Owner: the renderer, one per renderer. Thread: the renderer's. Failure: Keep answers
// false, keeping nothing, when the bound would be passed.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>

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
  struct SurfaceDestroyer {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
  };
  struct Entry {
    std::shared_ptr<const void> owner;
    std::unique_ptr<cairo_surface_t, SurfaceDestroyer> reduced;
  };
  std::map<Key, Entry> entries_;
  uint64_t bytes_ = 0;
  uint64_t maxBytes_;
};

}  // namespace NSPictor
