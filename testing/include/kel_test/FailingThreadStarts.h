// Makes every start of a new thread fail on purpose, as under a process or thread limit, to show
// that code which starts threads fails its request visibly and goes on instead of ending the
// process. A program that uses it links the object library kel_failing_thread_starts, whose
// pthread_create stands in front of the C library's (and of a sanitizer's): std::thread,
// std::async, the base library's threads and every other start in the program go through it.
// Without a live FailingThreadStarts nothing fails.
//
// Owner: the test; one at a time. Thread: the failures apply to every thread of the program while
// one lives, so the test starts none of its own meanwhile. Failure: pthread_create answers EAGAIN,
// as at a limit, so std::thread throws std::system_error (resource_unavailable_try_again).
#pragma once

#include <cstdint>

namespace kel_test {

class FailingThreadStarts {
 public:
  FailingThreadStarts();
  ~FailingThreadStarts();
  FailingThreadStarts(const FailingThreadStarts&) = delete;
  FailingThreadStarts& operator=(const FailingThreadStarts&) = delete;

  // Starts refused since this object was made: a row that refused none did not reach its start.
  uint64_t Refused() const;

 private:
  uint64_t m_nRefusedBefore;
};

}  // namespace kel_test
