// Loads of a browser's documents and of what its pages ask for: the browser process
// fetches, the renderer gets the bytes.
#include "browser_impl_p.h"
#include "downloads_p.h"
#include "resource_fetch_p.h"
#include "resource_url_p.h"

#include <tessel/File.h>

namespace cefimpl {
namespace {

// Bytes travel as base64 text in a channel frame, which has a size limit.
constexpr size_t kMaxResourceBytes = (kMaxFrame - (1u << 16)) / 4 * 3;

// Any code without a case, such as the -2 that Encode and OnFetchRequest use, comes out as
// ERR_FAILED.
std::string ErrorText(int errorCode) {
  switch (errorCode) {
    case -3:
      return "ERR_ABORTED";
    case -6:
      return "ERR_FILE_NOT_FOUND";
    case -7:
      return "ERR_TIMED_OUT";
    case -10:
      return "ERR_ACCESS_DENIED";
    case -324:
      return "ERR_EMPTY_RESPONSE";
    case -200:
      return "ERR_CERT_COMMON_NAME_INVALID";
    case -201:
      return "ERR_CERT_DATE_INVALID";
    case -202:
      return "ERR_CERT_AUTHORITY_INVALID";
    case -207:
      return "ERR_CERT_INVALID";
    default:
      return "ERR_FAILED";
  }
}

// The bytes as base64, or the error that stops them (0 when none).
int Encode(const FetchedResource& resource, std::string* base64) {
  // Status 0 means that no answer came. A negative errorCode is passed on and anything else
  // becomes -2, so a missing answer is not taken for an empty document.
  if (resource.status == 0) return resource.errorCode < 0 ? resource.errorCode : -2;
  // Base64 makes 4 characters of 3 bytes, so a body at the limit stays 65536 bytes below
  // kMaxFrame, which leaves room for the address and the other arguments.
  if (resource.bytes.size() > kMaxResourceBytes) return -2;
  *base64 = NSFile::CBase64Converter::Encode(
      std::vector<uint8_t>(resource.bytes.begin(), resource.bytes.end()), 2);
  return 0;
}

// Only a page that is itself a local file may load local files, as browsers have it:
// a page from the network must not read the user's disk.
constexpr int kAccessDenied = -10;

// Targets of other schemes pass whatever the page is. The page is the one that asks: for a
// sub-frame's document that is its parent, not the frame to be filled.
bool MayLoad(const CefString& pageUrl, const std::string& url) {
  return UrlScheme(url) != "file" || UrlScheme(pageUrl.ToString()) == "file";
}

// Whether a script of a page of origin may read the answer to its request for url,
// as browsers decide: its own origin's answers (file pages: local files), and others'
// only when they allow that origin or every origin.
bool MayRead(const std::string& origin, const std::string& url, const FetchedResource& resource) {
  // The final address decides. A request to the page's own origin that was redirected elsewhere
  // counts as foreign and needs allowOrigin.
  const std::string from = resource.redirectedUrl.empty() ? url : resource.redirectedUrl;
  // With the origin "null" the scheme is tested instead. Other answers then pass only by
  // allowOrigin, as "*" or as the text "null".
  if (origin == "null" ? UrlScheme(from) == "file" : UrlOrigin(from) == origin) return true;
  return resource.allowOrigin == "*" || resource.allowOrigin == origin;
}

}  // namespace

// Asked for script requests and sub-frame documents. Navigate does not come through here, it asks
// OnBeforeBrowse itself.
bool BrowserImpl::ClientAllows(CefRefPtr<FrameImpl> page, const std::string& url) {
  CefRefPtr<CefClient> client = GetClient();
  CefRefPtr<CefRequestHandler> handler = client ? client->GetRequestHandler() : nullptr;
  return !handler || handler->OnBeforePageLoad(this, page.get(), url);
}

// The lock is released before the handler is called: CanGoBack and CanGoForward take lock_ again,
// and a std::mutex held by the same thread would deadlock.
void BrowserImpl::LoadingStateChange(bool isLoading) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    loading_ = isLoading;
  }
  CefRefPtr<CefClient> client = GetClient();
  if (CefRefPtr<CefLoadHandler> load = client ? client->GetLoadHandler() : nullptr)
    load->OnLoadingStateChange(this, isLoading, CanGoBack(), CanGoForward());
}

bool BrowserImpl::CanGoBack() {
  std::lock_guard<std::mutex> guard(lock_);
  // Index 0 is the oldest entry and -1 means that there is none yet, so both answer false.
  return historyIndex_ > 0;
}

bool BrowserImpl::CanGoForward() {
  std::lock_guard<std::mutex> guard(lock_);
  return historyIndex_ + 1 < static_cast<int>(history_.size());
}

bool BrowserImpl::IsLoading() {
  std::lock_guard<std::mutex> guard(lock_);
  return loading_;
}

// The target is worked out when the task runs, not when the step is asked. Two quick GoBack calls
// from entry 2 thus go to 1 and then to 0, as the first has moved the index by then.
void BrowserImpl::HistoryStep(int offset) {
  CefRefPtr<BrowserImpl> self(this);
  PostUi([self, offset] {
    CefString url;
    int index = -1;
    {
      std::lock_guard<std::mutex> guard(self->lock_);
      index = self->historyIndex_ + offset;
      // A step past either end is dropped without a callback. With 3 entries and the current one
      // at 2, forward gives 3 and stops here, while a reload gives 2 and goes on.
      if (self->historyIndex_ < 0 || index < 0 || index >= static_cast<int>(self->history_.size()))
        return;
      url = self->history_[static_cast<size_t>(index)];
    }
    // Called once the guard is gone, because NoteHistory locks again. Passing the index makes it
    // move to that entry instead of adding one.
    self->Navigate(self->main_, url, index);
  });
}

void BrowserImpl::StopLoad() {
  CefRefPtr<BrowserImpl> self(this);
  PostUi([self] {
    // Without a load under way the client would hear of an end that had no start.
    if (!self->IsLoading() || self->IsClosing()) return;
    // The document on its way is dropped when it comes.
    self->main_->StartNavigation();
    // OnDocument returns early on the stale number and reports nothing, so the end of loading has
    // to be reported here.
    self->LoadingStateChange(false);
  });
}

void BrowserImpl::NoteHistory(const CefString& url, int historyIndex) {
  std::lock_guard<std::mutex> guard(lock_);
  // A step only moves the index and keeps the entries after it, so that going forward stays
  // possible. An index outside the list is treated as a new entry.
  if (historyIndex >= 0 && historyIndex < static_cast<int>(history_.size())) {
    historyIndex_ = historyIndex;
    return;
  }
  // A new address cuts off what lay ahead: with a, b, c and the current entry a, going to d leaves
  // a, d with index 1. On the first navigation index -1 gives size 0.
  history_.resize(static_cast<size_t>(historyIndex_ + 1));
  history_.push_back(url);
  historyIndex_ = static_cast<int>(history_.size()) - 1;
}

// Works in two halves. History, address and navigation number change now; the answer comes later
// through PostUi and ends in OnDownloadAnswer, OnCertificateRefused or OnDocument. Each of these
// tests the number again, so an answer overtaken by a newer navigation has no effect.
void BrowserImpl::Navigate(CefRefPtr<FrameImpl> frame, const CefString& url, int historyIndex) {
  if (IsClosing() || !frame->IsValid()) return;
  CefRefPtr<CefClient> client = GetClient();
  if (CefRefPtr<CefRequestHandler> request = client ? client->GetRequestHandler() : nullptr) {
    CefRefPtr<CefRequest> asked = CefRequest::Create();
    asked->SetURL(url);
    // Cancelled: the frame keeps its document and hears no error.
    if (request->OnBeforeBrowse(this, frame.get(), asked, false)) return;
  }
  // Comes after the client's veto, so that a cancelled navigation leaves history and loading state
  // as they were. The renderer is replaced first, since the document posted later needs a process
  // to go to.
  if (frame->IsMain()) {
    RestartRendererIfGone();
    NoteHistory(url, historyIndex);
    LoadingStateChange(true);
  }
  // Kept for OnDownloadAnswer, which puts it back when the answer is an attachment.
  const CefString previous = frame->GetURL();
  frame->SetURL(url);
  // Taken before the fetch starts: from here on, answers to earlier navigations of this frame are
  // stale.
  uint64_t navigation = frame->StartNavigation();
  if (CefRefPtr<CefDisplayHandler> display = client ? client->GetDisplayHandler() : nullptr)
    display->OnAddressChange(this, frame.get(), url);
  // The references held by the callback keep browser and frame alive until the answer comes, even
  // if the browser closes meanwhile.
  CefRefPtr<BrowserImpl> self(this);
  FetchResource(this, frame.get(), url.ToString(),
                [self, frame, navigation, url, previous](FetchedResource resource) {
                  // Decided before any encoding, because a download makes no use of these bytes.
                  if (resource.errorCode == 0 && IsAttachment(resource.contentDisposition)) {
                    const std::string from =
                        resource.redirectedUrl.empty() ? url.ToString() : resource.redirectedUrl;
                    PostUi([self, frame, navigation, previous, from, resource] {
                      self->OnDownloadAnswer(frame, navigation, previous, from,
                                             resource.contentDisposition, resource.mimeType);
                    });
                    return;
                  }
                  // A refused certificate takes its own way, so that the request handler can hear
                  // of it before the load handler hears the error.
                  if (resource.sslInfo) {
                    CefRefPtr<CefSSLInfo> info = resource.sslInfo;
                    const int code = resource.errorCode;
                    PostUi([self, frame, navigation, url, code, info] {
                      self->OnCertificateRefused(frame, navigation, url, code, info);
                    });
                    return;
                  }
                  std::string base64;
                  // Encoded before posting, so the UI task carries finished text. On an error
                  // base64 stays empty.
                  int error = Encode(resource, &base64);
                  int status = resource.status;
                  // The document's address is where its bytes came from: after a
                  // redirect, its script belongs to the final origin, not the first.
                  const CefString final =
                      resource.redirectedUrl.empty() ? url : CefString(resource.redirectedUrl);
                  PostUi([self, frame, navigation, final, base64, status, error] {
                    self->OnDocument(frame, navigation, final, base64, status, error);
                  });
                });
}

void BrowserImpl::OnCertificateRefused(CefRefPtr<FrameImpl> frame, uint64_t navigation,
                                       const CefString& url, int errorCode,
                                       CefRefPtr<CefSSLInfo> info) {
  if (IsClosing() || !frame->IsValid() || !frame->IsCurrentNavigation(navigation)) return;
  CefRefPtr<CefClient> client = GetClient();
  CefRefPtr<CefRequestHandler> handler = client ? client->GetRequestHandler() : nullptr;
  // For a sub-frame, or without a request handler, the load handler hears the certificate's own
  // code, for example -202 as ERR_CERT_AUTHORITY_INVALID.
  if (!frame->IsMain() || !handler) return OnDocument(frame, navigation, url, "", 0, errorCode);
  // Nothing here can continue a refused load: the answer only decides nothing.
  class Refused : public CefRequestCallback {
   public:
    void Continue(bool) override {}
    void Cancel() override {}
  };
  handler->OnCertificateError(this, errorCode, url, info, new Refused());
  // The request handler has had the real code, so the load ends as ERR_ABORTED. OnDocument tests
  // the number once more, in case the handler's call led to another navigation.
  OnDocument(frame, navigation, url, "", 0, -3);
}

void BrowserImpl::OnDocument(CefRefPtr<FrameImpl> frame, uint64_t navigation, const CefString& url,
                             const std::string& base64, int status, int errorCode) {
  // A stale answer is dropped silently: the newer navigation, or StopLoad, has already taken over
  // the loading state.
  if (IsClosing() || !frame->IsValid() || !frame->IsCurrentNavigation(navigation)) return;
  CefRefPtr<CefClient> client = GetClient();
  CefRefPtr<CefLoadHandler> load = client ? client->GetLoadHandler() : nullptr;
  // On failure nothing is sent to the renderer, so the main frame's loading ends here. On success
  // it stays on, as the renderer still has to load the document.
  if (errorCode < 0) {
    if (load) load->OnLoadError(this, frame.get(), errorCode, ErrorText(errorCode), url);
    if (frame->IsMain()) LoadingStateChange(false);
    return;
  }
  // True after a redirect, when the address differs from the one Navigate set. It is corrected
  // before the document is sent, because MayLoad and PageOrigin judge the page's later requests by
  // it.
  if (frame->GetURL() != url) {
    frame->SetURL(url);
    if (CefRefPtr<CefDisplayHandler> display = client ? client->GetDisplayHandler() : nullptr)
      display->OnAddressChange(this, frame.get(), url);
  }
  if (load) load->OnLoadStart(this, frame.get());
  CefRefPtr<CefProcessMessage> document = CefProcessMessage::Create("document");
  CefRefPtr<CefListValue> args = document->GetArgumentList();
  // The id is 64 bits wide and the list's integers travel as 32, so it goes as text.
  args->SetString(0, FrameIdText(frame->GetIdentifier()));
  args->SetString(1, url);
  args->SetInt(2, status);
  args->SetString(3, "");
  args->SetString(4, base64);
  PostControl(document);
}

// The bytes already fetched are dropped: the download fetches the address again, so
// that it streams to disk with progress, as every download does.
void BrowserImpl::OnDownloadAnswer(CefRefPtr<FrameImpl> frame, uint64_t navigation,
                                   const CefString& previous, const std::string& url,
                                   const std::string& disposition, const std::string& mimeType) {
  if (IsClosing() || !frame->IsValid() || !frame->IsCurrentNavigation(navigation)) return;
  CefRefPtr<CefClient> client = GetClient();
  // Navigate has already recorded and announced the new address; both are taken back, since no new
  // document comes.
  frame->SetURL(previous);
  if (CefRefPtr<CefDisplayHandler> display = client ? client->GetDisplayHandler() : nullptr)
    display->OnAddressChange(this, frame.get(), previous);
  if (frame->IsMain()) LoadingStateChange(false);
  DownloadRequest request;
  request.url = url;
  request.contentDisposition = disposition;
  request.mimeType = mimeType;
  StartBrowserDownload(this, request);
}

// No answer has been seen yet, so only the address is filled in.
void BrowserImpl::StartDownload(const CefString& url) {
  DownloadRequest request;
  request.url = url.ToString();
  StartBrowserDownload(this, request);
}

// ("fetch", frame id, url, request id): answered by ("fetched", request id, status,
// error code, mime type, base64 of the bytes), after whatever was queued before.
void BrowserImpl::OnFetchRequest(CefRefPtr<CefListValue> args) {
  int64_t frameId = 0;
  // Without a request number there is nothing to answer to, so the message is dropped. The
  // refusals further down are answered.
  if (args->GetSize() < 3 || !ParseFrameId(args->GetString(0), &frameId)) return;
  CefRefPtr<FrameImpl> frame = FindFrame(frameId);
  const std::string url = args->GetString(1).ToString();
  const int request = args->GetInt(2);
  CefRefPtr<BrowserImpl> self(this);
  // Serves refusals and fetched resources alike. The request number is sent back because a refusal
  // is answered at once and can overtake an earlier fetch.
  auto answer = [self, request](FetchedResource resource) {
    std::string base64;
    int error = Encode(resource, &base64);
    CefRefPtr<CefProcessMessage> fetched = CefProcessMessage::Create("fetched");
    CefRefPtr<CefListValue> out = fetched->GetArgumentList();
    out->SetInt(0, request);
    // An error hides the status: a body over the size limit that came with 200 is reported as
    // status 0, error -2 and no bytes.
    out->SetInt(1, error < 0 ? 0 : resource.status);
    out->SetInt(2, error);
    out->SetString(3, resource.mimeType);
    out->SetString(4, base64);
    if (!self->IsClosing()) self->PostControl(fetched);
  };
  // The frame is tested before its address is read, and the client is asked only about what
  // MayLoad lets pass. An unknown frame gives -3, a refusal -10.
  if (!frame || !MayLoad(frame->GetURL(), url) || !ClientAllows(frame, url)) {
    FetchedResource refused;
    refused.errorCode = frame ? kAccessDenied : -3;
    return answer(refused);
  }
  // The fourth argument is optional. If it is missing or no boolean, MayRead is not consulted.
  const bool cors = args->GetSize() > 3 && args->GetType(3) == VTYPE_BOOL && args->GetBool(3);
  // Taken now, because the frame may show another page by the time the answer comes.
  const std::string origin = PageOrigin(frame);
  FetchResource(this, frame.get(), url, [answer, cors, origin, url](FetchedResource resource) {
    // A failed fetch keeps its own error. An answer the script may not read is replaced whole by
    // -2, so neither its status nor its bytes reach the renderer.
    if (cors && resource.status != 0 && !MayRead(origin, url, resource)) {
      FetchedResource refused;
      refused.errorCode = -2;
      return answer(refused);
    }
    answer(std::move(resource));
  });
}

std::string BrowserImpl::PageOrigin(CefRefPtr<FrameImpl> frame) {
  // Climbs from parent to parent: an about:blank frame inside another one takes the origin of the
  // page two levels up. The bound ends the climb even if the parent ids form a loop, and the
  // result is then "null".
  for (int depth = 0; frame && depth < 64; ++depth) {
    const std::string url = frame->GetURL().ToString();
    if (!url.empty() && url != "about:blank") return UrlOrigin(url);
    frame = FindFrame(frame->ParentId());
  }
  return "null";
}

void BrowserImpl::LoadFrameElement(CefRefPtr<FrameImpl> frame) {
  const CefString url = frame->GetURL();
  if (url.empty() || url == CefString("about:blank")) return;  // it stays empty
  CefRefPtr<FrameImpl> parent = FindFrame(frame->ParentId());
  // The parent is judged because its page asked for the document. A parent that is not found
  // counts as a refusal.
  if (parent && MayLoad(parent->GetURL(), url.ToString()) && ClientAllows(parent, url.ToString()))
    return Navigate(frame, url);
  CefRefPtr<CefClient> client = GetClient();
  if (CefRefPtr<CefLoadHandler> load = client ? client->GetLoadHandler() : nullptr)
    load->OnLoadError(this, frame.get(), kAccessDenied, ErrorText(kAccessDenied), url);
}

// The client must not be null: popups and dialogs use it without a test. A frame that is no longer
// known ends the call silently.
void BrowserImpl::OnPageCall(CefRefPtr<CefClient> client, CefRefPtr<CefListValue> args) {
  int64_t id = 0;
  if (args->GetSize() < 4 || !ParseFrameId(args->GetString(0), &id)) return;
  CefRefPtr<FrameImpl> frame = FindFrame(id);
  if (!frame) return;
  const std::string kind = args->GetString(1).ToString();
  const CefString text = args->GetString(2), extra = args->GetString(3);
  if (kind == "navigate") return Navigate(frame, text);
  if (kind == "open" || kind == "link_blank") {
    // A popup the handler lets open gets a browser with the window info and client it
    // prepared, in the opener's request context.
    CefRefPtr<CefLifeSpanHandler> life = client->GetLifeSpanHandler();
    if (!life) return;
    CefPopupFeatures features;
    CefWindowInfo windowInfo;
    CefRefPtr<CefClient> popupClient = client;
    CefBrowserSettings settings;
    bool noScriptAccess = false;
    const bool cancelled =
        life->OnBeforePopup(this, frame.get(), text, extra, WOD_NEW_FOREGROUND_TAB,
                            kind == "link_blank", features, windowInfo, popupClient, settings,
                            &noScriptAccess);
    // The handler may have replaced popupClient or cleared it; cleared, the opener's client serves
    // the popup. An empty address opens no window even when allowed.
    if (!cancelled && !text.empty()) MakeBrowser(windowInfo, popupClient ? popupClient : client, text,
                                                 GetRequestContext());
    return;
  }
  cef_jsdialog_type_t type;
  if (kind == "alert") {
    type = JSDIALOGTYPE_ALERT;
  } else if (kind == "confirm") {
    type = JSDIALOGTYPE_CONFIRM;
  } else if (kind == "prompt") {
    type = JSDIALOGTYPE_PROMPT;
  } else {
    return;
  }
  // The page went on at once, as after a cancelled dialog: the callback has nobody
  // left to answer.
  class Answered : public CefJSDialogCallback {
   public:
    void Continue(bool, const CefString&) override {}
  };
  CefRefPtr<CefJSDialogHandler> dialogs = client->GetJSDialogHandler();
  bool suppress = false;
  // The handler is given the page's origin, not its full address.
  if (dialogs)
    dialogs->OnJSDialog(this, UrlOrigin(frame->GetURL().ToString()), type, text, extra,
                        new Answered(), suppress);
}

}  // namespace cefimpl
