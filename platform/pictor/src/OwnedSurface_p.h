// The owner of one reference to a cairo surface: destroying it releases that reference; and
// the owner of a path cairo copied out.
// Owner: whoever holds it. Thread: the holder's. Failure: none (a null surface is allowed).
#pragma once

#include <cairo.h>

#include <memory>

namespace NSPictor {

struct SurfaceDestroyer {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using OwnedSurface = std::unique_ptr<cairo_surface_t, SurfaceDestroyer>;

struct PathDestroyer {
  void operator()(cairo_path_t* path) const { cairo_path_destroy(path); }
};
using OwnedPath = std::unique_ptr<cairo_path_t, PathDestroyer>;

}  // namespace NSPictor
