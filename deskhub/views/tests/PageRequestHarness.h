// Round trips between pages in real renderer processes and a test host.
//
// The fixture starts the core once per test program (the manager, the browser host
// with its UI thread, renderers that are the product's renderer app plus the test
// natives of request_renderer_main.cpp) and shuts it down at the end. A test opens
// views whose page is a small local file (file:// under the user-data folder) or a
// remote address, makes a frame of the page send any request, and watches:
//  - the host's listener: every event, with its sender id, in arrival order;
//  - the page: the callbacks it recorded in window.__kelTest.seen and its console;
//  - the edition hook: the names it was asked about, and what it answers.
//
// Ordering: Send returns once the dispatcher has handled the request (the page's
// next message, the answer to the script that sent it, travels behind it), so the
// events a row raises at once are already queued. Replies to the page travel ahead
// of the next Eval, so Seen right after Send shows what a synchronous reply did.
//
// Threads: the test's thread is the host's main thread. Views opened in a test are
// closed when it ends and deleted when the program ends. Test programs only.
#pragma once

#include <deskhub/ApplicationManager.h>
#include <deskhub/CefView.h>
#include <deskhub/MenuEvents.h>

#include "ViewServicesDouble.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class CCefView_Private;

namespace kel_test {

// One positional argument of a request, typed as the page sends it.
struct PageArg {
  enum Kind { kText, kInt, kDouble, kBool } kind = kText;
  std::string text;  // UTF-8
  int integer = 0;
  double number = 0;
  bool flag = false;

  static PageArg Text(const std::string& value);
  static PageArg Int(int value);
  static PageArg Double(double value);
  static PageArg Bool(bool value);
};

// An event as the host's listener got it; holds the listener's reference.
typedef std::shared_ptr<NSEditorApi::CKelCefMenuEvent> HostEvent;

// The record of an event as its type; null when it has none or another type.
template <typename Record>
Record* RecordOf(const HostEvent& event) {
  return event ? dynamic_cast<Record*>(event->GetData()) : nullptr;
}

// One row of a table of requests: the name, what to prepare (the view's state) and
// the arguments to send, the event the host gets (0 for none), and what to check
// afterwards (either function may be empty).
template <typename Fixture>
struct RequestRow {
  const char* name;
  std::function<std::vector<PageArg>(Fixture&, CCefView*)> prepare;
  int event;
  std::function<void(Fixture&, CCefView*, const HostEvent&)> check;
};

template <typename Fixture>
void PrintTo(const RequestRow<Fixture>& row, std::ostream* out) {
  *out << row.name;
}

// Test names of a table: the request names.
struct RequestRowName {
  template <typename Row>
  std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
    return info.param.name;
  }
};

class PageRequestHarness : public ::testing::Test {
 public:
  enum ViewKind { kPlainView, kEditorView };

  // A child frame of the page's main frame: its name and address.
  struct Frame {
    std::string name;
    std::string url;
  };

 protected:
  void SetUp() override;
  // Closes the views the test opened and drops the events it did not take.
  void TearDown() override;

 public:
  CKelApplicationManager& Manager();
  // The services the views get: the manager's own, with the harness's edition hook.
  ViewServicesDouble& Services();
  // The folder the core keeps its user data in; local pages live under it.
  static std::wstring DataFolder();

  // A view whose page is a local file with script (run once the page is loaded),
  // plus the child frames named. Waits until the page has loaded; null on timeout.
  CCefView* OpenLocalView(ViewKind kind, const std::string& script = std::string(),
                          const std::vector<Frame>& frames = {});
  // A view that loads url (the host configures a portal this way); see PortalUrl.
  CCefView* OpenView(ViewKind kind, const std::wstring& url,
                     const std::string& script = std::string(),
                     const std::vector<Frame>& frames = {});
  // The address of path on the test's portal, a loopback HTTP server that answers
  // every address with a small page.
  std::wstring PortalUrl(const std::string& path);
  // A presentation reporter view for data (taken over), its page a local file.
  CCefView* OpenReporterView(CKelReporterData* data, const std::string& script = std::string());
  // Adds a child frame of the main frame in the page; false when the page refused.
  bool AddFrame(CCefView* view, const Frame& frame);
  // The first plain view, open for the whole program: the manager's main view.
  CCefView* StartView();
  // The view's private part, for setting up and checking its state.
  static CCefView_Private* PrivateOf(CCefView* view);
  // The identifier of a frame ("" main) as the browser process knows it; -1 when none.
  static int64_t FrameIdOf(CCefView* view, const std::string& frame = std::string());

  // Runs code in a frame of the page ("" is the main frame) and answers its value
  // as text, "error: ..." when it threw, "timeout" when no answer came.
  std::string Eval(CCefView* view, const std::string& frame, const std::string& code);
  // Makes the frame send the request name with args through window.__kelTest.send.
  void Send(CCefView* view, const std::string& frame, const std::string& name,
            const std::vector<PageArg>& args = {});

  // Sends the request from the main frame of view and answers the event of the type
  // (0: none), which must come with view as sender and alone.
  HostEvent SendExpecting(CCefView* view, const std::string& name, const std::vector<PageArg>& args,
                          int type, CCefView* sender = nullptr);

  // Every event the listener got since the last take, oldest first.
  std::vector<HostEvent> TakeEvents();
  // The first event of the type, taken out of the queue; waits up to timeoutMs.
  HostEvent WaitEvent(int type, int timeoutMs = 5000);

  // JSON text of window.__kelTest.seen of the frame.
  std::string Seen(CCefView* view, const std::string& frame = std::string());
  // Waits until Seen contains needle; false on timeout.
  bool WaitSeen(CCefView* view, const std::string& frame, const std::string& needle,
                int timeoutMs = 5000);
  // Every console line of the page so far, '\n' after each.
  std::string Console(CCefView* view);
  // The messages the page's renderer got from the browser process since the last
  // call, as a JSON array of [name, arg, ...].
  std::string Received(CCefView* view);
  // Appends what the page receives to *received until it holds needle; false on timeout.
  bool WaitReceived(CCefView* view, const std::string& needle, std::string* received,
                    int timeoutMs = 10000);

  // The host's answer: CCefView::Apply with one reference of event.
  void Apply(CCefView* view, NSEditorApi::CKelMenuEvent* event);

  // The names the edition hook was asked about (the harness's own excluded).
  std::vector<std::string> HookNames();
  // What the edition hook answers from now on for a name; false by default.
  void SetHookAnswer(std::function<bool(const std::string& name)> answer);

 private:
  // Waits until the new view's page has loaded, then runs script and adds frames.
  bool FinishOpen(CCefView* view, void* widget, const std::string& script,
                  const std::vector<Frame>& frames);
};

}  // namespace kel_test
