// The custom scheme "veveveduve" in the browser process: two built-in pages, the
// fonts cache's pictures (waited for while the fonts check writes them), and local
// files a page may read, whole or as a byte range.
//
// Local rights belong to the asking frame, never to its browser: a frame whose own
// page is one of the core's local pages may read local files; any other frame (a
// foreign page inside a local one, the scheme's own pages) only files the access list
// permits. The path is normalised (and links resolved) before it is tested, and the
// tested path is the one read. Plugin content comes only from the plugin folders.
// Answers name the asking frame's origin, never any origin.
//
// Threads: the framework's IO thread, except OnFileReady (a reader's thread).
#pragma once

#include "AsyncFileReader.h"

#include <cef/cef_resource_handler.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// What the scheme needs of the application manager, filled by the start-up.
struct CKelSchemeServices {
  std::wstring fontsCachePath;
  // True for the core's own local pages, by the address of the asking frame.
  std::function<bool(const std::wstring& frameUrl)> isLocalPage;
  // True when the access list permits the (normalised) path.
  std::function<bool(const std::wstring& path)> isResolveLocalFile;
  // The edition's load-error page (UTF-8 HTML); empty for the built-in one.
  std::function<std::string()> loadErrorPage;
  // The folders plugin content is served from ('/' separators).
  std::vector<std::wstring> pluginFolders;
};

namespace kel_scheme {

// Makes one ClientSchemeHandler per request; never answers null.
class ClientSchemeHandlerFactory : public CefSchemeHandlerFactory {
 public:
  explicit ClientSchemeHandlerFactory(CKelSchemeServices services);
  CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                       const CefString& schemeName,
                                       CefRefPtr<CefRequest> request) override;

 private:
  std::shared_ptr<const CKelSchemeServices> m_pServices;
};

}  // namespace kel_scheme

class ClientSchemeHandler : public CefResourceHandler, public CResourceHandlerFileAsyncCallback {
 public:
  // localPage: the asking frame's page is one of the core's own; pageOrigin: its
  // origin ("null" for pages without one), named in the answer; owner: its browser's
  // identifier, which bounds its waiting readers.
  ClientSchemeHandler(std::shared_ptr<const CKelSchemeServices> services, bool localPage,
                      std::string pageOrigin, int owner = -1);

  bool ProcessRequest(CefRefPtr<CefRequest> request, CefRefPtr<CefCallback> callback) override;
  void GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t& responseLength,
                          CefString& redirectUrl) override;
  bool ReadResponse(void* dataOut, int bytesToRead, int& bytesRead,
                    CefRefPtr<CefCallback> callback) override;
  bool CanGetCookie() override { return true; }
  bool CanSetCookie() override { return true; }
  // Ends a waiting reader; a request that was answered has nothing to end.
  void Cancel() override;

  // A fonts-cache picture now exists: loaded as a fonts answer.
  void OnFileReady(const std::wstring& path) override;
  // The reference a waiting reader holds.
  void AddRef() override { CefBaseRefCounted::AddRef(); }
  void Release() override { CefBaseRefCounted::Release(); }

 private:
  bool ServeFonts(const std::wstring& rest, CefRefPtr<CefCallback> callback);
  bool ServePluginContent(std::wstring rest, CefRefPtr<CefCallback> callback);
  // A local file this page may read, whole or the range the path ends in.
  bool ServeLocalFile(const std::wstring& pathWithRange, bool detectMime,
                      CefRefPtr<CefCallback> callback);
  // Inside a plugin folder, before and after its links are resolved.
  bool IsPluginFile(const std::wstring& path) const;
  // The path to read when this page may read it; empty when not.
  std::wstring PermittedPath(const std::wstring& path) const;
  // False when the range is malformed.
  bool LoadLocalFile(const std::wstring& pathWithRange, bool detectMime);

  std::shared_ptr<const CKelSchemeServices> m_pServices;
  bool m_bLocalPage;
  std::string m_sPageOrigin;
  std::string m_sBody;  // a built-in page or the bytes of a local file
  std::string m_sMimeType;
  std::wstring m_sPendingRange;  // the range of a fonts-cache picture waited for
  uint64_t m_nReadOffset = 0;
  int m_nOwner;
  std::atomic<int> m_nReader{-1};  // the waiting reader's id
};

// Registers a factory over services for "veveveduve" and every domain; the
// framework's answer. Once, after the framework has been initialised.
bool RegisterKelSchemeFactory(CKelSchemeServices services);
// The main frame's address rule for the origin an answer names: scheme://host[:port],
// "null" for file:, data:, about: and anything without a host.
std::string KelPageOrigin(const std::wstring& url);
