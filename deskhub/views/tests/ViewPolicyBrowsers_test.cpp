// The view client's policies with real subhost renderers: a killed renderer, a page
// that fails to load, script dialogs that never block, and new windows and links.
#include <deskhub/ApplicationCEF.h>
#include <deskhub/ApplicationManager.h>
#include <deskhub/CefView.h>
#include <deskhub/MenuEvents.h>

#include "host/MainContext.h"
#include "host/MainMessageLoop.h"
#include "MainThreadSteps.h"

#include <tessel/File.h>

#include <gtest/gtest.h>
#include <kel_test/TempFolder.h>

#include <signal.h>
#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace NSEditorApi;

namespace {

constexpr auto kWait = std::chrono::seconds(60);

struct Raised {
  int type;
  int sender;
  std::string url;  // of a new tab or an external link
};

// Records every event with the address it carries; tests wait for what they expect.
class Listener : public CKelCefMenuEventListener {
 public:
  void OnEvent(CKelCefMenuEvent* event) override {
    Raised raised{event->GetType(), event->GetSenderId(), ""};
    if (auto* tab = dynamic_cast<CKelCreateTab*>(event->GetData()))
      raised.url = NSFile::CUtf8Converter::GetUtf8StringFromUnicode(tab->get_Url());
    if (auto* link = dynamic_cast<CKelOnOpenExternalLink*>(event->GetData()))
      raised.url = NSFile::CUtf8Converter::GetUtf8StringFromUnicode(link->get_Url());
    event->Release();
    std::lock_guard<std::mutex> guard(lock);
    events.push_back(raised);
    changed.notify_all();
  }
  // Waits for count events of the type from the sender; false on timeout.
  bool WaitFor(int type, int sender, size_t count = 1) {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, kWait, [&] { return Of(type, sender).size() >= count; });
  }
  std::vector<Raised> Of(int type, int sender) {
    std::vector<Raised> out;
    for (const Raised& r : events)
      if (r.type == type && r.sender == sender) out.push_back(r);
    return out;
  }
  std::vector<Raised> All(int sender) {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<Raised> out;
    for (const Raised& r : events)
      if (r.sender == sender) out.push_back(r);
    return out;
  }
  std::mutex lock;
  std::condition_variable changed;
  std::vector<Raised> events;
};

class Widget : public CCefViewWidgetImpl {
 public:
  void UpdateSize() override {}
  void AfterCreate() override {}
  void OnLoaded() override {
    std::lock_guard<std::mutex> guard(lock);
    loaded = true;
    changed.notify_all();
  }
  void OnRelease() override {}
  bool WaitLoaded() {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, kWait, [&] { return loaded; });
  }
  std::mutex lock;
  std::condition_variable changed;
  bool loaded = false;
};

// Our renderer children (subhost started with "--type=renderer").
std::vector<pid_t> RendererChildren() {
  std::vector<pid_t> children;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(line.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    fields >> state >> parent;
    if (parent != getpid() || state == 'Z') continue;
    std::ifstream cmdline(entry.path() / "cmdline");
    std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    if (args.find("--type=renderer") != std::string::npos) children.push_back(std::stoi(name));
  }
  return children;
}

std::wstring Page(const fs::path& folder, const std::string& name, const std::string& html) {
  std::ofstream(folder / name) << html;
  return L"file://" + (folder / name).wstring();
}

TEST(ViewPolicyBrowsers, KilledRenderersFailedLoadsDialogsLinksAndRootWindowsInRealRenderers) {
  const kel_test::TempFolder scratch("kel-view-policies");
  const fs::path root = scratch.Path();
  fs::create_directories(root / "data");
  Listener listener;
  Widget crashWidget, errorWidget, linkWidget;
  std::unique_ptr<CCefView> crashView, errorView, linkView;
  CKelApplicationManager manager;
  manager.m_oSettings.SetUserDataPath((root / "data").wstring());
  CApplicationCEF application;
  static char a0[] = "host";
  // Pages are zoomed for this scale whatever the monitor says.
  static char a1[] = "--force-scale=1.44";
  char* argv[] = {a0, a1, nullptr};
  ASSERT_EQ(application.Init_CEF(&manager, 2, argv), 0);
  manager.SetEventListener(&listener);

  std::thread driver([&] {
    // A renderer killed with SIGKILL: the crash page and RendererCrashed (7051).
    crashView.reset(manager.CreateCefEditor(&crashWidget));
    crashWidget.m_pCefView = crashView.get();
    crashView->load(Page(root, "crash.html", "<p>page</p>"));
    ASSERT_TRUE(crashWidget.WaitLoaded());
    const int crashId = crashView->GetId();
    // The load start recomputes the scale; the forced one stands for the monitor's.
    EXPECT_TRUE(listener.WaitFor(MenuEventType::PageLoaded, crashId));
    const auto zoomDeadline = std::chrono::steady_clock::now() + kWait;
    while (std::abs(crashView->GetDeviceScale() - 1.44) > 1e-9 &&
           std::chrono::steady_clock::now() < zoomDeadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NEAR(crashView->GetDeviceScale(), 1.44, 1e-9);
    const std::vector<pid_t> before = RendererChildren();
    ASSERT_EQ(before.size(), 1u);
    ASSERT_EQ(kill(before[0], SIGKILL), 0);
    EXPECT_TRUE(listener.WaitFor(MenuEventType::RendererCrashed, crashId));
    // The crash page loads in a new renderer and ends its load like any page.
    const size_t loadsBefore = listener.Of(MenuEventType::PageLoaded, crashId).size();
    EXPECT_TRUE(listener.WaitFor(MenuEventType::PageLoaded, crashId, loadsBefore + 1));
    const std::vector<pid_t> after = RendererChildren();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NE(after[0], before[0]);

    // A page that cannot be loaded: the core's error page.
    errorView.reset(manager.CreateCefEditor(&errorWidget));
    errorWidget.m_pCefView = errorView.get();
    errorView->load(L"file://" + (root / "missing.html").wstring());
    ASSERT_TRUE(errorWidget.WaitLoaded()) << "the error page is the view's first loaded page";
    EXPECT_EQ(errorView->GetUrl().find(L"veveveduve://loaderror.html"), 0u);

    // Dialogs answer at once as cancelled; new windows and links follow the policy.
    linkView.reset(manager.CreateCefView(&linkWidget));
    linkWidget.m_pCefView = linkView.get();
    linkView->load(Page(root, "links.html", R"(<script>
      alert('a');
      var c = confirm('b');
      var p = prompt('c', 'd');
      window.open('https://docs.example/Products/Files/DocEditor.aspx?fileid=5');
      window.open('https://elsewhere.example/after?c=' + c + '&p=' + p);
      var blank = document.createElement('a');
      blank.setAttribute('href', 'https://elsewhere.example/blank');
      blank.setAttribute('target', '_blank');
      blank.click();
      var mail = document.createElement('a');
      mail.setAttribute('href', 'mailto:x@y.example');
      mail.click();
      window.open('about:blank');
      window.open('https://elsewhere.example/last');
    </script>)"));
    const int linkId = linkView->GetId();
    EXPECT_TRUE(listener.WaitFor(MenuEventType::OpenExternalLink, linkId, 4));
    std::vector<std::string> seen;
    for (const Raised& r : listener.All(linkId))
      if (r.type == MenuEventType::OpenInNewTab || r.type == MenuEventType::OpenExternalLink)
        seen.push_back(std::to_string(r.type) + " " + r.url);
    // The mail address comes back through a script the core runs in the page, so it
    // may arrive after the page's own windows.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen,
              (std::vector<std::string>{
                  "1001 https://docs.example/Products/Files/DocEditor.aspx?fileid=5&placement=desktop",
                  "1015 https://elsewhere.example/after?c=false&p=null",
                  "1015 https://elsewhere.example/blank", "1015 https://elsewhere.example/last",
                  "1015 mailto:x@y.example"}))
        << "the page ran on past its dialogs, and about:blank was swallowed";

    // A root window of the shell: its own browser, closed through its window; the
    // manager hears it gone once and the host's loop keeps running.
    client::RootWindowManager* windows = client::MainContext::Get()->WindowManager();
    ASSERT_NE(windows, nullptr);
    CefRefPtr<client::RootWindow> shell;
    auto onMain = [](std::function<bool()> step) { return kel_test::OnMainUntil(step, kWait); };
    EXPECT_TRUE(onMain([&] {
      shell = windows->OpenRootWindow(true, false, CefRect{0, 0, 640, 480},
                                     CefString(Page(root, "root.html", "<p>root</p>")).ToString());
      return true;
    }));
    EXPECT_TRUE(onMain([&] { return shell->GetBrowser() != nullptr && windows->WindowCount() == 1; }));
    EXPECT_TRUE(onMain([&] {
      shell->Close(false);
      return true;
    }));
    EXPECT_TRUE(onMain([&] { return windows->WindowCount() == 0; }))
        << "closing the window closed its browser and then the window";
    EXPECT_TRUE(onMain([&] { return shell->GetBrowser() == nullptr && !shell->GetWindowHandle(); }));
    onMain([&] {
      shell = nullptr;
      return true;
    });

    client::MainMessageLoop::Get()->PostCallback([&] { manager.DestroyCefView(-1, true); });
  });
  bool started = false;
  EXPECT_EQ(application.RunMessageLoop(started), 0);
  driver.join();
  EXPECT_TRUE(manager.GetViewsId().empty());
  application.Close();
}

}  // namespace
