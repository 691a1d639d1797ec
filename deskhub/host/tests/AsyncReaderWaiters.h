// Waiting parties for the asynchronous reader's tests: they count what the reader did
// and can hold its thread inside a call until the test opens them.
#pragma once

#include "SchemeTestSupport.h"
#include "host/AsyncFileReader.h"

#include <kel_test/Gate.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

namespace scheme_test {

// Holds whoever passes until it is opened; open unless closed first.
class Gate : public kel_test::Gate {
 public:
  Gate() : kel_test::Gate(kOpen) {}
};

class CountingWaiter : public CResourceHandlerFileAsyncCallback {
 public:
  void OnFileReady(const std::wstring&) override {
    gate.Pass();
    ++ready;
  }
  void AddRef() override {}
  void Release() override { ++released; }
  Gate gate;
  std::atomic<int> ready{0};
  std::atomic<int> released{0};
};

// A request's continuation that may hold the reader inside Continue.
class HeldContinuation : public RecordingCallback {
 public:
  void Continue() override {
    gate.Pass();
    RecordingCallback::Continue();
  }
  Gate gate;
};

// The waiter's reference, handed to a reader.
inline NSEditorApi::CKelRef<CResourceHandlerFileAsyncCallback> Held(CountingWaiter& waiter) {
  return NSEditorApi::CKelRef<CResourceHandlerFileAsyncCallback>::Adopt(&waiter);
}

inline std::wstring Wide(const std::filesystem::path& path) {
  return CefString(path.string()).ToWString();
}

// Written under another name and renamed, as a finished file appears.
inline void WriteWhole(const std::filesystem::path& path, const std::string& bytes) {
  const std::filesystem::path part = path.string() + ".part";
  std::ofstream(part, std::ios::binary) << bytes;
  std::filesystem::rename(part, path);
}

}  // namespace scheme_test
