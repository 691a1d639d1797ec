// Not part of the interface: brushes, icons and paint contexts behind the GDI
// handles. Handles are checked against the live set, so a stale or foreign handle is refused.
#pragma once

#include <win/toplevel.h>

#include <QColor>
#include <QIcon>

class QPainter;

namespace kelwin_qt {

struct GdiObject {
  enum class Kind { Brush, Icon, PaintContext };
  Kind kind;
  QColor colour;
  QIcon icon;
  QPainter* painter = nullptr;
};

void* MakeObject(GdiObject object);
// Null when the handle is not a live object of that kind.
GdiObject* FindObject(const void* handle, GdiObject::Kind kind);
bool DeleteObjectOf(const void* handle, GdiObject::Kind kind);

// A device context over a painter for the time of one WM_ERASEBKGND.
class PaintContext {
 public:
  explicit PaintContext(QPainter* painter);
  ~PaintContext();
  PaintContext(const PaintContext&) = delete;
  PaintContext& operator=(const PaintContext&) = delete;
  HDC Handle() const { return static_cast<HDC>(handle_); }

 private:
  void* handle_;
};

}  // namespace kelwin_qt
