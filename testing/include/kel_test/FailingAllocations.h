// Makes operator new of a test program fail on purpose, to show that a library answers a
// failure value instead of letting std::bad_alloc (or an abort) out of its exported calls.
// A program that uses it links the object library kel_failing_allocations, which replaces
// the global operator new and delete (malloc and free beneath, so the sanitizers still see
// every block). Without a live FailingAllocations nothing fails.
//
// Owner: the test; one at a time. Thread: the failures apply to every thread of the program
// while one lives. Failure: throwing forms of new throw std::bad_alloc, nothrow forms answer
// null. Blocks allocated while one lives are left out of the leak check: a library that
// gives up on a failed allocation may drop blocks it made, which is not what is tested.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace kel_test {

class FailingAllocations {
 public:
  // Every request above `bytes` fails.
  static FailingAllocations AboveSize(size_t bytes);
  // The request made after `count` others fails, and only that one.
  static FailingAllocations Nth(uint64_t count);
  FailingAllocations(FailingAllocations&& other) noexcept;
  FailingAllocations(const FailingAllocations&) = delete;
  FailingAllocations& operator=(const FailingAllocations&) = delete;
  ~FailingAllocations();

  // Requests refused so far, and the largest request seen (refused or not).
  uint64_t Refused() const;
  size_t Largest() const;

 private:
  FailingAllocations(size_t aboveSize, uint64_t nth);
  bool m_bLive = true;
};

// Runs `run` again and again, the first time with the first allocation failing, then with
// later ones (every one at first, then ever sparser, a sixteenth further on each time), until
// a run meets no failure. Answers the allocations whose failure let std::bad_alloc out of
// `run`. What `run` allocates before the library is called fails too: make it beforehand.
std::vector<uint64_t> EscapesWhileAllocationsFail(const std::function<void()>& run);
// The same, with `prepare` called before each run while nothing fails: for a run whose
// object must start afresh each time (one a run would leave larger or half-changed).
std::vector<uint64_t> EscapesWhileAllocationsFail(const std::function<void()>& prepare,
                                                  const std::function<void()>& run);

}  // namespace kel_test
