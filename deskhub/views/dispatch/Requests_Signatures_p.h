// Not part of the interface: the host's side of a signing that waits for its yes
// (MenuEventType::ConfirmSignature), for CCefView::Apply and the view's close.
//
// Threads: any. The signing itself runs on the browser's UI thread, like every page
// request, so that two signings of one document never overlap.
#pragma once

#include <cef/cef_browser.h>

class CCefView_Private;

// The host answered the waiting request id: a yes signs it, a no answers the page with
// its signature list unchanged. An id that no longer waits (answered, refused for lack of
// an answer in time, or dropped) does nothing.
void AnswerSignatureConfirm(CCefView_Private* view, CefRefPtr<CefBrowser> browser, int id,
                            bool yes);
// The view closes: every waiting request is dropped and its page answered as for a no.
// Call without the view's m_lock.
void DropWaitingSignatures(CCefView_Private* view, CefRefPtr<CefBrowser> browser);
