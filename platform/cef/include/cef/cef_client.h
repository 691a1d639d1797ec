// A browser's client: hands out the browser's handlers and receives the messages
// its renderer sends. Every callback runs on the UI thread of the browser process.
#pragma once

#include <cef/cef_context_menu_handler.h>
#include <cef/cef_dialog_handler.h>
#include <cef/cef_display_handler.h>
#include <cef/cef_download_handler.h>
#include <cef/cef_drag_handler.h>
#include <cef/cef_geolocation_handler.h>
#include <cef/cef_jsdialog_handler.h>
#include <cef/cef_keyboard_handler.h>
#include <cef/cef_life_span_handler.h>
#include <cef/cef_load_handler.h>
#include <cef/cef_request_handler.h>

class CefClient : public virtual CefBaseRefCounted {
 public:
  virtual CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() { return nullptr; }
  virtual CefRefPtr<CefDialogHandler> GetDialogHandler() { return nullptr; }
  virtual CefRefPtr<CefDisplayHandler> GetDisplayHandler() { return nullptr; }
  virtual CefRefPtr<CefDownloadHandler> GetDownloadHandler() { return nullptr; }
  virtual CefRefPtr<CefDragHandler> GetDragHandler() { return nullptr; }
  virtual CefRefPtr<CefGeolocationHandler> GetGeolocationHandler() { return nullptr; }
  virtual CefRefPtr<CefJSDialogHandler> GetJSDialogHandler() { return nullptr; }
  virtual CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() { return nullptr; }
  virtual CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() { return nullptr; }
  virtual CefRefPtr<CefLoadHandler> GetLoadHandler() { return nullptr; }
  virtual CefRefPtr<CefRequestHandler> GetRequestHandler() { return nullptr; }
  // A message from the browser's renderer; answer true when handled. frame is the
  // browser process's own record of the frame that sent it, null when the renderer
  // named no frame the browser knows. The default hands it to the form below.
  virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                        CefProcessId sourceProcess,
                                        CefRefPtr<CefProcessMessage> message) {
    (void)frame;
    return OnProcessMessageReceived(browser, sourceProcess, message);
  }
  virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId sourceProcess,
                                        CefRefPtr<CefProcessMessage> message) {
    (void)browser, (void)sourceProcess, (void)message;
    return false;
  }
};
