// Regions as sets of disjoint rectangles, combined exactly.
#include <win/window_backend.h>
#include <win/wingdi.h>

#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace {

struct Region {
  std::vector<RECT> rects;  // disjoint, none empty
};

// Holds every live region; a region's handle is its address. Membership here decides whether a
// handle is valid.
struct RegionTable {
  std::mutex lock;
  std::set<Region*> live;
};

RegionTable& Regions() {
  static RegionTable* table = new RegionTable;  // outlives static destructors
  return *table;
}

bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// The parts of r outside cut: up to four rectangles (bands above and below, then the sides).
void Subtract(const RECT& r, const RECT& cut, std::vector<RECT>* out) {
  // If the rectangles do not meet, the larger left or top reaches the smaller right or bottom, so
  // the overlap comes out empty.
  const RECT overlap{std::max(r.left, cut.left), std::max(r.top, cut.top),
                     std::min(r.right, cut.right), std::min(r.bottom, cut.bottom)};
  if (IsEmpty(overlap)) {
    out->push_back(r);
    return;
  }
  // The bands take the full width and the sides just the overlap's height, so the pieces never
  // overlap. Cutting {4, 4, 6, 6} from {0, 0, 10, 10} gives {0, 0, 10, 4}, {0, 6, 10, 10}, {0, 4,
  // 4, 6} and {6, 4, 10, 6}.
  const RECT pieces[] = {
      {r.left, r.top, r.right, overlap.top},
      {r.left, overlap.bottom, r.right, r.bottom},
      {r.left, overlap.top, overlap.left, overlap.bottom},
      {overlap.right, overlap.top, r.right, overlap.bottom},
  };
  for (const RECT& piece : pieces)
    if (!IsEmpty(piece)) out->push_back(piece);
}

std::vector<RECT> Without(std::vector<RECT> rects, const std::vector<RECT>& cuts) {
  // Each cut works on what the earlier cuts left, so disjoint input stays disjoint.
  for (const RECT& cut : cuts) {
    std::vector<RECT> next;
    for (const RECT& r : rects) Subtract(r, cut, &next);
    rects.swap(next);
  }
  return rects;
}

// The region behind a live handle; null otherwise. The table's lock is held by the caller.
Region* Find(HGDIOBJ handle) {
  auto* region = static_cast<Region*>(handle);
  // The address is just compared with the set, so a stale handle is not dereferenced.
  return Regions().live.count(region) ? region : nullptr;
}

int KindOf(const Region& region) {
  // Counts stored rectangles, which are not merged: two that touch edge to edge still answer
  // COMPLEXREGION.
  if (region.rects.empty()) return NULLREGION;
  return region.rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

}  // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  auto region = std::make_unique<Region>();
  const RECT r{left, top, right, bottom};
  if (!IsEmpty(r)) region->rects.push_back(r);
  std::lock_guard<std::mutex> guard(Regions().lock);
  // Inserted before release, so that the unique_ptr still frees the region if the insertion
  // throws. Afterwards the region lives until DeleteObject.
  Regions().live.insert(region.get());
  return reinterpret_cast<HRGN>(region.release());
}

BOOL SetRectRgn(HRGN handle, int left, int top, int right, int bottom) {
  std::lock_guard<std::mutex> guard(Regions().lock);
  Region* region = Find(handle);
  if (!region) return FALSE;
  region->rects.clear();
  const RECT r{left, top, right, bottom};
  if (!IsEmpty(r)) region->rects.push_back(r);
  return TRUE;
}

int CombineRgn(HRGN destination, HRGN source1, HRGN source2, int mode) {
  std::lock_guard<std::mutex> guard(Regions().lock);
  Region* out = Find(destination);
  Region* a = Find(source1);
  // A copy has no use for source2, which may then be null.
  Region* b = mode == RGN_COPY ? a : Find(source2);
  if (!out || !a || !b) return RGN_ERROR;
  // Built apart from the destination, because that may be one of the sources still being read.
  std::vector<RECT> result;
  if (mode == RGN_COPY) {
    result = a->rects;
  } else if (mode == RGN_OR) {
    result = a->rects;
    // Just the parts of b outside a are added, which keeps the rectangles disjoint. For a {0, 0,
    // 10, 10} and b {5, 0, 15, 10} that is {10, 0, 15, 10}.
    const std::vector<RECT> added = Without(b->rects, a->rects);
    result.insert(result.end(), added.begin(), added.end());
  } else if (mode == RGN_DIFF) {
    result = Without(a->rects, b->rects);
  } else {
    // Leaves before the swap, so the destination keeps its old contents.
    return RGN_ERROR;
  }
  out->rects.swap(result);
  return KindOf(*out);
}

BOOL PtInRegion(HRGN handle, int x, int y) {
  std::lock_guard<std::mutex> guard(Regions().lock);
  Region* region = Find(handle);
  if (!region) return FALSE;
  // Right and bottom edges are outside, so a point on the seam of two touching rectangles belongs
  // to one of them.
  for (const RECT& r : region->rects)
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return TRUE;
  return FALSE;
}

BOOL DeleteObject(HGDIOBJ object) {
  {
    std::lock_guard<std::mutex> guard(Regions().lock);
    if (Region* region = Find(object)) {
      Regions().live.erase(region);
      delete region;
      return TRUE;
    }
  }
  // Reached for handles that are not regions, and with the table's lock already released.
  kelwin::TopLevelBackend* backend = kelwin::GetTopLevelBackend();
  return backend && backend->DeleteGdiObject(object) ? TRUE : FALSE;
}

namespace kelwin {

// Hands out a copy, so the caller can walk the rectangles without the lock. On false the output is
// untouched.
bool RegionRectangles(HRGN handle, std::vector<RECT>* rects) {
  std::lock_guard<std::mutex> guard(Regions().lock);
  Region* region = Find(handle);
  if (!region || !rects) return false;
  *rects = region->rects;
  return true;
}

}  // namespace kelwin
