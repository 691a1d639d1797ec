// The owner of one reference to a cairo surface: destroying it releases that reference.
// Owner: whoever holds it. Thread: the holder's. Failure: none (a null surface is allowed).
#pragma once

#include <cairo.h>

#include <memory>

namespace NSPictor {

struct SurfaceDestroyer {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using OwnedSurface = std::unique_ptr<cairo_surface_t, SurfaceDestroyer>;

}  // namespace NSPictor
