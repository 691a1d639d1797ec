// The view widget: its recorded handle and size, the core view it asks for, the browser
// window following its geometry, its signals, media hooks, style sheet and focus.
#include <panebridge/QCefView.h>
#include <panebridge/QKelApplicationManager.h>

#include <win/toplevel.h>
#include <win/winuser.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QPointer>

#include <memory>
#include <thread>
#include <vector>

namespace {

// Counts the media hooks and the size callbacks.
class RecordingView : public QCefView {
 public:
  using QCefView::QCefView;
  // Keeps the flag and skips the base handler, so a test can compare the exact sequence of ends:
  // true from a resize, false from a release.
  void OnMediaEnd(bool fromResize) override { mediaEnds.push_back(fromResize); }
  void UpdateSize() override {
    // Counted first and then forwarded, because the base call does the sizing that the browser
    // window checks depend on.
    ++updates;
    QCefView::UpdateSize();
  }
  std::vector<bool> mediaEnds;
  int updates = 0;
};

LRESULT BrowserProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// A window standing for the browser's: a child of the widget's native window.
HWND MakeBrowserWindow(QWidget* host) {
  WNDCLASSEXW wc{};
  // The structure size has to be filled in before registration, since RegisterClassExW rejects a
  // structure without it.
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = BrowserProc;
  wc.lpszClassName = L"PanebridgeTestBrowser";
  RegisterClassExW(&wc);  // a second registration fails harmlessly
  // The window starts as a single pixel at the origin, so a later client area of 640 by 480 can
  // only come from the view's own resizing. Asking the host for winId() also creates its native
  // window if it has none yet.
  return CreateWindowExW(0, L"PanebridgeTestBrowser", nullptr, 0x56010000, 0, 0, 1, 1,
                         reinterpret_cast<HWND>(host->winId()), nullptr, nullptr, nullptr);
}

// Makes the protected resizeEvent public so that a test can call it directly with a null event.
struct OpenView : QCefView {
  using QCefView::QCefView;
  using QCefView::resizeEvent;
};

// Handling events may post further ones, so the second call delivers what is still waiting for
// objects of this thread.
void ProcessQueued() {
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents();
}

// Members are destroyed in reverse order, so the owned core views go before the manager. Widgets
// local to a test body are gone before either of them.
struct QCefViewTest : ::testing::Test {
  QKelApplicationManager manager;
  std::vector<std::unique_ptr<CCefView>> views;  // the host owns the views
  // Takes ownership and hands the same pointer back. Pass each core view once only, as a second
  // entry would delete it twice.
  CCefView* Own(CCefView* view) {
    views.emplace_back(view);
    return view;
  }
};

TEST_F(QCefViewTest, ConstructionResizesOnlyForANonEmptySize) {
  QWidget parent;
  QCefView sized(&parent, QSize(320, 200));
  EXPECT_EQ(sized.size(), QSize(320, 200));
  EXPECT_EQ(sized.parentWidget(), &parent);
  // A default QSize is -1 by -1 and therefore counts as empty, so the constructor must leave the
  // widget's size alone.
  QCefView unsized(&parent, QSize());
  // A view built without a size argument supplies the expected value, which avoids writing Qt's
  // default widget size into the test.
  QCefView reference(&parent);
  EXPECT_EQ(unsized.size(), reference.size());
  EXPECT_EQ(unsized.GetCefView(), nullptr);
  EXPECT_EQ(unsized.cef_handle, nullptr);
  EXPECT_EQ(unsized.cef_width, 0);
}

TEST_F(QCefViewTest, CreateAsksForTheViewKindAndAlwaysRecordsHandleAndSize) {
  struct Row {
    int type;
    bool made;
    CefViewWrapperType kind;
  };
  // Type 2 is a value for which no core view is made. Its kind is never compared, because the loop
  // moves on after the handle and size checks, which hold for all three rows.
  for (Row row : {Row{0, true, cvwtSimple}, Row{1, true, cvwtEditor}, Row{2, false, cvwtSimple}}) {
    SCOPED_TRACE(row.type);
    QCefView view(nullptr, QSize(300, 150));
    view.Create(&manager, static_cast<CefViewWrapperType>(row.type));
    EXPECT_EQ(view.cef_handle, reinterpret_cast<HWND>(view.winId()));
    EXPECT_EQ(view.cef_width, 300);
    EXPECT_EQ(view.cef_height, 150);
    ASSERT_EQ(view.GetCefView() != nullptr, row.made);
    if (!row.made) continue;
    Own(view.GetCefView());
    EXPECT_EQ(view.GetCefView()->GetType(), row.kind);
    // The link must work both ways: the manager finds the core view by its id, and the core view
    // points back to this widget.
    EXPECT_EQ(manager.GetViewById(view.GetCefView()->GetId()), view.GetCefView());
    EXPECT_EQ(view.GetCefView()->GetWidgetImpl(), &view);
  }
}

TEST_F(QCefViewTest, TheBrowserWindowAndTheRecordedSizeFollowTheWidget) {
  RecordingView view(nullptr, QSize(200, 100));
  view.show();  // hidden widgets get their resize events only when shown
  view.Create(&manager, cvwtEditor);
  Own(view.GetCefView());
  HWND browser = MakeBrowserWindow(&view);
  ASSERT_NE(browser, nullptr);

  view.resize(640, 480);
  EXPECT_EQ(view.cef_width, 640);
  EXPECT_EQ(view.cef_height, 480);
  EXPECT_GE(view.updates, 1) << "the core view asks the widget to size its browser";
  RECT r{};
  ASSERT_TRUE(GetClientRect(browser, &r));
  EXPECT_EQ(r.right, 640);
  EXPECT_EQ(r.bottom, 480);
  // GetClientRect has its origin at 0,0 by definition, so the position needs GetWindowRect, which
  // answers in screen coordinates. The view has not been moved yet at this point.
  ASSERT_TRUE(GetWindowRect(browser, &r));
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);

  // Taken after the resize, so that only calls caused by the move can raise the count above it.
  const int before = view.updates;
  view.move(30, 40);
  EXPECT_GT(view.updates, before) << "moves reach the core view too";
  DestroyWindow(browser);
  view.resize(10, 10);  // no browser window: nothing to size
  EXPECT_EQ(view.cef_width, 10);
}

TEST_F(QCefViewTest, InnerViewWidgetFillsTheWidgetWhileItLives) {
  OpenView view(nullptr, QSize(120, 90));
  view.show();
  EXPECT_EQ(view.GetViewWidget(), &view);
  // The QPointer turns null when the widget is deleted, and the view as parent would delete the
  // widget if the test did not.
  QPointer<QWidget> inner = new QWidget(&view);
  view.SetViewWidget(inner);
  EXPECT_EQ(view.GetViewWidget(), inner.data());
  view.resize(300, 200);
  EXPECT_EQ(inner->geometry(), QRect(0, 0, 300, 200));
  delete inner.data();
  // With the inner widget gone the view answers itself again, so callers never receive a dangling
  // pointer.
  EXPECT_EQ(view.GetViewWidget(), &view);
  view.resizeEvent(nullptr);  // media widgets call it without an event
}

TEST_F(QCefViewTest, OnlyTheWidgetsOwnResizeEndsMedia) {
  RecordingView view(nullptr, QSize(100, 100));
  // Declared after the view so that it is destroyed first and leaves its parent, which would
  // otherwise try to delete an object on the stack.
  QWidget child(&view);
  view.show();
  ProcessQueued();
  // Showing the view may bring a resize of its own. Clearing the record here lets the last check
  // demand exactly one end.
  view.mediaEnds.clear();
  child.resize(40, 40);
  ProcessQueued();
  EXPECT_TRUE(view.mediaEnds.empty());
  view.resize(150, 150);
  ProcessQueued();
  EXPECT_EQ(view.mediaEnds, std::vector<bool>{true});
}

TEST_F(QCefViewTest, LoadAndReleaseFromAnotherThreadArriveQueuedAndReleaseEndsMedia) {
  RecordingView view(nullptr, QSize(100, 100));
  int loaded = 0, closed = 0;
  QObject::connect(&view, &QCefView::_loaded, [&] { ++loaded; });
  QObject::connect(&view, &QCefView::_closed, [&] { ++closed; });
  // Both calls come from a thread that is not the widget's. The join below makes the plain
  // counters and the vector safe to read without a lock.
  std::thread core([&] {
    view.OnLoaded();
    view.OnRelease();
  });
  core.join();
  EXPECT_TRUE(view.mediaEnds.empty()) << "the slots wait for the widget's thread";
  ProcessQueued();
  EXPECT_EQ(loaded, 1);
  EXPECT_EQ(closed, 1);
  // A release passes false where a resize passes true, and it ends media exactly once.
  EXPECT_EQ(view.mediaEnds, std::vector<bool>{false});
}

TEST_F(QCefViewTest, CloseEventIsOfferedToTheHostWhichMayKeepTheWidget) {
  QCefView view(nullptr, QSize(100, 100));
  view.show();
  int offered = 0;
  QObject::connect(&view, &QCefView::closeWidget, [&](QCloseEvent* event) {
    ++offered;
    // The slot has to run while the close event is still being handled, because an ignored event
    // is what makes close() answer false and leaves the widget visible.
    event->ignore();
  });
  EXPECT_FALSE(view.close());
  EXPECT_EQ(offered, 1);
  EXPECT_TRUE(view.isVisible());
}

TEST_F(QCefViewTest, BackgroundColourIsTwoLowerCaseHexDigitsPerComponent) {
  struct Row {
    unsigned char r, g, b;
    const char* sheet;
  };
  QCefView view(nullptr);
  // 49, 52 and 55 are hex 31, 34 and 37. The second row checks zero padding, where 0 becomes 00
  // and 10 becomes 0a, and the third needs letters in every digit: ab, cd, ef.
  for (Row row : {Row{49, 52, 55, "background-color:#313437;"},
                  Row{0, 10, 255, "background-color:#000aff;"},
                  Row{171, 205, 239, "background-color:#abcdef;"}}) {
    view.SetBackgroundCefColor(row.r, row.g, row.b);
    EXPECT_EQ(view.styleSheet(), QString::fromLatin1(row.sheet));
  }
  EXPECT_TRUE(QCefView::IsSupportLayers());
  // Rendering the widget shows that the sheet is really applied and not just stored. The colour
  // expected is that of the last row.
  QImage shot = view.grab().toImage();  // the style sheet paints the background
  EXPECT_EQ(shot.pixelColor(2, 2), QColor(171, 205, 239));
}

TEST_F(QCefViewTest, FocusGoesToTheCoreOnlyFromTheForegroundWindow) {
  QWidget window;
  window.resize(400, 300);
  auto* view = new QCefView(&window, QSize(200, 100));
  EXPECT_FALSE(view->setFocusToCef()) << "no core view";
  view->Create(&manager, cvwtEditor);
  Own(view->GetCefView());
  window.show();
  QApplication::setActiveWindow(&window);
  ProcessQueued();
  ASSERT_EQ(QApplication::activeWindow(), &window);
  // Checks that Qt's active window is also the native foreground window, which the focus results
  // below rely on.
  EXPECT_EQ(GetForegroundWindow(), reinterpret_cast<HWND>(window.winId()));
  EXPECT_TRUE(view->setFocusToCef());

  QWidget other;  // another window in front
  // Forces the native window into existence before it is shown and activated.
  other.winId();
  other.show();
  QApplication::setActiveWindow(&other);
  ProcessQueued();
  EXPECT_FALSE(view->setFocusToCef());

  // The first window returns to the front so that the refusal below can only come from the closing
  // core view.
  QApplication::setActiveWindow(&window);
  ProcessQueued();
  manager.DestroyCefView(view->GetCefView()->GetId());
  // The core view can still be queried after DestroyCefView because the fixture owns it.
  EXPECT_TRUE(view->GetCefView()->IsDestroy());
  EXPECT_FALSE(view->setFocusToCef()) << "a closing view";
}

TEST_F(QCefViewTest, AWidgetDeletedBeforeItsViewClosesIsCalledNoMore) {
  auto* widget = new RecordingView(nullptr, QSize(200, 100));
  widget->Create(&manager, cvwtEditor);
  CCefView* view = Own(widget->GetCefView());
  delete widget;
  // Deleting the widget clears the core view's pointer back to it. The resize and the close that
  // follow must both cope with that null.
  EXPECT_EQ(view->GetWidgetImpl(), nullptr);
  view->resizeEvent();
  manager.DestroyCefView(view->GetId());  // the close event has no widget to release
  EXPECT_TRUE(view->IsDestroy());
}

TEST_F(QCefViewTest, ReporterRecordsHandleAndSizeBeforeItsViewLoads) {
  QCefView view(nullptr, QSize(250, 125));
  auto* data = new CKelReporterData;
  data->ReporterId = 4242;
  data->Url = L"file:///nowhere/reporter.html";
  view.CreateReporter(&manager, data);  // the manager frees the data
  ASSERT_NE(view.GetCefView(), nullptr);
  Own(view.GetCefView());
  // The id comes from the reporter data, so the host can choose it in advance.
  EXPECT_EQ(view.GetCefView()->GetId(), 4242);
  EXPECT_TRUE(view.GetCefView()->IsPresentationReporter());
  EXPECT_EQ(view.cef_handle, reinterpret_cast<HWND>(view.winId()));
  EXPECT_EQ(view.cef_width, 250);
}

}  // namespace
