// What the manager tells the start page about the views it registers.
#include "ApplyTestSupport.h"
#include "MainView.h"
#include "ViewServices.h"
#include "ViewsRegistry.h"

#include <cef/cef_client.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace apply_testing;

// Compared character for character with what the frames ran, so a change in the manager's script
// text, even a space, has to be repeated here. The script's own check lets a page that defines no
// such function ignore the call.
const std::string kEditors =
    "(function(){if (window.onChangeEditorsCount) "
    "window.onChangeEditorsCount(true);})();";
const std::string kNoEditors =
    "(function(){if (window.onChangeEditorsCount) "
    "window.onChangeEditorsCount(false);})();";

class StartPageTest : public ::testing::Test {
 protected:
  ~StartPageTest() override {
    // The fixture owns the views: DestroyCefView leaves the objects for this loop to delete. The
    // body runs before the members are destroyed, so the manager is still alive while its views
    // go.
    for (CCefView* view : views) delete view;
  }
  // A plain view with a recording browser, as if its client had made one.
  CefRefPtr<RecordingBrowser> AddPlainView() {
    views.push_back(manager.CreateCefView(nullptr));
    CefRefPtr<RecordingBrowser> browser = new RecordingBrowser();
    CCefView_Private* p = CCefView_Private::Of(views.back());
    // The client and the browser are set together under the view's own lock.
    std::lock_guard<std::mutex> guard(p->m_lock);
    p->m_pClient = new CefClient();
    p->m_pBrowser = browser;
    return browser;
  }
  CCefView* AddEditor() {
    views.push_back(manager.CreateCefEditor(nullptr));
    return views.back();
  }
  CCefView* AddReporter(int id) {
    auto* data = new CKelReporterData;
    data->ReporterId = id;
    data->ParentId = 2;
    views.push_back(manager.CreateCefPresentationReporter(nullptr, data));
    return views.back();
  }
  // The scripts each frame ran since the last call, as "code @url:line".
  static std::vector<std::vector<std::string>> TakeScripts(RecordingBrowser* browser) {
    std::vector<std::vector<std::string>> out;
    // A moved-from vector has no promised content, so the clear is what makes the next call start
    // from nothing.
    for (auto& frame : browser->frames)
      out.push_back(std::move(frame->scripts)), frame->scripts.clear();
    return out;
  }
  static std::vector<std::vector<std::string>> InEveryFrame(const std::string& code) {
    // A fresh browser supplies the frame addresses, so the expected list has the same frames in
    // the same order as the browser under test.
    const RecordingBrowser shape;
    std::vector<std::vector<std::string>> out;
    for (auto& frame : shape.frames)
      out.push_back({code + " @" + frame->GetURL().ToString() + ":0"});
    return out;
  }

  CKelApplicationManager manager;
  std::vector<CCefView*> views;
};

TEST_F(StartPageTest, EveryFrameOfTheStartPageHearsWhetherEditorsAreOpen) {
  CefRefPtr<RecordingBrowser> start = AddPlainView();
  CefRefPtr<RecordingBrowser> other = AddPlainView();
  const int editor = AddEditor()->GetId();
  EXPECT_EQ(TakeScripts(start.get()), InEveryFrame(kEditors));
  // The count goes from one to two and the answer stays true, yet the page is told again: each
  // opening sends the script.
  const int reporter = AddReporter(40)->GetId();
  EXPECT_EQ(TakeScripts(start.get()), InEveryFrame(kEditors));
  manager.DestroyCefView(editor, false);
  EXPECT_EQ(TakeScripts(start.get()), InEveryFrame(kEditors));  // the reporter is one
  manager.DestroyCefView(reporter, false);
  EXPECT_EQ(TakeScripts(start.get()), InEveryFrame(kNoEditors));
  manager.DestroyCefView(99, false);  // not registered: nothing
  manager.DestroyCefView(-1, false);  // closing all tells nobody
  // Three empty lists, one for each frame.
  EXPECT_EQ(TakeScripts(start.get()), std::vector<std::vector<std::string>>(3));
  EXPECT_EQ(TakeScripts(other.get()), std::vector<std::vector<std::string>>(3));
}

TEST_F(StartPageTest, ViewsFrom65535UpAreNeverTheStartPage) {
  IViewServices* services = NSViewServices::Of(&manager);
  ASSERT_NE(services, nullptr);
  // The next view gets lastId + 1, which here is exactly the first id past the start page's range.
  services->Views().lastId = kFirstNonMainViewId - 1;
  CefRefPtr<RecordingBrowser> high = AddPlainView();
  ASSERT_EQ(kFirstNonMainViewId, views.back()->GetId());
  EXPECT_FALSE(MainViewOf(services));
  AddEditor();
  EXPECT_EQ(TakeScripts(high.get()), std::vector<std::vector<std::string>>(3));

  // Counting restarts, so the editor gets id 1 and the plain view id 2. The lower id does not make
  // the editor the start page.
  services->Views().lastId = 0;
  AddEditor();
  AddPlainView();
  EXPECT_EQ(views.back(), MainViewOf(services).get());
}

}  // namespace
