#include "RenderDelegate.h"

bool ClientRenderDelegate::OnProcessMessageReceived(CefRefPtr<client::ClientAppRenderer>,
                                                    CefRefPtr<CefBrowser> browser,
                                                    CefProcessId sourceProcess,
                                                    CefRefPtr<CefProcessMessage> message) {
  return m_pAdditional->OnProcessMessage(browser, nullptr, sourceProcess, message);
}

void CreateRenderDelegates(client::ClientAppRenderer::DelegateSet& delegates) {
  delegates.push_back(new ClientRenderDelegate());
}
