// Key events of a browser, before and after the page sees them. UI thread of the
// browser process.
#pragma once

#include <cef/cef_browser.h>

enum cef_key_event_type_t {
  KEYEVENT_RAWKEYDOWN = 0,
  KEYEVENT_KEYDOWN,
  KEYEVENT_KEYUP,
  KEYEVENT_CHAR,
};

enum cef_event_flags_t {
  EVENTFLAG_NONE = 0,
  EVENTFLAG_CAPS_LOCK_ON = 1 << 0,
  EVENTFLAG_SHIFT_DOWN = 1 << 1,
  EVENTFLAG_CONTROL_DOWN = 1 << 2,
  EVENTFLAG_ALT_DOWN = 1 << 3,
};

struct CefKeyEvent {
  cef_key_event_type_t type = KEYEVENT_RAWKEYDOWN;
  uint32_t modifiers = 0;
  int windows_key_code = 0;
  int native_key_code = 0;
  bool is_system_key = false;
  bool focus_on_editable_field = false;
};

typedef void* CefEventHandle;

class CefKeyboardHandler : public virtual CefBaseRefCounted {
 public:
  // True when the client consumed the event: the page never sees it.
  virtual bool OnPreKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event,
                             CefEventHandle osEvent, bool* isKeyboardShortcut) {
    (void)browser, (void)event, (void)osEvent, (void)isKeyboardShortcut;
    return false;
  }
  virtual bool OnKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event,
                          CefEventHandle osEvent) {
    (void)browser, (void)event, (void)osEvent;
    return false;
  }
};
