/*
 * Decides which pages may send a request and which local files a page may load. A sender's address
 * is reduced either to the file path it opens or to an http(s) origin, and ClassifySender looks
 * that up among the folders and portals gathered by SenderOriginsOf. MaySend then weighs the
 * resulting kind against the rule found by FindSenderRule. Paths and origins are compared as plain
 * strings, so both sides need the same normal form: page paths and folders alike go through
 * OpenedPath.
 */
#include "RequestSenders_p.h"

#include <deskhub/ApplicationManager.h>

#include "bridge/LocalFileAccessList.h"
#include "bridge/NameIndex.h"
#include "bridge/PageProtocol.h"
#include "ViewServices.h"

#include <tessel/File.h>
#include <tessel/LocaleFreeText.h>

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <filesystem>
#include <mutex>

namespace NSRequestSenders {
namespace {

// Only text is lowered, so prefix must be given in lower case or nothing matches.
bool StartsWithNoCase(const std::wstring& text, const std::wstring& prefix) {
  return text.size() >= prefix.size() &&
         NSLocaleFree::AsciiLower(text.substr(0, prefix.size())) == prefix;
}

int HexValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// Percent escapes decode as UTF-8 bytes; a broken escape stays as written.
std::wstring PercentDecoded(const std::wstring& text) {
  // Collected as bytes, not characters, because one character may span several escapes: "%C3%A9"
  // gives two bytes that form a single letter once converted.
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text, so a "%4" at the end stays as written.
    int high = i + 2 < text.size() && text[i] == L'%' ? HexValue(text[i + 1]) : -1;
    int low = high >= 0 ? HexValue(text[i + 2]) : -1;
    if (low >= 0) {
      bytes += static_cast<char>(high * 16 + low);
      // Skipping the digits keeps the decoding to one pass: "%2541" becomes "%41", not "A".
      i += 2;
    } else {
      bytes += NSFile::CUtf8Converter::GetUtf8StringFromUnicode(std::wstring(1, text[i]));
    }
  }
  return NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(
      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<long>(bytes.size()));
}

// The path the file system opens for an absolute local path: the core's normal
// form with its links resolved as far as they exist.
std::wstring OpenedPath(const std::wstring& path) {
  std::wstring normal = NormalizeLocalPath(path);
  if (normal.empty() || normal[0] != L'/') normal.insert(0, 1, L'/');
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(
      NSFile::CUtf8Converter::GetUtf8StringFromUnicode(normal), error);
  // Where links cannot be resolved, the normal form is compared instead.
  if (error) return normal;
  return NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(resolved.string());
}

// Windows folders ("C:/x") take the form file addresses give ("/C:/x").
std::wstring FolderForm(const std::wstring& folder) {
  // An empty setting must stay empty: OpenedPath would turn it into a path starting with '/',
  // while IsInside matches nothing against an empty folder.
  if (folder.empty()) return std::wstring();
  return OpenedPath(folder);
}

// The character after the folder must be a '/', so "/data/app2/x" is not inside "/data/app". The
// folder itself does not count as inside, and neither an empty folder nor the root contains
// anything.
bool IsInside(const std::wstring& path, const std::wstring& folder) {
  if (folder.empty() || folder == L"/") return false;
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == L'/';
}

}  // namespace

// Who may send each request: the rule of its row in the page protocol.
const std::vector<CSenderRule>& SenderTable() {
  // Built once, on first use; the vector then lives as long as the program, so the address
  // FindSenderRule gives its index stays valid.
  static const std::vector<CSenderRule> table = [] {
    std::vector<CSenderRule> rules;
    for (const NSPageProtocol::ProcessMessage& message : NSPageProtocol::All())
      if (message.direction == NSPageProtocol::Direction::kToBrowser)
        rules.push_back({message.name, message.senders});
    return rules;
  }();
  return table;
}

const CSenderRule* FindSenderRule(const std::string& name) {
  static const CNameIndex<CSenderRule> byName({&SenderTable()});
  return byName.Find(name);
}

std::wstring PortalOrigin(const std::wstring& url) {
  std::wstring scheme;
  if (StartsWithNoCase(url, L"https://"))
    scheme = L"https";
  else if (StartsWithNoCase(url, L"http://"))
    scheme = L"http";
  else
    return std::wstring();
  std::wstring authority = url.substr(scheme.size() + 3);
  // Browsers read a '\' in an http(s) address as '/', so it ends the host here too.
  authority = authority.substr(0, authority.find_first_of(L"/?#\\"));
  size_t at = authority.rfind(L'@');
  if (at != std::wstring::npos) authority.erase(0, at + 1);
  authority = NSLocaleFree::AsciiLower(authority);
  if (authority.empty()) return std::wstring();
  const std::wstring defaultPort = scheme == L"https" ? L":443" : L":80";
  if (authority.size() > defaultPort.size() &&
      authority.compare(authority.size() - defaultPort.size(), defaultPort.size(), defaultPort) ==
          0)
    authority.erase(authority.size() - defaultPort.size());
  return scheme + L"://" + authority;
}

bool LocalFilePath(const std::wstring& url, std::wstring* path) {
  if (!StartsWithNoCase(url, L"file://")) return false;
  std::wstring rest = url.substr(7);
  // Cut before decoding, so an escaped "%3F" or "%23" remains part of the file name.
  rest = rest.substr(0, rest.find_first_of(L"?#"));
  // Nine characters go and the slash stays: "localhost/a" becomes "/a".
  if (StartsWithNoCase(rest, L"localhost/")) rest.erase(0, 9);
  // Only an empty host names this machine.
  if (rest.empty() || rest[0] != L'/') return false;
  // Decoded once, as the loader does; a '\\' is part of a name, a NUL names nothing.
  rest = PercentDecoded(rest);
  if (rest.find(L'\0') != std::wstring::npos) return false;
  *path = OpenedPath(rest);
  return true;
}

CSenderOrigins SenderOriginsOf(CKelApplicationManager* manager) {
  CSenderOrigins origins;
  std::wstring program = NSFile::GetProcessDirectory();
  // The program folder counts even when manager has no services; the result then holds no portals.
  for (const std::wstring& folder : {program}) origins.localFolders.push_back(FolderForm(folder));
  IViewServices* services = NSViewServices::Of(manager);
  if (!services) return origins;
  const CKelApplicationSettings& s = services->Settings();
  for (const std::wstring* folder :
       {&s.userDataPath, &s.cachePath, &s.recoverPath, &s.userPluginsPath, &s.systemPluginsPath,
        &s.fontsCachePath, &s.userDictionariesPath})
    origins.localFolders.push_back(FolderForm(*folder));
  origins.portals = services->ConfiguredPortals();
  // Editor pages of providers count as portals by their origin; one without an http(s) address is
  // dropped.
  for (const std::wstring& editorPage : services->ProviderEditorPages()) {
    std::wstring origin = PortalOrigin(editorPage);
    if (!origin.empty()) origins.portals.push_back(origin);
  }
  return origins;
}

// A file address is judged by the folders alone and cannot become a portal. The portal must match
// as a whole string, so another port or a subdomain is kOther.
SenderKind ClassifySender(const std::wstring& url, const CSenderOrigins& origins) {
  std::wstring path;
  if (LocalFilePath(url, &path)) {
    for (const std::wstring& folder : origins.localFolders)
      if (IsInside(path, folder)) return SenderKind::kLocalPage;
    return SenderKind::kOther;
  }
  std::wstring origin = PortalOrigin(url);
  if (!origin.empty() &&
      std::find(origins.portals.begin(), origins.portals.end(), origin) != origins.portals.end())
    return SenderKind::kPortal;
  return SenderKind::kOther;
}

bool MayLoadLocalFile(const std::wstring& pageUrl, const std::wstring& url,
                      const CSenderOrigins& origins) {
  // Tests for "file:" without slashes, so a form LocalFilePath cannot read, such as "file:/a", is
  // refused below rather than left to the browser.
  if (!StartsWithNoCase(url, L"file:") || !StartsWithNoCase(pageUrl, L"file:") ||
      ClassifySender(pageUrl, origins) == SenderKind::kLocalPage)
    return true;
  std::wstring page, target;
  if (!LocalFilePath(pageUrl, &page)) return false;
  // The page's folder is its path up to the last '/': "/home/u/a.html" may load
  // "/home/u/img/b.png" but not "/home/b.png". A page directly under the root has an empty folder
  // and may load nothing.
  return LocalFilePath(url, &target) && IsInside(target, page.substr(0, page.rfind(L'/')));
}

bool MayLoadLocalFile(const std::wstring& pageUrl, const std::wstring& url,
                      CKelApplicationManager* manager) {
  // Repeats the first test of the other overload, since SenderOriginsOf resolves every folder on
  // disk, too much work for each ordinary load.
  if (!StartsWithNoCase(url, L"file:") || !StartsWithNoCase(pageUrl, L"file:")) return true;
  return MayLoadLocalFile(pageUrl, url, SenderOriginsOf(manager));
}

// A kOther sender is refused whatever the rule says.
bool MaySend(const CSenderRule& rule, SenderKind sender) {
  if (sender == SenderKind::kLocalPage) return true;
  return sender == SenderKind::kPortal && rule.senders == Senders::kLocalPagesAndPortals;
}

void NoteHostLoadedUrl(CKelApplicationManager* manager, const std::wstring& url) {
  std::wstring origin = PortalOrigin(url);
  IViewServices* services = NSViewServices::Of(manager);
  if (origin.empty() || !services) return;
  // Noted as an origin, the form ClassifySender compares, so every page of that portal is covered
  // and not just this address.
  services->NoteConfiguredPortal(origin);
}

void LogRefusedRequest(const std::string& name, int viewId, const std::wstring& senderUrl) {
  std::wstring origin = PortalOrigin(senderUrl);
  if (origin.empty()) {
    size_t colon = senderUrl.find(L':');
    origin = colon == std::wstring::npos ? L"(unknown)"
                                         : NSLocaleFree::AsciiLower(senderUrl.substr(0, colon + 1));
  }
  std::fprintf(stderr, "page request refused: \"%s\" from view %d, sender %s\n", name.c_str(),
               viewId, NSFile::CUtf8Converter::GetUtf8StringFromUnicode(origin).c_str());
}

}  // namespace NSRequestSenders
