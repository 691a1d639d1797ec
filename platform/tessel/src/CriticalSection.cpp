/*
 * Provides a lock that its owning thread may take again, and a guard that holds it for a scope.
 * The mutex lives as long as its CRITICAL_SECTION object, so InitializeCriticalSection and
 * DeleteCriticalSection have nothing to do.
 */
#include <tessel/CriticalSection.h>

#include <mutex>

namespace NSCriticalSection {

class CRITICAL_SECTION::_Private {
 public:
  std::recursive_mutex mutex;
};

CRITICAL_SECTION::CRITICAL_SECTION() : m_internal(std::make_unique<_Private>()) {}
CRITICAL_SECTION::~CRITICAL_SECTION() = default;

void CRITICAL_SECTION::InitializeCriticalSection() {}
void CRITICAL_SECTION::DeleteCriticalSection() {}
void CRITICAL_SECTION::Enter() {
  m_internal->mutex.lock();
}
void CRITICAL_SECTION::Leave() {
  m_internal->mutex.unlock();
}

}  // namespace NSCriticalSection

CTemporaryCS::CTemporaryCS(NSCriticalSection::CRITICAL_SECTION* section) : m_section(section) {
  EnterCriticalSection();
}

CTemporaryCS::~CTemporaryCS() {
  LeaveCriticalSection();
}

void CTemporaryCS::LeaveCriticalSection() {
  // The flag lets a caller release early and re-enter: the destructor then unlocks only what this
  // guard still holds.
  if (m_section && m_entered) {
    m_section->Leave();
    m_entered = false;
  }
}

void CTemporaryCS::EnterCriticalSection() {
  if (m_section && !m_entered) {
    m_section->Enter();
    m_entered = true;
  }
}
