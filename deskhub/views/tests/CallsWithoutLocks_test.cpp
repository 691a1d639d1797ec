// The core calls pages with no lock of its own held: a page that answers at once, on
// another thread, while the core waits for its message to go out must find every lock
// free. Held locks show as a test program that never ends, which the watchdog turns
// into a failure.
#include "RecordingPage.h"

#include <kel_test/FinishesWithin.h>

#include <functional>
#include <mutex>
#include <thread>

using namespace kel_test;

namespace {

const int kSeconds = 20;

// A recording browser that, the first time a message reaches its renderer, has another
// thread do some work and waits for it, as a page answering at once would.
class AnsweringBrowser : public RecordingBrowser {
 public:
  using RecordingBrowser::RecordingBrowser;
  void AnswerOnce(std::function<void()> work) {
    std::lock_guard<std::mutex> guard(m_answerLock);
    m_answer = std::move(work);
  }
  bool SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) override {
    std::function<void()> work;
    {
      std::lock_guard<std::mutex> guard(m_answerLock);
      work.swap(m_answer);
    }
    if (work) std::thread(work).join();
    return RecordingBrowser::SendProcessMessage(target, message);
  }

 private:
  std::mutex m_answerLock;
  std::function<void()> m_answer;
};

// A client, so that host events reach the view's browser.
class BareClient : public CefClient {};

class CallsWithoutLocks : public RecordedRequests {
 protected:
  // The view's browser becomes one that answers.
  AnsweringBrowser* Answering(CCefView* view) {
    CefRefPtr<AnsweringBrowser> browser = new AnsweringBrowser("file:///page.html");
    CCefView_Private* p = CCefView_Private::Of(view);
    p->m_pBrowser = browser;
    p->m_pClient = new BareClient();
    for (size_t i = 0; i < m_views.size(); ++i)
      if (m_views[i] == view) m_browsers[i] = browser;
    return browser.get();
  }
  void TearDown() override {
    for (CCefView* view : m_views) CCefView_Private::Of(view)->m_pClient = nullptr;
    RecordedRequests::TearDown();
  }
  void SendSystemMessage(CCefView* view, const std::string& message, const std::string& text) {
    Run(PageLifecycleRequests(), view, "send_system_message", [&](CefListValue& args) {
      args.SetString(0, message);
      args.SetString(1, text);
    });
  }
  // The arguments of every "send_system_message" the view's renderer got, joined.
  std::vector<std::string> SystemMessages(CCefView* view) {
    std::vector<std::string> out;
    for (const auto& message : BrowserOf(view)->Sent()) {
      if (message->GetName().ToString() != "send_system_message") continue;
      CefRefPtr<CefListValue> args = message->GetArgumentList();
      std::string joined = args->GetString(0).ToString();
      if (args->GetSize() > 1) joined += "|" + args->GetString(1).ToString();
      out.push_back(joined);
    }
    return out;
  }
};

TEST_F(CallsWithoutLocks, StartPageIsAskedWhileAnotherPageAsksToo) {
  CCefView* start = AddView(false);
  CCefView* first = AddView(true);
  CCefView* second = AddView(true);
  AnsweringBrowser* startPage = Answering(start);
  startPage->AnswerOnce([&] { SendSystemMessage(second, "second question", "b"); });
  FinishesWithin(
      kSeconds, [&] { SendSystemMessage(first, "first question", "a"); },
      "a system message relayed while another page asks");
  EXPECT_EQ(SystemMessages(start), std::vector<std::string>{"first question"});
  // The answers go to the pages in the order they asked; the next question follows.
  SendSystemMessage(start, "first answer", "");
  EXPECT_EQ(SystemMessages(first), std::vector<std::string>{"first answer|a"});
  EXPECT_EQ(SystemMessages(start),
            (std::vector<std::string>{"first question", "second question"}));
  SendSystemMessage(start, "second answer", "");
  EXPECT_EQ(SystemMessages(second), std::vector<std::string>{"second answer|b"});
}

TEST_F(CallsWithoutLocks, StartPageHearsTheRecentListWhileItReadsTheList) {
  CCefView* start = AddView(false);
  AnsweringBrowser* startPage = Answering(start);
  IViewServices* services = NSViewServices::Of(&m_manager);
  ASSERT_NE(services, nullptr);
  std::wstring read;
  startPage->AnswerOnce([&] { services->RecentPath(false, 0, &read); });
  FinishesWithin(
      kSeconds, [&] { services->AddRecent(L"/docs/report.docx", 65, L"", L"", L"", 0); },
      "a recent list sent while the start page reads it");
  EXPECT_NE(read.find(L"report.docx"), std::wstring::npos);
  CefRefPtr<CefProcessMessage> list = startPage->LastSent("onlocaldocument_sendrecents");
  ASSERT_NE(list, nullptr);
  EXPECT_NE(list->GetArgumentList()->GetString(0).ToString().find("report.docx"),
            std::string::npos);
}

}  // namespace
