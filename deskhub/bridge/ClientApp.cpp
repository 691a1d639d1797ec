/*
 * Tells the kinds of CEF process apart by command line and passes the renderer's callbacks on to
 * delegates_, in the order of that list. Plain notifications reach every delegate, while calls
 * that want an answer stop at the first delegate giving one, so the list order is also a priority.
 * Each delegate receives the app itself as first argument.
 */
#include "ClientApp.h"

#include <cef/cef_cookie.h>

namespace client {

ClientProcessKind ClientApp::GetProcessKind(CefRefPtr<CefCommandLine> commandLine) {
  // CEF starts its child processes with this switch, so its absence means the main process. It is
  // tested apart from the value because an empty value counts as Other; "--type=gpu-process" gives
  // Other too.
  if (!commandLine->HasSwitch("type")) return ClientProcessKind_Browser;
  if (commandLine->GetSwitchValue("type") == CefString("renderer"))
    return ClientProcessKind_Renderer;
  return ClientProcessKind_Other;
}

// Sits in the shared base class because CEF needs a custom scheme registered alike in every
// process.
void ClientApp::OnRegisterCustomSchemes(CefSchemeRegistrar* registrar) {
  registrar->AddCustomScheme("veveveduve", true, false, false);
}

void ClientAppBrowser::OnContextInitialized() {
  // The null callbacks mean that nothing waits for the cookie store or learns when the list has
  // been applied.
  CefCookieManager::GetGlobalManager(nullptr)->SetSupportedSchemes(cookieable_schemes_, nullptr);
}

void ClientAppRenderer::OnWebKitInitialized() {
  for (auto& d : delegates_) d->OnWebKitInitialized(this);
}

void ClientAppRenderer::OnBrowserCreated(CefRefPtr<CefBrowser> browser) {
  for (auto& d : delegates_) d->OnBrowserCreated(this, browser);
}

void ClientAppRenderer::OnBrowserDestroyed(CefRefPtr<CefBrowser> browser) {
  for (auto& d : delegates_) d->OnBrowserDestroyed(this, browser);
}

// The first non-null handler wins and later delegates are not asked; null leaves load events
// unhandled.
CefRefPtr<CefLoadHandler> ClientAppRenderer::GetLoadHandler() {
  for (auto& d : delegates_)
    if (CefRefPtr<CefLoadHandler> handler = d->GetLoadHandler(this)) return handler;
  return nullptr;
}

// True cancels the navigation, and the delegates after the one that refused never hear of it.
bool ClientAppRenderer::OnBeforeNavigation(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                           CefRefPtr<CefRequest> request,
                                           NavigationType navigationType, bool isRedirect) {
  for (auto& d : delegates_)
    if (d->OnBeforeNavigation(this, browser, frame, request, navigationType, isRedirect))
      return true;
  return false;
}

void ClientAppRenderer::OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                         CefRefPtr<CefV8Context> context) {
  for (auto& d : delegates_) d->OnContextCreated(this, browser, frame, context);
}

// The last call for this context: a delegate holding V8 references to it must drop them here.
void ClientAppRenderer::OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                          CefRefPtr<CefV8Context> context) {
  for (auto& d : delegates_) d->OnContextReleased(this, browser, frame, context);
}

void ClientAppRenderer::OnUncaughtException(CefRefPtr<CefBrowser> browser,
                                            CefRefPtr<CefFrame> frame,
                                            CefRefPtr<CefV8Context> context,
                                            CefRefPtr<CefV8Exception> exception,
                                            CefRefPtr<CefV8StackTrace> stackTrace) {
  for (auto& d : delegates_)
    d->OnUncaughtException(this, browser, frame, context, exception, stackTrace);
}

// CEF passes a null node when focus leaves without a new target; it is forwarded unchecked, so
// delegates must test it.
void ClientAppRenderer::OnFocusedNodeChanged(CefRefPtr<CefBrowser> browser,
                                             CefRefPtr<CefFrame> frame,
                                             CefRefPtr<CefDOMNode> node) {
  for (auto& d : delegates_) d->OnFocusedNodeChanged(this, browser, frame, node);
}

// True marks the message as handled, so of two delegates that accept the same message only the
// earlier gets it.
bool ClientAppRenderer::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                                 CefProcessId sourceProcess,
                                                 CefRefPtr<CefProcessMessage> message) {
  for (auto& d : delegates_)
    if (d->OnProcessMessageReceived(this, browser, sourceProcess, message)) return true;
  return false;
}

}  // namespace client
