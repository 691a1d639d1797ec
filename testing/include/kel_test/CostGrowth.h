// Cost that grows faster than the input: a row runs one entry point at a size n and at
// 2n and fails when the larger run costs more than the limit times the smaller one, in
// work (instructions where a hardware counter is open to the process, else the calling
// thread's CPU time) or, for rows about memory, in peak bytes allocated during the run.
// Nothing here measures wall time: only the ratio counts. Each size is run once unmeasured
// first (first-use state, caches and the heap's pages are then in place), then measured a
// few times and the least kept: more times when a run is short. n is doubled first until a
// run is long enough for the clock to tell (kFloorSeconds) or reaches the row's maxN, so a
// row's n is a start, not a promise.
//
// Without the address sanitizer the allocator is glibc's, which maps large blocks afresh
// for each run and hands freed pages back: the first touch of each page then costs a fault
// (on a virtual machine tens of microseconds, more than most rows' work), paid at 2n but not
// at n once the sizes cross its thresholds. The process keeps every heap page it has
// touched from its first measurement on (cost rows run in a test process of their own).
//
// A row's preparation builds the input (not measured) and answers the call to measure;
// it is called afresh for each run, so the call may consume its input.
// Thread: the calling thread runs the work; the memory count sees every thread's blocks.
// Failure: none. Peak bytes are counted through the address sanitizer's allocation hooks;
// a build without it counts none and skips the memory comparison.
#pragma once

#include <gtest/gtest.h>

#include <linux/perf_event.h>
#include <malloc.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KEL_TEST_COST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KEL_TEST_COST_ASAN 1
#endif

#ifdef KEL_TEST_COST_ASAN
// The sanitizer runtime's own interface; gcc ships no header for it.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void*);
#endif

namespace kel_test {

using CostRun = std::function<void()>;
using CostPreparation = std::function<CostRun(size_t n)>;

struct CostRow {
  const char* name;
  CostPreparation prepare;
  size_t n;             // the first size tried
  size_t maxN;          // n is not doubled past this while looking for a measurable run
  bool memory = false;  // compare peak bytes too
};

// The growth per doubling a row may show: linear work doubles, quadratic work quadruples.
constexpr double kLinearLimit = 2.5;

struct CostFigures {
  double work = 0;       // instructions or CPU seconds
  double seconds = 0;    // CPU seconds
  double peakBytes = 0;  // above the heap in use when the run began
};

namespace cost_detail {

constexpr double kFloorSeconds = 0.02;
constexpr double kMemorySlack = 64 * 1024;  // bytes any run may take beside its input

inline std::atomic<long long> g_heap{0};
inline std::atomic<long long> g_peak{0};
inline std::atomic<long long> g_allocations{0};

#ifdef KEL_TEST_COST_ASAN
inline void OnMalloc(const volatile void*, size_t size) {
  g_allocations.fetch_add(1);
  const long long now = g_heap.fetch_add(static_cast<long long>(size)) + static_cast<long long>(size);
  long long peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
}
inline void OnFree(const volatile void* block) {
  if (block) g_heap.fetch_sub(static_cast<long long>(__sanitizer_get_allocated_size(block)));
}
#endif

inline bool CountsMemory() {
#ifdef KEL_TEST_COST_ASAN
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
  return installed;
#else
  return false;
#endif
}

// See the opening comment: no block is mapped on its own and the heap is never trimmed, so
// a run after the first at a size touches only pages the process already holds.
inline void KeepHeapPages() {
#ifndef KEL_TEST_COST_ASAN
  static const bool kept = mallopt(M_MMAP_MAX, 0) == 1 && mallopt(M_TRIM_THRESHOLD, INT_MAX) == 1;
  (void)kept;
#endif
}

inline double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A counter of this thread's user-space instructions, or -1 where the machine has none.
inline int InstructionCounter() {
  static const int counter = [] {
    perf_event_attr attr;
    std::memset(&attr, 0, sizeof attr);
    attr.size = sizeof attr;
    attr.type = PERF_TYPE_HARDWARE;
    attr.config = PERF_COUNT_HW_INSTRUCTIONS;
    attr.exclude_kernel = 1;
    attr.exclude_hv = 1;
    return static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
  }();
  return counter;
}

inline double Instructions() {
  long long count = 0;
  const int counter = InstructionCounter();
  if (counter < 0 || read(counter, &count, sizeof count) != sizeof count) return 0;
  return static_cast<double>(count);
}

inline CostFigures MeasureOnce(const CostPreparation& prepare, size_t n) {
  CostRun run = prepare(n);
  const bool counting = CountsMemory();
  const long long heapBefore = g_heap.load();
  g_peak.store(heapBefore);
  const double instructionsBefore = Instructions();
  const double secondsBefore = ThreadSeconds();
  run();
  CostFigures figures;
  figures.seconds = ThreadSeconds() - secondsBefore;
  figures.work = InstructionCounter() < 0 ? figures.seconds : Instructions() - instructionsBefore;
  if (counting) figures.peakBytes = static_cast<double>(g_peak.load() - heapBefore);
  return figures;
}

}  // namespace cost_detail

// The most bytes the heap held during `run` beyond what it held before; 0 in a build
// without the address sanitizer, which counts none.
inline double PeakBytesOf(const CostRun& run) {
  return cost_detail::MeasureOnce([&](size_t) { return run; }, 1).peakBytes;
}

namespace cost_detail {

constexpr int kRuns = 3;      // measured runs of a size whose run reaches kFloorSeconds
constexpr int kMostRuns = 9;  // of a shorter one, whose least figure needs more chances

inline void KeepLeast(CostFigures& least, const CostFigures& next) {
  least.work = std::min(least.work, next.work);
  least.seconds = std::min(least.seconds, next.seconds);
  least.peakBytes = std::min(least.peakBytes, next.peakBytes);
}

// The least figures of a size's runs after `warm`, the unmeasured first one.
inline CostFigures Least(const CostPreparation& prepare, size_t n, const CostFigures& warm) {
  const int runs = warm.seconds >= kFloorSeconds
                       ? kRuns
                       : std::min(kMostRuns, kRuns + static_cast<int>(kFloorSeconds /
                                                                       std::max(warm.seconds, 1e-4)));
  CostFigures least = MeasureOnce(prepare, n);
  for (int i = 1; i < runs; ++i) KeepLeast(least, MeasureOnce(prepare, n));
  return least;
}

inline CostFigures Least(const CostPreparation& prepare, size_t n) {
  return Least(prepare, n, MeasureOnce(prepare, n));
}

}  // namespace cost_detail

struct CostGrowth {
  size_t n = 0;
  CostFigures small, large;  // at n and at 2n
  double WorkRatio() const { return large.work / std::max(small.work, 1e-9); }
  double MemoryRatio() const {
    return (large.peakBytes + cost_detail::kMemorySlack) /
           (small.peakBytes + cost_detail::kMemorySlack);
  }
};

// The figures of one row at n and 2n, n first doubled until a run takes kFloorSeconds
// (judged on the unmeasured first run of each size) or reaches maxN.
inline CostGrowth MeasureGrowth(const CostPreparation& prepare, size_t n, size_t maxN) {
  cost_detail::KeepHeapPages();
  CostFigures warm = cost_detail::MeasureOnce(prepare, n);
  while (warm.seconds < cost_detail::kFloorSeconds && n * 2 <= maxN) {
    n *= 2;
    warm = cost_detail::MeasureOnce(prepare, n);
  }
  CostGrowth growth;
  growth.n = n;
  growth.small = cost_detail::Least(prepare, n, warm);
  growth.large = cost_detail::Least(prepare, n * 2);
  return growth;
}

// Whether `growth` keeps within `limit` per doubling: in work, and in memory where `memory`
// asks for it and the build counts it.
inline bool WithinLimit(const CostGrowth& growth, double limit, bool memory) {
  return growth.WorkRatio() <= limit &&
         !(memory && cost_detail::CountsMemory() && growth.MemoryRatio() > limit);
}

// The row measured again while it looks worse than `limit` (at most `tries` times), the
// best of the measurements kept: other processes' load on a shared machine inflates single
// figures, never the growth of an algorithm that really is worse than linear.
inline CostGrowth BestGrowth(const CostRow& row, double limit, int tries = 5) {
  CostGrowth best = MeasureGrowth(row.prepare, row.n, row.maxN);
  for (int i = 1; i < tries && !WithinLimit(best, limit, row.memory); ++i) {
    const CostGrowth next = MeasureGrowth(row.prepare, best.n, row.maxN);
    if (std::max(next.WorkRatio(), next.MemoryRatio()) < std::max(best.WorkRatio(), best.MemoryRatio()))
      best = next;
  }
  return best;
}

// The blocks allocated (by any thread) while `run` runs, or -1 in a build that cannot count
// them: for rows whose cost is a count of allocations rather than a time.
inline long long CountAllocations(const CostRun& run) {
  if (!cost_detail::CountsMemory()) return -1;
  const long long before = cost_detail::g_allocations.load();
  run();
  return cost_detail::g_allocations.load() - before;
}

// Every row's doubling costs at most `limit` times its single size.
inline void ExpectLinearGrowth(const std::vector<CostRow>& rows, double limit = kLinearLimit) {
  for (const CostRow& row : rows) {
    SCOPED_TRACE(row.name);
    const CostGrowth growth = BestGrowth(row, limit);
    if (std::getenv("KEL_COST_REPORT"))  // to read a row's margin, not to judge it
      std::fprintf(stderr, "cost row %s: n %zu, %.4f s, 2n %.4f s, work %.2f x, memory %.2f x\n",
                   row.name, growth.n, growth.small.seconds, growth.large.seconds, growth.WorkRatio(),
                   growth.MemoryRatio());
    EXPECT_LE(growth.WorkRatio(), limit)
        << "n " << growth.n << ": " << growth.small.seconds << " s, 2n: " << growth.large.seconds
        << " s";
    if (row.memory && cost_detail::CountsMemory()) {
      EXPECT_LE(growth.MemoryRatio(), limit) << "n " << growth.n << ": " << growth.small.peakBytes
                                             << " bytes, 2n: " << growth.large.peakBytes;
    }
  }
}

// `count` copies of `piece`, the usual shape of a row's input.
template <typename String>
String Repeated(const String& piece, size_t count) {
  String text;
  text.reserve(piece.size() * count);
  for (size_t i = 0; i < count; ++i) text += piece;
  return text;
}

}  // namespace kel_test
