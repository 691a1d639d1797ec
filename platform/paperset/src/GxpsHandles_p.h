// Not part of the interface: owners of libgxps's objects and cairo's handles.
#pragma once

#include <cairo.h>
#include <glib-object.h>
#include <libgxps/gxps.h>

#include <memory>

namespace NSPaperset {

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectHandle = std::unique_ptr<T, ObjectUnref>;

// Receives a GError through Out(); frees it when it goes.
class ErrorHolder {
 public:
  GError** Out() { return &m_error; }
  ~ErrorHolder() {
    if (m_error) g_error_free(m_error);
  }

 private:
  GError* m_error = nullptr;
};

struct SurfaceDestroy {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDestroy {
  void operator()(cairo_t* context) const { cairo_destroy(context); }
};
using SurfaceHandle = std::unique_ptr<cairo_surface_t, SurfaceDestroy>;
using CairoHandle = std::unique_ptr<cairo_t, ContextDestroy>;

}  // namespace NSPaperset
