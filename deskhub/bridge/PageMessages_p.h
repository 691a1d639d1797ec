// Not part of the interface: the browser-to-page dispatcher's shared pieces.
#pragma once

#include "ScriptText.h"

#include <cef/cef_browser.h>
#include <cef/cef_process_message.h>

#include <string>
#include <vector>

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

// One browser-to-page message on its way to its row.
struct PageMessageCall {
  CefRefPtr<CefBrowser> browser;
  std::string name;
  PageMessage m;
  CefRefPtr<CefFrame> editor;  // the editor frame; may be null
  CefRefPtr<CefFrame> main;    // the main frame; may be null
  bool* editorApi = nullptr;       // the delegate's flags, never null while a row runs
  bool* viewerDocument = nullptr;
  // Set by a row whose message goes on to the edition hook and the router as well.
  bool passOn = false;
};

// One message name and what handles it.
struct PageMessageRow {
  const char* name;
  void (*handle)(PageMessageCall& call);
};

// The rows, by topic; each list is defined in the file of its topic.
const std::vector<PageMessageRow>& DocumentPageMessages();  // PageMessages.cpp
// Cookies and logins, plugins, signatures, the presentation reporter, file hashes
// and system messages.
const std::vector<PageMessageRow>& AccountPageMessages();  // PageMessages_Accounts.cpp
// Encrypted documents and pictures, downloads, the crypto mode and advanced
// encrypted data.
const std::vector<PageMessageRow>& CryptoPageMessages();  // PageMessages_Crypto.cpp
// The page's scripts for "build_crypted_file_end" naming no file (a failed build) and for
// "crypto_download_as_end"; the handler also runs them for a request that fails before it
// leaves the renderer.
std::string FailedCryptedBuildScript();
std::string CryptoDownloadEndScript();
// Every topic's rows, in the order above.
std::vector<const std::vector<PageMessageRow>*> PageMessageTopics();

}  // namespace kel_client_renderer
