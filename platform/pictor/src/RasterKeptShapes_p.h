// Not part of the interface. Coverage of filled shapes at device size (FillKeptShape): each
// shape is filled once per linear part of its matrix and quarter-pixel phase of its origin,
// as cairo fills the path on the page, and laid at whole pixels for every later fill.
//
// Owner: each thread has one its raster renderers share (OfThisThread); tests make their
// own. Thread: the owner's. Bound: the bytes given at construction (each coverage's rows,
// each kept shape's path, and kEntryOverhead an entry) and kMaxEntries entries; past either
// everything kept is dropped and made again (a run holding coverage keeps its reference).
// Failure: Find answers false for a shape it does not fill so (empty, placed beyond
// kMaxPlace, wider or taller than the side given at construction, or cairo out of memory).
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "OwnedSurface_p.h"
#include "pictor/PictorRenderer.h"

namespace NSPictor {

class CKeptShapes {
 public:
  // cairo's surface and pixman's image beside the rows.
  static constexpr uint64_t kEntryOverhead = 640;
  static constexpr size_t kMaxEntries = size_t(1) << 16;

  CKeptShapes(uint64_t maxBytes, int maxSide) : maxBytes_(maxBytes), maxSide_(maxSide) {}
  CKeptShapes(const CKeptShapes&) = delete;
  CKeptShapes& operator=(const CKeptShapes&) = delete;

  // The calling thread's cache (IPictorRenderer's bounds), ended with the thread.
  static CKeptShapes& OfThisThread();

  // The coverage (A8, borrowed until the next call) of `shape` under `toDevice` moved to the
  // nearest quarter pixel, and the device pixel its top left lies on; made now when it is
  // not kept.
  struct Placed {
    cairo_surface_t* coverage = nullptr;
    int64_t x = 0, y = 0;
  };
  bool Find(const KeptShape& shape, const cairo_matrix_t& toDevice, Placed* placed);

  uint64_t Bytes() const { return bytes_; }
  size_t Entries() const { return entries_.size(); }
  // Coverage made so far (fills of a shape's path).
  uint64_t Made() const { return made_; }
  void Clear();

 private:
  struct Key {
    uint64_t digest;
    double xx, yx, xy, yy;
    int phaseX, phaseY;
    bool operator==(const Key& o) const {
      return digest == o.digest && xx == o.xx && yx == o.yx && xy == o.xy && yy == o.yy &&
             phaseX == o.phaseX && phaseY == o.phaseY;
    }
  };
  struct KeyHash {
    size_t operator()(const Key& key) const;
  };
  struct Entry {
    std::shared_ptr<const KeptShape> shape;  // the path the coverage was filled from
    OwnedSurface coverage;
    int left = 0, top = 0;  // from the whole pixel of the shape's origin
  };

  bool Make(const KeptShape& shape, const Key& key, Entry* entry) const;
  std::shared_ptr<const KeptShape> SharedCopy(const KeptShape& shape, uint64_t* bytes);

  std::unordered_map<Key, Entry, KeyHash> entries_;
  // One copy of each shape kept, for its coverage at every size and phase.
  std::unordered_map<uint64_t, std::shared_ptr<const KeptShape>> shapes_;
  uint64_t bytes_ = 0, maxBytes_, made_ = 0;
  int maxSide_;
};

}  // namespace NSPictor
