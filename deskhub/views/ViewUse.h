// Not part of the interface: a view held in use by a thread that found it in the
// manager's registry, so that the host cannot finish deleting it during the call.
//
// A use counts on the view's private part (held by reference, so it outlives the view)
// and on the view itself: the view's destructor stops new uses and waits until every use
// of another thread has ended; a use of the deleting thread itself (the host deleting a
// view from inside a call to it) is not waited for, and the view is then gone when the
// call returns. A caller holding a use must not wait for the host's main thread.
//
// Threads: any; a use belongs to the thread that made it and ends on that thread.
#pragma once

#include <deskhub/KelRef.h>

#include <thread>

class CCefView;
class CCefView_Private;

class CViewUse {
 public:
  CViewUse();
  // Enters a use of the private part's view; empty when the view is being deleted.
  explicit CViewUse(NSEditorApi::CKelRef<CCefView_Private> part);
  // The same for a private part the caller holds a reference of (may be null).
  static CViewUse Of(CCefView_Private* part);
  CViewUse(CViewUse&& other) noexcept;
  CViewUse& operator=(CViewUse&& other) noexcept;
  CViewUse(const CViewUse&) = delete;
  CViewUse& operator=(const CViewUse&) = delete;
  ~CViewUse();

  CCefView* get() const { return m_pView; }
  CCefView* operator->() const { return m_pView; }
  CCefView_Private* Private() const { return m_pView ? m_pPart.get() : nullptr; }
  explicit operator bool() const { return m_pView != nullptr; }

 private:
  void End();

  NSEditorApi::CKelRef<CCefView_Private> m_pPart;
  CCefView* m_pView = nullptr;
  std::thread::id m_oThread;
};
