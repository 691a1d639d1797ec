// The process messages between a page's renderer and the browser process: every
// name, its direction, the kinds of its arguments and, for a page's request, which
// pages may send it. The renderer's bindings, both dispatchers, the browser side's
// sender check and the tests read this one list; adding a message is one row here
// plus the row of its handler.
//
// Threads: any; the list is constant.
#pragma once

#include <cef/cef_values.h>

#include <string>
#include <vector>

namespace NSPageProtocol {

enum class Direction {
  kToBrowser,  // a page's request, handled by the browser side's dispatcher
  kToPage,     // an answer or notice, handled by the renderer's dispatcher
};

// Who may send a request. Local pages are the core's own file:// pages and pages of
// the custom scheme; portals are the addresses the host or the user configured.
// Every message to a page comes from the browser process.
enum class Senders { kLocalPages, kLocalPagesAndPortals, kBrowserProcess };

struct ProcessMessage {
  const char* name;
  Direction direction;
  // The arguments by position: 's' text, 'i' int, 'b' bool, 'd' double (an int is
  // taken too), 'f' a frame id as decimal text (may be empty), 'a' any value. A '?'
  // after a kind makes it optional (every later one must be optional too); a '*'
  // after the last kind lets it repeat any number of times, none included.
  const char* arguments;
  Senders senders;
};

// Every message, requests first, each topic together.
const std::vector<ProcessMessage>& All();
// The message of the name going that way (exact case); null for any other.
const ProcessMessage* Find(const std::string& name, Direction direction);
// Whether the argument kinds are well formed (see ProcessMessage::arguments).
bool IsWellFormed(const char* arguments);
// Whether a message's arguments match the kinds of its row; a missing row never does.
bool Conforms(const std::string& name, Direction direction, CefRefPtr<CefListValue> arguments);

}  // namespace NSPageProtocol
