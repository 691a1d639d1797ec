// Critical sections: mutual exclusion that the owning thread may enter again (recursive).
#pragma once

#include <memory>

namespace NSCriticalSection {

// Usable from construction to destruction; InitializeCriticalSection and DeleteCriticalSection
// are kept for the callers' sake and change nothing. Every Enter needs one Leave on the same
// thread.
class CRITICAL_SECTION {
 public:
  CRITICAL_SECTION();
  ~CRITICAL_SECTION();
  CRITICAL_SECTION(const CRITICAL_SECTION&) = delete;
  CRITICAL_SECTION& operator=(const CRITICAL_SECTION&) = delete;

  void InitializeCriticalSection();
  void DeleteCriticalSection();
  void Enter();
  void Leave();

 private:
  class _Private;
  std::unique_ptr<_Private> m_internal;
};

}  // namespace NSCriticalSection

// Holds a critical section for its scope (nothing when given null). LeaveCriticalSection lets
// go early; EnterCriticalSection takes it again.
class CTemporaryCS {
 public:
  explicit CTemporaryCS(NSCriticalSection::CRITICAL_SECTION* section);
  ~CTemporaryCS();
  CTemporaryCS(const CTemporaryCS&) = delete;
  CTemporaryCS& operator=(const CTemporaryCS&) = delete;

  void LeaveCriticalSection();
  void EnterCriticalSection();

 private:
  NSCriticalSection::CRITICAL_SECTION* m_section;
  bool m_entered = false;
};
