// Test helpers for the resource loads: the browser process's threads, and a load
// awaited from the test thread.
#pragma once

#include <cef/cef_app.h>
#include <cef/cef_scheme.h>

#include "resource_fetch_p.h"
#include "resource_testing_p.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>

namespace cefimpl {

// Runs the framework's threads for each test and restores the default limits.
class ResourceLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetFetchLimitsForTests(FetchLimits());
    CefSettings settings;
    settings.multi_threaded_message_loop = 1;
    ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, nullptr, nullptr));
  }
  void TearDown() override {
    CefShutdown();
    CefClearSchemeHandlerFactories();
    SetFetchLimitsForTests(FetchLimits());
  }

  // Loads url and waits for done (which must come once, on the IO thread).
  static FetchedResource Fetch(const std::string& url, CefRefPtr<CefBrowser> browser = nullptr) {
    auto promise = std::make_shared<std::promise<FetchedResource>>();
    auto calls = std::make_shared<std::atomic<int>>(0);
    FetchResource(browser, nullptr, url, [promise, calls](FetchedResource r) {
      EXPECT_TRUE(CefCurrentlyOn(TID_IO));
      if (calls->fetch_add(1) == 0) promise->set_value(std::move(r));
    });
    std::future<FetchedResource> result = promise->get_future();
    if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << "no answer for " << url;
      return FetchedResource();
    }
    FetchedResource r = result.get();
    // A second done would come on the IO thread right after the first.
    WaitForIo();
    EXPECT_EQ(1, calls->load()) << url;
    return r;
  }

  // Returns once the IO thread has run everything posted before.
  static void WaitForIo() {
    std::promise<void> idle;
    CefPostTask(TID_IO, CefCreateClosureTask([&idle] { idle.set_value(); }));
    idle.get_future().wait_for(std::chrono::seconds(10));
  }
};

}  // namespace cefimpl
