// Page requests that pass something on: the document name (and the portal
// document's recent-files entry), embedded media, and system messages between a
// page and the start page.
#include "PageRequest_p.h"

#include <deskhub/ApplicationManager.h>

#include "CefView_p.h"
#include "MainView.h"
#include "PageRules_p.h"
#include "ViewServices.h"
#include "ViewUrl.h"
#include "ViewsRegistry.h"

#include <tessel/CriticalSection.h>
#include <tessel/File.h>
#include <win/processenv.h>

#include <algorithm>

using namespace NSEditorApi;

namespace {

void SendSystemMessageTo(const CViewUse& view, const std::string& message,
                         const std::string* text) {
  CefRefPtr<CefBrowser> browser = view ? view.Private()->Browser() : nullptr;
  if (!browser) return;
  CefRefPtr<CefProcessMessage> out = CPageRequest::Message("send_system_message");
  out->GetArgumentList()->SetString(0, message);
  if (text) out->GetArgumentList()->SetString(1, *text);
  browser->SendProcessMessage(PID_RENDERER, out);
}

// Portal documents get a recent-files entry under their origin; reporter pages
// name nothing.
bool FillCloudDocumentName(const CPageRequest& request, CKelDocumentName* record) {
  CefRefPtr<CefFrame> main = request.browser ? request.browser->GetMainFrame() : nullptr;
  const std::wstring url = NSViewUrl::Normalize(main ? main->GetURL().ToWString() : L"");
  if (url.find(L"/index.reporter.html") != std::wstring::npos) return false;
  const std::wstring origin = NSPageRules::DocumentOrigin(url);
  record->put_Path(origin);
  record->put_Url(url);
  CRecentFileRecord entry;
  {
    std::lock_guard<std::mutex> guard(request.view->m_lock);
    CCefView_Private& v = *request.view;
    entry.path = origin + L"/" + record->get_Name();
    entry.type = NSPageRules::CloudRecentFormat(record->get_Name(), v.m_nPageEditorType);
    entry.url = url;
    entry.externalCloud = v.m_bExternalCloud ? v.m_sExternalCloudId : std::wstring();
    entry.parent = v.m_sParentUrl;
    v.m_oCloudRecent = entry;
  }
  request.Services()->AddRecent(entry.path, entry.type, entry.url, entry.externalCloud,
                                entry.parent, 0);
  return true;
}

}  // namespace

void OnSetDocumentName(const CPageRequest& request) {
  NSEditorApi::CKelRef<CKelDocumentName> record =
      NSEditorApi::CKelRef<CKelDocumentName>::Adopt(new CKelDocumentName());
  record->put_Name(request.Text(0));
  record->put_Id(request.ViewId());
  std::wstring recovery, local;
  bool ownFile;
  {
    std::lock_guard<std::mutex> guard(request.view->m_lock);
    recovery = request.view->m_sRecoveryFolder;
    local = request.view->m_sLocalFilePath;
    ownFile = request.view->m_bOwnFile;
  }
  if (recovery.empty()) {
    if (!FillCloudDocumentName(request, record.get())) return;
  } else if (ownFile) {
    record->put_Path(KelPlatformPathW(local));
  }
  request.Raise(MenuEventType::DocumentName, record.Detach());
}

void OnMediaStart(const CPageRequest& request) {
  std::wstring path = request.Text(0);
  if (!NSFile::CFileBinary::Exists(path)) {
    std::lock_guard<std::mutex> guard(request.view->m_lock);
    path = request.view->m_sRecoveryFolder + L"/media/" + path;
  }
  std::array<double, 6> transform{1, 0, 0, 1, 0, 0};
  if (request.Count() > 6)
    for (size_t i = 0; i < transform.size(); ++i) transform[i] = request.Double(6 + i);
  const int x = request.Int(1), y = request.Int(2);
  const double width = request.Double(3), height = request.Double(4);
  const CViewUse own = request.View();
  NSPageRules::CMediaRect rect = NSPageRules::MediaRectangle(
      x, y, width, height, request.Double(5), transform, own ? own->GetDeviceScale() : 1.0);
  CKelExternalMedia* record = new CKelExternalMedia();
  record->put_Path(path);
  record->put_PageX(x);
  record->put_PageY(y);
  record->put_PageWidth(width);
  record->put_PageHeight(height);
  record->put_Left(rect.left);
  record->put_Top(rect.top);
  record->put_Width(rect.width);
  record->put_Height(rect.height);
  request.Raise(MenuEventType::MediaStart, record);
}

// A question joins the main view's queue; true when it is the only one, so the start page
// is asked now. The system-message lock, then the queue's view lock; nothing is called.
bool QueueQuestion(const CPageRequest& request, CCefView_Private& queue,
                   const CCefView_Private::CSystemMessage& record) {
  CTemporaryCS lock(&request.Services()->SystemMessageLock());
  std::lock_guard<std::mutex> guard(queue.m_lock);
  const bool first = queue.m_arSystemMessages.empty();
  queue.m_arSystemMessages.push_back(record);
  return first;
}

// The start page answered the oldest question: it leaves the queue, and *next is the
// question to ask now, when *more. False with no question waiting. Locks as above.
bool TakeAnsweredQuestion(const CPageRequest& request, CCefView_Private& queue,
                          CCefView_Private::CSystemMessage* asked,
                          CCefView_Private::CSystemMessage* next, bool* more) {
  CTemporaryCS lock(&request.Services()->SystemMessageLock());
  std::lock_guard<std::mutex> guard(queue.m_lock);
  if (queue.m_arSystemMessages.empty()) return false;
  *asked = queue.m_arSystemMessages.front();
  queue.m_arSystemMessages.pop_front();
  *more = !queue.m_arSystemMessages.empty();
  if (*more) *next = queue.m_arSystemMessages.front();
  return true;
}

// The pages are told with no lock held: a browser may take its time, or come back. The
// start page and the asking page are held in use while they are told: the host may
// delete either on its own thread meanwhile.
void OnSendSystemMessage(const CPageRequest& request) {
  CCefView_Private::CSystemMessage record;
  record.senderId = request.ViewId();
  record.text = request.Utf8(1);
  record.message = request.Utf8(0);
  const CViewUse main = MainViewOf(request.Services());
  if (!main) return;
  CCefView_Private& queue = *main.Private();
  if (&queue != request.view) {
    if (QueueQuestion(request, queue, record)) SendSystemMessageTo(main, record.message, nullptr);
    return;
  }
  CCefView_Private::CSystemMessage asked, next;
  bool more = false;
  if (!TakeAnsweredQuestion(request, queue, &asked, &next, &more)) return;
  SendSystemMessageTo(request.Services()->Views().Use(asked.senderId), request.Utf8(0),
                      &asked.text);
  if (more) SendSystemMessageTo(main, next.message, nullptr);
}
