// Drags over a browser and the page's draggable regions. UI thread of the browser
// process.
#pragma once

#include <cef/cef_browser.h>

#include <vector>

enum cef_drag_operations_mask_t {
  DRAG_OPERATION_NONE = 0,
  DRAG_OPERATION_COPY = 1,
  DRAG_OPERATION_LINK = 2,
  DRAG_OPERATION_GENERIC = 4,
  DRAG_OPERATION_PRIVATE = 8,
  DRAG_OPERATION_MOVE = 16,
  DRAG_OPERATION_DELETE = 32,
};
typedef int CefDragOperationsMask;

struct CefDraggableRegion {
  CefRect bounds;
  bool draggable = false;
};

// What is dragged: text, a link or files.
class CefDragData : public virtual CefBaseRefCounted {
 public:
  virtual bool IsFile() { return false; }
  // False when the drag carries no file names.
  virtual bool GetFileNames(std::vector<CefString>& names) {
    (void)names;
    return false;
  }
};

class CefDragHandler : public virtual CefBaseRefCounted {
 public:
  // True cancels the drag.
  virtual bool OnDragEnter(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> dragData,
                           CefDragOperationsMask mask) {
    (void)browser, (void)dragData, (void)mask;
    return false;
  }
  virtual void OnDraggableRegionsChanged(CefRefPtr<CefBrowser> browser,
                                         const std::vector<CefDraggableRegion>& regions) {
    (void)browser, (void)regions;
  }
};
