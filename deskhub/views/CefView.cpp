#include <deskhub/CefView.h>

#include <deskhub/ApplicationManager.h>
#include <deskhub/DpiChecker.h>

#include "CefView_p.h"
#include "ViewUrl.h"

using NSEditorApi::CKelCefMenuEvent;
using NSEditorApi::CKelMenuEvent;
namespace MenuEventType = NSEditorApi::MenuEventType;

CCefView_Private::CCefView_Private(CCefView* view, CCefViewWidgetImpl* widget)
    : m_pView(view), m_pWidget(widget) {}

void CCefView_Private::OnCloseEvent() {
  CCefViewWidgetImpl* widget = nullptr;
  bool browser = false;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_bCloseRequested = true;
    widget = m_pWidget;
    m_pWidget = nullptr;
    browser = m_bBrowserRequested && !m_bClosed;
  }
  if (widget) widget->OnRelease();
  // This build creates no browser windows: a view closes as one without a browser,
  // whose window the manager counts as gone at once.
  (void)browser;
  if (MarkClosed() && m_pManager) m_pManager->OnDestroyWindow();
}

bool CCefView_Private::MarkClosed() {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_bClosed) return false;
  m_bClosed = true;
  return true;
}

CCefView::CCefView(CCefViewWidgetImpl* widget, int id)
    : m_nId(id), m_eWrapperType(cvwtSimple), m_pInternal(new CCefView_Private(this, widget)) {}

CCefView::~CCefView() {
  m_pInternal->MarkClosed();
  m_pInternal->Release();
  m_pInternal = nullptr;
}

void CCefView::load(const std::wstring& requested) {
  CCefView_Private& p = *m_pInternal;
  std::wstring scheme = p.m_pManager ? p.m_pManager->GetExternalSchemeName() : std::wstring();
  std::wstring url = NSViewUrl::ResolveRequestedUrl(requested, scheme);

  CCefViewWidgetImpl* widget = nullptr;
  {
    std::lock_guard<std::mutex> guard(p.m_lock);
    if (NSViewUrl::IsRemote(url)) p.m_sParentUrl.clear();
    p.m_sOriginalUrl = url;

    NSViewUrl::CompareRequest compare;
    if (NSViewUrl::ParseCompareUrl(url, &compare)) {
      p.m_sComparePath = compare.path;
      p.m_bCompareIsUrl = compare.kind != L"file";
      return;
    }
    const size_t open = url.find(L"<openaslocal>");
    if (open != std::wstring::npos && url.find(L"</openaslocal>") != std::wstring::npos) {
      p.m_sUrlAsLocal = url;
      return;
    }
    url = NSViewUrl::AddDesktopParameter(url);
    if (!p.m_pManager) return;

    if (url.compare(0, 4, L"sso:") == 0) {
      url.erase(0, 4);
      p.m_bOwnCloud = true;
    } else if (p.m_bBrowserRequested) {
      p.m_bOwnCloud = false;
    }
    p.m_sUrl = NSViewUrl::Normalize(url);
    if (p.m_bBrowserRequested) return;  // a later load navigates the existing page
    p.m_bBrowserRequested = true;
    p.m_bFirstNavigation = true;
    if (!p.m_bCloseRequested) widget = p.m_pWidget;
  }
  if (widget) widget->AfterCreate();
  focus(true);
}

void CCefView::reload() {
  load(GetUrl());
}

void CCefView::moveEvent() {
  CCefViewWidgetImpl* widget = GetWidgetImpl();
  if (widget) widget->UpdateSize();
}

void CCefView::resizeEvent() {
  moveEvent();
}

void CCefView::focus(bool) {
  // Focus goes to the browser, which this build does not create.
}

bool CCefView::isDoubleResizeEvent() {
  return true;  // no client yet
}

void CCefView::Apply(CKelMenuEvent* event) {
  if (!m_pInternal || !event) return;
  const int type = event->GetType();
  if (type == MenuEventType::PrintPageCheck) event->AddRef();  // the caller reads the answer
  if (type == MenuEventType::CloseView || type == MenuEventType::CloseViewDiscardChanges)
    m_pInternal->OnCloseEvent();
  event->Release();
}

CKelMenuEvent* CCefView::ApplySync(CKelMenuEvent*) {
  return nullptr;
}

CKelCefMenuEvent* CCefView::CreateCefEvent(int type) {
  CKelCefMenuEvent* event = new CKelCefMenuEvent(type);
  event->SetSenderId(m_nId);
  return event;
}

int CCefView::GetId() {
  return m_nId;
}

CefViewWrapperType CCefView::GetType() {
  return m_eWrapperType;
}

CKelApplicationManager* CCefView::GetAppManager() {
  return m_pInternal->m_pManager;
}

void CCefView::SetAppManager(CKelApplicationManager* manager) {
  m_pInternal->m_pManager = manager;
}

CCefViewWidgetImpl* CCefView::GetWidgetImpl() {
  std::lock_guard<std::mutex> guard(m_pInternal->m_lock);
  return m_pInternal->m_bCloseRequested ? nullptr : m_pInternal->m_pWidget;
}

void CCefView::OnDestroyWidgetImpl() {
  std::lock_guard<std::mutex> guard(m_pInternal->m_lock);
  m_pInternal->m_pWidget = nullptr;
}

std::wstring CCefView::GetUrl() {
  std::lock_guard<std::mutex> guard(m_pInternal->m_lock);
  return m_pInternal->m_sUrl;
}

std::wstring CCefView::GetOriginalUrl() {
  std::lock_guard<std::mutex> guard(m_pInternal->m_lock);
  return m_pInternal->m_sOriginalUrl;
}

std::wstring CCefView::GetUrlAsLocal() {
  std::lock_guard<std::mutex> guard(m_pInternal->m_lock);
  return m_pInternal->m_sUrlAsLocal;
}

bool CCefView::GetModified() {
  std::lock_guard<std::mutex> guard(m_pInternal->m_lock);
  return m_pInternal->m_bModified;
}

void CCefView::SetModified(bool value) {
  std::lock_guard<std::mutex> guard(m_pInternal->m_lock);
  m_pInternal->m_bModified = value;
}

double CCefView::GetDeviceScale() {
  std::lock_guard<std::mutex> guard(m_pInternal->m_lock);
  // Without a browser window there is no monitor to ask.
  return m_pInternal->m_dDeviceScale >= 1 ? m_pInternal->m_dDeviceScale : 1.0;
}

bool CCefView::IsDestroy() {
  std::lock_guard<std::mutex> guard(m_pInternal->m_lock);
  return m_pInternal->m_bCloseRequested || m_pInternal->m_bClosed;
}

bool CCefView::IsPresentationReporter() {
  std::lock_guard<std::mutex> guard(m_pInternal->m_lock);
  return m_pInternal->m_bPresentationReporter;
}

void CCefView::LoadReporter(CKelReporterData* data) {
  if (!data) return;
  {
    std::lock_guard<std::mutex> guard(m_pInternal->m_lock);
    m_pInternal->m_bPresentationReporter = true;
    m_pInternal->m_nReporterParentId = data->ParentId;
  }
  load(data->Url);
}

CCefViewEditor::CCefViewEditor(CCefViewWidgetImpl* widget, int id) : CCefView(widget, id) {
  m_eWrapperType = cvwtEditor;
}

CCefViewEditor::~CCefViewEditor() = default;

KelEditorType CCefViewEditor::GetEditorType() {
  return m_eType;
}

void CCefViewEditor::SetEditorType(KelEditorType type) {
  m_eType = type;
}
