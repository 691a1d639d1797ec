/*
 * Keeps a page's tree of frames and gives the frames their script contexts. The browser holds the
 * frames in one flat list, where parent ids form the tree, and each frame points back to the
 * browser until Detach clears that pointer. A context is replaced by releasing the old one, then
 * making, equipping and announcing the new one. Messages, navigation and frame changes leave
 * through the PageLink.
 */
#include "page_p.h"

#include "page_host_p.h"
#include "v8_duktape_p.h"

#include <algorithm>

namespace cefimpl {

PageFrame::PageFrame(PageBrowser* browser, int64_t id, int64_t parentId, const CefString& name,
                     const CefString& url)
    : browser_(browser), id_(id), parentId_(parentId), name_(name), url_(url) {}

CefRefPtr<CefBrowser> PageFrame::GetBrowser() {
  return browser_;
}

CefRefPtr<CefFrame> PageFrame::GetParent() {
  return parentId_ < 0 || !browser_ ? nullptr : browser_->GetFrame(parentId_);
}

void PageFrame::LoadURL(const CefString& url) {
  if (browser_) browser_->Link().Navigate(this, url.ToString());
}

void PageFrame::ExecuteJavaScript(const CefString& code, const CefString& scriptUrl, int line) {
  if (!context_) return;
  CefRefPtr<CefV8Value> result;
  CefRefPtr<CefV8Exception> exception;
  if (!context_->Eval(code, scriptUrl, line, result, exception) && exception && browser_)
    browser_->Log("Uncaught " + exception->GetMessage().ToString());
}

void PageFrame::EditCommand(const char* command) {
  commands_.push_back(command);
  if (context_) FirePageEvent(context_, command);
}

bool PageFrame::SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) {
  if (target != PID_BROWSER || !browser_ || !message) return false;
  browser_->SendFrom(id_, message);
  return true;
}

// context_ is emptied before the handler is called, so during OnContextReleased the frame already
// reports no context and a nested call finds nothing to release. The local reference keeps the
// context alive until DetachFrame has run.
void PageFrame::ReleaseContext() {
  CefRefPtr<CefV8Context> context = std::move(context_);
  context_ = nullptr;
  if (!context) return;
  CefRefPtr<CefRenderProcessHandler> handler = browser_ ? browser_->Handler() : nullptr;
  if (handler) {
    context->Enter();
    handler->OnContextReleased(browser_, this, context);
    context->Exit();
  }
  if (auto* impl = dynamic_cast<V8ContextImpl*>(context.get())) impl->DetachFrame();
}

void PageFrame::RenewContext() {
  ReleaseContext();
  if (!browser_) return;
  CefRefPtr<CefV8Context> context = CefV8Context::Create(this);
  if (!context) return;
  InstallPageHost(context);
  // Set after the host is installed but before OnContextCreated, so a handler that asks the frame
  // for its context gets this one, host included.
  context_ = context;
  if (CefRefPtr<CefRenderProcessHandler> handler = browser_->Handler()) {
    context->Enter();
    handler->OnContextCreated(browser_, this, context);
    context->Exit();
  }
}

void PageFrame::Detach() {
  // The release comes first because it reaches the handler through browser_; with the pointer
  // cleared earlier, OnContextReleased would not be called.
  ReleaseContext();
  browser_ = nullptr;
}

PageBrowser::PageBrowser(int id, CefRefPtr<CefRenderProcessHandler> handler,
                         std::unique_ptr<PageLink> link)
    : id_(id), handler_(handler), link_(std::move(link)) {}

PageBrowser::~PageBrowser() {
  // Contexts go without callbacks: the handler has heard the browser is destroyed.
  handler_ = nullptr;
  for (CefRefPtr<PageFrame>& frame : frames_) frame->Detach();
}

CefRefPtr<PageFrame> PageBrowser::AddFrame(int64_t id, const CefString& name, const CefString& url,
                                           int64_t parentId, bool withContext) {
  // Refuses a repeated id, a parent that is not in the list and a second main frame. A parent must
  // therefore be added before its children.
  if (FindFrame(id) || (parentId >= 0 && !FindFrame(parentId)) || (parentId < 0 && GetMainFrame()))
    return nullptr;
  CefRefPtr<PageFrame> frame = new PageFrame(this, id, parentId, name, url);
  frames_.push_back(frame);
  if (withContext) frame->RenewContext();
  return frame;
}

CefRefPtr<PageFrame> PageBrowser::CreateSubFrame(CefRefPtr<PageFrame> parent, const CefString& name,
                                                 const CefString& url) {
  if (!parent || FindFrame(parent->GetIdentifier()) != parent) return nullptr;
  // A page that frames itself would nest without end.
  if (frames_.size() >= kMaxFrames || Depth(parent) >= kMaxFrameDepth) {
    Log("Frame not made: the page has too many frames");
    return nullptr;
  }
  // Sub-frame ids carry the browser id in their high half: unique in the process.
  int64_t id = (static_cast<int64_t>(id_) << 32) | ++lastSubFrame_;
  // For browser 2 the first sub-frame gets (2 << 32) | 1 = 8589934593. No context is made here:
  // FrameCreated lets the link load the document, and a load with freshContext makes one.
  CefRefPtr<PageFrame> frame = AddFrame(id, name, url, parent->GetIdentifier(), false);
  if (frame) link_->FrameCreated(frame);
  return frame;
}

// Walks up by parent id: the main frame has depth 0, its child 1. CreateSubFrame tests the parent
// against 8, so the deepest frame it can make has depth 8.
size_t PageBrowser::Depth(CefRefPtr<PageFrame> frame) {
  size_t depth = 0;
  for (int64_t parent = frame->ParentId(); parent >= 0; ++depth) {
    CefRefPtr<PageFrame> up = FindFrame(parent);
    parent = up ? up->ParentId() : -1;
  }
  return depth;
}

void PageBrowser::RemoveSubFrames(CefRefPtr<PageFrame> frame) {
  // The children are copied out first, since both the recursion and the erase below change
  // frames_.
  std::vector<CefRefPtr<PageFrame>> children;
  for (CefRefPtr<PageFrame>& f : frames_)
    if (f->ParentId() == frame->GetIdentifier()) children.push_back(f);
  for (CefRefPtr<PageFrame>& child : children) {
    RemoveSubFrames(child);
    child->Detach();
    frames_.erase(std::find(frames_.begin(), frames_.end(), child));
    link_->FrameRemoved(child);
  }
}

CefRefPtr<PageFrame> PageBrowser::FindFrame(int64_t id) {
  for (CefRefPtr<PageFrame>& frame : frames_)
    if (frame->GetIdentifier() == id) return frame;
  return nullptr;
}

std::vector<CefRefPtr<CefFrame>> PageBrowser::AllFrames() {
  return std::vector<CefRefPtr<CefFrame>>(frames_.begin(), frames_.end());
}

CefRefPtr<CefFrame> PageBrowser::GetMainFrame() {
  for (CefRefPtr<PageFrame>& frame : frames_)
    if (frame->IsMain()) return frame.get();
  return nullptr;
}

bool PageBrowser::SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) {
  if (target != PID_BROWSER || !message) return false;
  // The sender is the frame whose script is running, when it is one of ours.
  CefRefPtr<CefV8Context> current = CefV8Context::GetCurrentContext();
  CefRefPtr<CefFrame> frame = current ? current->GetFrame() : nullptr;
  // A frame that is detached or belongs to another browser does not count as sender; the main
  // frame stands in, or -1 when there is none.
  if (!frame || !frame->IsValid() || GetFrame(frame->GetIdentifier()) != frame)
    frame = GetMainFrame();
  SendFrom(frame ? frame->GetIdentifier() : -1, message);
  return true;
}

void PageBrowser::SendFrom(int64_t frameId, CefRefPtr<CefProcessMessage> message) {
  link_->Send(frameId, message);
}

void PageBrowser::AdvanceClock(int milliseconds) {
  // Works on a copy, because timers may add or remove frames. The context is fetched at each
  // frame's turn, so a frame detached by an earlier timer is skipped.
  std::vector<CefRefPtr<PageFrame>> frames = frames_;
  for (CefRefPtr<PageFrame>& frame : frames)
    if (CefRefPtr<CefV8Context> context = frame->GetV8Context())
      AdvancePageClock(context, milliseconds);
}

}  // namespace cefimpl
