// The native viewer's page functions: opening (and retrying with a password), the
// page's poll for the outcome, page pictures and the finished work.
#include "NativeV8Handler.h"
#include "NativeV8Handler_p.h"
#include "NativeViewer.h"
#include "NativeViewerResults.h"
#include "PageProtocol.h"
#include "ScriptText.h"

#include <pictor/Fonts.h>

namespace kel_client_renderer {

using namespace native_args;

namespace {

// Every 100 ms the interval hands its own id to NativeFunctionTimer, but does nothing until the
// page has set window.NativeFileOpen_error, which a failed opening calls. The script's value is
// that same id, kept in openPollId_.
const char kOpenPollScript[] =
    "(function(){ var intervalID = setInterval(function(){ if (!window.NativeFileOpen_error) "
    "{ return; } window.KelWorkbench.NativeFunctionTimer(intervalID); }, 100); return "
    "intervalID; })();";

// False without a current context or when the script fails to compile or throws; the exception is
// dropped and *result stays as it was.
bool EvalInCurrentContext(const std::string& code, CefRefPtr<CefV8Value>* result = nullptr) {
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  CefRefPtr<CefV8Value> value;
  CefRefPtr<CefV8Exception> exception;
  if (!context || !context->Eval(code, "", 0, value, exception)) return false;
  if (result) *result = value;
  return true;
}

}  // namespace

struct CKelEditorNativeV8Handler::ViewerMethods {
  using Self = CKelEditorNativeV8Handler;

  // Both objects are made on the first opening, so the other methods test them for null. The
  // viewer gets the results object as a plain pointer and calls it from its timer thread.
  static CNativeViewer& Viewer(Self& h) {
    if (!h.viewerResults_) h.viewerResults_ = std::make_unique<CNativeViewerResults>();
    if (!h.viewer_) h.viewer_ = std::make_unique<CNativeViewer>();
    return *h.viewer_;
  }

  // The viewer reads any file it is given, so only the core's own pages open one.
  static void NativeViewerOpen(Self& h, MethodCall& c) {
    // One argument is a password for the file that just failed: RearmOpen has put its path back,
    // and SetPassword restarts the timer whose tick opens it. The poll is still running and
    // reports the new outcome.
    if (c.args.size() == 1) {
      if (h.viewer_) h.viewer_->SetPassword(WideArg(c.args, 0));
      return;
    }
    if (c.args.size() < 3 || !IsLocalPageFrame(CallingFrame())) return;
    CNativeViewer& viewer = Viewer(h);
    // The page passes file, fonts folder, working folder; Init takes them in the reverse order.
    viewer.Init(WideArg(c.args, 2), WideArg(c.args, 1), WideArg(c.args, 0), h.viewerResults_.get());
    // What the document before left unanswered is not the new one's.
    std::vector<CNativeViewerResults::PageText> texts;
    h.viewerResults_->Take(&texts);
    // Intervals and timeouts share one set of ids, so clearTimeout ends the interval as well.
    if (h.openPollId_ != -1)
      EvalInCurrentContext("clearTimeout(" + std::to_string(h.openPollId_) + ");");
    h.openPollId_ = -1;
    h.nativeViewerOpened_ = true;
    CefRefPtr<CefV8Value> id;
    if (EvalInCurrentContext(kOpenPollScript, &id) && id && id->IsInt())
      h.openPollId_ = id->GetIntValue();
  }

  // The viewer object stays, so a later opening reuses it.
  static void NativeViewerClose(Self& h, MethodCall&) {
    if (h.viewer_) h.viewer_->Close();
  }

  // The outcome goes to the page once: a failure through its error callback (the
  // values escaped, as a document id comes from the file), a success to the browser.
  static void NativeFunctionTimer(Self& h, MethodCall& c) {
    // A tick from an earlier document's interval carries another id and is ignored.
    if (!h.viewer_ || c.args.empty() || IntArg(c.args, 0) != h.openPollId_) return;
    const std::string result = h.viewer_->GetOpenResult();
    if (result.empty()) return;
    if (result == "error" || result == "password") {
      // Stop must come before RearmOpen: a running timer would take the restored path at its next
      // tick and fail again with the same password.
      h.viewer_->Stop();
      h.viewer_->RearmOpen();
      EvalInCurrentContext("window.NativeFileOpen_error(" + JsStringLiteral(result) + ", " +
                           JsStringLiteral(h.viewer_->GetFileHash()) + ", " +
                           JsStringLiteral(h.viewer_->GetDocumentId()) + ");");
      return;
    }
    // Any other result is the page table, so polling ends here. One page gives 4 + 8 = 12 bytes,
    // and a text starting with "12;".
    EvalInCurrentContext("clearTimeout(" + std::to_string(h.openPollId_) + ");");
    h.openPollId_ = -1;
    h.Send(NSPageProtocol::Request::kNativeViewerOnOpened,
           {result, CefString(h.viewer_->GetPassword()).ToString()});
  }

  static void NativeViewerGetPageUrl(Self& h, MethodCall& c) {
    c.retval = CefV8Value::CreateString("");
    if (!h.viewer_ || c.args.size() < 5) return;
    // The mode is set before the lookup, since a change empties the media folder; otherwise a
    // picture of the old mode could be returned.
    if (c.args.size() > 5) h.viewer_->SetDarkMode(BoolArg(c.args, 5));
    const NativeViewerTask task{IntArg(c.args, 0), IntArg(c.args, 1), IntArg(c.args, 2)};
    // Page -1 is the viewer's mark for no task, so a negative page must not enter its queue.
    if (task.page < 0 || task.width < 1 || task.height < 1) return;
    // An empty answer means the request is queued or being drawn; the page then learns of the
    // picture through NativeViewerGetCompleteTasks.
    const std::wstring existing = h.viewer_->QueuePageImage(task, IntArg(c.args, 3), IntArg(c.args, 4));
    if (!existing.empty())
      c.retval = CefV8Value::CreateString(existing + h.viewer_->GetImageUrlSuffix());
  }

  static void NativeViewerGetCompleteTasks(Self& h, MethodCall& c) {
    std::vector<CNativeViewerResults::PageText> texts;
    const std::vector<CNativeViewerResults::PageImage> images =
        h.viewerResults_ ? h.viewerResults_->Take(&texts)
                         : std::vector<CNativeViewerResults::PageImage>();
    // One flat array: two counts, then 4 slots per picture and 6 per text. Two pictures and one
    // text take 2 + 8 + 6 = 16 slots, with the text at 10 to 15. Before any opening it is just two
    // zeros.
    c.retval = CefV8Value::CreateArray(static_cast<int>(2 + 4 * images.size() + 6 * texts.size()));
    c.retval->SetValue(0, CefV8Value::CreateInt(static_cast<int>(images.size())));
    c.retval->SetValue(1, CefV8Value::CreateInt(static_cast<int>(texts.size())));
    int i = 2;
    for (const CNativeViewerResults::PageImage& image : images) {
      c.retval->SetValue(i++, CefV8Value::CreateString(image.url));
      for (int value : {image.page, image.width, image.height})
        c.retval->SetValue(i++, CefV8Value::CreateInt(value));
    }
    for (const CNativeViewerResults::PageText& text : texts) {
      c.retval->SetValue(i++, CefV8Value::CreateString(text.text));
      for (int value : {text.page, text.info1, text.info2, text.info3, text.info4})
        c.retval->SetValue(i++, CefV8Value::CreateInt(value));
    }
  }

  // Tells that an opening was started, not that it succeeded; NativeViewerClose leaves the flag
  // set.
  static void IsNativeViewer(Self& h, MethodCall& c) {
    c.retval = CefV8Value::CreateBool(h.nativeViewerOpened_);
  }
};

const std::vector<CKelEditorNativeV8Handler::MethodRow>& CKelEditorNativeV8Handler::ViewerRows() {
  using M = ViewerMethods;
  static const std::vector<MethodRow> rows = {
      {"NativeViewerOpen", &M::NativeViewerOpen},
      {"NativeViewerClose", &M::NativeViewerClose},
      {"NativeFunctionTimer", &M::NativeFunctionTimer},
      {"NativeViewerGetPageUrl", &M::NativeViewerGetPageUrl},
      {"NativeViewerGetCompleteTasks", &M::NativeViewerGetCompleteTasks},
      {"IsNativeViewer", &M::IsNativeViewer},
  };
  return rows;
}

// Defined here because deleting the viewer and its results needs their complete types, which this
// file includes.
CKelEditorNativeV8Handler::~CKelEditorNativeV8Handler() = default;

}  // namespace kel_client_renderer
