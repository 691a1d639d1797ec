/*
 * Answers requests for the "veveveduve" scheme with built-in pages, font pictures, local files and
 * plugin content. The factory settles who is asking, from the address of the requesting frame, and
 * gives each handler that verdict and the page's origin. ProcessRequest chooses the source by the
 * address; local and plugin paths pass their permission tests before LoadLocalFile reads them. The
 * whole answer is kept in m_sBody, from which GetResponseHeaders takes the length and ReadResponse
 * the pieces. A font picture not yet written takes a slower way: a reader waits for it, and
 * OnFileReady fills the body.
 */
#include "SchemeHandler.h"

#include "SchemeLocalFile.h"
#include "SchemePages.h"
#include "bridge/LocalFileAccessList.h"
#include "bridge/SchemeAddresses.h"

#include <cef/cef_parser.h>
#include <cef/cef_scheme.h>

#include <tessel/File.h>
#include <tessel/LocaleFreeText.h>

#include <algorithm>
#include <cstring>

namespace {

const char kPluginContentPrefix[] = "veveveduve://plugin_content/";

bool StartsWith(const std::wstring& text, const std::wstring& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The decoded request address after the prefix (its first occurrence, as in the
// undecoded address).
std::wstring RestAfter(const std::wstring& decoded, const char* prefix) {
  const std::wstring wide = CefString(prefix).ToWString();
  const size_t at = decoded.find(wide);
  return at == std::wstring::npos ? std::wstring() : decoded.substr(at + wide.size());
}

}  // namespace

// Gives the page's origin in lower case, with the port and without user info: a host part
// "me@Host:8080" becomes "host:8080". File pages, addresses without a scheme and those without a
// host give "null".
std::string KelPageOrigin(const std::wstring& url) {
  const std::string text = CefString(url).ToString();
  const size_t colon = text.find("://");
  if (colon == std::string::npos || colon == 0) return "null";
  const std::string scheme = NSLocaleFree::AsciiLower(text.substr(0, colon));
  if (scheme == "file") return "null";
  std::string host = text.substr(colon + 3);
  // The host is cut off before "@" is looked for, so that one in the path or query is not taken
  // for the end of user info.
  host = host.substr(0, host.find_first_of("/?#"));
  const size_t at = host.rfind('@');
  if (at != std::string::npos) host.erase(0, at + 1);
  if (host.empty()) return "null";
  return scheme + "://" + NSLocaleFree::AsciiLower(host);
}

namespace kel_scheme {

// The services are shared and constant, so a handler can go on using them after the factory is
// gone.
ClientSchemeHandlerFactory::ClientSchemeHandlerFactory(CKelSchemeServices services)
    : m_pServices(std::make_shared<const CKelSchemeServices>(std::move(services))) {}

CefRefPtr<CefResourceHandler> ClientSchemeHandlerFactory::Create(CefRefPtr<CefBrowser> browser,
                                                                 CefRefPtr<CefFrame> frame,
                                                                 const CefString&,
                                                                 CefRefPtr<CefRequest>) {
  // The frame that asks, by its own page: a foreign frame inside a local page is
  // foreign. Without a frame nobody can be told apart, so nobody is local.
  const std::wstring frameUrl = frame ? frame->GetURL().ToWString() : std::wstring();
  // The scheme's own pages (crash, load error) need no local rights.
  const bool ownPage =
      NSLocaleFree::AsciiLower(CefString(frameUrl.substr(0, 11)).ToString()) == "veveveduve:";
  // Without an isLocalPage callback no page is local. The comparison above takes 11 characters
  // because that is the length of "veveveduve:".
  const bool localPage = !frameUrl.empty() && !ownPage && m_pServices->isLocalPage &&
                         m_pServices->isLocalPage(frameUrl);
  // The rights are fixed here for this one request; a frame that navigates later does not change
  // them. An owner of -1 stands for no browser.
  return new ClientSchemeHandler(m_pServices, localPage, KelPageOrigin(frameUrl),
                                 browser ? browser->GetIdentifier() : -1);
}

}  // namespace kel_scheme

ClientSchemeHandler::ClientSchemeHandler(std::shared_ptr<const CKelSchemeServices> services,
                                         bool localPage, std::string pageOrigin, int owner)
    : m_pServices(std::move(services)),
      m_bLocalPage(localPage),
      m_sPageOrigin(std::move(pageOrigin)),
      m_nOwner(owner) {}

void ClientSchemeHandler::Cancel() {
  // The exchange hands the reader's number to one caller only, so a repeated Cancel does not end
  // the same reader twice.
  const int reader = m_nReader.exchange(-1);
  if (reader >= 0) EndAsyncFileReader(reader);
}

// False refuses the request. True promises an answer, but headers are asked for only after the
// callback continues, which the file branches do themselves, or leave to the reader when the file
// is still awaited.
bool ClientSchemeHandler::ProcessRequest(CefRefPtr<CefRequest> request,
                                         CefRefPtr<CefCallback> callback) {
  const std::string url = request->GetURL().ToString();
  // This decoding leaves escaped separators and special characters alone: "a%20b%23c" becomes "a
  // b%23c", while the full decoding below gives "a b#c".
  const std::wstring decoded =
      CefURIDecode(url, false,
                   static_cast<cef_uri_unescape_rule_t>(UU_SPACES | UU_SPOOFING_AND_CONTROL_CHARS))
          .ToWString();
  // A local file's address is its path escaped whole ("#", "?" and "%" too): every
  // escape is decoded, so the path read is exactly the one the page named.
  const auto everyEscape = static_cast<cef_uri_unescape_rule_t>(
      UU_SPACES | UU_SPOOFING_AND_CONTROL_CHARS | UU_PATH_SEPARATORS |
      UU_URL_SPECIAL_CHARS_EXCEPT_PATH_SEPARATORS);
  if (url.find("veveveduve://crash.html") != std::string::npos) {
    m_sBody = KelCrashPage();
  } else if (url.find("veveveduve://loaderror.html") != std::string::npos) {
    // The installed page comes first; the built-in one is used when there is no callback or it
    // returns nothing.
    if (m_pServices->loadErrorPage) m_sBody = m_pServices->loadErrorPage();
    if (m_sBody.empty()) m_sBody = KelLoadErrorPage();
  } else if (url.find(kKelLocalFilePrefix) != std::string::npos) {
    return ServeFonts(RestAfter(CefURIDecode(url, false, everyEscape).ToWString(), kKelLocalFilePrefix),
                      callback);
  } else if (url.find(kPluginContentPrefix) != std::string::npos) {
    return ServePluginContent(RestAfter(decoded, kPluginContentPrefix), callback);
  } else {
    return false;
  }
  // Reached by the two built-in pages only; the file branches have returned and set their own
  // type.
  m_sMimeType = "text/html";
  callback->Continue();
  return true;
}

// An address that does not start with "fonts_thumbnail" is an ordinary local file and must pass
// PermittedPath. The viewer suffix is taken off first, as it is no part of the path.
bool ClientSchemeHandler::ServeFonts(const std::wstring& rest, CefRefPtr<CefCallback> callback) {
  if (!StartsWith(rest, L"fonts_thumbnail")) {
    std::wstring file = rest;
    const size_t viewer = file.rfind(L"?kel_native_viewer=");
    if (viewer != std::wstring::npos) file.erase(viewer);
    return ServeLocalFile(file, false, callback);
  }
  // Every page may read the fonts cache's pictures, by file name only.
  const std::wstring name = NSFile::GetFileName(rest);
  std::wstring file;
  CKelFileRange range;
  // The name is what follows the last folder, so it may differ from the start tested above:
  // "fonts_thumbnail/x.png" asks for "x.png". That is why the start is tested again before waiting
  // for a missing file.
  if (!SplitFileRange(name, &file, &range) || file.empty() || file == L"." || file == L"..")
    return false;
  const std::wstring bare = m_pServices->fontsCachePath + L"/" + file;
  if (!NSFile::CFileBinary::Exists(bare)) {
    // Only the pictures the fonts check writes are worth waiting for.
    if (!StartsWith(file, L"fonts_thumbnail")) return false;
    // Keeps the range part of the name for OnFileReady, so it must be set before the reader
    // starts. A negative number from the reader means it could not start, and the request is
    // refused.
    m_sPendingRange = name.substr(file.size());
    m_nReader =
        StartAsyncFileReader(NSEditorApi::CKelRef<CResourceHandlerFileAsyncCallback>::Share(this),
                             bare, callback, m_nOwner);
    return m_nReader >= 0;
  }
  // PermittedPath is not asked here: the path is built from the cache folder and a bare file name.
  if (!LoadLocalFile(m_pServices->fontsCachePath + L"/" + name, false)) return false;
  callback->Continue();
  return true;
}

bool ClientSchemeHandler::ServePluginContent(std::wstring rest, CefRefPtr<CefCallback> callback) {
  const size_t lang = rest.find(L"?lang=");
  if (lang != std::wstring::npos) rest.erase(lang);
  if (StartsWith(rest, L"file:///")) {
    rest.erase(0, 7);
    if (!NSFile::CFileBinary::Exists(rest)) rest.erase(0, 1);
  }
  std::wstring bare;
  CKelFileRange range;
  // The folder test needs the path without its range, while ServeLocalFile gets the whole text and
  // splits it again. Being a plugin file is not enough: PermittedPath must agree as well.
  if (!SplitFileRange(rest, &bare, &range) || !IsPluginFile(bare)) return false;
  return ServeLocalFile(rest, true, callback);
}

// The path as named and the path its links lead to must both lie in the same plugin folder, itself
// taken in either form. A link inside the folder that points outside passes the first test and
// fails the second. With no plugin folders every path is refused.
bool ClientSchemeHandler::IsPluginFile(const std::wstring& path) const {
  const std::wstring read = CLocalFileAccessList::ResolvedPath(path);
  const std::wstring normal = CLocalFileAccessList::NormalizePath(path);
  for (const std::wstring& folder : m_pServices->pluginFolders) {
    CLocalFileAccessList::FolderRecord record{
        CLocalFileAccessList::NormalizeFolder(folder), {}, {}};
    const CLocalFileAccessList::FolderRecord resolved{
        CLocalFileAccessList::ResolvedPath(record.folder), {}, {}};
    if ((record.Admits(normal) || resolved.Admits(normal)) &&
        (record.Admits(read) || resolved.Admits(read)))
      return true;
  }
  return false;
}

bool ClientSchemeHandler::ServeLocalFile(const std::wstring& pathWithRange, bool detectMime,
                                         CefRefPtr<CefCallback> callback) {
  std::wstring bare;
  CKelFileRange range;
  if (!SplitFileRange(pathWithRange, &bare, &range)) return false;
  const std::wstring permitted = PermittedPath(bare);
  if (permitted.empty()) return false;
  // The permitted path replaces the one asked for, and the range part is put back behind it.
  if (!LoadLocalFile(permitted + pathWithRange.substr(bare.size()), detectMime)) return false;
  callback->Continue();
  return true;
}

// Returns the path to read, or nothing when it is refused. An embedded null is refused because a
// system call would stop at it and open another file than the one tested.
std::wstring ClientSchemeHandler::PermittedPath(const std::wstring& path) const {
  if (path.empty() || path.find(L'\0') != std::wstring::npos) return std::wstring();
  const std::wstring normal = NormalizeLocalPath(path);
  // A link inside a permitted folder may point anywhere: its target is tested too.
  const std::wstring read = CLocalFileAccessList::ResolvedPath(normal);
  // A local page may read any path; for other pages a missing callback refuses everything. The
  // resolved path is returned, so the file opened is the one that was tested.
  if (m_bLocalPage) return read;
  const auto& permits = m_pServices->isResolveLocalFile;
  if (!permits || !permits(normal)) return std::wstring();
  if (read != normal && !permits(read)) return std::wstring();
  return read;
}

// Called once the awaited picture is there. The request's callback was given to the reader, so it
// is not continued here.
void ClientSchemeHandler::OnFileReady(const std::wstring& path) {
  LoadLocalFile(path + m_sPendingRange, false);
}

bool ClientSchemeHandler::LoadLocalFile(const std::wstring& pathWithRange, bool detectMime) {
  std::wstring path;
  CKelFileRange range;
  // A malformed range is the only failure. A file that yields no bytes still counts as loaded and
  // is answered with status 200 and length 0.
  if (!SplitFileRange(pathWithRange, &path, &range)) return false;
  const std::vector<uint8_t> bytes = ReadFileRange(path, range);
  m_sBody.assign(bytes.begin(), bytes.end());
  m_sMimeType = detectMime ? GetMimeTypeForPath(path) : std::string();
  if (m_sMimeType.empty()) m_sMimeType = "*/*";
  return true;
}

void ClientSchemeHandler::GetResponseHeaders(CefRefPtr<CefResponse> response,
                                             int64_t& responseLength, CefString& redirectUrl) {
  response->SetMimeType(m_sMimeType);
  response->SetStatus(200);
  CefResponse::HeaderMap headers;
  response->GetHeaderMap(headers);
  // Names only the asking page's origin, so other origins cannot read the answer by way of this
  // header.
  headers.emplace("Access-Control-Allow-Origin", m_sPageOrigin);
  response->SetHeaderMap(headers);
  responseLength = static_cast<int64_t>(m_sBody.size());
  redirectUrl = CefString();
}

// Copies the next piece and moves the offset. A body of 10000 bytes read 4096 at a time goes out
// as 4096, 4096 and 1808; the next call returns false with 0 bytes, which ends the response. The
// callback is not needed, as everything is already in memory.
bool ClientSchemeHandler::ReadResponse(void* dataOut, int bytesToRead, int& bytesRead,
                                       CefRefPtr<CefCallback>) {
  bytesRead = 0;
  if (bytesToRead <= 0 || m_nReadOffset >= m_sBody.size()) return false;
  const uint64_t n =
      std::min<uint64_t>(m_sBody.size() - m_nReadOffset, static_cast<uint64_t>(bytesToRead));
  std::memcpy(dataOut, m_sBody.data() + m_nReadOffset, static_cast<size_t>(n));
  m_nReadOffset += n;
  bytesRead = static_cast<int>(n);
  return true;
}

// The name registered here must match the prefixes that Create and ProcessRequest compare
// addresses with. CEF keeps the factory by reference count.
bool RegisterKelSchemeFactory(CKelSchemeServices services) {
  return CefRegisterSchemeHandlerFactory(
      "veveveduve", "", new kel_scheme::ClientSchemeHandlerFactory(std::move(services)));
}
