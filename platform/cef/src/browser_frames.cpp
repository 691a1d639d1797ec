/*
 * Gives browsers their default frame lookups and implements the frame object of the browser
 * process. The lookups all work on the list from AllFrames, so a browser that overrides it changes
 * them together. A FrameImpl keeps its URL and its browser under one lock. Once Detach clears the
 * browser, the frame is invalid and drops loads, scripts and edit commands. Loads reach the
 * browser as a UI task, the rest goes out as control messages.
 */
#include "browser_impl_p.h"

#include <cef/cef_v8.h>

// The interface's lookups, over the frames a browser lists.

std::vector<CefRefPtr<CefFrame>> CefBrowser::AllFrames() {
  std::vector<CefRefPtr<CefFrame>> frames;
  if (CefRefPtr<CefFrame> main = GetMainFrame()) frames.push_back(main);
  return frames;
}

CefRefPtr<CefFrame> CefBrowser::GetFrame(int64_t identifier) {
  // The loop keeps the returned list alive while it runs. Each lookup takes a fresh list, so two
  // calls can differ when frames come or go between them.
  for (CefRefPtr<CefFrame>& frame : AllFrames())
    if (frame->GetIdentifier() == identifier) return frame;
  return nullptr;
}

CefRefPtr<CefFrame> CefBrowser::GetFrame(const CefString& name) {
  for (CefRefPtr<CefFrame>& frame : AllFrames())
    if (frame->GetName() == name) return frame;
  return nullptr;
}

void CefBrowser::GetFrameIdentifiers(std::vector<int64_t>& identifiers) {
  identifiers.clear();
  for (CefRefPtr<CefFrame>& frame : AllFrames()) identifiers.push_back(frame->GetIdentifier());
}

void CefBrowser::GetFrameNames(std::vector<CefString>& names) {
  names.clear();
  for (CefRefPtr<CefFrame>& frame : AllFrames()) names.push_back(frame->GetName());
}

size_t CefBrowser::GetFrameCount() {
  return AllFrames().size();
}

CefRefPtr<CefV8Context> CefFrame::GetV8Context() {
  return nullptr;
}

namespace cefimpl {

FrameImpl::FrameImpl(BrowserImpl* browser, int64_t id, int64_t parentId, const CefString& name,
                     const CefString& url)
    : id_(id), parentId_(parentId), name_(name), browser_(browser), url_(url) {}

bool FrameImpl::IsValid() {
  std::lock_guard<std::mutex> guard(lock_);
  return browser_ != nullptr;
}

CefString FrameImpl::GetURL() {
  std::lock_guard<std::mutex> guard(lock_);
  return url_;
}

void FrameImpl::SetURL(const CefString& url) {
  std::lock_guard<std::mutex> guard(lock_);
  url_ = url;
}

void FrameImpl::Detach() {
  std::lock_guard<std::mutex> guard(lock_);
  browser_ = nullptr;
}

// Answers a counted reference taken under the lock, so the browser outlives the caller's use of it
// even if Detach runs meanwhile.
CefRefPtr<BrowserImpl> FrameImpl::Browser() {
  std::lock_guard<std::mutex> guard(lock_);
  return browser_;
}

CefRefPtr<CefBrowser> FrameImpl::GetBrowser() {
  return Browser().get();
}

CefRefPtr<CefFrame> FrameImpl::GetParent() {
  CefRefPtr<BrowserImpl> browser = Browser();
  // The main frame is made with parent id -1 and so answers null, as does a detached frame.
  return browser && parentId_ >= 0 ? browser->GetFrame(parentId_) : nullptr;
}

void FrameImpl::LoadURL(const CefString& url) {
  CefRefPtr<BrowserImpl> browser = Browser();
  if (!browser) return;
  // The task holds both the frame and the browser until it has run.
  CefRefPtr<FrameImpl> self(this);
  BrowserImpl::PostUi([browser, self, url] { browser->Navigate(self, url); });
}

void FrameImpl::ExecuteJavaScript(const CefString& code, const CefString& scriptUrl,
                                  int startLine) {
  CefRefPtr<BrowserImpl> browser = Browser();
  if (!browser) return;
  CefRefPtr<CefProcessMessage> execute = CefProcessMessage::Create("execute");
  CefRefPtr<CefListValue> args = execute->GetArgumentList();
  // The id travels as text because a list's integers are int, too narrow for an int64_t.
  args->SetString(0, FrameIdText(id_));
  args->SetString(1, code);
  args->SetString(2, scriptUrl);
  args->SetInt(3, startLine);
  browser->PostControl(execute);
}

void FrameImpl::EditCommand(const char* command) {
  CefRefPtr<BrowserImpl> browser = Browser();
  if (!browser) return;
  CefRefPtr<CefProcessMessage> edit = CefProcessMessage::Create("edit");
  edit->GetArgumentList()->SetString(0, FrameIdText(id_));
  edit->GetArgumentList()->SetString(1, command);
  browser->PostControl(edit);
}

}  // namespace cefimpl
