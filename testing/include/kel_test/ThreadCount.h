// The threads of this process now (Linux), for tests that check no thread outlives the
// work that started it. A thread that has returned is gone from the count even before
// anyone joins it.
#pragma once

#include <cstddef>
#include <filesystem>

namespace kel_test {

inline size_t ThreadCount() {
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    (void)entry;
    ++count;
  }
  return count;
}

}  // namespace kel_test
