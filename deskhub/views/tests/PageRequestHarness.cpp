/*
 * Drives browser views from tests through one shared Core, which is created at the first SetUp and
 * torn down by a global test environment. A question to a page goes out as a process message
 * carrying a numbered token, and the reply comes back through the edition hook, which files it
 * under that token and wakes the waiting test. Page loads, host events and replies all arrive as
 * callbacks that change the Core under its lock and signal its one condition variable, so each
 * waiter tests its own condition. Opening a view follows a fixed order: create the widget, create
 * the view, wait for the load, run the script if the page has not, add child frames, then drain
 * what the page received.
 */
#include "PageRequestHarness.h"

#include <deskhub/ApplicationCEF.h>

#include "CefView_p.h"
#include "LoopbackPortal.h"
#include "bridge/ScriptText.h"
#include "host/MainMessageLoop.h"
#include "ApplicationManagerAdditional.h"
#include "ViewsRegistry.h"
#include "ViewServicesDouble.h"

#include <kel_test/TempFolder.h>
#include <kel_test/WaitUntil.h>

#include <unistd.h>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;
using namespace NSEditorApi;

namespace kel_test {
namespace {

constexpr int kLoadTimeoutMs = 15000;
// Applies to each question put to a renderer, so adding a frame or reading the console can also
// take this long before "timeout" comes back.
constexpr int kEvalTimeoutMs = 10000;

// The view's private part, for its browser (the harness is core-side test code).
struct ViewAccess : CCefView {
  // Naming the inherited member through the derived struct passes the access check, yet the
  // pointer has the base class's type, so it can be applied to any CCefView without a cast.
  static constexpr NSEditorApi::CKelRef<CCefView_Private> CCefView::*kPrivate =
      &ViewAccess::m_pInternal;
};

CefRefPtr<CefBrowser> BrowserOf(CCefView* view) {
  CCefView_Private* p = view ? (view->*ViewAccess::kPrivate).get() : nullptr;
  return p ? p->Browser() : nullptr;
}

// Turns one argument into JavaScript source text: Int(3) gives 3, Bool(true) gives true. Double(2)
// gives {double: 2}, because a bare 2 in the script could not be told from an integer.
std::string ArgumentScript(const PageArg& arg) {
  switch (arg.kind) {
    case PageArg::kText:
      return JsStringLiteral(arg.text);
    case PageArg::kInt:
      return std::to_string(arg.integer);
    case PageArg::kBool:
      return arg.flag ? "true" : "false";
    case PageArg::kDouble: {
      // 17 significant digits are enough to read back the same double. The longest result is 24
      // characters (sign, 17 digits, point, and an exponent such as e-308), so 40 bytes leave room
      // for the terminator.
      char buffer[40];
      std::snprintf(buffer, sizeof(buffer), "%.17g", arg.number);
      return std::string("{double: ") + buffer + "}";
    }
  }
  // Reached when kind holds none of the four enumerators; the argument then becomes a JavaScript
  // null.
  return "null";
}

// Everything of the running core the tests share; made at the first test.
struct Core;

// The host's side of a view. Of its callbacks just OnLoaded does anything: it raises the flag that
// WaitLoaded waits for.
class Widget : public CCefViewWidgetImpl {
 public:
  explicit Widget(Core* core) : m_core(core) {}
  void UpdateSize() override {}
  void AfterCreate() override {}
  void OnLoaded() override;
  void OnRelease() override {}
  bool loaded = false;  // under the core's lock

 private:
  Core* m_core;
};

class Listener : public CKelCefMenuEventListener {
 public:
  explicit Listener(Core* core) : m_core(core) {}
  void OnEvent(CKelCefMenuEvent* event) override;

 private:
  Core* m_core;
};

// The edition hook of the test program: takes the test renderer's answers and
// records every other name it is asked about.
class Additional : public CApplicationManagerAdditionalBase {
 public:
  explicit Additional(Core* core) : m_core(core) {}
  bool OnProcessMessage(CefRefPtr<CefBrowser>, CefProcessId, CefRefPtr<CefProcessMessage> message,
                        CCefView*) override;

 private:
  Core* m_core;
};

// State shared between the test's thread and the callbacks. The lock guards the events, tokens,
// answers and hook fields below it, and the loaded flag of each widget; the owning pointers are
// managed by the setup, opening and shutdown code without it.
struct Core {
  std::mutex lock;
  std::condition_variable changed;
  kel_test::TempFolder folder{"kel-page-requests"};
  // Initialised from folder, so it has to stay declared after it.
  fs::path root = folder.Path();
  std::unique_ptr<CKelApplicationManager> manager;
  std::unique_ptr<CApplicationCEF> application;
  std::unique_ptr<Listener> listener;
  std::unique_ptr<ViewServicesDouble> services;  // goes before the manager
  std::unique_ptr<LoopbackPortal> portal;
  std::vector<std::unique_ptr<Widget>> widgets;
  std::vector<std::unique_ptr<CCefView>> views;
  CCefView* start = nullptr;
  int pages = 0;

  std::vector<HostEvent> events;
  int nextToken = 0;
  // Replies not yet collected, keyed by the token of the question; AskRenderer removes its own
  // entry once it has read it.
  std::map<int, std::string> answers;
  std::vector<std::string> hookNames;
  std::function<bool(const std::string&)> hookAnswer;
  bool failed = false;
};

// Returns a reference to the pointer, so StartCore and the shutdown can assign through it. It is
// null before the first test and again after shutdown.
Core*& TheCore() {
  static Core* core = nullptr;
  return core;
}

void Widget::OnLoaded() {
  std::lock_guard<std::mutex> guard(m_core->lock);
  loaded = true;
  m_core->changed.notify_all();
}

// Takes over the reference that comes with the event: the shared pointer's deleter calls Release
// once the last HostEvent copy is gone. A null event is dropped without waking anyone.
void Listener::OnEvent(CKelCefMenuEvent* event) {
  if (!event) return;
  std::lock_guard<std::mutex> guard(m_core->lock);
  m_core->events.emplace_back(event, [](CKelCefMenuEvent* e) { e->Release(); });
  m_core->changed.notify_all();
}

// Replies named "kel_test_ret" carry the token at index 0 and the text at index 1; they are
// consumed here and kept out of hookNames. Other names are recorded and then put to the test's
// answer function, with false when none is set.
bool Additional::OnProcessMessage(CefRefPtr<CefBrowser>, CefProcessId,
                                  CefRefPtr<CefProcessMessage> message, CCefView*) {
  const std::string name = message ? message->GetName().ToString() : std::string();
  std::unique_lock<std::mutex> guard(m_core->lock);
  if (name == "kel_test_ret") {
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    m_core->answers[args->GetInt(0)] = args->GetString(1).ToString();
    m_core->changed.notify_all();
    return true;
  }
  m_core->hookNames.push_back(name);
  std::function<bool(const std::string&)> answer = m_core->hookAnswer;
  // The answer function runs on a copy and without the lock. It may call harness functions such as
  // HookNames, which take the same non-recursive mutex and would otherwise deadlock.
  guard.unlock();
  return answer && answer(name);
}

// Shuts the core down at the end of the program, after every test.
class Shutdown : public ::testing::Environment {
 public:
  // Does nothing if no test started the core. Otherwise it first closes the views by running the
  // message loop, then destroys the objects in dependency order, the services ahead of the manager
  // they were built on.
  void TearDown() override {
    Core* core = TheCore();
    if (!core) return;
    if (core->application) {
      CKelApplicationManager* manager = core->manager.get();
      // Posted before RunMessageLoop is entered, because that call holds this thread; the
      // destruction is then handled from inside the loop.
      client::MainMessageLoop::Get()->PostCallback(
          [manager] { manager->DestroyCefView(-1, true); });
      bool started = false;
      core->application->RunMessageLoop(started);
      core->application->Close();
    }
    core->services.reset();
    core->application.reset();
    core->manager.reset();
    core->views.clear();  // the host deletes its views, never the core
    core->widgets.clear();
    // Drops the event references still queued, while the Core that holds them exists.
    core->events.clear();
    core->portal.reset();
    delete core;
    TheCore() = nullptr;
  }
};

::testing::Environment* const g_shutdown = ::testing::AddGlobalTestEnvironment(new Shutdown);

// The flag is tested before sleeping, so a page that finished loading before this call is not
// missed. False means the time ran out.
bool WaitLoaded(Core* core, Widget* widget) {
  std::unique_lock<std::mutex> guard(core->lock);
  return core->changed.wait_for(guard, std::chrono::milliseconds(kLoadTimeoutMs),
                                [&] { return widget->loaded; });
}

// Writes a fresh file for each call, page1.html, then page2.html, so no view gets another's page.
// The loaded mark is set ahead of the script, so a script that throws midway still counts as run
// and FinishOpen does not run it again. The script must not contain a closing script tag, which
// would end the element early.
std::string LocalPageUrl(Core* core, const std::string& script) {
  fs::path page =
      core->root / "data" / "pages" / ("page" + std::to_string(++core->pages) + ".html");
  fs::create_directories(page.parent_path());
  // The stream is a temporary, closed at the end of this statement, so the page is fully written
  // before its address is handed out.
  std::ofstream(page) << "<html><body><script>window.__kelPageLoaded = true;\n"
                      << script << "\n</script></body></html>\n";
  return "file://" + page.string();
}

// Publishes the Core before initialising it, so a failed start is remembered: later tests find it
// with failed set and stop at once instead of starting the browser host again.
Core* StartCore() {
  Core* core = new Core;
  TheCore() = core;
  fs::create_directories(core->root / "data");
  core->manager = std::make_unique<CKelApplicationManager>();
  // Set before Init_CEF, so the temporary folder is already in place when the browser host starts.
  core->manager->m_oSettings.SetUserDataPath((core->root / "data").wstring());
  core->application = std::make_unique<CApplicationCEF>();
  // A writable array, since argv takes non-const char pointers; static, so it outlives this call.
  static char program[] = "host";
  char* argv[] = {program, nullptr};
  if (core->application->Init_CEF(core->manager.get(), 1, argv) != 0) {
    core->failed = true;
    return core;
  }
  core->listener = std::make_unique<Listener>(core);
  core->manager->SetEventListener(core->listener.get());
  core->services = std::make_unique<ViewServicesDouble>(core->manager.get());
  core->services->SetEditionHook(std::make_unique<Additional>(core));
  return core;
}

}  // namespace

PageArg PageArg::Text(const std::string& value) {
  PageArg a;
  a.kind = kText;
  a.text = value;
  return a;
}

PageArg PageArg::Int(int value) {
  PageArg a;
  a.kind = kInt;
  a.integer = value;
  return a;
}

PageArg PageArg::Double(double value) {
  PageArg a;
  a.kind = kDouble;
  a.number = value;
  return a;
}

PageArg PageArg::Bool(bool value) {
  PageArg a;
  a.kind = kBool;
  a.flag = value;
  return a;
}

namespace {

// Sends a question to the view's renderer and blocks until the reply with the same token arrives.
// Failures come back as text, so callers must tell "error: ..." and "timeout" from real answers.
// The caller must not hold the core's lock, which is taken here.
std::string AskRenderer(CCefView* view, const std::string& name,
                        const std::vector<std::string>& texts) {
  CefRefPtr<CefBrowser> browser = BrowserOf(view);
  if (!browser) return "error: no browser";
  Core* core = TheCore();
  int token;
  {
    std::lock_guard<std::mutex> guard(core->lock);
    token = ++core->nextToken;
  }
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
  message->GetArgumentList()->SetInt(0, token);
  // Index 0 holds the token, so the texts start at 1: Eval sends token, frame, code.
  for (size_t i = 0; i < texts.size(); ++i) message->GetArgumentList()->SetString(i + 1, texts[i]);
  if (!browser->SendProcessMessage(PID_RENDERER, message)) return "error: not sent";
  std::unique_lock<std::mutex> guard(core->lock);
  // After a timeout a late reply is stored under its own token, which is not reused, so it cannot
  // pass for the answer to a later question.
  if (!core->changed.wait_for(guard, std::chrono::milliseconds(kEvalTimeoutMs),
                              [&] { return core->answers.count(token) > 0; }))
    return "timeout";
  std::string answer = core->answers[token];
  core->answers.erase(token);
  return answer;
}

}  // namespace

void PageRequestHarness::SetUp() {
  Core* core = TheCore() ? TheCore() : StartCore();
  ASSERT_FALSE(core->failed) << "the browser host did not start";
  if (!core->start) {
    // Open for the whole program, so the message loop never sees its last window
    // go between tests.
    core->start = OpenLocalView(kPlainView, "");
    ASSERT_NE(core->start, nullptr) << "the start page did not load";
  }
  // Events from opening the start page, or left over from an earlier test, must not reach this
  // one.
  TakeEvents();
  std::lock_guard<std::mutex> guard(core->lock);
  core->hookNames.clear();
  core->hookAnswer = nullptr;
}

// Closed views stay in the list until shutdown, so the loop also meets views of earlier tests; the
// id and IsDestroy checks skip those already gone. The start view is spared.
void PageRequestHarness::TearDown() {
  Core* core = TheCore();
  if (!core || !core->manager) return;
  for (auto& view : core->views)
    if (view.get() != core->start && view->GetId() > 0 && !view->IsDestroy())
      core->manager->DestroyCefView(view->GetId(), true);
  TakeEvents();
  std::lock_guard<std::mutex> guard(core->lock);
  core->hookAnswer = nullptr;
}

CKelApplicationManager& PageRequestHarness::Manager() {
  return *TheCore()->manager;
}

ViewServicesDouble& PageRequestHarness::Services() {
  return *TheCore()->services;
}

std::wstring PageRequestHarness::DataFolder() {
  return TheCore() ? (TheCore()->root / "data").wstring() : std::wstring();
}

// The script goes into the file and is also passed on, so FinishOpen can run it if the file's copy
// did not. The address is widened byte by byte, which presumes an ASCII path.
CCefView* PageRequestHarness::OpenLocalView(ViewKind kind, const std::string& script,
                                            const std::vector<Frame>& frames) {
  Core* core = TheCore();
  std::string url = LocalPageUrl(core, script);
  return OpenView(kind, std::wstring(url.begin(), url.end()), script, frames);
}

CCefView* PageRequestHarness::OpenView(ViewKind kind, const std::wstring& url,
                                       const std::string& script,
                                       const std::vector<Frame>& frames) {
  Core* core = TheCore();
  core->widgets.push_back(std::make_unique<Widget>(core));
  Widget* widget = core->widgets.back().get();
  CCefView* view = kind == kEditorView
                       ? static_cast<CCefView*>(core->manager->CreateCefEditor(widget))
                       : core->manager->CreateCefView(widget);
  if (!view) return nullptr;
  // Owned from here on, even if the page then fails to load, so TearDown still closes the view
  // when the caller gets null.
  core->views.emplace_back(view);
  widget->m_pCefView = view;
  view->load(url);
  return FinishOpen(view, widget, script, frames) ? view : nullptr;
}

// The server is started at the first request for an address and then kept until shutdown.
std::wstring PageRequestHarness::PortalUrl(const std::string& path) {
  Core* core = TheCore();
  if (!core->portal) core->portal = std::make_unique<LoopbackPortal>();
  const std::string url = core->portal->Url(path);
  return std::wstring(url.begin(), url.end());
}

CCefView* PageRequestHarness::OpenReporterView(CKelReporterData* data, const std::string& script) {
  Core* core = TheCore();
  const std::string address = LocalPageUrl(core, script);
  const std::wstring url(address.begin(), address.end());
  // The reporter view gets its address through data, not through a load call, so this must be set
  // before the view is created.
  data->Url = url;
  core->widgets.push_back(std::make_unique<Widget>(core));
  Widget* widget = core->widgets.back().get();
  // An id of 0 or more is kept. A negative one is replaced by the next from the registry, under
  // its lock: with lastId at 7 the view gets 8 and lastId becomes 8.
  if (data->ReporterId < 0) {
    // The id a page's "on_start_reporter" would have drawn.
    CViewsRegistry& registry = core->services->Views();
    std::lock_guard<std::recursive_mutex> guard(registry.lock);
    data->ReporterId = ++registry.lastId;
  }
  CCefView* view = core->manager->CreateCefPresentationReporter(widget, data);
  if (!view) return nullptr;
  core->views.emplace_back(view);
  widget->m_pCefView = view;
  return FinishOpen(view, widget, script, {}) ? view : nullptr;
}

// The widget comes as void* because its type lives in this source file's unnamed namespace, where
// the header cannot name it. The handle must point to a Widget.
bool PageRequestHarness::FinishOpen(CCefView* view, void* widgetHandle, const std::string& script,
                                    const std::vector<Frame>& frames) {
  Core* core = TheCore();
  Widget* widget = static_cast<Widget*>(widgetHandle);
  if (!WaitLoaded(core, widget)) {
    ADD_FAILURE() << "the page did not load";
    return false;
  }
  // A page whose own file did not run gets its script here.
  if (!script.empty())
    Eval(
        view, "",
        "if (window.__kelPageLoaded !== true) { window.__kelPageLoaded = true;\n" + script + "\n}");
  for (const Frame& frame : frames)
    if (!AddFrame(view, frame)) return false;
  Received(view);  // what the page got while it opened is not the test's
  return true;
}

bool PageRequestHarness::AddFrame(CCefView* view, const Frame& frame) {
  const std::string id = AskRenderer(view, "kel_test_add_frame", {frame.name, frame.url});
  // A created frame is answered by its identifier, so digits alone mean success: "12" passes,
  // while an empty text, "timeout" and "error: no browser" do not.
  return !id.empty() && id.find_first_not_of("0123456789") == std::string::npos;
}

CCefView_Private* PageRequestHarness::PrivateOf(CCefView* view) {
  return view ? (view->*ViewAccess::kPrivate).get() : nullptr;
}

int64_t PageRequestHarness::FrameIdOf(CCefView* view, const std::string& frame) {
  CefRefPtr<CefBrowser> browser = BrowserOf(view);
  CefRefPtr<CefFrame> found = !browser        ? nullptr
                              : frame.empty() ? browser->GetMainFrame()
                                              : browser->GetFrame(frame);
  return found ? found->GetIdentifier() : -1;
}

CCefView* PageRequestHarness::StartView() {
  return TheCore() ? TheCore()->start : nullptr;
}

std::string PageRequestHarness::Eval(CCefView* view, const std::string& frame,
                                     const std::string& code) {
  return AskRenderer(view, "kel_test_eval", {frame, code});
}

// Builds the call as source text: Int(3) and Bool(true) become the list [3, true]. The name is
// quoted by JsStringLiteral, so quotes in it cannot break the script.
void PageRequestHarness::Send(CCefView* view, const std::string& frame, const std::string& name,
                              const std::vector<PageArg>& args) {
  std::string list;
  for (const PageArg& arg : args) list += (list.empty() ? "" : ", ") + ArgumentScript(arg);
  std::string sent =
      Eval(view, frame, "window.__kelTest.send(" + JsStringLiteral(name) + ", [" + list + "])");
  EXPECT_EQ(sent, "true") << "the page could not send " << name;
}

// Empties the queue first, so what is found afterwards belongs to this request. A different sender
// may send it, but the event must still carry the id of view. The closing check looks at what is
// queued at that moment and does not wait for late events.
HostEvent PageRequestHarness::SendExpecting(CCefView* view, const std::string& name,
                                            const std::vector<PageArg>& args, int type,
                                            CCefView* sender) {
  TakeEvents();
  Send(sender ? sender : view, "", name, args);
  HostEvent event;
  if (type) {
    event = WaitEvent(type);
    EXPECT_NE(event, nullptr) << "no event " << type;
    if (event) {
      EXPECT_EQ(event->GetSenderId(), view->GetId());
    }
  }
  for (const HostEvent& other : TakeEvents())
    ADD_FAILURE() << "unexpected event " << other->GetType();
  return event;
}

std::vector<HostEvent> PageRequestHarness::TakeEvents() {
  Core* core = TheCore();
  std::vector<HostEvent> taken;
  if (!core) return taken;
  std::lock_guard<std::mutex> guard(core->lock);
  // Swapping empties the queue and hands over its events in one step, so none arriving meanwhile
  // is lost or returned twice.
  taken.swap(core->events);
  return taken;
}

HostEvent PageRequestHarness::WaitEvent(int type, int timeoutMs) {
  Core* core = TheCore();
  std::unique_lock<std::mutex> guard(core->lock);
  HostEvent found;
  // The condition itself removes the match, which works because wait_for stops calling it once it
  // returns true. Other events keep their order: from types 5, 7, 5, waiting for 7 leaves 5, 5. A
  // timeout returns null.
  core->changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
    for (auto it = core->events.begin(); it != core->events.end(); ++it) {
      if ((*it)->GetType() != type) continue;
      found = *it;
      core->events.erase(it);
      return true;
    }
    return false;
  });
  return found;
}

std::string PageRequestHarness::Seen(CCefView* view, const std::string& frame) {
  return Eval(view, frame, "JSON.stringify(window.__kelTest.seen)");
}

bool PageRequestHarness::WaitSeen(CCefView* view, const std::string& frame,
                                  const std::string& needle, int timeoutMs) {
  return kel_test::WaitUntil(
      [&] { return Seen(view, frame).find(needle) != std::string::npos; }, timeoutMs);
}

std::string PageRequestHarness::Console(CCefView* view) {
  return AskRenderer(view, "kel_test_console", {});
}

std::string PageRequestHarness::Received(CCefView* view) {
  return AskRenderer(view, "kel_test_received", {});
}

// Each Received call empties the renderer's record, so the pieces are gathered in *received, which
// must not be null. Text already there counts towards the match, so pass an empty string to look
// at new messages alone.
bool PageRequestHarness::WaitReceived(CCefView* view, const std::string& needle,
                                      std::string* received, int timeoutMs) {
  return kel_test::WaitUntil(
      [&] {
        *received += Received(view);
        return received->find(needle) != std::string::npos;
      },
      timeoutMs);
}

void PageRequestHarness::Apply(CCefView* view, CKelMenuEvent* event) {
  if (view) view->Apply(event);
}

std::vector<std::string> PageRequestHarness::HookNames() {
  std::lock_guard<std::mutex> guard(TheCore()->lock);
  return TheCore()->hookNames;
}

// A hook call already under way finishes with the function it copied; later ones use the new
// function. An empty function restores the default answer, false.
void PageRequestHarness::SetHookAnswer(std::function<bool(const std::string&)> answer) {
  std::lock_guard<std::mutex> guard(TheCore()->lock);
  TheCore()->hookAnswer = std::move(answer);
}

}  // namespace kel_test
