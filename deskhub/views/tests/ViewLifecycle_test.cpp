// Views driven out of order through their lives: the host's calls (load, close, delete)
// and the browser's (made, closed) in the orders a host and the framework can produce,
// with host callbacks that delete the view calling them. Each view hears OnRelease at
// most once, raises ViewClosed once and reports its window gone once, and only when its
// browser (existing or still being made) has closed; the sanitizers see any use of a
// deleted view.
#include "ApplyTestSupport.h"

#include "CefView_p.h"
#include "ClientHandler_p.h"
#include "ViewServicesDouble.h"

#include <deskhub/ApplicationManager.h>
#include <deskhub/CefView.h>
#include <deskhub/MenuEvents.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace NSEditorApi;

enum class Step {
  Load,           // the host loads a page: the view asks for its browser
  BrowserMade,    // the framework has made the browser
  Close,          // the host's close event
  Delete,         // the host deletes the view
  BrowserClosed,  // the framework has closed the browser
};

// The host's widget, whose callbacks may run the host's next step.
class HostWidget : public CCefViewWidgetImpl {
 public:
  void UpdateSize() override {}
  void AfterCreate() override {
    ++created;
    if (whenCreated) whenCreated();
  }
  void OnLoaded() override {}
  void OnRelease() override {
    ++released;
    if (whenReleased) whenReleased();
  }
  int created = 0, released = 0;
  std::function<void()> whenCreated, whenReleased;
};

// Counts ViewClosed; may run the host's next step when it hears it.
class HostListener : public CKelCefMenuEventListener {
 public:
  void OnEvent(CKelCefMenuEvent* event) override {
    const bool closed = event->GetType() == MenuEventType::ViewClosed;
    event->Release();
    if (!closed) return;
    ++viewClosed;
    if (whenClosed) whenClosed();
  }
  int viewClosed = 0;
  std::function<void()> whenClosed;
};

enum class HostDeletes { Never, InAfterCreate, InOnRelease, OnViewClosed };

struct LifeRow {
  const char* label;
  std::vector<Step> steps;
  HostDeletes deletes;
  int released;       // OnRelease calls
  bool browserAsked;  // the browser was told to close
};

class ViewLifecycle : public ::testing::TestWithParam<LifeRow> {
 protected:
  ViewLifecycle() { manager.SetEventListener(&listener); }
  ~ViewLifecycle() override { manager.SetEventListener(nullptr); }

  void DeleteView() { view.reset(); }

  // What the framework does when it accepted the view's request for a browser.
  void AcceptBrowserRequest() {
    CCefView_Private* p = CCefView_Private::Of(view.get());
    client = new CKelClientHandler(p);
    std::lock_guard<std::mutex> guard(p->m_lock);
    p->m_pClient = client;
  }

  void Run(Step step) {
    switch (step) {
      case Step::Load:
        view->load(L"https://portal.example/doc");
        // Without the framework running the request fails; here it is granted, once.
        if (view && !client) AcceptBrowserRequest();
        return;
      case Step::BrowserMade:
        client->OnAfterCreated(browser.get());
        return;
      case Step::Close:
        view->Apply(new CKelMenuEvent(MenuEventType::CloseView));
        return;
      case Step::Delete:
        DeleteView();
        return;
      case Step::BrowserClosed:
        goneBeforeBrowserClosed = services.WindowsGone();
        client->DoClose(browser.get());
        client->OnBeforeClose(browser.get());
        return;
    }
  }

  CKelApplicationManager manager;
  kel_test::ViewServicesDouble services{&manager};
  HostListener listener;
  HostWidget widget;
  std::unique_ptr<CCefView> view;
  CefRefPtr<CKelClientHandler> client;
  CefRefPtr<apply_testing::RecordingBrowser> browser = new apply_testing::RecordingBrowser();
  int goneBeforeBrowserClosed = -1;
};

TEST_P(ViewLifecycle, EndsOnceWhateverTheOrder) {
  const LifeRow& row = GetParam();
  view.reset(manager.CreateCefView(&widget));
  widget.m_pCefView = view.get();
  std::function<void()> deleteView = [this] { DeleteView(); };
  if (row.deletes == HostDeletes::InAfterCreate) widget.whenCreated = deleteView;
  if (row.deletes == HostDeletes::InOnRelease) widget.whenReleased = deleteView;
  if (row.deletes == HostDeletes::OnViewClosed) listener.whenClosed = deleteView;
  bool hadBrowser = false;
  for (Step step : row.steps) {
    hadBrowser = hadBrowser || step == Step::Load;
    Run(step);
  }
  view.reset();  // the host deletes its view in the end, if it has not yet
  EXPECT_EQ(widget.released, row.released);
  EXPECT_EQ(listener.viewClosed, 1);
  EXPECT_EQ(services.WindowsGone(), 1);
  if (hadBrowser && client)
    EXPECT_EQ(goneBeforeBrowserClosed, 0) << "gone before its browser closed";
  EXPECT_EQ(!browser->host->closes.empty(), row.browserAsked);
}

const LifeRow kRows[] = {
    {"ClosedTwiceWithoutABrowser", {Step::Close, Step::Close}, HostDeletes::Never, 1, false},
    {"LoadedTwice",
     {Step::Load, Step::Load, Step::BrowserMade, Step::Close, Step::BrowserClosed},
     HostDeletes::Never,
     1,
     true},
    {"ClosedWhileItsBrowserIsMade",
     {Step::Load, Step::Close, Step::BrowserMade, Step::BrowserClosed},
     HostDeletes::Never,
     1,
     true},
    {"DeletedWhileItsBrowserIsMade",
     {Step::Load, Step::Delete, Step::BrowserMade, Step::BrowserClosed},
     HostDeletes::Never,
     0,
     true},
    {"DeletedWithItsBrowser",
     {Step::Load, Step::BrowserMade, Step::Delete, Step::BrowserClosed},
     HostDeletes::Never,
     0,
     true},
    {"ClosedThenDeletedBeforeItsBrowserClosed",
     {Step::Load, Step::BrowserMade, Step::Close, Step::Delete, Step::BrowserClosed},
     HostDeletes::Never,
     1,
     true},
    {"ItsBrowserClosedFirstThenClosedAndDeleted",
     {Step::Load, Step::BrowserMade, Step::BrowserClosed, Step::Close, Step::Delete},
     HostDeletes::Never,
     1,
     false},
    {"DeletedByAfterCreate", {Step::Load}, HostDeletes::InAfterCreate, 0, false},
    {"DeletedByOnReleaseWithoutABrowser", {Step::Close}, HostDeletes::InOnRelease, 1, false},
    {"DeletedByOnReleaseWithItsBrowser",
     {Step::Load, Step::BrowserMade, Step::Close, Step::BrowserClosed},
     HostDeletes::InOnRelease,
     1,
     true},
    {"DeletedOnViewClosed", {Step::Close}, HostDeletes::OnViewClosed, 1, false},
    {"DeletedOnViewClosedWithItsBrowser",
     {Step::Load, Step::BrowserMade, Step::Close, Step::BrowserClosed},
     HostDeletes::OnViewClosed,
     1,
     true},
};

INSTANTIATE_TEST_SUITE_P(HostAndBrowserOrders, ViewLifecycle, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<LifeRow>& info) {
                           return std::string(info.param.label);
                         });

}  // namespace
