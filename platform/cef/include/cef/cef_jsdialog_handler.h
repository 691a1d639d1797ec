// A page's alert, confirm, prompt and leave-page dialogs. UI thread of the browser
// process.
#pragma once

#include <cef/cef_browser.h>

enum cef_jsdialog_type_t {
  JSDIALOGTYPE_ALERT = 0,
  JSDIALOGTYPE_CONFIRM,
  JSDIALOGTYPE_PROMPT,
};

// Ends a dialog: the page's call returns with these values.
class CefJSDialogCallback : public virtual CefBaseRefCounted {
 public:
  virtual void Continue(bool success, const CefString& userInput) = 0;
};

class CefJSDialogHandler : public virtual CefBaseRefCounted {
 public:
  // True when the client handles the dialog: the page's call returns when the
  // callback is continued, or as cancelled (false, empty text) when it is released
  // unrun. suppressMessage set to true drops the dialog at once, answered as
  // cancelled.
  virtual bool OnJSDialog(CefRefPtr<CefBrowser> browser, const CefString& originUrl,
                          cef_jsdialog_type_t dialogType, const CefString& messageText,
                          const CefString& defaultPromptText,
                          CefRefPtr<CefJSDialogCallback> callback, bool& suppressMessage) {
    (void)browser, (void)originUrl, (void)dialogType, (void)messageText,
        (void)defaultPromptText, (void)callback, (void)suppressMessage;
    return false;
  }
  virtual bool OnBeforeUnloadDialog(CefRefPtr<CefBrowser> browser, const CefString& messageText,
                                    bool isReload, CefRefPtr<CefJSDialogCallback> callback) {
    (void)browser, (void)messageText, (void)isReload, (void)callback;
    return false;
  }
  virtual void OnResetDialogState(CefRefPtr<CefBrowser> browser) { (void)browser; }
  virtual void OnDialogClosed(CefRefPtr<CefBrowser> browser) { (void)browser; }
};
