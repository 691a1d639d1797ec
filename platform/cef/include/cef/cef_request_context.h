// Request contexts: the cookie store and cache folder a browser's loads use. The
// global context keeps the global cookie manager; a context made with a cache path
// keeps its cookies in that folder (made when missing); one made from another shares
// the other's storage. Browsers made without a context use the global one.
//
// Threads: any. Contexts are counted objects; nothing here calls out under a lock.
#pragma once

#include <cef/cef_base.h>
#include <cef/cef_cookie.h>

#include <memory>

namespace cefimpl {
struct ContextStorage;
}

struct CefRequestContextSettings {
  CefString cache_path;                  // empty: kept in memory only
  bool persist_session_cookies = false;  // cookies without an expiry outlive the process
};

enum cef_plugin_policy_t {
  PLUGIN_POLICY_ALLOW = 0,
  PLUGIN_POLICY_DETECT_IMPORTANT,
  PLUGIN_POLICY_BLOCK,
  PLUGIN_POLICY_DISABLE,
};

// What the framework knows of a plugin it is about to load.
class CefWebPluginInfo : public virtual CefBaseRefCounted {
 public:
  CefWebPluginInfo(const CefString& name, const CefString& path) : name_(name), path_(path) {}
  CefString GetName() const { return name_; }
  CefString GetPath() const { return path_; }

 private:
  CefString name_, path_;
};

// The client's say over one context. Browser process, UI thread.
class CefRequestContextHandler : public virtual CefBaseRefCounted {
 public:
  // A cookie manager of the client's own, or null for the context's.
  virtual CefRefPtr<CefCookieManager> GetCookieManager() { return nullptr; }
  // A plugin is about to load for mimeType; true after changing pluginPolicy.
  virtual bool OnBeforePluginLoad(const CefString& mimeType, const CefString& pluginUrl,
                                  const CefString& topOriginUrl,
                                  CefRefPtr<CefWebPluginInfo> pluginInfo,
                                  cef_plugin_policy_t* pluginPolicy) {
    (void)mimeType, (void)pluginUrl, (void)topOriginUrl, (void)pluginInfo, (void)pluginPolicy;
    return false;
  }
};

class CefRequestContext : public virtual CefBaseRefCounted {
 public:
  static CefRefPtr<CefRequestContext> GetGlobalContext();
  // A context of its own storage. Null when the cache folder cannot be made.
  static CefRefPtr<CefRequestContext> CreateContext(const CefRequestContextSettings& settings,
                                                    CefRefPtr<CefRequestContextHandler> handler);
  // A context sharing other's storage, with a handler of its own.
  static CefRefPtr<CefRequestContext> CreateContext(CefRefPtr<CefRequestContext> other,
                                                    CefRefPtr<CefRequestContextHandler> handler);

  bool IsSame(CefRefPtr<CefRequestContext> other) const { return other.get() == this; }
  bool IsSharingWith(CefRefPtr<CefRequestContext> other) const;
  bool IsGlobal() const;
  CefString GetCachePath() const;
  CefRefPtr<CefRequestContextHandler> GetHandler() const { return handler_; }
  // The handler's own manager when it has one, else the context's.
  CefRefPtr<CefCookieManager> GetCookieManager(CefRefPtr<CefCompletionCallback> callback);
  // Asks the handler whether a plugin for mimeType may load: policy in, policy out.
  cef_plugin_policy_t PluginPolicyFor(const CefString& mimeType, const CefString& pluginUrl,
                                      const CefString& topOriginUrl, cef_plugin_policy_t policy);

  CefRequestContext(std::shared_ptr<cefimpl::ContextStorage> storage,
                    CefRefPtr<CefRequestContextHandler> handler);

 private:
  std::shared_ptr<cefimpl::ContextStorage> storage_;
  CefRefPtr<CefRequestContextHandler> handler_;
};
