#include "PageAccess.h"

#include <vector>

void ExecuteInFrame(CefRefPtr<CefFrame> frame, const std::string& code) {
  if (frame) frame->ExecuteJavaScript(code, frame->GetURL(), 0);
}

void ExecuteInEveryFrame(CefRefPtr<CefBrowser> browser, const std::string& code) {
  if (!browser) return;
  std::vector<int64_t> ids;
  browser->GetFrameIdentifiers(ids);
  for (int64_t id : ids) ExecuteInFrame(browser->GetFrame(id), code);
}

CefRefPtr<CefFrame> GetEditorFrame(CefRefPtr<CefBrowser> browser) {
  if (!browser) return nullptr;
  CefRefPtr<CefFrame> frame = browser->GetFrame(CefString("frameEditor"));
  return frame ? frame : browser->GetMainFrame();
}
