// Closing while the manager's own threads work: the application, or a view, closes while
// the keyboard timer's tick, the spell worker's answer or the stalled-download watcher's
// report is held in its call out (or the host closes the view from inside that call),
// while the message relay tells a page its answer, while the host's print thread draws a
// page, or while a page's request waits for a converter that does not end by itself.
// Every round: the close waits for the call in hand (or ends the converter), nothing is
// called once it has returned, and no thread or process outlives it.
#include <deskhub/ApplicationManager.h>
#include <deskhub/CefView.h>
#include <deskhub/MenuEvents.h>

#include "manager/ApplicationManager_p.h"
#include "manager/KeyboardChecker.h"
#include "views/CefView_p.h"
#include "views/CloudCryptoUpload.h"
#include "views/dispatch/PageRequest_p.h"
#include "views/print/NativePrintDocument_p.h"
#include "views/tests/ApplyTestSupport.h"
#include "views/tests/NullWidget.h"
#include "views/tests/SheetContext.h"
#include "views/tests/StubReader.h"

#include <gtest/gtest.h>
#include <kel_test/FileBytes.h>
#include <kel_test/Gate.h>
#include <kel_test/StuckConverter.h>
#include <kel_test/TempFolder.h>
#include <kel_test/TestData.h>
#include <kel_test/ThreadCount.h>
#include "RenamedFont.h"
#include <kel_test/WaitUntil.h>

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace NSEditorApi;
using kel_test::WaitUntil;

// Holds the worker inside its call until opened; counts the calls made after the close.
class Gate : public kel_test::Gate {
 public:
  void Pass() {
    ++calls;
    if (closed) ++callsAfterClose;
    kel_test::Gate::Pass();
  }
  std::atomic<bool> closed{false};
  std::atomic<int> calls{0};
  std::atomic<int> callsAfterClose{0};
};

// A view without a browser hands its layouts and spell answers to the edition.
class ViewEventHook : public CApplicationManagerAdditionalBase {
 public:
  explicit ViewEventHook(Gate* gate) : m_gate(gate) {}
  void ApplyViewEvent(CCefView*, CKelMenuEvent* event, CefRefPtr<CefBrowser>) override {
    if (event->GetType() == MenuEventType::KeyboardLayout ||
        event->GetType() == MenuEventType::SpellCheckResult)
      m_gate->Pass();
  }

 private:
  Gate* m_gate;
};

// The host hears of downloads: a view's own one's end (on the watcher's thread when it
// is given up) and its own downloads' progress (on the browser's thread).
class HostListener : public CKelCefMenuEventListener {
 public:
  explicit HostListener(std::function<void()> onDownload) : m_onDownload(std::move(onDownload)) {}
  void OnEvent(CKelCefMenuEvent* event) override {
    const auto held = CKelRef<CKelCefMenuEvent>::Adopt(event);
    if (event->GetType() == MenuEventType::UIThreadMessage ||
        event->GetType() == MenuEventType::DownloadUpdate)
      m_onDownload();
  }

 private:
  std::function<void()> m_onDownload;
};

// What the browser tells of a download, and the ways it is placed and steered.
class FakeDownload : public CefDownloadItem {
 public:
  enum State { kStarting, kRunning, kCancelled };
  explicit FakeDownload(State state) : m_state(state) {}
  bool IsInProgress() override { return m_state == kRunning; }
  bool IsCanceled() override { return m_state == kCancelled; }
  int64_t GetReceivedBytes() override { return m_state == kRunning ? 10 : 0; }
  uint32_t GetId() override { return 7; }
  CefString GetURL() override { return CefString("http://host.test/d.bin"); }

 private:
  State m_state;
};

class FakePlace : public CefBeforeDownloadCallback {
 public:
  void Continue(const CefString&, bool) override { ++continued; }
  void ContinueBounded(const CefString&, int64_t, int64_t) override { ++continued; }
  std::atomic<int> continued{0};
};

class FakeSteer : public CefDownloadItemCallback {
 public:
  void Cancel() override { ++cancelled; }
  std::atomic<int> cancelled{0};
};

// An asking page's browser: telling it a relayed answer passes the gate.
class GatedBrowser : public apply_testing::RecordingBrowser {
 public:
  explicit GatedBrowser(Gate* gate) : m_gate(gate) {}
  bool SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) override {
    if (message->GetName().ToString() == "send_system_message") m_gate->Pass();
    return RecordingBrowser::SendProcessMessage(target, message);
  }

 private:
  Gate* m_gate;
};

// A native document's reader of one A4 page whose drawing passes the gate.
Gate* g_printGate = nullptr;

class GatedReader : public kel_test::StubReader {
 public:
  GatedReader() : StubReader(1, dftXps) {}
  // Like a real reader it reads its own state and the break flag after the wait, so that a
  // reader or document freed meanwhile shows.
  void DrawPageOnRenderer(IRenderer*, int, bool* breakFlag) override {
    g_printGate->Pass();
    if (!DovoviBreakRequested(breakFlag)) ++m_drawn;
  }

 private:
  int m_drawn = 0;
};

std::unique_ptr<IDovoviDrawingFile> MakeGatedReader(int, void*) {
  return std::make_unique<GatedReader>();
}

enum class Work {
  KeyboardHostCheck,
  KeyboardLayoutToView,
  SpellAnswer,
  SpellAnswerWithQueue,
  StalledDownloads,  // two given up: the first one's report in the host's hands
  HostDownload,      // placed by the host; its progress in the host's hands
  FontsCheck,        // the fonts check asking whether to go on, at its one face
  // A page's request on the browser's thread waits for a converter that never ends.
  UploadEncrypting,     // an encrypted upload making its copy of a document
  SignatureDecrypting,  // a signature's removal decrypting a protected document
  RelayTelling,         // the relay telling an asking page the start page's answer
  NativePrintPage,      // the host's print thread drawing a page of a local XPS document
};
// InsideTheCall: the host deletes the view from inside the call it is in.
enum class Closing { Application, View, InsideTheCall };

const int kRounds = 100;
// A fonts check reads its folder and builds the application fonts each round: fewer
// rounds of it keep the suite's time; the latch makes each one hit the same step.
const int kFontsCheckRounds = 20;
// So do the rows whose request starts a converter program each round.
const int kConverterRounds = 20;

struct Row {
  const char* name;
  Work work;
  Closing closing;
  int rounds = kRounds;
};

const Row kRows[] = {
    {"keyboard tick in the host's check, application", Work::KeyboardHostCheck, Closing::Application},
    {"keyboard tick sending to a view, application", Work::KeyboardLayoutToView, Closing::Application},
    {"keyboard tick sending to a view, that view", Work::KeyboardLayoutToView, Closing::View},
    {"spell answer in hand, application", Work::SpellAnswer, Closing::Application},
    {"spell answer in hand, tasks queued, application", Work::SpellAnswerWithQueue,
     Closing::Application},
    {"spell answer in hand, tasks queued, its view", Work::SpellAnswerWithQueue, Closing::View},
    {"stalled download reported, another due, application", Work::StalledDownloads,
     Closing::Application},
    {"stalled download reported, another due, its view", Work::StalledDownloads, Closing::View},
    {"stalled download reported, the host deletes its view then", Work::StalledDownloads,
     Closing::InsideTheCall},
    {"host's download reporting progress, application", Work::HostDownload, Closing::Application},
    {"host's download reporting progress, its view", Work::HostDownload, Closing::View},
    {"fonts check mid-run, application", Work::FontsCheck, Closing::Application,
     kFontsCheckRounds},
    {"fonts check mid-run, a view", Work::FontsCheck, Closing::View, kFontsCheckRounds},
    {"upload encrypting a copy, application", Work::UploadEncrypting, Closing::Application,
     kConverterRounds},
    {"upload encrypting a copy, its view", Work::UploadEncrypting, Closing::View,
     kConverterRounds},
    {"signature removal decrypting, application", Work::SignatureDecrypting,
     Closing::Application, kConverterRounds},
    {"signature removal decrypting, its view", Work::SignatureDecrypting, Closing::View,
     kConverterRounds},
    {"relay telling an answer, application", Work::RelayTelling, Closing::Application},
    {"relay telling an answer, the start page", Work::RelayTelling, Closing::View},
    // The host's own print thread is inside the view's call: the host deletes the view
    // only after it, so the application's close is the only row.
    {"native page printing, application", Work::NativePrintPage, Closing::Application},
};

bool RunsAConverter(Work work) {
  return work == Work::UploadEncrypting || work == Work::SignatureDecrypting;
}

class GatedManager : public CKelApplicationManager {
 public:
  explicit GatedManager(Work work) : m_work(work) {}
  void OnNeedCheckKeyboard() override {
    if (m_work == Work::KeyboardHostCheck)
      gate.Pass();
    else
      CheckKeyboard();
  }
  Gate gate;

 private:
  Work m_work;
};

class Round {
 public:
  explicit Round(const Row& row) : m_row(row), m_manager(row.work) {
    m_manager.m_oSettings.SetUserDataPath(m_folder.Path().wstring());
    m_manager.m_pInternal->m_pAdditional.reset(new ViewEventHook(&m_manager.gate));
    m_manager.SetEventListener(&m_listener);
    m_view = m_manager.CreateCefView(&m_widget);
  }
  ~Round() {
    delete m_view;
    delete m_asker;
    if (m_row.work == Work::NativePrintPage) SetKelFixedLayoutReaderFactory(nullptr);
  }

  void Run() {
    const size_t threads = kel_test::ThreadCount();
    if (m_row.closing == Closing::InsideTheCall) return RunClosedInsideTheCall(threads);
    Start();
    ASSERT_TRUE(WaitUntil([this] { return Reached(); }));
    const int id = m_view->GetId();
    std::atomic<long> closerId{0};
    std::thread closer([this, &closerId] {
      closerId = kel_test::ThreadId();
      Close();
    });
    // A view being deleted leaves the registry before it waits for the call in hand.
    if (m_row.closing == Closing::View) {
      EXPECT_TRUE(WaitUntil([&] { return m_manager.GetViewById(id) == nullptr; }));
    } else if (m_row.work == Work::StalledDownloads || m_row.work == Work::HostDownload) {
      // The view is closing: the second download's report must not reach the host.
      EXPECT_TRUE(WaitUntil([&] { return CloseRequested(); }));
    } else if (m_row.work == Work::FontsCheck) {
      // The close stops the check and waits for it.
      EXPECT_TRUE(WaitUntil([&] { return FontsCheckStopping() && kel_test::ThreadAsleep(closerId); }));
    }
    m_manager.gate.Open();
    closer.join();
    if (RunsAConverter(m_row.work)) ExpectTheConverterEnded();
    if (m_browser.joinable()) m_browser.join();
    if (RunsAConverter(m_row.work)) ExpectNothingHalfWritten();
    if (m_row.work == Work::RelayTelling) ExpectTheAnswerToldOnce();
    if (m_row.work == Work::NativePrintPage) ExpectThePageDrawnAndItsFilesGone();
    m_manager.gate.closed = true;
    if (m_row.work == Work::HostDownload) BrowserEndsTheDownload();
    if (m_row.work == Work::FontsCheck) ExpectFontsCacheWholeOrAbsent();
    if (m_row.closing == Closing::View) m_manager.CloseApplication();
    // Every thread of the work is gone, so nothing can call any more.
    EXPECT_TRUE(WaitUntil([&] { return kel_test::ThreadCount() == threads; }));
    EXPECT_EQ(m_manager.gate.callsAfterClose.load(), 0);
    // What was queued for a deleted view behind the call in hand reached nobody, nor
    // did a download's later news after the close began.
    if (!RunsAConverter(m_row.work) &&
        (m_row.closing == Closing::View || m_row.work == Work::StalledDownloads ||
         m_row.work == Work::HostDownload)) {
      EXPECT_EQ(m_manager.gate.calls.load(), 1);
    }
  }

 private:
  void RunClosedInsideTheCall(size_t threads) {
    Start();
    ASSERT_TRUE(WaitUntil([this] { return m_manager.gate.closed.load(); }));
    m_manager.CloseApplication();
    EXPECT_TRUE(WaitUntil([&] { return kel_test::ThreadCount() == threads; }));
    EXPECT_EQ(m_manager.gate.calls.load(), 1);
  }

  // The worker holds at the gate, or its converter has told its process id.
  bool Reached() {
    if (!RunsAConverter(m_row.work)) return m_manager.gate.entered.load();
    for (const auto& entry : std::filesystem::directory_iterator(m_folder.Path() / "converter")) {
      const std::string name = entry.path().filename().string();
      const std::string text = kel_test::ReadBytes(entry.path());
      if (name.rfind("pid.", 0) == 0 && !text.empty() && text.back() == '\n')
        m_converter = static_cast<pid_t>(std::stol(text));
    }
    return m_converter > 0;
  }

  // A page's request as the browser's thread runs it, on the view's private part.
  void RunRequest(const std::vector<CPageRequestRow>& rows, const std::string& name,
                  const std::function<void(CefListValue&)>& fill = nullptr,
                  CCefView_Private* view = nullptr) {
    CPageRequest request;
    request.view = view ? view : m_private.get();
    request.manager = &m_manager;
    request.listener = &m_listener;
    request.args = CefListValue::Create();
    if (fill) fill(*request.args);
    for (const CPageRequestRow& row : rows)
      if (name == row.name) row.handle(request);
  }

  // An upload of one document whose encrypted copy the converter never finishes, or the
  // removal of a signature from a protected document the converter never decrypts.
  void StartStuckConverter() {
    kel_test::WriteStuckConverter(m_folder.Path() / "converter");
    m_manager.m_oSettings.converterPath = (m_folder.Path() / "converter").wstring();
    m_document = m_folder.Path() / "document.docx";
    std::filesystem::copy_file(kel_test::OwnTestData() / "office-formats/hello.docx", m_document);
    m_private = CKelRef<CCefView_Private>::Share(CCefView_Private::Of(m_view));
    if (m_row.work == Work::UploadEncrypting) {
      RunRequest(CloudCryptoRequests(), "cloud_crypto_upload", [this](CefListValue& args) {
        args.SetBool(0, false);
        args.SetString(1, "1");  // the frame
        args.SetInt(2, 1);
        args.SetString(3, m_document.string());
      });
      ASSERT_TRUE(m_private->m_oDocWork.upload);
      ASSERT_EQ(m_private->m_oDocWork.upload->Copies().size(), 1u);
      m_copy = m_private->m_oDocWork.upload->Copies().front();
      ASSERT_FALSE(m_copy.empty());
    } else {
      std::lock_guard<std::mutex> guard(m_private->m_lock);
      m_private->m_sLocalFilePath = m_document.wstring();
      m_private->m_nLocalFileFormat = 65;
      m_private->m_sDocumentPassword = L"secret";
    }
    const bool upload = m_row.work == Work::UploadEncrypting;
    m_browser = std::thread([this, upload] {
      if (upload)
        RunRequest(CloudCryptoRequests(), "cloud_crypto_upload_pass", [](CefListValue& args) {
          args.SetString(0, "secret");
          args.SetString(1, "{}");
        });
      else
        RunRequest(SignatureRequests(), "on_signature_remove");
      m_requestReturned = true;
    });
  }

  // The close ends the converter and the request returns with no help from the test (which
  // ends a converter left running, so that the round does not wait for it).
  void ExpectTheConverterEnded() {
    const bool returned = WaitUntil([this] { return m_requestReturned.load(); });
    EXPECT_TRUE(returned) << "the request still waits for its converter after the close";
    if (!returned) ::kill(m_converter, SIGKILL);
  }

  // The converter is gone and reaped, the document is as it was, and no copy is left.
  void ExpectNothingHalfWritten() {
    errno = 0;
    EXPECT_EQ(::kill(m_converter, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_EQ(kel_test::ReadBytes(m_document),
              kel_test::ReadBytes(kel_test::OwnTestData() / "office-formats/hello.docx"));
    if (!m_copy.empty()) {
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(m_copy)));
    }
  }

  static void GiveBrowser(CCefView* view, CefRefPtr<CefBrowser> browser) {
    CCefView_Private* p = CCefView_Private::Of(view);
    std::lock_guard<std::mutex> guard(p->m_lock);
    p->m_pClient = new CefClient();
    p->m_pBrowser = browser;
  }

  void Relay(CCefView_Private* view, const std::string& message, const std::string& text) {
    RunRequest(PageLifecycleRequests(), "send_system_message", [&](CefListValue& args) {
      args.SetString(0, message);
      args.SetString(1, text);
    }, view);
  }

  // The view is the start page; an editor asks it twice; the browser's thread relays its
  // first answer, held while the asker is told.
  void StartRelay() {
    m_asker = m_manager.CreateCefEditor(&m_askerWidget);
    m_startBrowser = new apply_testing::RecordingBrowser();
    m_askerBrowser = new GatedBrowser(&m_manager.gate);
    GiveBrowser(m_view, m_startBrowser);
    GiveBrowser(m_asker, m_askerBrowser);
    Relay(CCefView_Private::Of(m_asker), "first question", "a");
    Relay(CCefView_Private::Of(m_asker), "second question", "b");
    m_private = CKelRef<CCefView_Private>::Share(CCefView_Private::Of(m_view));  // as the client holds it
    m_browser = std::thread([this] { Relay(m_private.get(), "first answer", ""); });
  }

  void ExpectTheAnswerToldOnce() {
    std::vector<std::string> told;
    for (const auto& message : m_askerBrowser->Sent())
      told.push_back(message->GetArgumentList()->GetString(0).ToString());
    EXPECT_EQ(told, std::vector<std::string>{"first answer"});
  }

  // A local XPS document printed natively: the print event reports its page, then the
  // host's print thread draws it.
  void StartNativePrint() {
    g_printGate = &m_manager.gate;
    SetKelFixedLayoutReaderFactory(&MakeGatedReader);
    CCefView_Private* view = CCefView_Private::Of(m_view);
    {
      std::lock_guard<std::mutex> guard(view->m_lock);
      view->m_sLocalFilePath = (m_folder.Path() / "paper.xps").wstring();
      view->m_nLocalFileFormat = 516;
      view->m_sRecoveryFolder = (m_folder.Path() / "recovery").wstring();
    }
    GiveBrowser(m_view, new apply_testing::RecordingBrowser());
    m_view->Apply(new CKelMenuEvent(MenuEventType::Print));
    ASSERT_TRUE(std::filesystem::is_directory(m_folder.Path() / "recovery/PrintTemp"));
    m_browser = std::thread([this] {
      auto* page = new CKelPrintPage();
      page->put_Context(&m_sheet);
      page->put_Page(0);
      CKelMenuEvent* event = new CKelMenuEvent(MenuEventType::PrintPage);
      event->SetData(page);
      m_view->Apply(event);
    });
  }

  // The page in hand reached the paper; the host's end of printing takes the files along.
  void ExpectThePageDrawnAndItsFilesGone() {
    EXPECT_EQ(m_sheet.rasters.size(), 1u);
    m_view->Apply(new CKelMenuEvent(MenuEventType::PrintCleanup));
    EXPECT_FALSE(std::filesystem::exists(m_folder.Path() / "recovery/PrintTemp"));
  }

  bool FontsCheckStopping() {
    CKelApplicationManager_Private& p = *m_manager.m_pInternal;
    std::lock_guard<std::mutex> guard(p.m_oFontsCheckLock);
    return p.m_nFontsCheckStops != 0;
  }

  bool CloseRequested() {
    CCefView_Private* view = CCefView_Private::Of(m_view);
    std::lock_guard<std::mutex> guard(view->m_lock);
    return view->m_bCloseRequested;
  }

  // The host's call: held at the gate, or the view deleted from inside it.
  void OnDownloadEnd() {
    if (m_row.closing != Closing::InsideTheCall) return m_manager.gate.Pass();
    ++m_manager.gate.calls;
    if (m_manager.gate.closed) return;
    delete m_view;
    m_view = nullptr;
    m_manager.gate.closed = true;
  }

  // The browser's thread reports progress of a download the host placed.
  void StartHostDownload() {
    CCefView_Private* view = CCefView_Private::Of(m_view);
    m_private = CKelRef<CCefView_Private>::Share(view);  // as the browser's client holds it
    view->OnBeforeDownload(new FakeDownload(FakeDownload::kStarting), L"d.bin", m_place);
    // The host's answer to the save dialog (a view without a browser hands the event on).
    view->ContinueDownload(7, L"/nonexistent/d.bin");
    ASSERT_EQ(m_place->continued.load(), 1);
    m_browser = std::thread([this] {
      m_private->OnBrowserDownloadUpdated(new FakeDownload(FakeDownload::kRunning), m_steer);
    });
  }

  // The close cancelled the running download once; the browser's report of that end
  // reaches no host.
  void BrowserEndsTheDownload() {
    EXPECT_EQ(m_steer->cancelled.load(), 1);
    m_private->OnBrowserDownloadUpdated(new FakeDownload(FakeDownload::kCancelled), nullptr);
  }

  void StartFontsCheck() {
    const std::filesystem::path face = m_folder.Path() / "editors/face.ttf";
    ASSERT_TRUE(kel_test::WriteRenamedFont(kel_test::kCopiedFontFile, face,
                                           kel_test::kFolderOnlyFamily));
    CKelApplicationSettings& settings = m_manager.m_oSettings;
    settings.fontsCachePath = (m_folder.Path() / "cache").wstring();
    settings.useSystemFonts = false;
    settings.extraFontFolders = {face.parent_path().wstring()};
    m_manager.m_pInternal->m_fontsCheckStep = [this] { m_manager.gate.Pass(); };
    m_manager.CheckFonts(true);
  }

  // Stopped by the application's close, the check wrote nothing; a view's close let
  // it end with the whole list.
  void ExpectFontsCacheWholeOrAbsent() {
    const std::filesystem::path list = m_folder.Path() / "cache/AllFonts.js";
    if (m_row.closing == Closing::Application) {
      EXPECT_FALSE(std::filesystem::exists(list));
      EXPECT_EQ(m_manager.GetApplicationFonts(), nullptr);
      return;
    }
    EXPECT_TRUE(WaitUntil([this] { return m_manager.IsInitFonts(); }));
    std::ifstream in(list);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find(kel_test::kFolderOnlyFamily), std::string::npos);
    EXPECT_EQ(text.substr(text.size() < 3 ? 0 : text.size() - 3), "];\n");
  }

  void Start() {
    if (RunsAConverter(m_row.work)) return StartStuckConverter();
    if (m_row.work == Work::RelayTelling) return StartRelay();
    if (m_row.work == Work::NativePrintPage) return StartNativePrint();
    if (m_row.work == Work::FontsCheck) return StartFontsCheck();
    if (m_row.work == Work::HostDownload) return StartHostDownload();
    if (m_row.work == Work::StalledDownloads) {
      CCefView_Private* view = CCefView_Private::Of(m_view);
      // Held for the calls as the browser's client holds it: the first report may reach
      // the host, which deletes the view, before the second download is watched.
      const auto held = CKelRef<CCefView_Private>::Share(view);
      {
        std::lock_guard<std::mutex> guard(view->m_lock);
        view->m_oDocWork.stallTimeout = std::chrono::milliseconds(1);
        // Files of the view's own: each end goes to the host.
        for (const wchar_t* address : {L"http://stalled.test/1", L"http://stalled.test/2"}) {
          COwnDownload own;
          own.hash = true;
          own.address = address;
          own.target = L"/nonexistent/stalled.kel_file_get_hash";
          view->m_oDocWork.ownDownloads.push_back(own);
        }
      }
      view->WatchDownload(L"http://stalled.test/1");
      view->WatchDownload(L"http://stalled.test/2");
      return;
    }
    if (m_row.work == Work::SpellAnswer || m_row.work == Work::SpellAnswerWithQueue) {
      m_manager.StartSpellChecker();
      const int tasks = m_row.work == Work::SpellAnswer ? 1 : 5;
      for (int i = 0; i < tasks; ++i)
        m_manager.SpellCheck(m_view->GetId(), R"({"type":"spell","usrWords":["a"],"usrLang":[1033]})", i);
      return;
    }
    m_manager.m_pInternal->m_pKeyboardTimer.reset(new CTimerKeyboardChecker(&m_manager));
    m_manager.m_pInternal->m_pKeyboardTimer->SetInterval(1);
    m_manager.StartKeyboardChecker();
  }

  void Close() {
    if (m_row.closing == Closing::Application) {
      m_manager.CloseApplication();
    } else {
      // The host deletes the view: what is still on its way to it finds no view.
      delete m_view;
      m_view = nullptr;
    }
  }

  const Row& m_row;
  kel_test::TempFolder m_folder{"close-while-working"};
  GatedManager m_manager;
  HostListener m_listener{[this] { OnDownloadEnd(); }};
  CefRefPtr<FakePlace> m_place = new FakePlace;
  CefRefPtr<FakeSteer> m_steer = new FakeSteer;
  CKelRef<CCefView_Private> m_private;
  std::thread m_browser;
  std::atomic<bool> m_requestReturned{false};
  pid_t m_converter = 0;
  std::filesystem::path m_document;
  std::wstring m_copy;  // the upload's encrypted copy
  kel_test::NullWidget m_widget;
  CCefView* m_view = nullptr;
  kel_test::NullWidget m_askerWidget;
  CCefView* m_asker = nullptr;  // a page asking the start page
  CefRefPtr<apply_testing::RecordingBrowser> m_startBrowser;
  CefRefPtr<GatedBrowser> m_askerBrowser;
  kel_test::SheetContext m_sheet;
};

TEST(CloseWhileWorking, ClosingWhileTheManagersThreadsCallOutLeavesNothingBehind) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    for (int round = 0; round < row.rounds && !::testing::Test::HasFailure(); ++round) {
      SCOPED_TRACE(round);
      Round(row).Run();
    }
  }
}

// A save dialog still open when the application or the view closes: the host's late
// answer places nothing, and the host hears nothing more of the download.
void AnswerASaveDialogAfterTheClose(Closing closing) {
  kel_test::TempFolder folder("close-while-working");
  std::atomic<int> heard{0};
  HostListener listener([&heard] { ++heard; });
  CKelApplicationManager manager;
  manager.m_oSettings.SetUserDataPath(folder.Path().wstring());
  manager.SetEventListener(&listener);
  kel_test::NullWidget widget;
  CCefView* view = manager.CreateCefView(&widget);
  const auto held = CKelRef<CCefView_Private>::Share(CCefView_Private::Of(view));
  CefRefPtr<FakePlace> place = new FakePlace;
  held->OnBeforeDownload(new FakeDownload(FakeDownload::kStarting), L"d.bin", place);
  if (closing == Closing::Application) manager.CloseApplication();
  delete view;
  held->ContinueDownload(7, (folder.Path() / "d.bin").wstring());
  EXPECT_EQ(place->continued.load(), 0);
  EXPECT_EQ(heard.load(), 0);
}

TEST(CloseWhileWorking, ASaveDialogAnsweredAfterTheClosePlacesNothing) {
  for (Closing closing : {Closing::Application, Closing::View}) {
    SCOPED_TRACE(closing == Closing::View ? "its view" : "application");
    for (int round = 0; round < kRounds && !::testing::Test::HasFailure(); ++round)
      AnswerASaveDialogAfterTheClose(closing);
  }
}

}  // namespace
