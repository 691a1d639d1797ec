// Test programs only: runs a task on the framework's UI thread and waits for it; runs a step on
// the host's main thread (through the core's main message loop) again and again until it
// answers true, from a driver thread; and runs the host's loop
// while such a driver works.
#pragma once

#include <deskhub/ApplicationCEF.h>

#include "host/MainMessageLoop.h"

#include <cef/cef_task.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace kel_test {

// Runs f as one task of the framework's UI thread and waits for it.
inline void OnUi(const std::function<void()>& f) {
  std::mutex lock;
  std::condition_variable done;
  bool ran = false;
  CefPostTask(TID_UI, CefCreateClosureTask([&] {
    f();
    std::lock_guard<std::mutex> guard(lock);
    ran = true;
    done.notify_all();
  }));
  std::unique_lock<std::mutex> guard(lock);
  done.wait(guard, [&] { return ran; });
}

// False when the step did not answer true within the wait.
inline bool OnMainUntil(const std::function<bool()>& step,
                        std::chrono::seconds wait = std::chrono::seconds(60)) {
  std::mutex lock;
  std::condition_variable changed;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (std::chrono::steady_clock::now() < deadline) {
    bool answered = false, done = false;
    client::MainMessageLoop::Get()->PostCallback([&] {
      const bool result = step();
      std::lock_guard<std::mutex> guard(lock);
      done = result;
      answered = true;
      changed.notify_all();
    });
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [&] { return answered; });
    if (done) return true;
    guard.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Runs the host's message loop on this thread while drive runs on a driver thread, and ends
// the loop once drive returns (also when a failed assertion left it early). The loop's answer.
inline int RunLoopWhileDriving(CApplicationCEF& application, const std::function<void()>& drive) {
  std::thread driver([&] {
    drive();
    client::MainMessageLoop::Get()->PostCallback([&] { application.ExitMessageLoop(); });
  });
  bool started = false;
  const int answer = application.RunMessageLoop(started);
  driver.join();
  return answer;
}

}  // namespace kel_test
