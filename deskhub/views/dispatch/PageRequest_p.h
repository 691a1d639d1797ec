// Not part of the interface: one page request on its way through the page-to-host
// dispatcher, with the readers and senders every request row uses.
//
// Threads: the browser's UI thread.
#pragma once

#include <deskhub/MenuEvents.h>

#include "ViewUse.h"

#include <cef/cef_browser.h>
#include <cef/cef_process_message.h>
#include <cef/cef_values.h>

#include <cstdint>
#include <string>
#include <vector>

class CCefView;
class CCefView_Private;
class CKelApplicationManager;
class CKelClientHandler;
class IViewServices;

// Everything a row may touch. Rows run on the browser's UI thread; view, manager
// and listener are never null while a row runs.
struct CPageRequest {
  CKelClientHandler* handler = nullptr;
  CCefView_Private* view = nullptr;
  CKelApplicationManager* manager = nullptr;
  NSEditorApi::CKelCefMenuEventListener* listener = nullptr;
  CefRefPtr<CefBrowser> browser;
  CefRefPtr<CefFrame> frame;  // the frame that sent the request; may be null
  CefRefPtr<CefProcessMessage> message;
  CefRefPtr<CefListValue> args;
  bool localSender = false;  // sent by one of the core's own local pages

  // Arguments by position. A missing argument, or one of another type, reads as the
  // type's empty value.
  size_t Count() const;
  std::wstring Text(size_t index) const;
  std::string Utf8(size_t index) const;
  int Int(size_t index) const;
  bool Bool(size_t index) const;
  double Double(size_t index) const;
  // A frame id travels as decimal text; false for anything that is not a whole
  // 64-bit decimal number.
  bool FrameId(size_t index, int64_t* id) const;

  // The requesting view in use (the host may delete it on its own thread meanwhile);
  // empty once it is going.
  CViewUse View() const;
  int ViewId() const;
  // The manager's services to the views.
  IViewServices* Services() const;

  // Raises type to the host's listener with this view as sender. The event takes
  // over the caller's reference of record (which may be null).
  void Raise(int type, NSEditorApi::IMenuEventDataBase* record = nullptr) const;
  // Sends reply to the renderer of the requesting browser.
  void Reply(CefRefPtr<CefProcessMessage> reply) const;
  // A new message for Reply, its arguments filled by index from 0.
  static CefRefPtr<CefProcessMessage> Message(const std::string& name);
  // Passes a plain internal event to view's Apply, or to the manager's; the event
  // takes over the caller's reference of record.
  void ApplyToView(const CViewUse& target, int type,
                   NSEditorApi::IMenuEventDataBase* record = nullptr) const;
  void ApplyToManager(int type, NSEditorApi::IMenuEventDataBase* record = nullptr) const;
};

// One request name and what handles it. The name is a request of the page protocol
// (bridge/PageProtocol.h), which also says who may send it; a row outside the
// protocol is never run.
struct CPageRequestRow {
  const char* name;
  void (*handle)(const CPageRequest& request);
};

// The rows, by topic. Each list is defined in the file of its topic.
const std::vector<CPageRequestRow>& PageLifecycleRequests();  // Requests_Page.cpp
const std::vector<CPageRequestRow>& PrintingRequests();       // Requests_Printing.cpp
const std::vector<CPageRequestRow>& LocalDocumentRequests();  // Requests_LocalDocuments.cpp
const std::vector<CPageRequestRow>& SignatureRequests();      // Requests_Signatures.cpp
const std::vector<CPageRequestRow>& CloudCryptoRequests();    // Requests_CloudCrypto.cpp
// Every topic's rows, in the order above.
std::vector<const std::vector<CPageRequestRow>*> PageRequestTopics();
