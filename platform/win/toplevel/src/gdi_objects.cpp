/*
 * Keeps brushes, icons and paint contexts in one map that owns them, keyed by the object's
 * address, which doubles as the handle given to callers. Uses and deletions look the handle up
 * together with the expected kind, so a brush handle passed to DestroyIcon is refused. FillRect
 * needs two such lookups, for the context and the brush, before it paints.
 */
#include "gdi_objects.h"

#include <win/toplevel_qt.h>

#include <QPainter>
#include <QPixmap>

#include <map>
#include <memory>

namespace kelwin_qt {
namespace {

std::map<const void*, std::unique_ptr<GdiObject>>& Objects() {
  static std::map<const void*, std::unique_ptr<GdiObject>> objects;
  return objects;
}

}  // namespace

void* MakeObject(GdiObject object) {
  auto owned = std::make_unique<GdiObject>(std::move(object));
  // The address is read before the pointer moves into the map; the object itself stays put, so the
  // handle holds until it is erased.
  void* handle = owned.get();
  Objects().emplace(handle, std::move(owned));
  return handle;
}

GdiObject* FindObject(const void* handle, GdiObject::Kind kind) {
  auto found = Objects().find(handle);
  return found != Objects().end() && found->second->kind == kind ? found->second.get() : nullptr;
}

bool DeleteObjectOf(const void* handle, GdiObject::Kind kind) {
  if (!FindObject(handle, kind)) return false;
  Objects().erase(handle);
  return true;
}

PaintContext::PaintContext(QPainter* painter)
    : handle_(MakeObject(GdiObject{GdiObject::Kind::PaintContext, {}, {}, painter})) {}

PaintContext::~PaintContext() { DeleteObjectOf(handle_, GdiObject::Kind::PaintContext); }

}  // namespace kelwin_qt

using kelwin_qt::GdiObject;

HBRUSH CreateSolidBrush(COLORREF colour) {
  // Red sits in the lowest byte: 0x00FF8000 gives red 0, green 128, blue 255.
  const QColor c(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
  return static_cast<HBRUSH>(kelwin_qt::MakeObject(GdiObject{GdiObject::Kind::Brush, c, {}}));
}

BOOL DestroyIcon(HICON icon) {
  return kelwin_qt::DeleteObjectOf(icon, GdiObject::Kind::Icon) ? TRUE : FALSE;
}

HICON KelIconFromPixmap(const QPixmap& pixmap) {
  if (pixmap.isNull()) return nullptr;
  return static_cast<HICON>(
      kelwin_qt::MakeObject(GdiObject{GdiObject::Kind::Icon, {}, QIcon(pixmap)}));
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  GdiObject* context = kelwin_qt::FindObject(dc, GdiObject::Kind::PaintContext);
  GdiObject* fill = kelwin_qt::FindObject(brush, GdiObject::Kind::Brush);
  if (!context || !fill || !rect || !context->painter) return 0;
  // Right and bottom lie outside a RECT but inside a QRect made of two points: 0 to 10 fills
  // pixels 0 to 9.
  context->painter->fillRect(
      QRect(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1)),
      fill->colour);
  return 1;
}

HCURSOR LoadCursorW(HINSTANCE, LPCWSTR name) {
  // The arrow is the only cursor a class asks for; its handle is a token.
  return name == IDC_ARROW ? reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(32512)) : nullptr;
}
