#include "host/AsyncFileReader.h"

#include "AsyncReaderWaiters.h"
#include "host/SchemeHandler.h"

#include <cef/test/cef_page_testing.h>

#include <kel_test/TempFolder.h>
#include <kel_test/ThreadCount.h>
#include <kel_test/WaitUntil.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

using scheme_test::CountingWaiter;
using scheme_test::Held;
using scheme_test::RecordingCallback;
using scheme_test::Wide;
using scheme_test::WriteWhole;

using kel_test::ThreadCount;
using kel_test::WaitUntil;

// The application's close stops the process's readers; this program does so at its end,
// so that a reader that finished on its own thread (kept until a later start joins it)
// is joined before the process ends.
[[maybe_unused]] const int kStopProcessReadersAtExit = std::atexit(StopAllAsyncFileReaders);

TEST(AsyncFileReader, PendingFontsPictureCompletesSoonAfterItIsWritten) {
  kel_test::TempFolder folder("scheme-async");
  CKelSchemeServices services;
  services.fontsCachePath = Wide(folder.Path());
  CefRefPtr<kel_scheme::ClientSchemeHandlerFactory> factory =
      new kel_scheme::ClientSchemeHandlerFactory(services);
  CefRefPtr<CefResourceHandler> handler = factory->Create(nullptr, nullptr, "veveveduve", nullptr);
  CefRefPtr<CefRequest> request = CefRequest::Create();
  request->SetURL("veveveduve://fonts/fonts_thumbnail@2x.png");
  CefRefPtr<RecordingCallback> callback = new RecordingCallback;
  const size_t before = AsyncFileReaderCount();
  ASSERT_TRUE(handler->ProcessRequest(request, callback));
  EXPECT_EQ(AsyncFileReaderCount(), before + 1);  // pending, not refused
  EXPECT_EQ(callback->continued.load(), 0);
  WriteWhole(folder / "fonts_thumbnail@2x.png", "thumbnail bytes");
  ASSERT_TRUE(WaitUntil([&] { return callback->continued.load() == 1; }));
  const scheme_test::Answer answer = scheme_test::ReadAnswer(handler);
  EXPECT_EQ(answer.body, "thumbnail bytes");
  EXPECT_EQ(answer.mimeType, "*/*");
  // The reader gave its reference back: ours is the only one left.
  EXPECT_TRUE(WaitUntil([&] { return handler->HasOneRef(); }));
}

TEST(AsyncFileReader, TwoWaitersForOneFileBothComplete) {
  kel_test::TempFolder folder("scheme-async");
  AsyncFileReaderRegistry registry;
  CountingWaiter first, second;
  CefRefPtr<RecordingCallback> firstGo = new RecordingCallback, secondGo = new RecordingCallback;
  registry.Add(Held(first), Wide(folder / "AllFonts.png"), firstGo);
  registry.Add(Held(second), Wide(folder / "AllFonts.png"), secondGo);
  EXPECT_EQ(registry.ReaderCount(), 2u);
  WriteWhole(folder / "AllFonts.png", "x");
  ASSERT_TRUE(WaitUntil([&] { return first.released == 1 && second.released == 1; }));
  EXPECT_EQ(registry.ReaderCount(), 0u);
  EXPECT_EQ(first.ready.load(), 1);
  EXPECT_EQ(second.ready.load(), 1);
  EXPECT_EQ(firstGo->continued.load(), 1);
  EXPECT_EQ(secondGo->continued.load(), 1);
}

// Readers that find their files while everything is stopped meet the stop at every
// point of their tick; the stop must neither wait for itself nor lose a reference.
TEST(AsyncFileReader, StoppingAllNeverDeadlocksAndReleasesEveryWaiterOnce) {
  kel_test::TempFolder folder("scheme-async");
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    AsyncFileReaderRegistry registry;
    const int kReaders = 6;
    CountingWaiter waiters[kReaders];
    CefRefPtr<RecordingCallback> go[kReaders];
    for (int i = 0; i < kReaders; ++i) {
      go[i] = new RecordingCallback;
      registry.Add(Held(waiters[i]),
                   Wide(folder / ("f" + std::to_string(round) + "_" + std::to_string(i))), go[i]);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(round * 9 % 110));
    for (int i = 0; i < kReaders; ++i)
      WriteWhole(folder / ("f" + std::to_string(round) + "_" + std::to_string(i)), "x");
    std::this_thread::sleep_for(std::chrono::milliseconds(round * 17 % 120));
    registry.StopAll();
    EXPECT_FALSE(registry.IsActive());
    for (int i = 0; i < kReaders; ++i) {
      ASSERT_TRUE(WaitUntil([&] { return waiters[i].released.load() == 1; })) << i;
      EXPECT_EQ(go[i]->continued.load(), waiters[i].ready.load());
    }
    registry.StopAll();  // a second stop changes nothing
    CountingWaiter late;
    registry.Add(Held(late), Wide(folder / "never"), new RecordingCallback);
    EXPECT_EQ(late.released.load(), 1);
    EXPECT_EQ(registry.ReaderCount(), 0u);
  }
}

// The stop has taken the list and waits for an earlier reader (held in its callback)
// when a later reader's file appears: that reader must not call out any more, nor tick
// through a callback it has let go; its thread ends without waiting for its turn.
TEST(AsyncFileReader, AFileAppearingWhileTheStopWaitsForAnotherReaderIsNeverServed) {
  kel_test::TempFolder folder("scheme-async");
  AsyncFileReaderRegistry registry;
  CountingWaiter held, later;
  held.gate.Close();
  CefRefPtr<RecordingCallback> heldGo = new RecordingCallback, laterGo = new RecordingCallback;
  registry.Add(Held(held), Wide(folder / "held"), heldGo);
  registry.Add(Held(later), Wide(folder / "later"), laterGo);
  WriteWhole(folder / "held", "x");
  ASSERT_TRUE(WaitUntil([&] { return held.gate.entered.load(); }));
  const size_t threads = ThreadCount();
  std::thread stopper([&] { registry.StopAll(); });
  ASSERT_TRUE(WaitUntil([&] { return !registry.IsActive(); }));
  WriteWhole(folder / "later", "x");
  // The later reader's thread is gone while the stop still waits for the held one.
  EXPECT_TRUE(WaitUntil([&] { return ThreadCount() == threads; }));
  EXPECT_EQ(later.ready.load(), 0);
  held.gate.Open();
  stopper.join();
  EXPECT_EQ(held.released.load(), 1);
  EXPECT_EQ(later.released.load(), 1);
  EXPECT_EQ(later.ready.load(), 0);
  EXPECT_EQ(laterGo->continued.load(), 0);
}

// A reader that found its file ends its own thread; the registry joins it, so no thread
// outlives the readers.
TEST(AsyncFileReader, FinishedReadersAreJoinedAndLeaveNoThreadBehind) {
  kel_test::TempFolder folder("scheme-async");
  const size_t threads = ThreadCount();
  AsyncFileReaderRegistry registry;
  CountingWaiter waiters[3];
  for (int i = 0; i < 3; ++i)
    registry.Add(Held(waiters[i]), Wide(folder / ("j" + std::to_string(i))), new RecordingCallback);
  EXPECT_EQ(ThreadCount(), threads + 3);
  for (int i = 0; i < 3; ++i) WriteWhole(folder / ("j" + std::to_string(i)), "x");
  for (CountingWaiter& waiter : waiters)
    ASSERT_TRUE(WaitUntil([&] { return waiter.released.load() == 1; }));
  EXPECT_EQ(registry.ReaderCount(), 0u);
  registry.JoinFinished();
  EXPECT_EQ(ThreadCount(), threads);

  // A cancelled reader is joined by the cancel itself.
  CountingWaiter cancelled;
  const int id = registry.Add(Held(cancelled), Wide(folder / "never"), new RecordingCallback);
  registry.Remove(id);
  EXPECT_EQ(cancelled.released.load(), 1);
  EXPECT_EQ(ThreadCount(), threads);
}

// The framework cancels a request just as its file appears: the cancel (another thread)
// and the reader's own finish meet in Remove. Each waiter is released once, its request
// continued at most once, and the cancel leaves no reader behind.
TEST(AsyncFileReader, ACancelAsTheFileAppearsReleasesOnceAndLeavesNoReader) {
  kel_test::TempFolder folder("scheme-async");
  AsyncFileReaderRegistry registry;
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    const std::filesystem::path file = folder / ("c" + std::to_string(round));
    CountingWaiter waiter;
    CefRefPtr<RecordingCallback> go = new RecordingCallback;
    const int id = registry.Add(Held(waiter), Wide(file), go);
    ASSERT_GE(id, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(95 + round % 10));
    std::thread writer([&] { WriteWhole(file, "x"); });
    std::this_thread::sleep_for(std::chrono::microseconds(round * 250 % 7000));
    registry.Remove(id);
    writer.join();
    ASSERT_TRUE(WaitUntil([&] { return waiter.released.load() == 1; }));
    EXPECT_LE(go->continued.load(), 1);
    EXPECT_EQ(go->continued.load(), waiter.ready.load());
    EXPECT_EQ(registry.ReaderCount(), 0u);
  }
  registry.StopAll();
}

// A page decides how many missing pictures it asks for: one browser gets a bounded
// number of readers, only for the fonts check's pictures, and a cancelled request
// (the page went, the load timed out) ends its reader.
TEST(AsyncFileReader, PagesStartBoundedReadersThatEndWhenTheirRequestsAreCancelled) {
  kel_test::TempFolder folder("scheme-async");
  CKelSchemeServices services;
  services.fontsCachePath = Wide(folder.Path());
  CefRefPtr<kel_scheme::ClientSchemeHandlerFactory> factory =
      new kel_scheme::ClientSchemeHandlerFactory(services);
  const size_t before = AsyncFileReaderCount();
  auto ask = [&](CefRefPtr<CefBrowser> page, const std::string& name,
                 std::vector<CefRefPtr<CefResourceHandler>>* waiting) {
    CefRefPtr<CefResourceHandler> handler = factory->Create(page, nullptr, "veveveduve", nullptr);
    CefRefPtr<CefRequest> request = CefRequest::Create();
    request->SetURL("veveveduve://fonts/" + name);
    const bool taken = handler->ProcessRequest(request, new RecordingCallback);
    if (taken) waiting->push_back(handler);
    return taken;
  };
  CefRefPtr<CefBrowser> first = CefCreatePageForTests(71, nullptr, nullptr, nullptr);
  CefRefPtr<CefBrowser> second = CefCreatePageForTests(72, nullptr, nullptr, nullptr);
  std::vector<CefRefPtr<CefResourceHandler>> waiting;
  int taken = 0;
  for (int i = 0; i < 100; ++i)
    taken += ask(first, "fonts_thumbnail_" + std::to_string(i) + ".png", &waiting);
  EXPECT_EQ(taken, static_cast<int>(kMaxAsyncReadersPerOwner));
  // Another browser has its own share; names other than the pictures wait for nothing.
  EXPECT_TRUE(ask(second, "fonts_thumbnail.png", &waiting));
  EXPECT_FALSE(ask(second, "AllFonts.js", &waiting));
  EXPECT_FALSE(ask(second, "fonts_thumbnail/../secret.txt", &waiting));
  EXPECT_EQ(AsyncFileReaderCount(), before + kMaxAsyncReadersPerOwner + 1);
  for (CefRefPtr<CefResourceHandler>& handler : waiting) handler->Cancel();
  EXPECT_EQ(AsyncFileReaderCount(), before);
  // The cancel joined every reader, which gave its reference back.
  for (CefRefPtr<CefResourceHandler>& handler : waiting) EXPECT_TRUE(handler->HasOneRef());
  // The share is free again.
  waiting.clear();
  EXPECT_TRUE(ask(first, "fonts_thumbnail_again.png", &waiting));
  waiting[0]->Cancel();
}

// What a process whose readers were stopped does; the failures as text (none: empty).
std::string StopTheProcessReaders() {
  std::string failures;
  auto expect = [&failures](bool held, const char* what) {
    if (!held) failures += std::string(what) + "\n";
  };
  kel_test::TempFolder folder("scheme-async");
  CountingWaiter waiting;
  CefRefPtr<RecordingCallback> go = new RecordingCallback;
  StartAsyncFileReader(Held(waiting), Wide(folder / "late.png"), go);
  StopAllAsyncFileReaders();
  expect(waiting.released.load() == 1, "the waiting reader was released once");
  StopAllAsyncFileReaders();
  CountingWaiter after;
  StartAsyncFileReader(Held(after), Wide(folder / "late.png"), go);
  expect(after.released.load() == 1, "a reader asked after the stop was released at once");
  WriteWhole(folder / "late.png", "x");
  expect(AsyncFileReaderCount() == 0u, "nobody is left to continue the request");
  expect(go->continued.load() == 0, "no request was continued");
  return failures;
}

// The stop is for good, so it runs in a process of its own: the other tests, and a
// repeated run, keep their readers.
TEST(AsyncFileReader, AfterTheProcessStopsReadersNoneStarts) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(
      {
        const std::string failures = StopTheProcessReaders();
        std::fputs(failures.c_str(), stderr);
        std::exit(failures.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
