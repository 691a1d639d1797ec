// The view client's download callbacks: everything the view's browser downloads is the
// view's (Downloads.cpp).
#include "ClientHandler_p.h"

#include "CefView_p.h"

#include <cef/cef_thread_rules.h>

// If the view is gone, the callback is never run and CEF does not start the download.
void CKelClientHandler::OnBeforeDownload(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem> item,
                                         const CefString& suggestedName,
                                         CefRefPtr<CefBeforeDownloadCallback> callback) {
  KEL_CHECK_THREAD(TID_UI);
  CefRefPtr<CCefView_Private> view = View();
  if (!view || !item || !callback) return;
  view->OnBeforeDownload(item, suggestedName.ToWString(), callback);
}

// Updates for an item CEF no longer holds valid are dropped, because its data cannot be read. The
// callback is not checked and reaches the view even when null.
void CKelClientHandler::OnDownloadUpdated(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem> item,
                                          CefRefPtr<CefDownloadItemCallback> callback) {
  KEL_CHECK_THREAD(TID_UI);
  CefRefPtr<CCefView_Private> view = View();
  if (!view || !item || !item->IsValid()) return;
  view->OnBrowserDownloadUpdated(item, callback);
}
