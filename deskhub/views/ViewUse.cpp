/*
 * Keeps a view alive while threads call it, by listing in its private part the thread of each
 * running use. EnterUse adds an entry, LeaveUse removes one and wakes the waiter, and EndUses bars
 * new uses, then waits for those of other threads. CViewUse ties one entry to an object's
 * lifetime. The registry's methods gather references to the parts under the registry lock and
 * enter the uses after releasing it.
 */
#include "ViewUse.h"

#include "CefView_p.h"
#include "ViewServices.h"
#include "ViewsRegistry.h"

#include <algorithm>
#include <utility>

CViewUse::CViewUse() = default;

CViewUse::CViewUse(NSEditorApi::CKelRef<CCefView_Private> part) {
  if (!part) return;
  m_oThread = std::this_thread::get_id();
  m_pView = part->EnterUse(m_oThread);
  // The part is kept only when the use was granted, so a refused one has nothing to leave.
  if (m_pView) m_pPart = std::move(part);
}

CViewUse CViewUse::Of(CCefView_Private* part) {
  return CViewUse(NSEditorApi::CKelRef<CCefView_Private>::Share(part));
}

CViewUse::CViewUse(CViewUse&& other) noexcept
    : m_pPart(std::move(other.m_pPart)),
      m_pView(std::exchange(other.m_pView, nullptr)),
      m_oThread(other.m_oThread) {}

CViewUse& CViewUse::operator=(CViewUse&& other) noexcept {
  if (this == &other) return *this;
  // The use held so far ends first; otherwise its entry would stay listed and EndUses would wait
  // for it forever.
  End();
  m_pPart = std::move(other.m_pPart);
  m_pView = std::exchange(other.m_pView, nullptr);
  m_oThread = other.m_oThread;
  return *this;
}

CViewUse::~CViewUse() {
  End();
}

void CViewUse::End() {
  // Leaves under the id stored on entry, which is the one listed in the part.
  if (m_pView && m_pPart) m_pPart->LeaveUse(m_oThread);
  m_pView = nullptr;
  // Released last, because this reference may be what keeps the part alive during LeaveUse.
  m_pPart.Reset(nullptr);
}

CCefView* CCefView_Private::EnterUse(std::thread::id thread) {
  std::lock_guard<std::mutex> guard(m_lock);
  // Checked under the lock that EndUses sets the flag under, so a use is either listed before the
  // wait begins or refused.
  if (m_bViewLeaving || !m_pView) return nullptr;
  // One entry per use: nested uses list the same thread several times, and LeaveUse removes one at
  // a time.
  m_arUsers.push_back(thread);
  return m_pView;
}

void CCefView_Private::LeaveUse(std::thread::id thread) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    auto found = std::find(m_arUsers.begin(), m_arUsers.end(), thread);
    if (found != m_arUsers.end()) m_arUsers.erase(found);
  }
  m_oUsesEnded.notify_all();
}

void CCefView_Private::EndUses() {
  CKelApplicationManager* manager = nullptr;
  CCefView* view = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // A repeated call returns at once, without waiting for the uses.
    if (m_bViewLeaving) return;
    m_bViewLeaving = true;
    m_bCloseRequested = true;  // a browser still being made closes when it comes
    manager = m_pManager;
    view = m_pView;
  }
  // Gone from the registry first, so no thread finds the view from now on.
  if (IViewServices* services = NSViewServices::Of(manager)) services->Views().Forget(m_nViewId, view);
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock<std::mutex> guard(m_lock);
  // With entries A, A, B and the deletion on A, the wait ends when B leaves. Waiting for A's own
  // entries would block the thread on itself.
  m_oUsesEnded.wait(guard, [&] {
    return std::all_of(m_arUsers.begin(), m_arUsers.end(),
                       [&](std::thread::id user) { return user == self; });
  });
}

int CCefView_Private::LiveViewType() {
  // Held until the return, so the view cannot finish being deleted on another thread during
  // GetType.
  const CViewUse own = CViewUse::Of(this);
  return own ? own->GetType() : -1;
}

namespace {

// References of the views' private parts, taken under the registry's lock (the views are
// alive while registered); the uses are entered after it is let go, so that the lock
// stays a leaf.
std::vector<CViewUse> EnterAll(std::vector<NSEditorApi::CKelRef<CCefView_Private>>& parts) {
  std::vector<CViewUse> uses;
  for (auto& part : parts) {
    CViewUse use(std::move(part));
    // A view that began leaving after the registry lock was released is skipped, so the result can
    // be shorter than the map was.
    if (use) uses.push_back(std::move(use));
  }
  return uses;
}

NSEditorApi::CKelRef<CCefView_Private> PartOf(CCefView* view) {
  return NSEditorApi::CKelRef<CCefView_Private>::Share(CCefView_Private::Of(view));
}

}  // namespace

CViewUse CViewsRegistry::Use(int id) {
  NSEditorApi::CKelRef<CCefView_Private> part;
  {
    std::lock_guard<std::recursive_mutex> guard(lock);
    auto found = views.find(id);
    if (found != views.end()) part = PartOf(found->second);
  }
  return CViewUse(std::move(part));
}

std::vector<CViewUse> CViewsRegistry::UseAll() {
  std::vector<NSEditorApi::CKelRef<CCefView_Private>> parts;
  {
    std::lock_guard<std::recursive_mutex> guard(lock);
    for (const auto& entry : views)
      if (entry.second) parts.push_back(PartOf(entry.second));
  }
  return EnterAll(parts);
}

std::vector<CViewUse> CViewsRegistry::TakeAll() {
  std::vector<NSEditorApi::CKelRef<CCefView_Private>> parts;
  {
    std::lock_guard<std::recursive_mutex> guard(lock);
    for (const auto& entry : views)
      if (entry.second) parts.push_back(PartOf(entry.second));
    // Cleared under the same lock as the gathering, so no view registered in between is dropped
    // without being returned.
    views.clear();
  }
  return EnterAll(parts);
}
