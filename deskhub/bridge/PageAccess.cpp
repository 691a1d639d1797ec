#include "PageAccess.h"

namespace {

CefPage* AsPage(CefRefPtr<CefBrowser> browser) {
  return browser ? dynamic_cast<CefPage*>(browser.get()) : nullptr;
}

CefPageFrame* AsPageFrame(CefRefPtr<CefFrame> frame) {
  return frame ? dynamic_cast<CefPageFrame*>(frame.get()) : nullptr;
}

}  // namespace

void ExecuteInFrame(CefRefPtr<CefFrame> frame, const std::string& code) {
  if (CefPageFrame* f = AsPageFrame(frame)) f->ExecuteJavaScript(code, f->GetURL(), 0);
}

CefRefPtr<CefFrame> FindFrameById(CefRefPtr<CefBrowser> browser, int64_t id) {
  CefPage* page = AsPage(browser);
  return page ? page->GetFrame(id) : nullptr;
}

CefRefPtr<CefFrame> FindFrameByName(CefRefPtr<CefBrowser> browser, const std::string& name) {
  CefPage* page = AsPage(browser);
  return page ? page->GetFrame(CefString(name)) : nullptr;
}

std::vector<int64_t> ListFrameIds(CefRefPtr<CefBrowser> browser) {
  std::vector<int64_t> ids;
  if (CefPage* page = AsPage(browser)) page->GetFrameIdentifiers(ids);
  return ids;
}

CefRefPtr<CefFrame> GetEditorFrame(CefRefPtr<CefBrowser> browser) {
  CefRefPtr<CefFrame> frame = FindFrameByName(browser, "frameEditor");
  return frame ? frame : (browser ? browser->GetMainFrame() : nullptr);
}

bool SendToBrowserProcess(CefRefPtr<CefBrowser> browser, CefRefPtr<CefProcessMessage> message) {
  CefPage* page = AsPage(browser);
  return page && page->SendProcessMessage(PID_BROWSER, message);
}

void RunFrameCommand(CefRefPtr<CefFrame> frame, const std::string& command) {
  CefPageFrame* f = AsPageFrame(frame);
  if (!f) return;
  if (command == "copy") f->Copy();
  if (command == "cut") f->Cut();
  if (command == "paste") f->Paste();
}
