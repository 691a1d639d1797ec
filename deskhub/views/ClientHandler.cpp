#include "ClientHandler_p.h"

#include <cef/cef_thread_rules.h>

#include <deskhub/ApplicationManager.h>

#include "CefView_p.h"
#include "dispatch/RequestSenders_p.h"

CKelClientHandler::CKelClientHandler(CCefView_Private* view)
    : client::ClientHandler(this, false, std::string()), m_pView(view) {}

CKelClientHandler::~CKelClientHandler() = default;

void CKelClientHandler::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
  KEL_CHECK_THREAD(TID_UI);
  client::ClientHandler::OnAfterCreated(browser);
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_pView) m_pView->OnBrowserCreated(browser);
}

void CKelClientHandler::OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, int) {
  KEL_CHECK_THREAD(TID_UI);
  if (!frame || !frame->IsMain()) return;
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_pView) m_pView->OnMainFrameLoaded();
}

void CKelClientHandler::OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame,
                                    int errorCode, const CefString&, const CefString&) {
  KEL_CHECK_THREAD(TID_UI);
  if (!frame || !frame->IsMain() || errorCode == -3) return;
  CCefView* view = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_pView) view = m_pView->m_pView;
  }
  if (view) view->load(L"veveveduve://loaderror.html");
}

bool CKelClientHandler::OnBeforePageLoad(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> page,
                                         const CefString& url) {
  KEL_CHECK_THREAD(TID_UI);
  CKelApplicationManager* manager = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_pView) {
      std::lock_guard<std::mutex> viewGuard(m_pView->m_lock);
      manager = m_pView->m_pManager;
    }
  }
  if (!page) return false;
  return NSRequestSenders::MayLoadLocalFile(page->GetURL().ToWString(), url.ToWString(),
                                            manager);
}

void CKelClientHandler::OnBeforeClose(CefRefPtr<CefBrowser> browser) {
  KEL_CHECK_THREAD(TID_UI);
  client::ClientHandler::OnBeforeClose(browser);
  CefRefPtr<CCefView_Private> view;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    std::swap(view, m_pView);
  }
  if (view) view->OnBrowserClosed();
}
