// Not part of the interface: the pieces of the host-to-page dispatcher (CCefView::Apply),
// shared by its files.
//
// Threads: the thread that called CCefView::Apply (any).
#pragma once

#include <deskhub/MenuEvents.h>

#include <cef/cef_browser.h>

class CCefView;
class CCefView_Private;
class CKelApplicationManager;

// One event on its way through Apply. The event stays owned by Apply's caller
// reference; handlers never release it.
struct CApplyContext {
  CCefView* view = nullptr;
  CCefView_Private* p = nullptr;
  CKelApplicationManager* manager = nullptr;  // may be null
  CefRefPtr<CefBrowser> browser;              // never null inside the handlers
  NSEditorApi::CKelMenuEvent* event = nullptr;

  int Type() const { return event->GetType(); }
  // The event's record as the type the handler expects; null when it has none or
  // one of another type.
  template <class Record>
  Record* Data() const {
    return dynamic_cast<Record*>(event->GetData());
  }
  // Raises an event to the host's listener with the view as sender; the event takes
  // the caller's reference of record. Nothing is raised without a listener.
  void Raise(int type, NSEditorApi::IMenuEventDataBase* record) const;
  // Sends to the renderer of the view's browser.
  void Send(CefRefPtr<CefProcessMessage> message) const;
};

// Events that turn into one process message for the page (CefView_Apply.cpp); false
// for other types.
bool ApplyAsPageMessage(const CApplyContext& context);
// Events the view acts on in the core: close, modified query, printing, certificates,
// buffers and scripts (CefView_ApplyActions.cpp); false for other types.
bool ApplyAsViewAction(const CApplyContext& context);
// The host's answers to file dialogs, saves and downloads (CefView_ApplyDialogs.cpp);
// false for other types.
bool ApplyAsDialogAnswer(const CApplyContext& context);
