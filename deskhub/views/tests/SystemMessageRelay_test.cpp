// The relay of system messages between pages and the start page while the host deletes
// the start page: on the relaying thread itself (from inside a page's call), and on the
// host's own thread while pages keep asking.
#include "RecordingPage.h"

#include "MainView.h"
#include "ViewServices.h"

#include <kel_test/WaitUntil.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace kel_test;

namespace {

// A recording browser that runs some work of the host's, once, when its renderer is
// first sent a message: the host acting on its own thread in the middle of the relay.
class InterruptingBrowser : public RecordingBrowser {
 public:
  using RecordingBrowser::RecordingBrowser;
  void OnFirstSend(std::function<void()> work) { m_work = std::move(work); }
  bool SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) override {
    std::function<void()> work;
    work.swap(m_work);
    if (work) work();
    return RecordingBrowser::SendProcessMessage(target, message);
  }

 private:
  std::function<void()> m_work;
};

class SystemMessageRelay : public RecordedRequests {
 protected:
  void Ask(CCefView* view, const std::string& message, const std::string& text) {
    Run(PageLifecycleRequests(), view, "send_system_message", [&](CefListValue& args) {
      args.SetString(0, message);
      args.SetString(1, text);
    });
  }
  // The host deletes a view of the fixture's.
  void Delete(CCefView* view) {
    for (size_t i = 0; i < m_views.size(); ++i) {
      if (m_views[i] != view) continue;
      m_views.erase(m_views.begin() + i);
      m_browsers.erase(m_browsers.begin() + i);
      break;
    }
    delete view;
  }
  static void GiveBrowser(CCefView* view, CefRefPtr<CefBrowser> browser) {
    CCefView_Private* p = CCefView_Private::Of(view);
    std::lock_guard<std::mutex> guard(p->m_lock);
    p->m_pBrowser = browser;
  }
};

// The start page answers; while the asking page is told, the host deletes the start page.
// The relay then still asks the next question of the start page it holds, never of freed
// memory.
TEST_F(SystemMessageRelay, TheStartPageDeletedWhileAnAnswerIsRelayedIsNotReachedFreed) {
  CCefView* start = AddView(false);
  CCefView* first = AddView(true);
  CCefView* second = AddView(true);
  Ask(first, "first question", "a");
  Ask(second, "second question", "b");
  CefRefPtr<InterruptingBrowser> asker = new InterruptingBrowser("file:///page.html");
  GiveBrowser(first, asker);
  asker->OnFirstSend([&] { Delete(start); });
  Ask(start, "first answer", "");
  ASSERT_NE(asker->LastSent("send_system_message"), nullptr);
  EXPECT_EQ(asker->LastSent("send_system_message")->GetArgumentList()->GetString(0).ToString(),
            "first answer");
  EXPECT_FALSE(MainViewOf(NSViewServices::Of(&m_manager)));
  GiveBrowser(first, nullptr);
}

// Pages keep asking on the browser's thread while the host makes and deletes start pages on
// its own: each question reaches a start page that is whole, or none.
TEST_F(SystemMessageRelay, QuestionsWhileTheHostDeletesStartPagesReachNoneFreed) {
  CCefView* asker = AddView(true);
  std::atomic<bool> stop{false};
  std::atomic<int> asked{0};
  std::thread pages([&] {
    while (!stop) {
      Ask(asker, "question", "q");
      ++asked;
    }
  });
  // The deletions begin once the questions do, however busy the machine.
  EXPECT_TRUE(kel_test::WaitUntil([&] { return asked > 0; }, 120000));
  for (int round = 0; round < 1000; ++round) {
    CCefView* start = m_manager.CreateCefView(nullptr);
    GiveBrowser(start, new RecordingBrowser("file:///start.html"));
    if (round % 8 == 0) std::this_thread::yield();
    delete start;
  }
  stop = true;
  pages.join();
  EXPECT_GT(asked.load(), 0);
  EXPECT_FALSE(MainViewOf(NSViewServices::Of(&m_manager)));
}

// Late, early and repeated start pages: the questions pages ask wait in the start page's
// queue, which owns their texts; an answer takes the oldest, which is freed once its
// asker was told, and the questions left are freed with the start page.
struct LateAnswerRow {
  const char* name;
  const char* owner;
  int askers;
  int answers;
  int deletedAsker;  // the asker the host deletes before the answers, or -1
  bool deleteStart;  // the host deletes the start page before it answered all
};

class LateSystemMessageAnswers : public SystemMessageRelay,
                                 public ::testing::WithParamInterface<LateAnswerRow> {
 protected:
  // The texts of each relay message the browser got, "message|text".
  static std::vector<std::string> Relayed(RecordingBrowser& browser) {
    std::vector<std::string> relayed;
    for (const CefRefPtr<CefProcessMessage>& sent : browser.Sent())
      if (sent->GetName().ToString() == "send_system_message")
        relayed.push_back(sent->GetArgumentList()->GetString(0).ToString() + "|" +
                          sent->GetArgumentList()->GetString(1).ToString());
    return relayed;
  }
};

const char kQueueOwns[] =
    "the start page's queue owns each question's text until its answer is passed on, or "
    "until the start page is deleted";

const LateAnswerRow kLateAnswerRows[] = {
    {"AnsweredLateAfterMoreQuestions", kQueueOwns, 7, 7, -1, false},
    {"AnsweredTwice", kQueueOwns, 1, 2, -1, false},
    {"NeverAnswered", kQueueOwns, 3, 0, -1, false},
    {"AnsweredAfterTheAskerWasDeleted", kQueueOwns, 3, 3, 0, false},
    {"StartPageDeletedBeforeItAnswered", kQueueOwns, 3, 1, -1, true},
};

TEST_P(LateSystemMessageAnswers, EachAskerIsToldItsOwnAnswerOnce) {
  const LateAnswerRow& row = GetParam();
  RecordProperty("owner", row.owner);
  CCefView* start = AddView(false);
  CefRefPtr<RecordingBrowser> startBrowser = BrowserOf(start);
  std::vector<CCefView*> askers;
  for (int i = 0; i < row.askers; ++i) {
    askers.push_back(AddView(true));
    Ask(askers.back(), "question " + std::to_string(i), "text " + std::to_string(i));
  }
  if (row.deletedAsker >= 0) {
    Delete(askers[static_cast<size_t>(row.deletedAsker)]);
    askers[static_cast<size_t>(row.deletedAsker)] = nullptr;
  }
  for (int n = 0; n < row.answers; ++n) Ask(start, "answer " + std::to_string(n), "");
  if (row.deleteStart) Delete(start);
  for (int i = 0; i < row.askers; ++i) {
    if (!askers[static_cast<size_t>(i)]) continue;
    std::vector<std::string> expected;
    if (i < row.answers)
      expected.push_back("answer " + std::to_string(i) + "|text " + std::to_string(i));
    EXPECT_EQ(Relayed(*BrowserOf(askers[static_cast<size_t>(i)])), expected) << "asker " << i;
  }
  // The start page is asked each question once, the next after each answer.
  std::vector<std::string> asked;
  for (int i = 0; i < std::min(row.askers, row.answers + 1); ++i)
    asked.push_back("question " + std::to_string(i) + "|");
  EXPECT_EQ(Relayed(*startBrowser), asked);
}

INSTANTIATE_TEST_SUITE_P(EveryWayOfAnswering, LateSystemMessageAnswers,
                         ::testing::ValuesIn(kLateAnswerRows),
                         [](const ::testing::TestParamInfo<LateAnswerRow>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
