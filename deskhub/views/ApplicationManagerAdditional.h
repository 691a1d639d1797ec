// The edition hook: operations an edition of the core overrides. The base answers
// with do-nothing or fixed defaults. Created by the manager, deleted by its private part.
// The operations keep this order: an edition built against it finds each in its place.
//
// Threads: each operation runs on its caller's thread, as its line says.
#pragma once

#include <cef/cef_browser.h>
#include <cef/cef_process_message.h>

#include <string>

class CCefView;
namespace NSEditorApi {
class CKelMenuEvent;
}

class CApplicationManagerAdditionalBase {
 public:
  virtual ~CApplicationManagerAdditionalBase() = default;
  // Whether opening, creating and saving documents may go on.
  virtual bool IsFeatureAllowed() { return true; }
  // An event the manager's Apply does not route, on the thread that called Apply.
  // The event stays the caller's: Apply releases it afterwards.
  virtual void ApplyManagerEvent(NSEditorApi::CKelMenuEvent* event) { (void)event; }
  // An event a view's Apply does not handle, on the thread that called Apply; browser
  // is empty when the view has none. The event stays the caller's: do not release it.
  virtual void ApplyViewEvent(CCefView* view, NSEditorApi::CKelMenuEvent* event,
                              CefRefPtr<CefBrowser> browser) {
    (void)view, (void)event, (void)browser;
  }
  // A page request no dispatcher row recognised, on the browser's UI thread; true
  // when this edition handled it. view is borrowed for the call.
  virtual bool OnProcessMessage(CefRefPtr<CefBrowser> browser, CefProcessId sourceProcess,
                                CefRefPtr<CefProcessMessage> message, CCefView* view) {
    (void)browser, (void)sourceProcess, (void)message, (void)view;
    return false;
  }
  virtual void OnBeforeConvert(const std::wstring& folder, int taskKind) {
    (void)folder, (void)taskKind;
  }
  virtual void OnAfterConvert() {}
  // Held for editions that fill them; the core calls none of the three.
  virtual void ReservedOperation1() {}
  virtual void ReservedOperation2() {}
  virtual void ReservedOperation3() {}
  virtual void OnSaveCommand() {}
  // A page asked to save its document, with or without a save dialog; true when this
  // edition took the save over (the core then does nothing more).
  virtual bool OnSaveRequest(bool dialogNeeded, int viewId, CefRefPtr<CefBrowser> browser) {
    (void)dialogNeeded, (void)viewId, (void)browser;
    return false;
  }
  // An empty page means the built-in load-error page is served.
  virtual std::string GetLoadErrorPage() { return std::string(); }
  virtual std::wstring GetExternalSchemeName() { return L"vt-office"; }
};
