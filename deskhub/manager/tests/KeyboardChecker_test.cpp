// The keyboard-layout checker: what reaches the views for checks, sends and switches,
// with the layout taken from the Windows layer's settable table, and the timer that
// asks the host to check.
#include <deskhub/ApplicationManager.h>
#include <deskhub/CefView.h>
#include <deskhub/MenuEvents.h>

#include "manager/ApplicationManager_p.h"
#include "manager/KeyboardChecker.h"

#include <win/keyboard.h>

#include <gtest/gtest.h>
#include <kel_test/TempFolder.h>
#include <kel_test/WaitUntil.h>
#include <tessel/Threads.h>

#include <atomic>
#include <map>
#include <string>
#include <memory>
#include <vector>

namespace {

using namespace NSEditorApi;

class Widget : public CCefViewWidgetImpl {
 public:
  void UpdateSize() override {}
  void AfterCreate() override {}
  void OnLoaded() override {}
  void OnRelease() override {}
};

// A view without a browser hands its events to the edition: the layouts sent.
class LayoutHook : public CApplicationManagerAdditionalBase {
 public:
  void ApplyViewEvent(CCefView*, CKelMenuEvent* event, CefRefPtr<CefBrowser>) override {
    if (event->GetType() != MenuEventType::KeyboardLayout) return;
    auto* record = dynamic_cast<CKelKeyboardLayout*>(event->GetData());
    sent.push_back(record ? record->get_Layout() : -100);
  }
  std::vector<int> sent;
};

class CountingManager : public CKelApplicationManager {
 public:
  void OnNeedCheckKeyboard() override { ++asked; }
  std::atomic<int> asked{0};
};

class KeyboardCheckerTest : public ::testing::Test {
 protected:
  KeyboardCheckerTest() {
    manager.m_oSettings.SetUserDataPath(folder.Path().wstring());
    hook = new LayoutHook();
    manager.m_pInternal->m_pAdditional.reset(hook);
    view = manager.CreateCefView(&widget);
  }
  ~KeyboardCheckerTest() override {
    delete view;
    KelSetKeyboardLayout(0x04090409);
  }

  kel_test::TempFolder folder{"keyboard-checker"};
  CountingManager manager;
  Widget widget;
  CCefView* view = nullptr;
  LayoutHook* hook;  // owned by the manager
};

}  // namespace

TEST_F(KeyboardCheckerTest, ChecksSendOnlyChangedLayoutsFromThePlatform) {
  manager.SendKeyboardAttack();  // before any check: -1
  KelSetKeyboardLayout(0x04190419);
  manager.CheckKeyboard();
  manager.CheckKeyboard();  // unchanged: nothing
  KelSetKeyboardLayout(0xF0070407);
  manager.CheckKeyboard();  // the low word only
  manager.SendKeyboardAttack();
  EXPECT_EQ(hook->sent, (std::vector<int>{-1, 1049, 1031, 1031}));
}

TEST_F(KeyboardCheckerTest, SwitchingOffAndOnMakesTheNextCheckSend) {
  CKelKeyboardChecker checker;
  checker.Check(&manager, 1033);
  checker.SetEnabled(false);
  checker.Check(&manager, 1049);  // disabled: nothing
  checker.Send(&manager);         // sends all the same, the forgotten layout
  checker.SetEnabled(false);      // no change: keeps the state
  checker.SetEnabled(true);
  checker.Check(&manager, 1033);  // unchanged layout, yet sent after the switch
  EXPECT_EQ(hook->sent, (std::vector<int>{1033, -1, 1033}));
}

TEST_F(KeyboardCheckerTest, TheSettingSwitchesTheCheckerAfterEachSave) {
  std::map<std::string, std::string> off{{"spell-check-input-mode", "0"}};
  manager.m_pInternal->SaveUserSettings(&off);
  KelSetKeyboardLayout(0x04190419);
  manager.CheckKeyboard();
  EXPECT_TRUE(hook->sent.empty());
  std::map<std::string, std::string> on{{"spell-check-input-mode", "1"}};
  manager.m_pInternal->SaveUserSettings(&on);
  manager.CheckKeyboard();
  EXPECT_EQ(hook->sent, (std::vector<int>{1049}));
}

TEST_F(KeyboardCheckerTest, TheTimerAsksTheHostUntilTheApplicationCloses) {
  manager.StartKeyboardChecker();
  EXPECT_TRUE(kel_test::WaitUntil([&] { return manager.asked.load() >= 2; }));
  manager.CloseApplication();
  const int asked = manager.asked.load();
  NSThreads::Sleep(250);
  EXPECT_EQ(manager.asked.load(), asked);
}
