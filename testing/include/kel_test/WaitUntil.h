// A wait for what another thread does: polls the condition every 5 ms until it holds
// or the time is up; answers the condition. The default time is generous, so that a
// busy machine or a sanitizer build does not fail a test that is only slow.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace kel_test {

inline bool WaitUntil(const std::function<bool()>& condition, int milliseconds = 15000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace kel_test
