// Every place of the framework layer that starts a thread, driven with no thread to be had
// (as under a process limit): the request fails visibly and the process lives. Each row runs
// in a forked child, so an abort or a hang is seen as that row's.
#include <cef/cef_app.h>
#include <cef/test/cef_test_harness.h>

#include "resource_fetch_p.h"
#include "threads_p.h"

#include <kel_test/FailingThreadStarts.h>
#include <kel_test/WriteFaults.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace {

CefSettings Settings() {
  CefSettings settings;
  settings.no_sandbox = 1;
  settings.multi_threaded_message_loop = 1;
  settings.browser_subprocess_path = CEF_TEST_RENDERER;
  return settings;
}

// The load's answer, waited for on the calling thread (no thread is made for the wait).
cefimpl::FetchedResource FetchOnIo(const std::string& url) {
  auto promise = std::make_shared<std::promise<cefimpl::FetchedResource>>();
  cefimpl::FetchResource(nullptr, nullptr, url, [promise](cefimpl::FetchedResource r) {
    promise->set_value(std::move(r));
  });
  std::future<cefimpl::FetchedResource> answer = promise->get_future();
  if (answer.wait_for(std::chrono::seconds(60)) != std::future_status::ready) return {};
  return answer.get();
}

struct Row {
  const char* site;
  const char* onFailure;
  // Runs in the child: answers 0 when the request failed visibly, 1 when not, 2 when no
  // thread start was refused.
  std::function<int()> run;
};

std::vector<Row> Rows() {
  return {
      {"CefInitialize (its UI, IO and FILE threads)", "answers false; a later call starts it",
       [] {
         bool started;
         uint64_t refused;
         {
           kel_test::FailingThreadStarts noThreads;
           started = CefInitialize(CefMainArgs(), Settings(), nullptr, nullptr);
           refused = noThreads.Refused();
         }
         if (refused == 0) return 2;
         const bool later = CefInitialize(CefMainArgs(), Settings(), nullptr, nullptr);
         CefShutdown();
         return !started && later ? 0 : 1;
       }},
      {"renderer launch (the browser's reader of the channel)",
       "the renderer ends and the launch answers -1",
       [] {
         if (!CefInitialize(CefMainArgs(), Settings(), nullptr, nullptr)) return 1;
         int renderer;
         uint64_t refused;
         {
           kel_test::FailingThreadStarts noThreads;
           renderer = CefStartRendererForTests();
           refused = noThreads.Refused();
         }
         CefShutdown();
         if (refused == 0) return 2;
         return renderer == -1 ? 0 : 1;
       }},
      {"renderer process (its reader of the channel)",
       "the renderer exits at once with its own code (3), not killed; the launch fails",
       [] {
         if (!CefInitialize(CefMainArgs(), Settings(), nullptr, nullptr)) return 1;
         ::setenv("KEL_TEST_RENDERER_WITHOUT_THREADS", "1", 1);
         const int renderer = cefimpl::StartRenderer();
         ::unsetenv("KEL_TEST_RENDERER_WITHOUT_THREADS");
         // Answers once the renderer has ended: it never starts.
         const bool started = !CefMessagesFromRendererForTests(renderer, 1).empty() ||
                              !CefRendererStartupListForTests(renderer).empty();
         CefShutdown();
         return renderer >= 0 && !started && CefRendererExitCodeForTests(renderer) == 3 ? 0 : 1;
       }},
      {"https load", "the load fails with an error",
       [] {
         if (!CefInitialize(CefMainArgs(), Settings(), nullptr, nullptr)) return 1;
         cefimpl::FetchedResource answer;
         uint64_t refused;
         {
           kel_test::FailingThreadStarts noThreads;
           answer = FetchOnIo("https://127.0.0.1:9/page.js");
           refused = noThreads.Refused();
         }
         CefShutdown();
         if (refused == 0) return 2;
         return answer.status == 0 && answer.errorCode != 0 ? 0 : 1;
       }},
  };
}

TEST(ThreadStartFailures, EachRequestFailsVisiblyAndTheProcessLives) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(std::string(row.site) + ": " + row.onFailure);
    const int answer = kel_test::RunCallInChild(row.run);
    EXPECT_NE(answer, kel_test::kChildCrashed) << "the process ended";
    EXPECT_NE(answer, kel_test::kChildHung) << "the request waits for ever";
    EXPECT_NE(answer, 2) << "no thread start was reached";
    EXPECT_EQ(answer, 0);
  }
}

}  // namespace
