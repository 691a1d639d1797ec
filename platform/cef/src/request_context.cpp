/*
 * Implements request contexts as thin objects over shared storage, which holds the cache path and
 * the cookie manager. Several contexts may share one storage while each keeps its own handler, and
 * the handler's answers come before the storage's. The global storage is made on first use and
 * serves wherever no context is given.
 */
#include <cef/cef_request_context.h>

#include "cookie_store_p.h"
#include "request_context_p.h"

#include <filesystem>

namespace cefimpl {
namespace {

std::shared_ptr<ContextStorage> GlobalStorage() {
  // The initializer runs once even when threads race to it, and the storage is not freed at exit.
  static std::shared_ptr<ContextStorage>* storage = [] {
    auto* made = new std::shared_ptr<ContextStorage>(std::make_shared<ContextStorage>());
    (*made)->global = true;
    (*made)->cookies = new CefCookieManager(std::make_shared<CookieStore>());
    return made;
  }();
  return *storage;
}

}  // namespace

CefRefPtr<CefCookieManager> GlobalCookieManager() {
  return GlobalStorage()->cookies;
}

CefRefPtr<CefCookieManager> CookieManagerOf(CefRefPtr<CefRequestContext> context) {
  // Asks the context instead of its storage, so that a cookie manager supplied by its handler
  // wins.
  return context ? context->GetCookieManager(nullptr) : GlobalCookieManager();
}

}  // namespace cefimpl

CefRequestContext::CefRequestContext(std::shared_ptr<cefimpl::ContextStorage> storage,
                                     CefRefPtr<CefRequestContextHandler> handler)
    : storage_(std::move(storage)), handler_(handler) {}

CefRefPtr<CefRequestContext> CefRequestContext::GetGlobalContext() {
  static CefRefPtr<CefRequestContext> global =
      new CefRequestContext(cefimpl::GlobalStorage(), nullptr);
  return global;
}

CefRefPtr<CefRequestContext> CefRequestContext::CreateContext(
    const CefRequestContextSettings& settings, CefRefPtr<CefRequestContextHandler> handler) {
  auto storage = std::make_shared<cefimpl::ContextStorage>();
  storage->cachePath = settings.cache_path.ToWString();
  storage->cookies = CefCookieManager::CreateManager(settings.cache_path,
                                                     settings.persist_session_cookies, nullptr);
  // Without a cookie manager there is no context: the caller gets null and has to check for it.
  if (!storage->cookies) return nullptr;
  return new CefRequestContext(storage, handler);
}

CefRefPtr<CefRequestContext> CefRequestContext::CreateContext(
    CefRefPtr<CefRequestContext> other, CefRefPtr<CefRequestContextHandler> handler) {
  if (!other) return nullptr;
  // Cookies and cache path are shared with other, but its handler is not taken over.
  return new CefRequestContext(other->storage_, handler);
}

bool CefRequestContext::IsSharingWith(CefRefPtr<CefRequestContext> other) const {
  return other && other->storage_ == storage_;
}

bool CefRequestContext::IsGlobal() const {
  // A context made from the global one with a handler of its own shares its storage, yet is not
  // global.
  return storage_->global && !handler_;
}

CefString CefRequestContext::GetCachePath() const {
  return storage_->cachePath;
}

CefRefPtr<CefCookieManager> CefRequestContext::GetCookieManager(
    CefRefPtr<CefCompletionCallback> callback) {
  CefRefPtr<CefCookieManager> own = handler_ ? handler_->GetCookieManager() : nullptr;
  // The callback runs before this method returns, whichever manager is chosen.
  if (callback) callback->OnComplete();
  return own ? own : storage_->cookies;
}

cef_plugin_policy_t CefRequestContext::PluginPolicyFor(const CefString& mimeType,
                                                       const CefString& pluginUrl,
                                                       const CefString& topOriginUrl,
                                                       cef_plugin_policy_t policy) {
  if (!handler_) return policy;
  // The handler writes into a copy, which counts only if it returns true; a value written along
  // with false is ignored and policy stands.
  cef_plugin_policy_t changed = policy;
  return handler_->OnBeforePluginLoad(mimeType, pluginUrl, topOriginUrl,
                                      new CefWebPluginInfo(mimeType, pluginUrl), &changed)
             ? changed
             : policy;
}
