#include "RasterCoverage_p.h"

#include <utility>

namespace NSPictor {

cairo_surface_t* CKeptCoverage::Find(const Key& key) const {
  const auto found = entries_.find(key);
  return found == entries_.end() ? nullptr : found->second.reduced.get();
}

bool CKeptCoverage::Keep(const Key& key, const CoverageSamples& coverage,
                         cairo_surface_t* reduced) {
  if (!reduced || !coverage.owner || entries_.count(key)) return false;
  const uint64_t bytes =
      uint64_t(cairo_image_surface_get_stride(reduced)) *
          uint64_t(cairo_image_surface_get_height(reduced)) +
      uint64_t(coverage.width) * uint64_t(coverage.height);
  if (bytes > maxBytes_ - bytes_) return false;
  Entry entry{coverage.owner, nullptr};
  entry.reduced.reset(cairo_surface_reference(reduced));
  entries_.emplace(key, std::move(entry));
  bytes_ += bytes;
  return true;
}

}  // namespace NSPictor
