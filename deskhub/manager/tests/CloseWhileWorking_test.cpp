// Closing while the manager's own threads work: the application, or a view, closes while
// the keyboard timer's tick or the spell worker's answer is held in its call out. Every
// round: the close waits for the call in hand, nothing is called once it has returned,
// and no thread outlives it.
#include <deskhub/ApplicationManager.h>
#include <deskhub/CefView.h>
#include <deskhub/MenuEvents.h>

#include "manager/ApplicationManager_p.h"
#include "manager/KeyboardChecker.h"
#include "views/tests/NullWidget.h"

#include <gtest/gtest.h>
#include <kel_test/TempFolder.h>
#include <kel_test/ThreadCount.h>
#include <kel_test/WaitUntil.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace NSEditorApi;
using kel_test::WaitUntil;

// Holds the worker inside its call until opened; counts the calls made after the close.
class Gate {
 public:
  void Pass() {
    ++calls;
    if (closed) ++callsAfterClose;
    entered = true;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait(lock, [this] { return m_open; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = true;
    m_wake.notify_all();
  }
  std::atomic<bool> entered{false};
  std::atomic<bool> closed{false};
  std::atomic<int> calls{0};
  std::atomic<int> callsAfterClose{0};

 private:
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_open = false;
};

// A view without a browser hands its layouts and spell answers to the edition.
class ViewEventHook : public CApplicationManagerAdditionalBase {
 public:
  explicit ViewEventHook(Gate* gate) : m_gate(gate) {}
  void ApplyViewEvent(CCefView*, CKelMenuEvent* event, CefRefPtr<CefBrowser>) override {
    if (event->GetType() == MenuEventType::KeyboardLayout ||
        event->GetType() == MenuEventType::SpellCheckResult)
      m_gate->Pass();
  }

 private:
  Gate* m_gate;
};

enum class Work { KeyboardHostCheck, KeyboardLayoutToView, SpellAnswer, SpellAnswerWithQueue };
enum class Closing { Application, View };

struct Row {
  const char* name;
  Work work;
  Closing closing;
};

const Row kRows[] = {
    {"keyboard tick in the host's check, application", Work::KeyboardHostCheck, Closing::Application},
    {"keyboard tick sending to a view, application", Work::KeyboardLayoutToView, Closing::Application},
    {"keyboard tick sending to a view, that view", Work::KeyboardLayoutToView, Closing::View},
    {"spell answer in hand, application", Work::SpellAnswer, Closing::Application},
    {"spell answer in hand, tasks queued, application", Work::SpellAnswerWithQueue,
     Closing::Application},
    {"spell answer in hand, tasks queued, its view", Work::SpellAnswerWithQueue, Closing::View},
};

const int kRounds = 100;

class GatedManager : public CKelApplicationManager {
 public:
  explicit GatedManager(Work work) : m_work(work) {}
  void OnNeedCheckKeyboard() override {
    if (m_work == Work::KeyboardHostCheck)
      gate.Pass();
    else
      CheckKeyboard();
  }
  Gate gate;

 private:
  Work m_work;
};

class Round {
 public:
  explicit Round(const Row& row) : m_row(row), m_manager(row.work) {
    m_manager.m_oSettings.SetUserDataPath(m_folder.Path().wstring());
    m_manager.m_pInternal->m_pAdditional.reset(new ViewEventHook(&m_manager.gate));
    m_view = m_manager.CreateCefView(&m_widget);
  }
  ~Round() { delete m_view; }

  void Run() {
    const size_t threads = kel_test::ThreadCount();
    Start();
    ASSERT_TRUE(WaitUntil([this] { return m_manager.gate.entered.load(); }));
    const int id = m_view->GetId();
    std::thread closer([this] { Close(); });
    // A view being deleted leaves the registry before it waits for the call in hand.
    if (m_row.closing == Closing::View) {
      EXPECT_TRUE(WaitUntil([&] { return m_manager.GetViewById(id) == nullptr; }));
    }
    m_manager.gate.Open();
    closer.join();
    m_manager.gate.closed = true;
    if (m_row.closing == Closing::View) m_manager.CloseApplication();
    // Every thread of the work is gone, so nothing can call any more.
    EXPECT_TRUE(WaitUntil([&] { return kel_test::ThreadCount() == threads; }));
    EXPECT_EQ(m_manager.gate.callsAfterClose.load(), 0);
    // What was queued for a deleted view behind the call in hand reached nobody.
    if (m_row.closing == Closing::View) {
      EXPECT_EQ(m_manager.gate.calls.load(), 1);
    }
  }

 private:
  void Start() {
    if (m_row.work == Work::SpellAnswer || m_row.work == Work::SpellAnswerWithQueue) {
      m_manager.StartSpellChecker();
      const int tasks = m_row.work == Work::SpellAnswer ? 1 : 5;
      for (int i = 0; i < tasks; ++i)
        m_manager.SpellCheck(m_view->GetId(), R"({"type":"spell","usrWords":["a"],"usrLang":[1033]})", i);
      return;
    }
    m_manager.m_pInternal->m_pKeyboardTimer.reset(new CTimerKeyboardChecker(&m_manager));
    m_manager.m_pInternal->m_pKeyboardTimer->SetInterval(1);
    m_manager.StartKeyboardChecker();
  }

  void Close() {
    if (m_row.closing == Closing::Application) {
      m_manager.CloseApplication();
    } else {
      // The host deletes the view: what is still on its way to it finds no view.
      delete m_view;
      m_view = nullptr;
    }
  }

  const Row& m_row;
  kel_test::TempFolder m_folder{"close-while-working"};
  GatedManager m_manager;
  kel_test::NullWidget m_widget;
  CCefView* m_view = nullptr;
};

TEST(CloseWhileWorking, ClosingWhileTheManagersThreadsCallOutLeavesNothingBehind) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    for (int round = 0; round < kRounds && !::testing::Test::HasFailure(); ++round) {
      SCOPED_TRACE(round);
      Round(row).Run();
    }
  }
}

}  // namespace
