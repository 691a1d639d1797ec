// Test programs only: the lines a test's client notes, from any thread, and a wait for
// one of them.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

struct LineLog {
  void NoteLine(const std::string& line) {
    std::lock_guard<std::mutex> guard(lock);
    lines.push_back(line);
    changed.notify_all();
  }
  // Waits for the line and answers every line so far.
  std::vector<std::string> WaitFor(const std::string& line) {
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [&] {
      for (const std::string& l : lines)
        if (l == line) return true;
      return false;
    });
    return lines;
  }

  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> lines;
};
