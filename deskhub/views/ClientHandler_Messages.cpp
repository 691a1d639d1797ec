// The page-to-host dispatcher: the one receiver of the page requests a view's
// renderer sends.
#include "ClientHandler_p.h"

#include <cef/cef_thread_rules.h>

#include <deskhub/ApplicationManager.h>

#include "CefView_p.h"
#include "bridge/NameIndex.h"
#include "dispatch/PageRequest_p.h"
#include "dispatch/RequestSenders_p.h"
#include "ApplicationManagerAdditional.h"
#include "ViewServices.h"


namespace {

// Exact, case-sensitive look-up over the rows of every topic, built at first use.
const CPageRequestRow* FindRow(const std::string& name) {
  // The index is built once and kept for the program's life, so later look-ups do not walk the
  // topics again.
  static const CNameIndex<CPageRequestRow> rows(PageRequestTopics());
  return rows.Find(name);
}

}  // namespace

bool CKelClientHandler::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                                 CefProcessId sourceProcess,
                                                 CefRefPtr<CefProcessMessage> message) {
  // With no frame given, the full overload takes the browser's main frame as the sender.
  return OnProcessMessageReceived(browser, nullptr, sourceProcess, message);
}

bool CKelClientHandler::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                                 CefRefPtr<CefFrame> frame,
                                                 CefProcessId sourceProcess,
                                                 CefRefPtr<CefProcessMessage> message) {
  KEL_CHECK_THREAD(TID_UI);
  // One reference for the length of the dispatch, so that the client closing
  // meanwhile cannot take the view away.
  CefRefPtr<CCefView_Private> view;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    view = m_pView;
  }
  CKelApplicationManager* manager = nullptr;
  if (view) {
    std::lock_guard<std::mutex> guard(view->m_lock);
    manager = view->m_pManager;
  }
  IViewServices* services = NSViewServices::Of(manager);
  NSEditorApi::CKelCefMenuEventListener* listener = services ? services->GetEventListener() : nullptr;
  // This exit comes before the table, so neither the edition hook nor the base class sees the
  // message.
  if (!listener || !message || !view->m_pView) return false;

  const std::string name = message->GetName().ToString();
  const CPageRequestRow* row = FindRow(name);
  // A repeated EditorType is treated as an unknown name: it skips the table and goes on to the
  // edition hook and the base class.
  if (row && name == "EditorType" && m_bEditorTypeReceived) row = nullptr;
  if (row) {
    CefRefPtr<CefFrame> sender = frame ? frame : (browser ? browser->GetMainFrame() : nullptr);
    const std::wstring senderUrl = sender ? sender->GetURL().ToWString() : std::wstring();
    const NSRequestSenders::SenderKind kind =
        NSRequestSenders::ClassifySender(senderUrl, NSRequestSenders::SenderOriginsOf(manager));
    const NSRequestSenders::CSenderRule* rule = NSRequestSenders::FindSenderRule(name);
    // A row without a sender rule is refused as well, so a new request needs both its row and its
    // rule before it works.
    if (!rule || !NSRequestSenders::MaySend(*rule, kind)) {
      // Refused like an unknown name, except that nobody else is offered it.
      NSRequestSenders::LogRefusedRequest(name, view->m_pView->GetId(), senderUrl);
      return false;
    }
    // Set only after the sender has passed, so a refused EditorType does not use up the single
    // accepted one.
    if (name == "EditorType") m_bEditorTypeReceived = true;
    CPageRequest request;
    request.handler = this;
    // A raw pointer, kept valid by the local reference while handle runs. A handler that defers
    // work needs a reference of its own.
    request.view = view.get();
    request.manager = manager;
    request.listener = listener;
    request.browser = browser;
    request.frame = sender;
    request.message = message;
    request.args = message->GetArgumentList();
    // True for a local page alone; other sender kinds that the rule admits still reach the
    // handler, with false here.
    request.localSender = kind == NSRequestSenders::SenderKind::kLocalPage;
    row->handle(request);
    return true;
  }

  // Reached by names without a row and by a repeated EditorType. The hook is asked first, and the
  // base class gets only what the hook declines.
  CApplicationManagerAdditionalBase* hook = services ? services->EditionHook() : nullptr;
  if (hook && hook->OnProcessMessage(browser, sourceProcess, message, view->m_pView))
    return true;
  return client::ClientHandler::OnProcessMessageReceived(browser, frame, sourceProcess, message);
}
