#include <cef/cef_page.h>

#include "page_host_p.h"
#include "v8_duktape_p.h"

#include <cctype>

namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The value of attribute name in the opening tag text, or "" without one.
std::string Attribute(const std::string& tag, const std::string& name) {
  std::string lower = Lower(tag);
  size_t at = 0;
  while ((at = lower.find(name, at)) != std::string::npos) {
    bool boundary = at > 0 && std::isspace(static_cast<unsigned char>(lower[at - 1]));
    size_t eq = lower.find_first_not_of(" \t\r\n", at + name.size());
    if (boundary && eq != std::string::npos && lower[eq] == '=') {
      size_t v = lower.find_first_not_of(" \t\r\n", eq + 1);
      if (v == std::string::npos) return std::string();
      if (tag[v] == '"' || tag[v] == '\'') {
        size_t end = tag.find(tag[v], v + 1);
        return end == std::string::npos ? std::string() : tag.substr(v + 1, end - v - 1);
      }
      size_t end = tag.find_first_of(" \t\r\n>", v);
      return tag.substr(v, end == std::string::npos ? std::string::npos : end - v);
    }
    at += name.size();
  }
  return std::string();
}

// A linked script's address against the page address: absolute ones stay, others
// are taken relative to the page's folder.
std::string Resolve(const std::string& base, const std::string& ref) {
  if (ref.find("://") != std::string::npos) return ref;
  size_t slash = base.rfind('/');
  return slash == std::string::npos ? ref : base.substr(0, slash + 1) + ref;
}

}  // namespace

CefRefPtr<CefBrowser> CefPageFrame::GetBrowser() {
  return page_;
}

CefRefPtr<CefFrame> CefPageFrame::GetParent() {
  return parent_ < 0 || !page_ ? nullptr : page_->GetFrame(parent_);
}

void CefPageFrame::ExecuteJavaScript(const CefString& code, const CefString& scriptUrl, int line) {
  if (!context_) return;
  CefRefPtr<CefV8Value> result;
  CefRefPtr<CefV8Exception> exception;
  if (!context_->Eval(code, scriptUrl, line, result, exception) && exception && page_)
    page_->Log("Uncaught " + exception->GetMessage().ToString());
}

void CefPageFrame::EditCommand(const char* command) {
  commands_.push_back(command);
  if (context_) cefimpl::FirePageEvent(context_, command);
}

bool CefPageFrame::SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) {
  return target == PID_BROWSER && page_ && page_->SendFrom(this, message);
}

CefPage::CefPage(int id, CefRefPtr<CefRenderProcessHandler> handler, MessageSink sink,
                 ResourceLoader loader)
    : id_(id), handler_(handler), sink_(std::move(sink)), loader_(std::move(loader)) {}

CefPage::~CefPage() {
  for (CefRefPtr<CefPageFrame>& frame : frames_) {
    frame->page_ = nullptr;
    if (auto* context = dynamic_cast<cefimpl::V8ContextImpl*>(frame->context_.get()))
      context->DetachFrame();
    frame->context_ = nullptr;
  }
}

CefRefPtr<CefPageFrame> CefPage::AddFrame(int64_t id, const CefString& name, const CefString& url,
                                          int64_t parentId) {
  if (GetFrame(id)) return nullptr;
  CefRefPtr<CefPageFrame> frame = new CefPageFrame;
  frame->page_ = this;
  frame->id_ = id;
  frame->parent_ = parentId;
  frame->name_ = name;
  frame->url_ = url;
  frame->context_ = CefV8Context::Create(frame.get());
  frames_.push_back(frame);
  if (!frame->context_) return frame;
  cefimpl::InstallPageHost(this, frame->context_);
  if (handler_) {
    frame->context_->Enter();
    handler_->OnContextCreated(this, frame.get(), frame->context_);
    frame->context_->Exit();
  }
  return frame;
}

void CefPage::LoadHtml(CefRefPtr<CefPageFrame> frame, const std::string& html) {
  if (!frame) return;
  std::string lower = Lower(html);
  std::string base = frame->GetURL().ToString();
  size_t at = 0;
  while ((at = lower.find("<script", at)) != std::string::npos) {
    size_t open = lower.find('>', at);
    if (open == std::string::npos) break;
    size_t close = lower.find("</script", open);
    if (close == std::string::npos) close = html.size();
    std::string tag = html.substr(at, open - at);
    std::string src = Attribute(tag, "src");
    if (!src.empty()) {
      std::string url = Resolve(base, src), bytes;
      if (Load(url, &bytes))
        frame->ExecuteJavaScript(bytes, url, 0);
      else
        Log("Failed to load " + url);
    } else {
      frame->ExecuteJavaScript(html.substr(open + 1, close - open - 1), base, 0);
    }
    at = close;
  }
  if (frame->context_) cefimpl::FirePageEvent(frame->context_, "DOMContentLoaded");
}

void CefPage::AdvanceClock(int milliseconds) {
  std::vector<CefRefPtr<CefPageFrame>> frames = frames_;
  for (CefRefPtr<CefPageFrame>& frame : frames)
    if (frame->context_) cefimpl::AdvancePageClock(frame->context_, milliseconds);
}

CefRefPtr<CefFrame> CefPage::GetMainFrame() {
  for (CefRefPtr<CefPageFrame>& frame : frames_)
    if (frame->IsMain()) return frame.get();
  return nullptr;
}

std::vector<CefRefPtr<CefFrame>> CefPage::AllFrames() {
  return std::vector<CefRefPtr<CefFrame>>(frames_.begin(), frames_.end());
}

bool CefPage::SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) {
  if (target != PID_BROWSER) return false;
  // The sender is the frame whose script is running, when it is one of ours.
  CefRefPtr<CefV8Context> current = CefV8Context::GetCurrentContext();
  CefRefPtr<CefFrame> frame = current ? current->GetFrame() : nullptr;
  if (!frame || !frame->IsValid() || !GetFrame(frame->GetIdentifier())) frame = GetMainFrame();
  return SendFrom(frame, message);
}

bool CefPage::SendFrom(CefRefPtr<CefFrame> frame, CefRefPtr<CefProcessMessage> message) {
  if (!message) return false;
  if (frameSink_) {
    frameSink_(frame ? frame->GetIdentifier() : -1, message);
    return true;
  }
  if (!sink_) return false;
  sink_(message);
  return true;
}
