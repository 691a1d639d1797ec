// Not part of the interface: which pages may send which page request.
//
// Every request name the dispatcher knows has one rule, kept with the request in the
// page protocol (bridge/PageProtocol.h): the core's own local pages only, or local
// pages and the portals configured by the host or the user.
// Local pages are file:// pages inside the program folder or the user-data folders;
// the custom scheme's own pages (crash, load error) need nothing and are not. A request that names a file to read, write or
// delete, or script for another frame, is for local pages only.
//
// Threads: any.
#pragma once

#include "bridge/PageProtocol.h"

#include <string>
#include <vector>

class CKelApplicationManager;

namespace NSRequestSenders {

using Senders = NSPageProtocol::Senders;

struct CSenderRule {
  const char* name;
  Senders senders;
};

// The rule of every request name, one row each, in the protocol's order.
const std::vector<CSenderRule>& SenderTable();
// Null for a name that has no rule.
const CSenderRule* FindSenderRule(const std::string& name);

// What the core knows of a sender's address.
enum class SenderKind { kLocalPage, kPortal, kOther };

struct CSenderOrigins {
  std::vector<std::wstring> localFolders;  // '/' separators, no trailing one
  std::vector<std::wstring> portals;       // origins, scheme://host[:port] in lower case
};

// The folders and portals of manager, read now (any thread).
CSenderOrigins SenderOriginsOf(CKelApplicationManager* manager);
SenderKind ClassifySender(const std::wstring& url, const CSenderOrigins& origins);
bool MaySend(const CSenderRule& rule, SenderKind sender);

// scheme://host[:port] of an http(s) address in lower case, without a default port;
// empty for every other address.
std::wstring PortalOrigin(const std::wstring& url);
// The path the loader opens for a file:// address: percent-decoded once, in the
// core's normal form ('\\' an ordinary character) and with links resolved; false for
// other addresses, other hosts and paths with a NUL.
bool LocalFilePath(const std::wstring& url, std::wstring* path);

// Whether a page at pageUrl may load url by itself. A file:// page outside the
// core's folders may load only local files under its own folder, as browsers confine
// file pages; everything else is left to the browser's own rules.
bool MayLoadLocalFile(const std::wstring& pageUrl, const std::wstring& url,
                      const CSenderOrigins& origins);
// The same for a view of manager; the core's folders are looked up only when a file
// page loads a file, since every other load is left to the browser.
bool MayLoadLocalFile(const std::wstring& pageUrl, const std::wstring& url,
                      CKelApplicationManager* manager);

// The host loaded url into a view: an http(s) address configures its portal.
void NoteHostLoadedUrl(CKelApplicationManager* manager, const std::wstring& url);

// One line on stderr: the name, the view and the sender's origin, never the
// request's arguments or the full address.
void LogRefusedRequest(const std::string& name, int viewId, const std::wstring& senderUrl);

}  // namespace NSRequestSenders
