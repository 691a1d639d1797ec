// Every place of the core that starts a thread, driven with no thread to be had (as under a
// process limit): the request fails visibly (or is done on the caller's thread) and the process
// lives. Each row runs in a forked child, so an abort or a hang is seen as that row's.
#include <deskhub/ApplicationManager.h>
#include <deskhub/MenuEvents.h>

#include "bridge/NativeViewer.h"
#include "docservices/EcmaEncryption.h"
#include "docservices/FileConverterFromEditor.h"
#include "host/AsyncFileReader.h"
#include "manager/ApplicationManager_p.h"
#include "views/DownloadFilesAborted_p.h"
#include "views/TextDocxConverter.h"
#include "views/tests/ApplyTestSupport.h"

#include <tessel/File.h>
#include <tessel/Threads.h>
#include <tessel/ZipBuffer.h>

#include <cef/cef_callback.h>

#include <kel_test/FailingThreadStarts.h>
#include <kel_test/FileBytes.h>
#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>
#include <kel_test/TestData.h>
#include <kel_test/WriteFaults.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace NSEditorApi;

// What a row's child answers.
enum Outcome : int {
  // The parent reads these from the same int that can also be kChildCrashed or kChildHung, so a
  // new outcome needs a value distinct from both.
  kFailedVisibly = 0,  // or done on the caller's thread, as the row says
  kNotVisible = 1,     // the request neither failed visibly nor was done
  kNoStartRefused = 2  // the row never reached a thread start: it proves nothing
};

std::wstring Wide(const fs::path& path) {
  return NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(path.string());
}

// A manager over the folder, with a start page (id 4) whose browser records the answers.
struct Core {
  // The view gets id 4 here, is registered under key 4 below, and AskScript puts 4 in its records.
  // The three must agree for an answer to reach this browser.
  explicit Core(const fs::path& root)
      : view(nullptr, 4), browser(new apply_testing::RecordingBrowser()) {
    manager.m_oSettings.SetUserDataPath(Wide(root));
    manager.m_oSettings.useSystemFonts = false;
    view.SetAppManager(&manager);
    view.Attach(browser);
    manager.m_pInternal->m_oViews.views[4] = &view;
  }
  // The map holds a raw pointer to the member view, and members are destroyed in reverse order,
  // the view before the manager. Emptying the map first keeps the manager's destructor from
  // meeting a dead view.
  ~Core() { manager.m_pInternal->m_oViews.views.clear(); }

  void AskScript(const std::wstring& url, const fs::path& destination) {
    auto* record = new CKelEditorScript();
    record->put_Url(url);
    record->put_Destination(Wide(destination));
    record->put_Id(4);
    record->put_FrameId(9);
    auto* event = new CKelMenuEvent(MenuEventType::LoadScript);
    event->SetData(record);
    manager.Apply(event);
  }
  // The frame heard that its script is not there (an empty destination).
  bool ToldNoScript(const std::wstring& url) {
    // Looks only at what has been recorded so far and does not wait, so a row passes only if the
    // answer was sent before AskScript returned. Matching the address as well tells two refused
    // scripts apart; the frame is not compared.
    for (const auto& message : browser->Sent())
      if (message->GetName().ToString() == "on_load_js" &&
          message->GetArgumentList()->GetString(0).ToString().empty() &&
          message->GetArgumentList()->GetString(1).ToWString() == url)
        return true;
    return false;
  }

  // Declared first so that it is destroyed last: the view keeps the pointer given to
  // SetAppManager.
  CKelApplicationManager manager;
  apply_testing::TestView view;
  CefRefPtr<apply_testing::RecordingBrowser> browser;
};

// Counts references instead of obeying them, so it can live on a row's stack: Release never
// deletes, and AddRef leaves no trace. The row can then demand exactly one release.
class CountingWaiter : public CResourceHandlerFileAsyncCallback {
 public:
  void OnFileReady(const std::wstring&) override { ++ready; }
  void AddRef() override {}
  void Release() override { ++released; }
  int ready = 0;
  int released = 0;
};

class CountingCallback : public CefCallback {
 public:
  void Continue() override { ++continued; }
  void Cancel() override { ++cancelled; }
  int continued = 0;
  int cancelled = 0;
};

// Counts only answers that carry no text; one with text leaves the counter at 0 and fails the row.
// The counter is the row's own variable because the store takes ownership of this object.
class TextAnswer : public CTextDocxConverterCallback {
 public:
  explicit TextAnswer(int* answers) : m_answers(answers) {}
  void OnTextDocxConverterEnd(CTextDocxConverter* converter, const std::wstring&) override {
    if (converter->GetText().empty()) ++*m_answers;
  }

 private:
  int* m_answers;
};

// Its body ends at once, so a start that does succeed leaves nothing running for Stop to wait on.
class Probe : public NSThreads::CBaseThread {
 protected:
  int ThreadProc() override { return 0; }
};

// A row gives two results: the returned bool says whether the request behaved as described, and
// `reached` whether a start was really refused. They stay apart because a request that needed no
// thread could look right and prove nothing.
struct Row {
  const char* site;
  const char* onFailure;  // what the request does when its thread cannot start
  // Runs in the child with the folder; answers whether the request failed visibly (or was
  // done), with thread starts refused around the call.
  std::function<bool(const fs::path& root, bool& reached)> run;
};

// Arms the refusal for the call only.
template <typename Call>
bool Refused(bool& reached, Call call) {
  // The refusal lasts as long as this object. What a row builds before calling Refused, or checks
  // after it, can start threads as usual. `reached` is overwritten by each call, not accumulated,
  // so a row that called this twice would keep only the last result.
  kel_test::FailingThreadStarts refusing;
  const bool visible = call();
  reached = refusing.Refused() > 0;
  return visible;
}

std::vector<Row> Rows() {
  return {
      {"CBaseThread::Start",
       "answers false; the object stays startable and DestroyOnFinish deletes it",
       [](const fs::path&, bool& reached) {
         // On the heap because DestroyOnFinish deletes it.
         Probe* probe = new Probe();
         const bool refused = Refused(reached, [&] { return !probe->Start(0); });
         // Runs after Refused has returned and the refusal has ended, so this start must succeed.
         // It shows that the failed one left no state behind that blocks another.
         const bool restarts = probe->Start(0);
         probe->Stop();
         probe->DestroyOnFinish();
         return refused && restarts;
       }},
      {"CheckFonts(true)", "the check is over without fonts; a later call tries again",
       [](const fs::path& root, bool& reached) {
         Core core(root);
         return Refused(reached, [&] {
           core.manager.CheckFonts(true);
           // Both halves are needed: without fonts alone would also hold for a check still
           // pending, and over alone would not tell failure from success.
           return core.manager.m_pInternal->IsFontsCheckOver() && !core.manager.IsInitFonts();
         });
       }},
      {"CheckFonts(false)", "returns at once without fonts instead of waiting",
       [](const fs::path& root, bool& reached) {
         Core core(root);
         return Refused(reached, [&] {
           // With false the call waits for the check. If it waited for a thread that never
           // started, the child would hang and the test would report kChildHung.
           core.manager.CheckFonts(false);
           return !core.manager.IsInitFonts();
         });
       }},
      {"script request: the font list", "the frame is answered at once without the script",
       [](const fs::path& root, bool& reached) {
         Core core(root);
         const std::wstring url = L"file:///editors/sdk/Common/AllFonts.js";
         return Refused(reached, [&] {
           core.AskScript(url, root / "AllFonts.js");
           return core.ToldNoScript(url);
         });
       }},
      {"script request: a fetched script",
       "its frame, and every script waiting after it, answered without it",
       [](const fs::path& root, bool& reached) {
         Core core(root);
         const std::wstring first = L"http://127.0.0.1:9/a.js", second = L"http://127.0.0.1:9/b.js";
         // The second waits behind the first's fetch, which the test holds by its address.
         core.manager.m_pInternal->m_sScriptDownloadUrl = L"http://127.0.0.1:9/held.js";
         // Asked before starts are refused. Since a fetch seems to be in hand, this request only
         // joins the waiting ones and needs no thread.
         core.AskScript(second, root / "b.js");
         // Clearing the address makes the manager look idle without waking b.js. The next request
         // is then the one that tries to start a thread, with b.js still waiting.
         core.manager.m_pInternal->m_sScriptDownloadUrl.clear();
         return Refused(reached, [&] {
           core.AskScript(first, root / "a.js");
           // The failure has to drain the whole queue: a.js is answered, then b.js, which no later
           // fetch would pick up, and no request stays in the map.
           return core.ToldNoScript(first) && core.ToldNoScript(second) &&
                  core.manager.m_pInternal->m_mapScriptRequests.empty();
         });
       }},
      {"fonts picture request (asynchronous file reader)",
       "no reader: the request is refused, its handler released",
       [](const fs::path& root, bool& reached) {
         AsyncFileReaderRegistry registry;
         CountingWaiter waiter;
         CefRefPtr<CountingCallback> continuation = new CountingCallback();
         return Refused(reached, [&] {
           // Adopt hands over a reference without an AddRef, so a refused request owes the waiter
           // exactly one Release.
           const int id = registry.Add(CKelRef<CResourceHandlerFileAsyncCallback>::Adopt(&waiter),
                                       Wide(root / "fonts_thumbnail.png"), continuation, 1);
           return id == -1 && waiter.released == 1 && registry.ReaderCount() == 0;
         });
       }},
      {"StartKeyboardChecker", "not started; said on stderr",
       [](const fs::path& root, bool& reached) {
         Core core(root);
         return Refused(reached, [&] {
           core.manager.StartKeyboardChecker();
           return !core.manager.m_pInternal->m_pKeyboardTimer->IsRunned();
         });
       }},
      {"StartSpellChecker", "stays stopped (its tasks are dropped); said on stderr",
       [](const fs::path& root, bool& reached) {
         Core core(root);
         return Refused(reached, [&] {
           core.manager.StartSpellChecker();
           return !core.manager.m_pInternal->m_pSpellChecker->IsRunning();
         });
       }},
      {"stalled-download watcher", "nothing could watch: the download is given up at once",
       [](const fs::path&, bool& reached) {
         std::vector<std::wstring> aborted;
         return Refused(reached, [&] {
           // Built inside the refused call, so a start is refused whether the constructor or Add
           // makes it. `aborted` is declared outside because the callback writes to it and it must
           // outlive the watcher.
           CDownloadFilesAborted watcher([&](const std::wstring& url) { aborted.push_back(url); });
           watcher.Add(L"https://portal.example/a.png");
           // Read straight after Add: the address must have been given up already, and only once.
           return aborted == std::vector<std::wstring>{L"https://portal.example/a.png"};
         });
       }},
      {"encrypted text store", "the page is answered with no text",
       [](const fs::path&, bool& reached) {
         int emptyAnswers = 0;
         CTextDocxConverter store(std::make_unique<TextAnswer>(&emptyAnswers));
         return Refused(reached, [&] {
           store.Run(5, L"password", L"", false);
           return emptyAnswers == 1;
         });
       }},
      {"save converter thread",
       "answers false and is not busy (the view reports a save not started)",
       [](const fs::path&, bool& reached) {
         CKELFileConverterFromEditor save;
         // Evaluated left to right, so IsBusy is asked after the failed start and shows that the
         // start did not leave the converter marked as busy.
         return Refused(reached, [&] { return !save.Start(0) && !save.IsBusy(); });
       }},
      {"native viewer", "the page's open result is \"error\"",
       [](const fs::path& root, bool& reached) {
         CNativeViewer viewer;
         return Refused(reached, [&] {
           viewer.Init(Wide(root), Wide(root), Wide(root / "a.pdf"), nullptr);
           return viewer.GetOpenResult() == "error";
         });
       }},
      {"password encryption (key derivation)", "derived on the caller's thread: the package opens",
       [](const fs::path& root, bool& reached) {
         const fs::path target = root / "encrypted.docx";
         const bool made = Refused(reached, [&] {
           return EncryptFileToPackage(Wide(kel_test::OwnTestData() / "office-formats/hello.docx"),
                                       Wide(target), L"secret", L"");
         });
         // Here a good result means the work was done, not refused. A separate tool must decrypt
         // the package with the same password; it runs only if encryption reported success, and
         // after the refusal has ended.
         return made &&
                kel_test::RunCommand("/usr/bin/msoffcrypto-tool -p secret " + target.string() +
                                     " " + (root / "plain.docx").string() + " 2>&1")
                        .exitCode == 0;
       }},
      {"zip save written ahead", "written on the caller's thread: the archive is whole",
       [](const fs::path& root, bool& reached) {
         const fs::path target = root / "saved.zip";
         const bool saved = Refused(reached, [&] {
           CZipBuffer zip;
           zip.create();
           const std::string part(100000, 'p');
           zip.addFile("part.txt", reinterpret_cast<const unsigned char*>(part.data()),
                       static_cast<unsigned int>(part.size()));
           // finishSaveToFile runs only if beginSaveToFile succeeded. Both fall within the
           // refusal, so the write has to complete without a second thread.
           return zip.beginSaveToFile(Wide(target)) && zip.finishSaveToFile();
         });
         // unzip -t checks the stored data against its checksums, so a truncated or damaged
         // archive fails even when both save calls returned true.
         return saved &&
                kel_test::RunCommand("/usr/bin/unzip -tq " + target.string() + " 2>&1").exitCode ==
                    0;
       }},
  };
}

TEST(ThreadStartFailures, EachRequestFailsVisiblyAndTheProcessLives) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(std::string(row.site) + ": " + row.onFailure);
    // Made in the parent, a new one for each row, so no row finds files left by another.
    const kel_test::TempFolder folder("kel-thread-starts");
    const int answer = kel_test::RunCallInChild([&] {
      // Stays false if the row returns without going through Refused, which then counts as
      // kNoStartRefused.
      bool reached = false;
      const bool visible = row.run(folder.Path(), reached);
      // Tested before `visible`: a row with visible true but no start refused answers 2, not 0,
      // and fails.
      if (!reached) return static_cast<int>(kNoStartRefused);
      return static_cast<int>(visible ? kFailedVisibly : kNotVisible);
    });
    EXPECT_NE(answer, kel_test::kChildCrashed) << "the process ended";
    EXPECT_NE(answer, kel_test::kChildHung) << "the request waits for ever";
    EXPECT_NE(answer, kNoStartRefused) << "no thread start was reached";
    // The deciding check; those above only add a readable cause. An answer of 1, kNotVisible,
    // passes all three and fails here alone.
    EXPECT_EQ(answer, kFailedVisibly);
  }
}

}  // namespace
