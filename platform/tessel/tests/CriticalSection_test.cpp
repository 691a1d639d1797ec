/*
 * Checks that the critical section is recursive for its owner and shuts other threads out, and
 * that the scoped guard can be left and entered again by hand.
 */
#include <tessel/CriticalSection.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(CriticalSection, OwnerMayEnterAgainAndOthersAreExcluded) {
  NSCriticalSection::CRITICAL_SECTION section;
  section.InitializeCriticalSection();
  long counter = 0;
  auto work = [&] {
    for (int i = 0; i < 2000; ++i) {
      CTemporaryCS outer(&section);
      CTemporaryCS inner(&section);  // recursive on one thread: must not deadlock
      section.Enter();
      // A plain long: without exclusion, increments of the four threads could be lost and the sum
      // fall short of 4 * 2000.
      ++counter;
      section.Leave();
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back(work);
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(counter, 8000);
  section.DeleteCriticalSection();
}

TEST(CriticalSection, ScopedGuardCanLeaveEarlyAndToleratesNull) {
  NSCriticalSection::CRITICAL_SECTION section;
  {
    CTemporaryCS guard(&section);
    guard.LeaveCriticalSection();
    bool taken = false;
    std::thread other([&] {
      section.Enter();
      taken = true;
      section.Leave();
    });
    // Had the guard kept the section, this join would hang.
    other.join();
    EXPECT_TRUE(taken);
    guard.EnterCriticalSection();
  }
  CTemporaryCS none(nullptr);
  none.LeaveCriticalSection();
}

}  // namespace
