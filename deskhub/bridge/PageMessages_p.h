// Not part of the interface: the browser-to-page dispatcher's shared pieces.
#pragma once

#include "ScriptText.h"

#include <cef/cef_browser.h>
#include <cef/cef_process_message.h>

#include <string>

namespace kel_client_renderer {

// The arguments of a browser-to-page message, read by position; a missing
// position or one of another type reads as 0, false or empty text.
struct PageMessage {
  CefRefPtr<CefListValue> args;
  size_t Size() const { return args->GetSize(); }
  std::string Str(size_t i) const {
    return i < Size() && args->GetType(i) == VTYPE_STRING ? args->GetString(i).ToString()
                                                          : std::string();
  }
  std::wstring WStr(size_t i) const {
    return i < Size() && args->GetType(i) == VTYPE_STRING ? args->GetString(i).ToWString()
                                                          : std::wstring();
  }
  int Int(size_t i) const {
    return i < Size() && args->GetType(i) == VTYPE_INT ? args->GetInt(i) : 0;
  }
  bool Bool(size_t i) const {
    return i < Size() && args->GetType(i) == VTYPE_BOOL && args->GetBool(i);
  }
  // The frame named by the decimal identifier at position i; none when the text
  // holds no number in range.
  CefRefPtr<CefFrame> FrameById(CefRefPtr<CefBrowser> browser, size_t i) const {
    int64_t id = 0;
    return browser && ParseLeadingInt64(Str(i), &id) ? browser->GetFrame(id) : nullptr;
  }
};

// Rows for cookies and logins, plugins, signatures, the presentation reporter,
// file hashes and system messages. False for a name that is none of them;
// *passOn set when the message goes on to the edition hook and the router.
bool HandleAccountMessage(CefRefPtr<CefBrowser> browser, const std::string& name,
                          const PageMessage& m, bool* passOn);

// Rows for encrypted documents and pictures, downloads, the crypto mode and
// advanced encrypted data; same contract as HandleAccountMessage.
bool HandleCryptoMessage(CefRefPtr<CefBrowser> browser, const std::string& name,
                         const PageMessage& m, bool* passOn);

}  // namespace kel_client_renderer
