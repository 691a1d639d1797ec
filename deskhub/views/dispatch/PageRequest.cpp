/*
 * Gives request rows typed access to a page's arguments and ways to answer it. The readers check
 * for a missing argument list and convert between integers and doubles, so a row needs no type
 * tests of its own. Results go out as events to the host's listener, a view or the manager, or as
 * a message to the renderer. The view is reached through a use or its private part's lock, since
 * it may be going on another thread.
 */
#include "PageRequest_p.h"

#include <deskhub/ApplicationManager.h>

#include "ViewServices.h"
#include <deskhub/CefView.h>

#include "CefView_p.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

using NSEditorApi::CKelCefMenuEvent;
using NSEditorApi::CKelMenuEvent;
using NSEditorApi::IMenuEventDataBase;

size_t CPageRequest::Count() const {
  return args ? args->GetSize() : 0;
}

std::wstring CPageRequest::Text(size_t index) const {
  return args ? args->GetString(index).ToWString() : std::wstring();
}

std::string CPageRequest::Utf8(size_t index) const {
  return args ? args->GetString(index).ToString() : std::string();
}

// Pages send whole numbers as integers and the rest as doubles, so each reader
// takes either.
int CPageRequest::Int(size_t index) const {
  if (!args) return 0;
  if (args->GetType(index) != VTYPE_DOUBLE) return args->GetInt(index);
  double value = args->GetDouble(index);
  // The cast truncates toward zero, so the bounds lie one beyond the int range: 2147483647.9 still
  // gives 2147483647. Outside them, or for NaN, the cast would be undefined, so 0 is returned.
  if (!std::isfinite(value) || value <= -2147483649.0 || value >= 2147483648.0) return 0;
  return static_cast<int>(value);
}

bool CPageRequest::Bool(size_t index) const {
  if (!args) return false;
  if (args->GetType(index) == VTYPE_INT) return args->GetInt(index) != 0;
  return args->GetBool(index);
}

double CPageRequest::Double(size_t index) const {
  if (!args) return 0;
  if (args->GetType(index) == VTYPE_INT) return args->GetInt(index);
  return args->GetDouble(index);
}

bool CPageRequest::FrameId(size_t index, int64_t* id) const {
  std::string text = Utf8(index);
  // Twenty characters hold the longest 64-bit value, "-9223372036854775808".
  if (text.empty() || text.size() > 20) return false;
  size_t digits = text[0] == '-' ? 1 : 0;
  // A lone "-" has no digits.
  if (digits == text.size()) return false;
  // strtoll alone would also accept leading spaces and a '+'.
  for (size_t i = digits; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would reject
  // a good number.
  errno = 0;
  char* end = nullptr;
  long long value = std::strtoll(text.c_str(), &end, 10);
  // Twenty nines pass the length and digit checks and are refused here as out of range.
  if (errno == ERANGE || !end || *end) return false;
  if (id) *id = value;
  return true;
}

CViewUse CPageRequest::View() const {
  return CViewUse::Of(view);
}

// The id is the private part's own: the view itself may be going on another thread.
int CPageRequest::ViewId() const {
  if (!view) return -1;
  // Guards m_pView, which decides between the id and -1.
  std::lock_guard<std::mutex> guard(view->m_lock);
  return view->m_pView ? view->m_nViewId : -1;
}

void CPageRequest::Raise(int type, IMenuEventDataBase* record) const {
  // Only the id is needed: the listener is called with no view held in use.
  CCefView_Private::Raise(listener, ViewId(), type, record);
}

void CPageRequest::Reply(CefRefPtr<CefProcessMessage> reply) const {
  if (browser && reply) browser->SendProcessMessage(PID_RENDERER, reply);
}

CefRefPtr<CefProcessMessage> CPageRequest::Message(const std::string& name) {
  return CefProcessMessage::Create(name);
}

void CPageRequest::ApplyToView(const CViewUse& target, int type, IMenuEventDataBase* record) const {
  // Takes over the caller's reference at once, so the early return below releases the record
  // instead of leaking it.
  auto held = NSEditorApi::CKelRef<IMenuEventDataBase>::Adopt(record);
  if (!target) return;
  CKelMenuEvent* event = new CKelMenuEvent(type);
  // Detach hands the reference to the event, leaving `held` nothing to release.
  event->SetData(held.Detach());
  target->Apply(event);
}

IViewServices* CPageRequest::Services() const {
  return NSViewServices::Of(manager);
}

void CPageRequest::ApplyToManager(int type, IMenuEventDataBase* record) const {
  auto held = NSEditorApi::CKelRef<IMenuEventDataBase>::Adopt(record);
  // As in ApplyToView, the record is already owned here, so a missing manager or service still
  // releases it.
  IViewServices* services = manager ? Services() : nullptr;
  if (!services) return;
  CKelMenuEvent* event = new CKelMenuEvent(type);
  event->SetData(held.Detach());
  services->Apply(event);
}

std::vector<const std::vector<CPageRequestRow>*> PageRequestTopics() {
  // Pointers to the topics' own lists, so no rows are copied.
  return {&PageLifecycleRequests(), &PrintingRequests(), &LocalDocumentRequests(),
          &SignatureRequests(), &CloudCryptoRequests()};
}
