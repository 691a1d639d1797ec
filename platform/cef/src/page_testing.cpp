/*
 * Lets tests run pages in-process, with callbacks in place of the browser process. TestLink passes
 * messages to the test's sink and gets resources from its loader, synchronously, so a navigation
 * has called LoadDocument by the time it returns. The free functions cast the public handles back
 * to the classes behind them and give null, empty or zero results when a handle is null or of
 * another kind.
 */
#define KEL_CEF_TESTING
#include <cef/test/cef_page_testing.h>

#include "page_p.h"
#include "renderer_page_p.h"
#include "v8_duktape_p.h"

namespace cefimpl {
namespace {

// An in-process page's world: the test's sink and loader; frame elements load
// their documents through the loader at once.
class TestLink : public PageLink {
 public:
  TestLink(CefTestMessageSink sink, CefTestResourceLoader loader)
      : sink_(std::move(sink)), loader_(std::move(loader)) {}
  void Attach(PageBrowser* browser) { browser_ = browser; }

  void Send(int64_t frameId, CefRefPtr<CefProcessMessage> message) override {
    // The sink gets a null frame when the id is -1, which is what a page without a main frame
    // sends.
    if (sink_) sink_(browser_->FindFrame(frameId).get(), message);
  }
  // The test's loader answers for every origin.
  void Fetch(CefRefPtr<PageFrame>, const std::string& url, bool,
             std::function<void(PageResource)> done) override {
    // done runs before Fetch returns, so a script's request takes the immediate path and its
    // onload waits until the test advances the clock. Without a loader, each fetch fails with
    // status 0.
    PageResource resource;
    if (loader_ && loader_(url, &resource.bytes))
      resource.status = 200;
    else
      resource.errorCode = -6;
    done(std::move(resource));
  }
  void FrameCreated(CefRefPtr<PageFrame> frame) override {
    Navigate(frame, frame->GetURL().ToString());
  }
  void FrameRemoved(CefRefPtr<PageFrame>) override {}
  void Navigate(CefRefPtr<PageFrame> frame, const std::string& url) override {
    std::string bytes;
    // The address is set before the document loads, so its scripts see the new location and
    // resolve relative addresses against it. It stays set when the load fails, while the old
    // document and context remain.
    frame->SetURL(url);
    // An empty address loads an empty document without asking the loader.
    if (url.empty() || (loader_ && loader_(url, &bytes)))
      LoadDocument(frame, bytes, 200, true);
    else
      browser_->Log("Failed to load " + url);
  }
  void Loaded(CefRefPtr<PageFrame>, int) override {}

 private:
  PageBrowser* browser_ = nullptr;  // owns this link
  CefTestMessageSink sink_;
  CefTestResourceLoader loader_;
};

PageBrowser* AsPage(CefRefPtr<CefBrowser> browser) {
  return browser ? dynamic_cast<PageBrowser*>(browser.get()) : nullptr;
}

PageFrame* AsFrame(CefRefPtr<CefFrame> frame) {
  return frame ? dynamic_cast<PageFrame*>(frame.get()) : nullptr;
}

}  // namespace
}  // namespace cefimpl

using namespace cefimpl;

CefRefPtr<CefBrowser> CefCreatePageForTests(int id, CefRefPtr<CefRenderProcessHandler> handler,
                                            CefTestMessageSink sink, CefTestResourceLoader loader) {
  auto link = std::make_unique<TestLink>(std::move(sink), std::move(loader));
  TestLink* raw = link.get();
  CefRefPtr<PageBrowser> page = new PageBrowser(id, handler, std::move(link));
  // The page takes ownership of the link in its constructor, so the link can learn of the page
  // only afterwards. raw stays valid because the move passes on the same object.
  raw->Attach(page.get());
  return page.get();
}

CefRefPtr<CefFrame> CefAddFrameForTests(CefRefPtr<CefBrowser> page, int64_t id,
                                        const CefString& name, const CefString& url,
                                        int64_t parentId) {
  PageBrowser* p = AsPage(page);
  return p ? p->AddFrame(id, name, url, parentId, true).get() : nullptr;
}

void CefLoadHtmlForTests(CefRefPtr<CefFrame> frame, const std::string& html) {
  // Keeps the frame's current context, so globals set by earlier scripts are still there for the
  // new document.
  if (PageFrame* f = AsFrame(frame)) LoadDocument(f, html, 200, false);
}

CefRefPtr<CefFrame> CefCreateSubFrameForTests(CefRefPtr<CefFrame> parent, const CefString& name,
                                              const CefString& url) {
  CefRefPtr<PageBrowser> served = ServedBrowser();
  PageFrame* p = AsFrame(parent);
  // The parent must be the very frame that the served browser lists under that id; a detached
  // frame or one from another page gives null.
  if (!served || !p || served->FindFrame(p->GetIdentifier()) != p) return nullptr;
  CefRefPtr<PageFrame> frame = served->CreateSubFrame(p, name, url);
  // Makes a context only if the link's load has not, so the handler does not hear of a needless
  // release and second creation.
  if (frame && !frame->GetV8Context()) frame->RenewContext();
  return frame.get();
}

void CefAdvanceClockForTests(CefRefPtr<CefBrowser> page, int milliseconds) {
  if (PageBrowser* p = AsPage(page)) p->AdvanceClock(milliseconds);
}

std::vector<std::string> CefConsoleLinesForTests(CefRefPtr<CefBrowser> page) {
  PageBrowser* p = AsPage(page);
  return p ? p->ConsoleLines() : std::vector<std::string>();
}

std::vector<std::string> CefEditCommandsForTests(CefRefPtr<CefFrame> frame) {
  PageFrame* f = AsFrame(frame);
  return f ? f->Commands() : std::vector<std::string>();
}

size_t CefEnteredV8ContextsForTests() {
  return cefimpl::V8ContextImpl::EnteredCount();
}

size_t CefHeldV8ValuesForTests(CefRefPtr<CefV8Context> context) {
  auto* impl = context ? dynamic_cast<cefimpl::V8ContextImpl*>(context.get()) : nullptr;
  return impl ? impl->KeptCount() : 0;
}

void CefSetNextHeldV8ValueIdForTests(CefRefPtr<CefV8Context> context, uint32_t id) {
  if (auto* impl = context ? dynamic_cast<cefimpl::V8ContextImpl*>(context.get()) : nullptr)
    impl->SetNextKeptIdForTests(id);
}
