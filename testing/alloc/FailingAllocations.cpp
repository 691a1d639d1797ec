/*
 * Replaces the program's global new and delete so that a test can make chosen allocations fail.
 * Constructing a FailingAllocations arms process-wide settings, each new consults them before
 * calling malloc, and destruction disarms them; as that state is shared, only one object may be
 * live at a time. The search at the end fails one position after another and records where
 * bad_alloc got out.
 */
#include "kel_test/FailingAllocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define KEL_TEST_LSAN 1
#endif

namespace {

constexpr uint64_t kNever = UINT64_MAX;

std::atomic<bool> g_live{false};
std::atomic<size_t> g_aboveSize{SIZE_MAX};
std::atomic<uint64_t> g_nth{kNever};
std::atomic<uint64_t> g_seen{0};
std::atomic<uint64_t> g_refused{0};
std::atomic<size_t> g_largest{0};

bool Refuse(size_t size) {
  if (!g_live.load(std::memory_order_relaxed)) return false;
  size_t largest = g_largest.load(std::memory_order_relaxed);
  // A failed exchange reloads largest, so the loop ends once this size is stored or another thread
  // has stored one at least as big.
  while (size > largest && !g_largest.compare_exchange_weak(largest, size)) {
  }
  // fetch_add gives the value before the increment, so positions start at 0 and Nth(0) refuses the
  // first request.
  const uint64_t index = g_seen.fetch_add(1, std::memory_order_relaxed);
  if (size > g_aboveSize.load(std::memory_order_relaxed) ||
      index == g_nth.load(std::memory_order_relaxed)) {
    g_refused.fetch_add(1, std::memory_order_relaxed);
    return true;
  }
  return false;
}

void* Allocate(size_t size, bool nothrow) {
  // malloc(0) may return null, which would look like a failed allocation, so one byte is requested
  // instead.
  void* block = Refuse(size) ? nullptr : std::malloc(size ? size : 1);
  if (!block && !nothrow) throw std::bad_alloc();
  return block;
}

}  // namespace

void* operator new(size_t size) { return Allocate(size, false); }
void* operator new[](size_t size) { return Allocate(size, false); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size, true); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size, true); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }
void operator delete[](void* block, size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

namespace kel_test {

FailingAllocations::FailingAllocations(size_t aboveSize, uint64_t nth) {
  g_aboveSize = aboveSize;
  g_nth = nth;
  g_seen = 0;
  g_refused = 0;
  g_largest = 0;
#ifdef KEL_TEST_LSAN
  __lsan_disable();
#endif
  // Armed last, so that requests meet the new limits and counters that start at zero.
  g_live = true;
}

FailingAllocations FailingAllocations::AboveSize(size_t bytes) {
  return FailingAllocations(bytes, kNever);
}

FailingAllocations FailingAllocations::Nth(uint64_t count) {
  return FailingAllocations(SIZE_MAX, count);
}

FailingAllocations::FailingAllocations(FailingAllocations&& other) noexcept {
  // Keeps the moved-from object's destructor from disarming the failures.
  other.m_bLive = false;
}

FailingAllocations::~FailingAllocations() {
  if (!m_bLive) return;
  g_live = false;
#ifdef KEL_TEST_LSAN
  __lsan_enable();
#endif
}

std::vector<uint64_t> EscapesWhileAllocationsFail(const std::function<void()>& run) {
  return EscapesWhileAllocationsFail([] {}, run);
}

std::vector<uint64_t> EscapesWhileAllocationsFail(const std::function<void()>& prepare,
                                                  const std::function<void()>& run) {
  std::vector<uint64_t> escapes;
  // Tries every position up to 16, then takes wider steps: 16 goes to 18 and 32 to 35, so long
  // runs are sampled.
  for (uint64_t n = 0;; n += 1 + n / 16) {
    // Runs before arming, so its own allocations are neither counted nor refused.
    prepare();
    FailingAllocations failing = FailingAllocations::Nth(n);
    try {
      run();
    } catch (const std::bad_alloc&) {
      escapes.push_back(n);
    }
    // No refusal means that run finished before reaching position n, which ends the search.
    if (failing.Refused() == 0) return escapes;
  }
}

uint64_t FailingAllocations::Refused() const { return g_refused; }
size_t FailingAllocations::Largest() const { return g_largest; }

}  // namespace kel_test
