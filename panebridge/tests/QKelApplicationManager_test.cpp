// The Qt manager's hooks: the overridden ones observed, the others answering as the base.
#include <panebridge/QDpiChecker.h>
#include <panebridge/QExternalMessageLoop.h>
#include <panebridge/QKelApplicationManager.h>

#include <deskhub/MenuEvents.h>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using NSEditorApi::CKelCefMenuEvent;

// Keeps every event it gets, with the listener's reference, and the thread it came on.
class RecordingListener : public NSEditorApi::CKelCefMenuEventListener {
 public:
  // Gives up the one reference received with each event. Tests declare the listener after the
  // manager, so this runs while the manager still exists.
  ~RecordingListener() override {
    for (CKelCefMenuEvent* event : events) event->Release();
  }
  void OnEvent(CKelCefMenuEvent* event) override {
    // Events arrive on whichever thread raised them. The lock covers both pushes, so entry i of
    // one list belongs to entry i of the other.
    std::lock_guard<std::mutex> guard(lock);
    events.push_back(event);
    threads.push_back(std::this_thread::get_id());
  }
  std::mutex lock;
  std::vector<CKelCefMenuEvent*> events;
  std::vector<std::thread::id> threads;
};

// Makes InitDpiChecker callable from the test.
struct ExposedManager : QKelApplicationManager {
  using QKelApplicationManager::InitDpiChecker;
};

// Turns keyboard support off, so a test can see whether the layout query consults this hook.
struct NoKeyboardManager : QKelApplicationManager {
  bool IsPlatformKeyboardSupport() override { return false; }
};

TEST(QKelApplicationManager, KeyboardCheckRaisesOneEventOnTheCallersThread) {
  QKelApplicationManager manager;
  RecordingListener listener;
  manager.OnNeedCheckKeyboard();  // no listener yet: nothing is made, nothing leaks
  manager.SetEventListener(&listener);
  std::thread::id timerThread;
  std::thread timer([&] {
    // Written on the worker and read after the join, so it needs no lock.
    timerThread = std::this_thread::get_id();
    manager.OnNeedCheckKeyboard();
  });
  timer.join();

  ASSERT_EQ(listener.events.size(), 1u);
  CKelCefMenuEvent* event = listener.events[0];
  EXPECT_EQ(event->GetType(), NSEditorApi::MenuEventType::CheckKeyboard);
  EXPECT_EQ(event->GetType(), 1017);
  EXPECT_EQ(event->GetSenderId(), -1);
  EXPECT_EQ(event->GetData(), nullptr);
  // Equal ids mean the listener was called directly on the raising thread and not through a queue
  // to the main one.
  EXPECT_EQ(listener.threads[0], timerThread);
  // The listener holds the only reference: one more and one less leaves it alive at 1.
  EXPECT_EQ(event->AddRef(), 2);
  // Back to one reference, which the listener's destructor then releases.
  EXPECT_EQ(event->Release(), 1);
}

TEST(QKelApplicationManager, PlatformLayoutFollowsTheKeyboardSupportHook) {
  QKelApplicationManager supported;
  CKelApplicationManager base;
  EXPECT_TRUE(supported.IsPlatformKeyboardSupport());
  // Compared with a base manager because the layout's value depends on the platform. The one fixed
  // value is -1, the answer without keyboard support.
  EXPECT_EQ(supported.GetPlatformKeyboardLayout(), base.GetPlatformKeyboardLayout());
  EXPECT_NE(supported.GetPlatformKeyboardLayout(), -1);

  NoKeyboardManager unsupported;
  CKelApplicationManager& asBase = unsupported;
  EXPECT_EQ(asBase.GetPlatformKeyboardLayout(), -1) << "the override is reached virtually";
}

TEST(QKelApplicationManager, HandsOutQtLoopsAndTheQtDpiCheckerAndKeepsTheOtherHooks) {
  ExposedManager manager;
  CKelApplicationManager& asBase = manager;
  // The caller owns each loop it is given. Both are kept alive together, so different addresses
  // really mean different objects.
  std::unique_ptr<IExternalMessageLoop> first(asBase.GetExternalMessageLoop());
  std::unique_ptr<IExternalMessageLoop> second(asBase.GetExternalMessageLoop());
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first.get(), second.get()) << "a new loop on every call";
  EXPECT_NE(dynamic_cast<QExternalMessageLoop*>(first.get()), nullptr);
  EXPECT_NE(dynamic_cast<QExternalMessageLoop*>(second.get()), nullptr);

  std::unique_ptr<CKelDpiChecker> checker(manager.InitDpiChecker());
  // The declared type is the core's checker, so the cast is needed to show that the Qt one was
  // made.
  EXPECT_NE(dynamic_cast<QDpiChecker*>(checker.get()), nullptr);

  EXPECT_FALSE(asBase.IsExternalEventLoop()) << "the core keeps its own loop";
  EXPECT_TRUE(asBase.IsPlatformKeyboardSupport());
  // Nothing is checked afterwards: the two calls only have to return, with null data in the first.
  asBase.ExternalMessageLoop_OnExecute(nullptr);  // the base's empty hooks
  asBase.ExternalMessageLoop_OnTimeout();
}

}  // namespace
