/*
 * Picks the frames that the bridge's scripts run in and compares their pages by origin.
 * FindOwnFrame filters the browser's frames by name, then by parent, then by origin when asked;
 * GetEditorFrame is that search with fixed arguments and a fall-back to the main frame. The two
 * call each other, but GetEditorFrame passes viaEditor as false, so the recursion ends after one
 * step. No state is kept between calls.
 */
#include "PageAccess.h"

#include <cef/cef_thread_rules.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include <tessel/LocaleFreeText.h>

void ExecuteInFrame(CefRefPtr<CefFrame> frame, const std::string& code) {
  KEL_CHECK_THREAD(TID_RENDERER);
  if (frame) frame->ExecuteJavaScript(code, frame->GetURL(), 0);
}

void ExecuteInEveryFrame(CefRefPtr<CefBrowser> browser, const std::string& code) {
  KEL_CHECK_THREAD(TID_RENDERER);
  if (!browser) return;
  std::vector<int64_t> ids;
  browser->GetFrameIdentifiers(ids);
  // The ids are a snapshot: one that no longer yields a frame gives null, which ExecuteInFrame
  // skips.
  for (int64_t id : ids) ExecuteInFrame(browser->GetFrame(id), code);
}

std::string UrlOrigin(const std::string& url) {
  const size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return std::string();
  std::string scheme = url.substr(0, colon);
  scheme = NSLocaleFree::AsciiLower(scheme);
  if (scheme.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789+.-") != std::string::npos)
    return std::string();
  if (scheme == "file" || url.compare(colon, 3, "://") != 0) return scheme + ":";
  std::string authority = url.substr(colon + 3);
  // The path must go before the search for '@', or an '@' in the path would pass for the end of
  // the user part.
  authority = authority.substr(0, authority.find_first_of("/?#\\"));
  const size_t at = authority.rfind('@');
  if (at != std::string::npos) authority.erase(0, at + 1);
  authority = NSLocaleFree::AsciiLower(authority);
  return scheme + "://" + authority;
}

namespace {

bool IsChildOf(CefRefPtr<CefFrame> frame, CefRefPtr<CefFrame> parent) {
  if (!frame || !parent || frame->IsMain()) return false;
  CefRefPtr<CefFrame> actual = frame->GetParent();
  return actual && actual->GetIdentifier() == parent->GetIdentifier();
}

// An empty or about:blank frame has the origin of the page that made it.
std::string FrameOrigin(CefRefPtr<CefFrame> frame) {
  // Climbs at most 64 frames; if none has an address of its own the result is empty, which
  // SameOrigin never matches.
  for (int depth = 0; frame && depth < 64; ++depth, frame = frame->GetParent()) {
    const std::string url = frame->GetURL().ToString();
    if (!url.empty() && url != "about:blank") return UrlOrigin(url);
  }
  return std::string();
}

bool SameOrigin(CefRefPtr<CefFrame> a, CefRefPtr<CefFrame> b) {
  const std::string origin = FrameOrigin(a);
  return !origin.empty() && origin == FrameOrigin(b);
}

bool NameMatches(CefRefPtr<CefFrame> frame, const std::string& prefix, bool exactName) {
  const std::string name = frame->GetName().ToString();
  return exactName ? name == prefix : name.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

CefRefPtr<CefFrame> FindOwnFrame(CefRefPtr<CefBrowser> browser, const std::string& prefix,
                                 bool exactName, bool viaEditor, bool sameOrigin, bool hasSkip,
                                 int64_t skipId) {
  KEL_CHECK_THREAD(TID_RENDERER);
  if (!browser) return nullptr;
  CefRefPtr<CefFrame> main = browser->GetMainFrame();
  if (!main) return nullptr;
  CefRefPtr<CefFrame> editor = viaEditor ? GetEditorFrame(browser) : nullptr;
  // GetEditorFrame may have fallen back to the main frame, which is already checked as a parent;
  // with a null editor the second IsChildOf below is false.
  if (editor && editor->IsMain()) editor = nullptr;
  std::vector<int64_t> ids;
  browser->GetFrameIdentifiers(ids);
  for (int64_t id : ids) {
    if (hasSkip && id == skipId) continue;
    CefRefPtr<CefFrame> frame = browser->GetFrame(id);
    if (!frame || !NameMatches(frame, prefix, exactName)) continue;
    if (!IsChildOf(frame, main) && !IsChildOf(frame, editor)) continue;
    if (sameOrigin && !SameOrigin(frame, main)) continue;
    return frame;
  }
  return nullptr;
}

bool IsMainOriginFrame(CefRefPtr<CefFrame> frame) {
  KEL_CHECK_THREAD(TID_RENDERER);
  if (!frame) return false;
  if (frame->IsMain()) return true;
  CefRefPtr<CefFrame> main = frame;
  for (int depth = 0; main && !main->IsMain() && depth < 64; ++depth) main = main->GetParent();
  // The climb may also have ended on null or at its limit, and then the answer is false.
  return main && main->IsMain() && SameOrigin(frame, main);
}

CefRefPtr<CefFrame> GetEditorFrame(CefRefPtr<CefBrowser> browser) {
  KEL_CHECK_THREAD(TID_RENDERER);
  if (!browser) return nullptr;
  CefRefPtr<CefFrame> frame = FindOwnFrame(browser, "frameEditor", true, false, true);
  return frame ? frame : browser->GetMainFrame();
}
