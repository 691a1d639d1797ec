/*
 * Drives views through their public interface, mostly as the manager creates them, and checks
 * address handling, the link between a view and its widget, and who owns an applied event. The
 * widgets write each callback to a string, so one comparison covers number and order of calls. A
 * view and its widget point at each other and either may be deleted first, so several tests
 * destroy them in a chosen order and then use the survivor.
 */
#include <deskhub/ApplicationManager.h>
#include <deskhub/CefView.h>
#include <deskhub/MenuEvents.h>

#include <kel_test/CostGrowth.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace NSEditorApi;

// Callbacks are joined into one string, such as "create;size;", so a repeated or missing call
// changes the result.
class RecordingWidget : public CCefViewWidgetImpl {
 public:
  void UpdateSize() override { calls += "size;"; }
  void AfterCreate() override { calls += "create;"; }
  void OnLoaded() override { calls += "loaded;"; }
  void OnRelease() override { calls += "release;"; }
  std::string calls;
};

class WatchedPrintPage : public CKelPrintPage {
 public:
  // The flag is not cleared here, so a test that reuses it must reset it before the next record.
  explicit WatchedPrintPage(bool* destroyed) : m_destroyed(destroyed) {}
  ~WatchedPrintPage() override { *m_destroyed = true; }

 private:
  bool* m_destroyed;
};

// The tests hold their views in local variables, which end before the fixture's widget and manager
// do.
class CefViewTest : public ::testing::Test {
 protected:
  CKelApplicationManager manager;
  RecordingWidget widget;
};

// The part up to "|" is cut off before the address is stored. The loaded address gains
// desktop=true, after "&" if it has a query and after "?" if not, and "/./" shrinks to "/". The
// second load navigates the existing browser, so "create;" stays single.
TEST_F(CefViewTest, FirstLoadRequestsTheBrowserOnceAndStoresTheAddresses) {
  std::unique_ptr<CCefView> view(manager.CreateCefView(&widget));
  view->load(L"vt-office://open|https://portal.example/doc?lang=de");
  EXPECT_EQ(L"https://portal.example/doc?lang=de", view->GetOriginalUrl());
  EXPECT_EQ(L"https://portal.example/doc?lang=de&desktop=true", view->GetUrl());
  view->load(L"https://portal.example/./other");
  EXPECT_EQ(L"https://portal.example/other?desktop=true", view->GetUrl());
  EXPECT_EQ("create;", widget.calls);
  view->resizeEvent();
  EXPECT_EQ("create;size;", widget.calls);
}

TEST_F(CefViewTest, LoadingAnAddressCostsLinearTime) {
  std::unique_ptr<CCefView> view(manager.CreateCefView(&widget));
  view->load(L"https://portal.example/doc");  // later loads navigate this browser
  const auto load = [&](std::wstring head, std::wstring tail) {
    return [&view, head, tail](size_t n) {
      // The address is built in the capture, when the closure for a size is made, so the run
      // itself contains only the load.
      return [&view, url = L"https://portal.example/" + kel_test::Repeated(head, n) +
                           kel_test::Repeated(tail, n) + L"doc"] { view->load(url); };
    };
  };
  // A load crosses the browser layer and the sanitizer's allocator, whose page faults count
  // as this thread's time: linear loads read up to about 2.8 times under the whole suite's
  // load; the in-place mend read 3.1 to 4.
  constexpr double kLimit = 3.0;
  kel_test::ExpectLinearGrowth({
      {"repeated desktop mends", load(L"//?desktop=true", L""), 1 << 10, 1 << 20, true},
      {"deep parents", load(L"a/", L"../"), 1 << 10, 1 << 20, true},
      {"dot segments", load(L"./", L""), 1 << 10, 1 << 20, true},
  }, kLimit);
}

// The original address is kept for later, but without a manager no browser is requested: the
// loaded address stays empty and the widget hears nothing.
TEST_F(CefViewTest, WithoutAManagerOnlyTheAddressesAreStored) {
  CCefView view(&widget, 7);
  view.load(L"https://portal.example/doc");
  EXPECT_EQ(L"https://portal.example/doc", view.GetOriginalUrl());
  EXPECT_EQ(L"", view.GetUrl());
  EXPECT_EQ("", widget.calls);
}

// The first close releases the widget and forgets it, so the second finds none to release.
TEST_F(CefViewTest, CloseEventReleasesTheWidgetOnce) {
  std::unique_ptr<CCefView> view(manager.CreateCefView(&widget));
  view->load(L"https://portal.example/doc");
  view->Apply(new CKelMenuEvent(MenuEventType::CloseView));
  view->Apply(new CKelMenuEvent(MenuEventType::CloseViewDiscardChanges));
  EXPECT_EQ("create;release;", widget.calls);
  EXPECT_TRUE(view->IsDestroy());
  EXPECT_EQ(nullptr, view->GetWidgetImpl());
  view->resizeEvent();  // the widget is gone: no call
  EXPECT_EQ("create;release;", widget.calls);
}

// Writes its calls to a log that outlives it.
class LoggingWidget final : public CCefViewWidgetImpl {
 public:
  explicit LoggingWidget(std::string* log) : m_log(log) {}
  void UpdateSize() override { *m_log += "size;"; }
  void AfterCreate() override { *m_log += "create;"; }
  void OnLoaded() override { *m_log += "loaded;"; }
  void OnRelease() override { *m_log += "release;"; }

 private:
  std::string* m_log;
};

TEST_F(CefViewTest, AWidgetDeletedBeforeItsViewIsNeverCalledAgain) {
  std::string log;
  auto* early = new LoggingWidget(&log);
  std::unique_ptr<CCefView> view(manager.CreateCefView(early));
  EXPECT_EQ(view.get(), early->m_pCefView);  // linked for a host that did not link it
  view->load(L"https://portal.example/doc");
  // The widget's destructor clears the view's pointer to it; without that the calls below would
  // reach freed memory.
  delete early;
  EXPECT_EQ(nullptr, view->GetWidgetImpl());
  view->resizeEvent();
  view->Apply(new CKelMenuEvent(MenuEventType::CloseView));
  // No "release;" either: the widget was already gone when the view closed.
  EXPECT_EQ("create;", log);
  EXPECT_TRUE(view->IsDestroy());
}

TEST_F(CefViewTest, AViewDeletedBeforeItsWidgetUnlinksTheWidget) {
  std::string log;
  std::unique_ptr<LoggingWidget> late(new LoggingWidget(&log));
  CCefView* view = manager.CreateCefView(late.get());
  ASSERT_EQ(view, late->m_pCefView);
  // Closing drops the view's pointer to the widget, but the widget still points at the view.
  // Deleting the view has to clear that other direction.
  view->Apply(new CKelMenuEvent(MenuEventType::CloseView));  // forgets the widget
  delete view;
  EXPECT_EQ(nullptr, late->m_pCefView);
  late.reset();  // must not reach the deleted view
  EXPECT_EQ("release;", log);

  // A widget the host moved on to another view keeps that link.
  LoggingWidget shared(&log);
  std::unique_ptr<CCefView> first(manager.CreateCefView(&shared));
  std::unique_ptr<CCefView> second(manager.CreateCefView(&shared));
  // Creating the second view did not take over the link: a widget that already has a view keeps it
  // until the host changes it.
  EXPECT_EQ(first.get(), shared.m_pCefView);
  shared.m_pCefView = second.get();
  // The widget now names the second view, so deleting the first must compare before clearing and
  // leave the link alone.
  first.reset();
  EXPECT_EQ(second.get(), shared.m_pCefView);
  second.reset();
  EXPECT_EQ(nullptr, shared.m_pCefView);
}

TEST_F(CefViewTest, ApplyConsumesOneReferenceExceptForPrintPageCheck) {
  std::unique_ptr<CCefView> view(manager.CreateCefView(&widget));
  bool destroyed = false;
  CKelMenuEvent* check = new CKelMenuEvent(MenuEventType::PrintPageCheck);
  check->SetData(new WatchedPrintPage(&destroyed));
  view->Apply(check);
  EXPECT_FALSE(destroyed);  // the caller still reads the record
  // Returns 0 because the caller's reference was the only one left.
  EXPECT_EQ(0, check->Release());
  EXPECT_TRUE(destroyed);

  destroyed = false;
  CKelMenuEvent* other = new CKelMenuEvent(MenuEventType::PrintPage);
  other->SetData(new WatchedPrintPage(&destroyed));
  view->Apply(other);
  EXPECT_TRUE(destroyed);
  // A null event is accepted and does nothing.
  view->Apply(nullptr);
}

// The new event carries the view's id and no record, and belongs to the caller, who releases it.
// Nothing was loaded, so the device scale is the plain 1.0.
TEST_F(CefViewTest, EventsMadeByAViewNameItAsSender) {
  std::unique_ptr<CCefView> view(manager.CreateCefView(&widget));
  CKelCefMenuEvent* event = view->CreateCefEvent(MenuEventType::PageLoaded);
  EXPECT_EQ(view->GetId(), event->GetSenderId());
  EXPECT_EQ(MenuEventType::PageLoaded, event->GetType());
  EXPECT_EQ(nullptr, event->GetData());
  event->Release();
  EXPECT_EQ(1.0, view->GetDeviceScale());
}

}  // namespace
