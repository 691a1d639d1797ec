// Closing while the manager's own threads work: the application, or a view, closes while
// the keyboard timer's tick, the spell worker's answer or the stalled-download watcher's
// report is held in its call out (or the host closes the view from inside that call).
// Every round: the close waits for the call in hand, nothing is called once it has
// returned, and no thread outlives it.
#include <deskhub/ApplicationManager.h>
#include <deskhub/CefView.h>
#include <deskhub/MenuEvents.h>

#include "manager/ApplicationManager_p.h"
#include "manager/KeyboardChecker.h"
#include "views/CefView_p.h"
#include "views/tests/NullWidget.h"

#include <gtest/gtest.h>
#include <kel_test/Gate.h>
#include <kel_test/TempFolder.h>
#include <kel_test/ThreadCount.h>
#include "RenamedFont.h"
#include <kel_test/WaitUntil.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <functional>
#include <mutex>
#include <thread>

namespace {

using namespace NSEditorApi;
using kel_test::WaitUntil;

// Holds the worker inside its call until opened; counts the calls made after the close.
class Gate : public kel_test::Gate {
 public:
  void Pass() {
    ++calls;
    if (closed) ++callsAfterClose;
    kel_test::Gate::Pass();
  }
  std::atomic<bool> closed{false};
  std::atomic<int> calls{0};
  std::atomic<int> callsAfterClose{0};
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

// The host hears of downloads: a view's own one's end (on the watcher's thread when it
// is given up) and its own downloads' progress (on the browser's thread).
class HostListener : public CKelCefMenuEventListener {
 public:
  explicit HostListener(std::function<void()> onDownload) : m_onDownload(std::move(onDownload)) {}
  void OnEvent(CKelCefMenuEvent* event) override {
    const auto held = CKelRef<CKelCefMenuEvent>::Adopt(event);
    if (event->GetType() == MenuEventType::UIThreadMessage ||
        event->GetType() == MenuEventType::DownloadUpdate)
      m_onDownload();
  }

 private:
  std::function<void()> m_onDownload;
};

// What the browser tells of a download, and the ways it is placed and steered.
class FakeDownload : public CefDownloadItem {
 public:
  enum State { kStarting, kRunning, kCancelled };
  explicit FakeDownload(State state) : m_state(state) {}
  bool IsInProgress() override { return m_state == kRunning; }
  bool IsCanceled() override { return m_state == kCancelled; }
  int64_t GetReceivedBytes() override { return m_state == kRunning ? 10 : 0; }
  uint32_t GetId() override { return 7; }
  CefString GetURL() override { return CefString("http://host.test/d.bin"); }

 private:
  State m_state;
};

class FakePlace : public CefBeforeDownloadCallback {
 public:
  void Continue(const CefString&, bool) override { ++continued; }
  void ContinueBounded(const CefString&, int64_t, int64_t) override { ++continued; }
  std::atomic<int> continued{0};
};

class FakeSteer : public CefDownloadItemCallback {
 public:
  void Cancel() override { ++cancelled; }
  std::atomic<int> cancelled{0};
};

enum class Work {
  KeyboardHostCheck,
  KeyboardLayoutToView,
  SpellAnswer,
  SpellAnswerWithQueue,
  StalledDownloads,  // two given up: the first one's report in the host's hands
  HostDownload,      // placed by the host; its progress in the host's hands
  FontsCheck         // the fonts check asking whether to go on, at its one face
};
// InsideTheCall: the host deletes the view from inside the call it is in.
enum class Closing { Application, View, InsideTheCall };

const int kRounds = 100;
// A fonts check reads its folder and builds the application fonts each round: fewer
// rounds of it keep the suite's time; the latch makes each one hit the same step.
const int kFontsCheckRounds = 20;

struct Row {
  const char* name;
  Work work;
  Closing closing;
  int rounds = kRounds;
};

const Row kRows[] = {
    {"keyboard tick in the host's check, application", Work::KeyboardHostCheck, Closing::Application},
    {"keyboard tick sending to a view, application", Work::KeyboardLayoutToView, Closing::Application},
    {"keyboard tick sending to a view, that view", Work::KeyboardLayoutToView, Closing::View},
    {"spell answer in hand, application", Work::SpellAnswer, Closing::Application},
    {"spell answer in hand, tasks queued, application", Work::SpellAnswerWithQueue,
     Closing::Application},
    {"spell answer in hand, tasks queued, its view", Work::SpellAnswerWithQueue, Closing::View},
    {"stalled download reported, another due, application", Work::StalledDownloads,
     Closing::Application},
    {"stalled download reported, another due, its view", Work::StalledDownloads, Closing::View},
    {"stalled download reported, the host deletes its view then", Work::StalledDownloads,
     Closing::InsideTheCall},
    {"host's download reporting progress, application", Work::HostDownload, Closing::Application},
    {"host's download reporting progress, its view", Work::HostDownload, Closing::View},
    {"fonts check mid-run, application", Work::FontsCheck, Closing::Application,
     kFontsCheckRounds},
    {"fonts check mid-run, a view", Work::FontsCheck, Closing::View, kFontsCheckRounds},
};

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
    m_manager.SetEventListener(&m_listener);
    m_view = m_manager.CreateCefView(&m_widget);
  }
  ~Round() { delete m_view; }

  void Run() {
    const size_t threads = kel_test::ThreadCount();
    if (m_row.closing == Closing::InsideTheCall) return RunClosedInsideTheCall(threads);
    Start();
    ASSERT_TRUE(WaitUntil([this] { return m_manager.gate.entered.load(); }));
    const int id = m_view->GetId();
    std::atomic<long> closerId{0};
    std::thread closer([this, &closerId] {
      closerId = kel_test::ThreadId();
      Close();
    });
    // A view being deleted leaves the registry before it waits for the call in hand.
    if (m_row.closing == Closing::View) {
      EXPECT_TRUE(WaitUntil([&] { return m_manager.GetViewById(id) == nullptr; }));
    } else if (m_row.work == Work::StalledDownloads || m_row.work == Work::HostDownload) {
      // The view is closing: the second download's report must not reach the host.
      EXPECT_TRUE(WaitUntil([&] { return CloseRequested(); }));
    } else if (m_row.work == Work::FontsCheck) {
      // The close stops the check and waits for it.
      EXPECT_TRUE(WaitUntil([&] { return FontsCheckStopping() && kel_test::ThreadAsleep(closerId); }));
    }
    m_manager.gate.Open();
    closer.join();
    if (m_browser.joinable()) m_browser.join();
    m_manager.gate.closed = true;
    if (m_row.work == Work::HostDownload) BrowserEndsTheDownload();
    if (m_row.work == Work::FontsCheck) ExpectFontsCacheWholeOrAbsent();
    if (m_row.closing == Closing::View) m_manager.CloseApplication();
    // Every thread of the work is gone, so nothing can call any more.
    EXPECT_TRUE(WaitUntil([&] { return kel_test::ThreadCount() == threads; }));
    EXPECT_EQ(m_manager.gate.callsAfterClose.load(), 0);
    // What was queued for a deleted view behind the call in hand reached nobody, nor
    // did a download's later news after the close began.
    if (m_row.closing == Closing::View || m_row.work == Work::StalledDownloads ||
        m_row.work == Work::HostDownload) {
      EXPECT_EQ(m_manager.gate.calls.load(), 1);
    }
  }

 private:
  void RunClosedInsideTheCall(size_t threads) {
    Start();
    ASSERT_TRUE(WaitUntil([this] { return m_manager.gate.closed.load(); }));
    m_manager.CloseApplication();
    EXPECT_TRUE(WaitUntil([&] { return kel_test::ThreadCount() == threads; }));
    EXPECT_EQ(m_manager.gate.calls.load(), 1);
  }

  bool FontsCheckStopping() {
    CKelApplicationManager_Private& p = *m_manager.m_pInternal;
    std::lock_guard<std::mutex> guard(p.m_oFontsCheckLock);
    return p.m_nFontsCheckStops != 0;
  }

  bool CloseRequested() {
    CCefView_Private* view = CCefView_Private::Of(m_view);
    std::lock_guard<std::mutex> guard(view->m_lock);
    return view->m_bCloseRequested;
  }

  // The host's call: held at the gate, or the view deleted from inside it.
  void OnDownloadEnd() {
    if (m_row.closing != Closing::InsideTheCall) return m_manager.gate.Pass();
    ++m_manager.gate.calls;
    if (m_manager.gate.closed) return;
    delete m_view;
    m_view = nullptr;
    m_manager.gate.closed = true;
  }

  // The browser's thread reports progress of a download the host placed.
  void StartHostDownload() {
    CCefView_Private* view = CCefView_Private::Of(m_view);
    m_private = CKelRef<CCefView_Private>::Share(view);  // as the browser's client holds it
    view->OnBeforeDownload(new FakeDownload(FakeDownload::kStarting), L"d.bin", m_place);
    // The host's answer to the save dialog (a view without a browser hands the event on).
    view->ContinueDownload(7, L"/nonexistent/d.bin");
    ASSERT_EQ(m_place->continued.load(), 1);
    m_browser = std::thread([this] {
      m_private->OnBrowserDownloadUpdated(new FakeDownload(FakeDownload::kRunning), m_steer);
    });
  }

  // The close cancelled the running download once; the browser's report of that end
  // reaches no host.
  void BrowserEndsTheDownload() {
    EXPECT_EQ(m_steer->cancelled.load(), 1);
    m_private->OnBrowserDownloadUpdated(new FakeDownload(FakeDownload::kCancelled), nullptr);
  }

  void StartFontsCheck() {
    const std::filesystem::path face = m_folder.Path() / "editors/face.ttf";
    ASSERT_TRUE(kel_test::WriteRenamedFont(kel_test::kCopiedFontFile, face,
                                           kel_test::kFolderOnlyFamily));
    CKelApplicationSettings& settings = m_manager.m_oSettings;
    settings.fontsCachePath = (m_folder.Path() / "cache").wstring();
    settings.useSystemFonts = false;
    settings.extraFontFolders = {face.parent_path().wstring()};
    m_manager.m_pInternal->m_fontsCheckStep = [this] { m_manager.gate.Pass(); };
    m_manager.CheckFonts(true);
  }

  // Stopped by the application's close, the check wrote nothing; a view's close let
  // it end with the whole list.
  void ExpectFontsCacheWholeOrAbsent() {
    const std::filesystem::path list = m_folder.Path() / "cache/AllFonts.js";
    if (m_row.closing == Closing::Application) {
      EXPECT_FALSE(std::filesystem::exists(list));
      EXPECT_EQ(m_manager.GetApplicationFonts(), nullptr);
      return;
    }
    EXPECT_TRUE(WaitUntil([this] { return m_manager.IsInitFonts(); }));
    std::ifstream in(list);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find(kel_test::kFolderOnlyFamily), std::string::npos);
    EXPECT_EQ(text.substr(text.size() < 3 ? 0 : text.size() - 3), "];\n");
  }

  void Start() {
    if (m_row.work == Work::FontsCheck) return StartFontsCheck();
    if (m_row.work == Work::HostDownload) return StartHostDownload();
    if (m_row.work == Work::StalledDownloads) {
      CCefView_Private* view = CCefView_Private::Of(m_view);
      // Held for the calls as the browser's client holds it: the first report may reach
      // the host, which deletes the view, before the second download is watched.
      const auto held = CKelRef<CCefView_Private>::Share(view);
      {
        std::lock_guard<std::mutex> guard(view->m_lock);
        view->m_oDocWork.stallTimeout = std::chrono::milliseconds(1);
        view->m_oDocWork.ownDownload = true;  // its end goes to the host
      }
      view->WatchDownload(L"http://stalled.test/1");
      view->WatchDownload(L"http://stalled.test/2");
      return;
    }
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
  HostListener m_listener{[this] { OnDownloadEnd(); }};
  CefRefPtr<FakePlace> m_place = new FakePlace;
  CefRefPtr<FakeSteer> m_steer = new FakeSteer;
  CKelRef<CCefView_Private> m_private;
  std::thread m_browser;
  kel_test::NullWidget m_widget;
  CCefView* m_view = nullptr;
};

TEST(CloseWhileWorking, ClosingWhileTheManagersThreadsCallOutLeavesNothingBehind) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    for (int round = 0; round < row.rounds && !::testing::Test::HasFailure(); ++round) {
      SCOPED_TRACE(round);
      Round(row).Run();
    }
  }
}

// A save dialog still open when the application or the view closes: the host's late
// answer places nothing, and the host hears nothing more of the download.
void AnswerASaveDialogAfterTheClose(Closing closing) {
  kel_test::TempFolder folder("close-while-working");
  std::atomic<int> heard{0};
  HostListener listener([&heard] { ++heard; });
  CKelApplicationManager manager;
  manager.m_oSettings.SetUserDataPath(folder.Path().wstring());
  manager.SetEventListener(&listener);
  kel_test::NullWidget widget;
  CCefView* view = manager.CreateCefView(&widget);
  const auto held = CKelRef<CCefView_Private>::Share(CCefView_Private::Of(view));
  CefRefPtr<FakePlace> place = new FakePlace;
  held->OnBeforeDownload(new FakeDownload(FakeDownload::kStarting), L"d.bin", place);
  if (closing == Closing::Application) manager.CloseApplication();
  delete view;
  held->ContinueDownload(7, (folder.Path() / "d.bin").wstring());
  EXPECT_EQ(place->continued.load(), 0);
  EXPECT_EQ(heard.load(), 0);
}

TEST(CloseWhileWorking, ASaveDialogAnsweredAfterTheClosePlacesNothing) {
  for (Closing closing : {Closing::Application, Closing::View}) {
    SCOPED_TRACE(closing == Closing::View ? "its view" : "application");
    for (int round = 0; round < kRounds && !::testing::Test::HasFailure(); ++round)
      AnswerASaveDialogAfterTheClose(closing);
  }
}

}  // namespace
