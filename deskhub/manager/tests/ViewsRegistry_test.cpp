#include <deskhub/ApplicationManager.h>
#include <deskhub/CefView.h>
#include <deskhub/MenuEvents.h>

#include "manager/ApplicationManager_p.h"

#include <tessel/File.h>

#include <gtest/gtest.h>
#include <kel_test/FinishesWithin.h>
#include <kel_test/TempFolder.h>
#include <kel_test/WaitUntil.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace NSEditorApi;

class Widget : public CCefViewWidgetImpl {
 public:
  void UpdateSize() override {}
  void AfterCreate() override {}
  void OnLoaded() override {}
  void OnRelease() override { ++releases; }
  int releases = 0;
};

class Listener : public CKelCefMenuEventListener {
 public:
  void OnEvent(CKelCefMenuEvent* event) override {
    senders.push_back(event->GetSenderId());
    event->Release();
  }
  std::vector<int> senders;
};

// Counts the references held by forwards: each view's Apply gets one added and
// releases one, so the caller's last release destroys the record.
class WatchedLayout : public CKelKeyboardLayout {
 public:
  explicit WatchedLayout(int* destroyed) : m_destroyed(destroyed) {}
  ~WatchedLayout() override { ++*m_destroyed; }

 private:
  int* m_destroyed;
};

class ViewsRegistryTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (CCefView* view : views) delete view;
  }
  CCefView* Create(bool editor = false) {
    widgets.push_back(std::make_unique<Widget>());
    CCefView* view = editor ? manager.CreateCefEditor(widgets.back().get())
                            : manager.CreateCefView(widgets.back().get());
    views.push_back(view);
    return view;
  }
  int LiveWindows() { return manager.m_pInternal->m_oViews.liveWindows; }

  CKelApplicationManager manager;
  std::vector<std::unique_ptr<Widget>> widgets;
  std::vector<CCefView*> views;
};

TEST_F(ViewsRegistryTest, IdsFollowCreationOrderAndReportersDrawTheNext) {
  Create();
  Create(true);
  Create();
  EXPECT_EQ((std::vector<int>{1, 2, 3}), manager.GetViewsId());
  auto* data = new CKelReporterData;
  struct Exposed : CKelApplicationManager {
    using CKelApplicationManager::GenerateNextViewId;
  };
  data->ReporterId = static_cast<Exposed&>(manager).GenerateNextViewId();
  data->ParentId = 2;
  data->Url = L"https://portal.example/reporter";
  widgets.push_back(std::make_unique<Widget>());
  CCefViewEditor* reporter = manager.CreateCefPresentationReporter(widgets.back().get(), data);
  views.push_back(reporter);
  EXPECT_EQ(4, reporter->GetId());
  EXPECT_TRUE(reporter->IsPresentationReporter());
  EXPECT_EQ(5, Create()->GetId());
  EXPECT_EQ(reporter, manager.GetViewById(4));
  EXPECT_EQ(reporter, manager.GetViewByUrl(L"https://portal.example/reporter"));
  EXPECT_EQ(nullptr, manager.GetViewByUrl(L""));
}

// A reporter made from host data naming -1, 0 or a live view's id gets a fresh id: the live
// view stays registered and hears the application's close, so every window reports its end.
TEST_F(ViewsRegistryTest, AReporterNeverReplacesALiveView) {
  CCefView* plain = Create();
  CCefView* editor = Create(true);
  for (const int named : {-1, 0, editor->GetId(), plain->GetId()}) {
    SCOPED_TRACE(named);
    auto* data = new CKelReporterData;
    data->ReporterId = named;
    data->ParentId = editor->GetId();
    data->Url = L"https://portal.example/reporter";
    widgets.push_back(std::make_unique<Widget>());
    CCefViewEditor* reporter = manager.CreateCefPresentationReporter(widgets.back().get(), data);
    ASSERT_NE(reporter, nullptr);
    views.push_back(reporter);
    EXPECT_GT(reporter->GetId(), editor->GetId());
    EXPECT_EQ(manager.GetViewById(reporter->GetId()), reporter);
  }
  EXPECT_EQ(manager.GetViewsId(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(manager.GetViewById(1), plain);
  EXPECT_EQ(manager.GetViewById(2), editor);
  EXPECT_EQ(7, Create()->GetId());
  manager.DestroyCefView(-1, true);
  EXPECT_EQ(LiveWindows(), 0) << "a view that never heard the close keeps the application open";
}

TEST_F(ViewsRegistryTest, EventsForAllViewsReachEachOnceAndAreReleasedOnce) {
  Create();
  Create(true);
  Create();
  int destroyed = 0;
  CKelMenuEvent* event = new CKelMenuEvent(MenuEventType::KeyboardLayout);
  event->SetData(new WatchedLayout(&destroyed));
  event->AddRef();  // the test keeps one to read the count
  manager.Apply(event);
  EXPECT_EQ(0, destroyed);
  EXPECT_EQ(0, event->Release());
  EXPECT_EQ(1, destroyed);

  // Unrouted types and events for unknown ids are still released.
  destroyed = 0;
  event = new CKelMenuEvent(MenuEventType::SpellCheckResult);
  auto* spell = new CKelSpellCheckType;
  spell->put_EditorId(42);
  event->SetData(spell);
  manager.Apply(event);
  event = new CKelMenuEvent(4242);
  event->SetData(new WatchedLayout(&destroyed));
  manager.Apply(event);
  EXPECT_EQ(1, destroyed);
  manager.Apply(nullptr);
}

// Records the events offered to the edition, and whether each was still alive then.
class RecordingHook : public CApplicationManagerAdditionalBase {
 public:
  explicit RecordingHook(int* destroyed) : m_destroyed(destroyed) {}
  void ApplyManagerEvent(CKelMenuEvent* event) override {
    offered.push_back(event->GetType());
    aliveWhenOffered.push_back(*m_destroyed == 0);
  }
  std::vector<int> offered;
  std::vector<bool> aliveWhenOffered;

 private:
  int* m_destroyed;
};

TEST_F(ViewsRegistryTest, EventsTheManagerDoesNotRouteAreOfferedToTheEdition) {
  Create();
  int destroyed = 0;
  auto* hook = new RecordingHook(&destroyed);
  manager.m_pInternal->m_pAdditional.reset(hook);
  for (int type : {4242, MenuEventType::KeyboardLayout, MenuEventType::SetCryptoPasswords,
                   MenuEventType::Save}) {
    destroyed = 0;
    CKelMenuEvent* event = new CKelMenuEvent(type);
    event->SetData(new WatchedLayout(&destroyed));
    manager.Apply(event);
    EXPECT_EQ(1, destroyed) << type;  // released once, after the edition saw it
  }
  EXPECT_EQ((std::vector<int>{4242, MenuEventType::Save}), hook->offered);
  EXPECT_EQ((std::vector<bool>{true, true}), hook->aliveWhenOffered);
}

TEST_F(ViewsRegistryTest, DestroyingViewsClosesThemAndUnregisters) {
  Create();
  Create();
  Create();
  manager.DestroyCefView(2, true);
  EXPECT_EQ(nullptr, manager.GetViewById(2));
  EXPECT_TRUE(views[1]->IsDestroy());
  EXPECT_EQ(1, widgets[1]->releases);
  manager.DestroyCefView(99);
  manager.DestroyCefView(-1);
  EXPECT_TRUE(manager.GetViewsId().empty());
  for (const auto& widget : widgets) EXPECT_EQ(1, widget->releases);
}

// A host may delete views it never asked to close: each leaves the registry, counts
// its window gone and reports ViewClosed; a reporter deleted before its parent tells
// the parent it ended, one deleted after it finds no parent to tell.
TEST_F(ViewsRegistryTest, ViewsTheHostDeletesUnclosedLeaveTheRegistryAndReportTheirEnd) {
  Listener listener;
  manager.SetEventListener(&listener);
  Create();
  Create(true);
  const auto reporterOf = [&](int parent) {
    auto* data = new CKelReporterData;
    struct Exposed : CKelApplicationManager {
      using CKelApplicationManager::GenerateNextViewId;
    };
    data->ReporterId = static_cast<Exposed&>(manager).GenerateNextViewId();
    data->ParentId = parent;
    data->Url = L"https://portal.example/reporter";
    widgets.push_back(std::make_unique<Widget>());
    CCefViewEditor* reporter = manager.CreateCefPresentationReporter(widgets.back().get(), data);
    views.push_back(reporter);
    return reporter;
  };
  reporterOf(2);
  reporterOf(2);
  EXPECT_EQ(4, LiveWindows());
  const auto drop = [&](int id) {
    auto view = std::find_if(views.begin(), views.end(), [id](CCefView* v) { return v->GetId() == id; });
    delete *view;
    views.erase(view);
  };
  drop(3);  // its parent hears the end (an event from 3)
  EXPECT_EQ(nullptr, manager.GetViewById(3));
  drop(2);
  drop(4);  // the parent is gone: nothing reaches freed memory
  EXPECT_EQ((std::vector<int>{1}), manager.GetViewsId());
  EXPECT_EQ(1, LiveWindows());
  // ViewClosed from each deleted view; the parent's page took the reporter's end itself.
  EXPECT_EQ((std::vector<int>{3, 2, 4}), listener.senders);
  manager.SetEventListener(nullptr);
}

TEST_F(ViewsRegistryTest, LiveWindowsEndAtZeroAndNeverBelow) {
  Create();
  Create();
  Create();
  manager.CloseApplication();
  EXPECT_EQ(0, LiveWindows());
  manager.OnDestroyWindow();  // a late report changes nothing
  EXPECT_EQ(0, LiveWindows());
}

TEST_F(ViewsRegistryTest, DownloadUpdatesGoToTheListenerWithTheRecordsView) {
  Listener listener;
  manager.SetEventListener(&listener);
  auto* info = new CKelDownloadFileInfo;
  info->put_Id(3);
  CKelMenuEvent* event = new CKelMenuEvent(MenuEventType::DownloadUpdate);
  event->SetData(info);
  manager.Apply(event);
  EXPECT_EQ((std::vector<int>{3}), listener.senders);
}

// The chosen file stays: a download replaces it only when complete, so a failed one
// leaves the user's file as it was.
TEST_F(ViewsRegistryTest, TheDefaultSaveDialogAnswersAtOnceAndKeepsAChosenFile) {
  Create();
  auto* dialog = new CKelSaveDialog;
  dialog->put_Id(1);
  dialog->put_FilePath(L"report.pdf");
  CKelMenuEvent* event = new CKelMenuEvent(MenuEventType::SaveDialog);
  event->SetData(dialog);
  manager.Apply(event);  // answered with an empty path: nothing deleted

  std::wstring path;
  FILE* file = nullptr;
  ASSERT_TRUE(NSFile::CFileBinary::OpenTempFile(&path, &file, L"wb", L".pdf", nullptr));
  std::fclose(file);
  manager.EndSaveDialog(path, 5);
  EXPECT_TRUE(NSFile::CFileBinary::Exists(path));
  NSFile::CFileBinary::Remove(path);
}

// What another thread does with every registered view while the host makes and deletes
// views: the keyboard-layout timer's 1004, a script loader's answers, a recent list to the
// start pages.
struct CWorkerCase {
  const char* name;
  std::function<void(CKelApplicationManager&)> work;
  // Run once before the worker starts; may be empty.
  std::function<void(CKelApplicationManager&, const std::wstring& folder)> prepare;
};

const CWorkerCase kWorkers[] = {
    {"keyboard layout to every view",
     [](CKelApplicationManager& m) {
       auto* layout = new CKelKeyboardLayout;
       layout->put_Layout(1033);
       CKelMenuEvent* event = new CKelMenuEvent(MenuEventType::KeyboardLayout);
       event->SetData(layout);
       m.Apply(event);
     },
     {}},
    {"script answers to their views",
     [](CKelApplicationManager& m) {
       std::vector<CKelApplicationManager_Private::CScriptAnswer> answers;
       for (int id : m.GetViewsId())
         answers.push_back({id, 7, L"https://portal.example/sdk.js", L"/tmp/sdk.js"});
       m.m_pInternal->SendScriptAnswers(answers);
     },
     {}},
    {"recent list to the start pages",
     [](CKelApplicationManager& m) {
       m.SetEventToAllMainWindows(new CKelMenuEvent(MenuEventType::RecentsList));
     },
     {}},
    {"the view of a local recent entry looked up",
     [](CKelApplicationManager& m) { m.GetViewByRecentId(0); },
     [](CKelApplicationManager& m, const std::wstring& folder) {
       CRecentFileRecord record;
       record.id = 0;
       record.path = folder + L"/shown.docx";
       m.m_pInternal->m_arRecents.push_back(record);
     }},
    {"a new forced scale lays every view out",
     [](CKelApplicationManager& m) {
       std::unique_ptr<CUserSettings> settings(m.GetUserSettings());
       static int turn = 0;
       settings->Set(L"force-scale", ++turn % 2 ? L"1.5" : L"default");
     },
     [](CKelApplicationManager& m, const std::wstring& folder) {
       std::filesystem::create_directories(std::filesystem::path(folder) / "data");
       m.m_oSettings.SetUserDataPath(folder);
     }},
};

// The host deletes a view while another thread's call to it is under way: the deletion
// waits for the call, and later calls find the view gone. (Views were once called after
// the registry let them go, reaching freed views; the recent-entry lookup and the forced
// scale's layout did so later.)
TEST_F(ViewsRegistryTest, ViewsTheHostDeletesAreNeverCalledFreedFromAnotherThread) {
  for (const CWorkerCase& c : kWorkers) {
    SCOPED_TRACE(c.name);
    kel_test::TempFolder folder("kel-registry");
    if (c.prepare) c.prepare(manager, folder.Path().wstring());
    std::atomic<bool> stop{false};
    std::atomic<int> calls{0};
    std::thread worker([&] {
      while (!stop) {
        c.work(manager);
        ++calls;
      }
    });
    // The deletions begin once the worker's calls do, however busy the machine.
    EXPECT_TRUE(kel_test::WaitUntil([&] { return calls > 0; }, 120000));
    for (int round = 0; round < 1000; ++round) {
      Widget widget;
      CCefView* view = round % 2 ? manager.CreateCefEditor(&widget) : manager.CreateCefView(&widget);
      if (round % 8 == 0) std::this_thread::yield();
      delete view;
    }
    stop = true;
    worker.join();
    EXPECT_GT(calls.load(), 0);
    EXPECT_TRUE(manager.GetViewsId().empty());
  }
}

// Deletes the view it is offered, on the thread of the call, once.
class DeletingHook : public CApplicationManagerAdditionalBase {
 public:
  void ApplyViewEvent(CCefView* view, CKelMenuEvent*, CefRefPtr<CefBrowser>) override {
    if (view == victim) {
      victim = nullptr;
      delete view;
    }
  }
  CCefView* victim = nullptr;
};

// A host that deletes a view from inside a call to it, on that call's thread, is not
// kept waiting for its own call.
TEST_F(ViewsRegistryTest, AViewDeletedFromInsideItsOwnCallEndsAtOnce) {
  Create();
  widgets.push_back(std::make_unique<Widget>());
  auto* hook = new DeletingHook;
  manager.m_pInternal->m_pAdditional.reset(hook);
  hook->victim = manager.CreateCefView(widgets.back().get());
  Create();
  kel_test::FinishesWithin(
      20, [&] { kWorkers[0].work(manager); }, "a view deleted inside its own Apply");
  EXPECT_EQ(nullptr, hook->victim);
  EXPECT_EQ((std::vector<int>{1, 3}), manager.GetViewsId());
}

}  // namespace
