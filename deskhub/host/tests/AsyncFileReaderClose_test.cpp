// Closing while readers work: the application (stop of every reader) and the view (the
// framework cancels the request) close while a reader is at each of its steps, held
// there by its waiting party or its continuation. Every round: the waiter is released
// once, nothing is served that was still waiting at close, and no reader thread or
// call outlives the close.
#include "host/AsyncFileReader.h"

#include "AsyncReaderWaiters.h"

#include <kel_test/TempFolder.h>
#include <kel_test/ThreadCount.h>
#include <kel_test/WaitUntil.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

namespace {

using scheme_test::CountingWaiter;
using scheme_test::HeldContinuation;
using scheme_test::WriteWhole;

using kel_test::WaitUntil;

enum class Step {
  Waiting,          // polling, no file yet
  InFileReady,      // found its file, inside the waiter's load
  InContinue,       // loaded, inside the request's continuation
  Finished,         // took itself out, thread ending
  FoundDuringStop,  // its file appears while the close waits for another reader
};
enum class Closing { Application, View };

struct Row {
  const char* name;
  Step step;
  Closing closing;
};

const Row kRows[] = {
    {"application, waiting", Step::Waiting, Closing::Application},
    {"application, in OnFileReady", Step::InFileReady, Closing::Application},
    {"application, in Continue", Step::InContinue, Closing::Application},
    {"application, finished", Step::Finished, Closing::Application},
    {"application, file found during the stop", Step::FoundDuringStop, Closing::Application},
    {"view, waiting", Step::Waiting, Closing::View},
    {"view, in OnFileReady", Step::InFileReady, Closing::View},
    {"view, in Continue", Step::InContinue, Closing::View},
    {"view, finished", Step::Finished, Closing::View},
};

const int kRounds = 100;
const unsigned int kFastPollMs = 1;

class Round {
 public:
  Round(const Row& row, const std::filesystem::path& folder, int number)
      : m_row(row),
        m_file(folder / ("f" + std::to_string(number))),
        m_other(folder / ("o" + std::to_string(number))),
        m_registry(kFastPollMs) {}

  void Run() {
    const size_t threads = kel_test::ThreadCount();
    Hold();
    if (::testing::Test::HasFatalFailure()) return;
    std::thread closer([this] { Close(); });
    const bool met = MeetTheClose(threads);
    OpenAll();
    closer.join();
    ASSERT_TRUE(met);
    m_registry.JoinFinished();
    // The close has returned: nothing of the reader runs any more.
    EXPECT_EQ(m_waiter.released.load(), 1);
    EXPECT_TRUE(WaitUntil([&] { return kel_test::ThreadCount() == threads; }));
    EXPECT_LE(m_go->continued.load(), m_waiter.ready.load());
    const bool waitingAtClose = m_row.step == Step::Waiting || m_row.step == Step::FoundDuringStop;
    if (waitingAtClose) {
      EXPECT_EQ(m_waiter.ready.load(), 0);
    }
    if (m_row.step == Step::InContinue || m_row.step == Step::Finished) {
      EXPECT_EQ(m_go->continued.load(), 1);
    }
  }

  void Finish() {
    OpenAll();
    m_registry.StopAll();
    EXPECT_EQ(m_otherWaiter.released.load(), m_row.step == Step::FoundDuringStop ? 1 : 0);
  }

 private:
  // Waits until the close has taken the reader out (so that it meets it at its step).
  bool MeetTheClose(size_t threads) {
    if (m_row.step == Step::FoundDuringStop) {
      if (!WaitUntil([this] { return !m_registry.IsActive(); })) return false;
      WriteWhole(m_file, "x");
      // Served, or its thread gone (the held reader's and the closer's are left).
      if (!WaitUntil([&] {
            return m_waiter.ready.load() != 0 || kel_test::ThreadCount() == threads + 2;
          }))
        return false;
    }
    return WaitUntil([this] { return m_registry.ReaderCount() == 0; });
  }

  // Brings the reader to its step and keeps it there.
  void Hold() {
    if (m_row.step == Step::FoundDuringStop) {
      m_otherWaiter.gate.Close();
      m_registry.Add(scheme_test::Held(m_otherWaiter), scheme_test::Wide(m_other),
                     new scheme_test::RecordingCallback);
      WriteWhole(m_other, "x");
      ASSERT_TRUE(WaitUntil([this] { return m_otherWaiter.gate.entered.load(); }));
    }
    if (m_row.step == Step::InFileReady) m_waiter.gate.Close();
    if (m_row.step == Step::InContinue) m_go->gate.Close();
    m_id = m_registry.Add(scheme_test::Held(m_waiter), scheme_test::Wide(m_file), m_go);
    ASSERT_GE(m_id, 0);
    if (m_row.step == Step::Waiting || m_row.step == Step::FoundDuringStop) return;
    WriteWhole(m_file, "x");
    // The step's sign that the reader has reached it.
    std::function<bool()> reached = [this] { return m_waiter.released.load() == 1; };
    if (m_row.step == Step::InFileReady) reached = [this] { return m_waiter.gate.entered.load(); };
    if (m_row.step == Step::InContinue) reached = [this] { return m_go->gate.entered.load(); };
    ASSERT_TRUE(WaitUntil(reached));
  }

  void OpenAll() {
    m_waiter.gate.Open();
    m_go->gate.Open();
    m_otherWaiter.gate.Open();
  }

  void Close() {
    if (m_row.closing == Closing::Application)
      m_registry.StopAll();
    else
      m_registry.Remove(m_id);
  }

  const Row& m_row;
  std::filesystem::path m_file, m_other;
  CountingWaiter m_waiter, m_otherWaiter;
  CefRefPtr<HeldContinuation> m_go = new HeldContinuation;
  AsyncFileReaderRegistry m_registry;  // goes first: its readers hold the waiters
  int m_id = -1;
};

TEST(AsyncFileReaderClose, ClosingAtEveryStepOfAReaderLeavesNothingBehind) {
  kel_test::TempFolder folder("scheme-async-close");
  int files = 0;  // every round waits for files of its own
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    for (int round = 0; round < kRounds && !HasFailure(); ++round) {
      SCOPED_TRACE(round);
      Round work(row, folder.Path(), files++);
      work.Run();
      work.Finish();
    }
  }
}

}  // namespace
