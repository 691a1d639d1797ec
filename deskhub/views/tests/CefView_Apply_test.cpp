/*
 * Feeds menu events to a view's Apply and checks what comes out: process messages to the page,
 * events to the listener, calls to the edition hook, or changes in the view's private state. A
 * test fills a record, wraps it with Event and applies it; Apply releases both, except for
 * PrintPageCheck, where the caller keeps its reference. The fixture joins view 4 to a recording
 * browser, listener and hook. TakeSent renders and empties the browser's log, so successive steps
 * are judged apart. State that a handler depends on, such as a pending dialog request, is set
 * before Apply.
 */
#include "ApplyTestSupport.h"

#include "CefView_p.h"
#include "ApplicationManagerAdditional.h"
#include "ViewsRegistry.h"
#include "ViewServicesDouble.h"
#include "print/NativePrintDocument_p.h"
#include "SheetContext.h"
#include "StubReader.h"

#include <sealkit/Certificate.h>

#include <tessel/File.h>

#include <gtest/gtest.h>
#include <kel_test/TempFolder.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace NSEditorApi;
using namespace apply_testing;
namespace fs = std::filesystem;

// The UTF-8 text with quotes and backslashes escaped as in a JSON string.
std::string JsonEscaped(const std::wstring& text) {
  std::string out;
  // Walking bytes works after the conversion to UTF-8, because the bytes of a multi-byte character
  // are all 0x80 or above and so never equal a quote or a backslash. Control characters pass
  // through unescaped, which is enough for the names compared here.
  for (char c : NSFile::CUtf8Converter::GetUtf8StringFromUnicode(text)) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// A record that tells when it is destroyed.
template <class Record>
class Watched : public Record {
 public:
  // Clears the flag on construction, so one bool can serve several records in turn: a true read
  // later belongs to the newest record.
  explicit Watched(bool* destroyed) : m_destroyed(destroyed) { *destroyed = false; }
  ~Watched() override { *m_destroyed = true; }

 private:
  bool* m_destroyed;
};

// Stands in for the edition's hook and logs its calls as text, so that a test can compare the
// whole sequence, including that nothing was called.
class RecordingHook : public CApplicationManagerAdditionalBase {
 public:
  void ApplyViewEvent(CCefView* view, CKelMenuEvent* event,
                      CefRefPtr<CefBrowser> browser) override {
    // View 4 given an event of type 1001 while it has a browser logs "4:1001:browser"; view 9
    // without one logs "9:1001:none".
    calls.push_back(std::to_string(view->GetId()) + ":" + std::to_string(event->GetType()) +
                    (browser ? ":browser" : ":none"));
  }
  void OnSaveCommand() override { calls.push_back("save"); }
  std::vector<std::string> calls;
};

// The order of the members matters: they are destroyed from last to first, so the view goes before
// the listener, services and manager it was connected to.
class CefViewApplyTest : public ::testing::Test {
 protected:
  CefViewApplyTest() : view(nullptr, 4), browser(new RecordingBrowser()) {
    hook = new RecordingHook();
    // Ownership of the hook passes to services here; the raw pointer is kept only to read its
    // calls and must not be deleted.
    services.SetEditionHook(std::unique_ptr<CApplicationManagerAdditionalBase>(hook));
    manager.SetEventListener(&listener);
    view.SetAppManager(&manager);
    view.Attach(browser);
  }

  // The messages sent since the last call, as "name|arg|arg…".
  std::vector<std::string> TakeSent() {
    // Arguments puts a type mark before each value, "s:" for strings, "i:" for integers and "b:"
    // for booleans, so an integer sent where the page expects a string fails the comparison.
    std::vector<std::string> out;
    for (auto& message : browser->Sent()) {
      std::string line = message->GetName().ToString();
      for (const std::string& argument : Arguments(message)) line += "|" + argument;
      out.push_back(line);
    }
    // The log is shared with the browser's own code, so it is emptied under the browser's lock.
    // Emptying it lets the next call report only what came after this one.
    std::lock_guard<std::mutex> guard(browser->lock);
    browser->sent.clear();
    return out;
  }

  // The event starts with one reference, which Apply consumes; its record goes with it. A null
  // record stands for an event that carries no data, as with a cancelled dialog.
  CKelMenuEvent* Event(int type, IMenuEventDataBase* record = nullptr) {
    CKelMenuEvent* event = new CKelMenuEvent(type);
    event->SetData(record);
    return event;
  }

  CKelApplicationManager manager;
  kel_test::ViewServicesDouble services{&manager};
  RecordingListener listener;
  RecordingHook* hook;  // owned by services
  TestView view;
  CefRefPtr<RecordingBrowser> browser;
};

// The record is a factory and not a pointer: Apply releases what it is given, so each record is
// made just before its event and none is left over if the loop stops early.
struct PageMessageCase {
  const char* label;
  std::function<IMenuEventDataBase*()> record;
  int type;
  std::string expected;
};

TEST_F(CefViewApplyTest, EventsForThePageBecomeOneProcessMessageEach) {
  manager.m_oSettings.signatureSupport = true;
  // This path comes back as the argument of build_crypted_file in the last case, which has no
  // record to take it from.
  view.Private()->m_sRecoveryFolder = L"/tmp/recover/r1";
  // Backslash, quotes, a closing script tag and a line break would each damage text pasted into a
  // script. The cases below expect them to arrive byte for byte as a message argument.
  const std::wstring tricky = L"a\\b \"q\" </script>\nline";
  const std::string trickyUtf8 = "a\\b \"q\" </script>\nline";
  const std::vector<PageMessageCase> cases = {
      {"spell check",
       [] {
         auto* r = new CKelSpellCheckType();
         r->put_Result("{\"w\":1}");
         // The magnitude is 2^53 + 1, the first whole number a double cannot hold. A trip through
         // a double would end in 992 instead of 993, so the expected string also proves the id
         // stays an integer until it becomes text.
         r->put_FrameId(-9007199254740993LL);
         return r;
       },
       MenuEventType::SpellCheckResult, "spell_check_response|s:{\"w\":1}|s:-9007199254740993"},
      {"keyboard",
       [] {
         auto* r = new CKelKeyboardLayout();
         r->put_Layout(1049);
         return r;
       },
       MenuEventType::KeyboardLayout, "keyboard_layout|i:1049"},
      {"control id", [] { return nullptr; }, MenuEventType::ControlId, "cef_control_id|i:4|b:true"},
      {"sync end", [] { return nullptr; }, MenuEventType::SyncCommandEnd, "sync_command_end"},
      {"save", [] { return nullptr; }, MenuEventType::Save, "document_save"},
      {"native message",
       [&] {
         auto* r = new CKelNativeMessage();
         r->put_First(L"cmd");
         r->put_Second(tricky);
         r->put_Third(L"frameName");
         return r;
       },
       MenuEventType::NativeMessage, "on_native_message|s:cmd|s:" + trickyUtf8 + "|s:frameName"},
      {"editor native message",
       [&] {
         auto* r = new CKelNativeMessage();
         r->put_First(L"x");
         r->put_Second(tricky);
         // The editor form of the message carries two arguments only: the third value is set here
         // to show that it is dropped, while NativeMessage above passes it on.
         r->put_Third(L"ignored");
         return r;
       },
       MenuEventType::EditorNativeMessage, "on_editor_native_message|s:x|s:" + trickyUtf8},
      {"script",
       [] {
         auto* r = new CKelEditorScript();
         r->put_Url(L"https://e/x.js");
         r->put_Destination(L"/tmp/x.js");
         // The frame id arrives as a string, and the destination comes before the address although
         // the record is filled the other way round.
         r->put_FrameId(3);
         return r;
       },
       MenuEventType::LoadScript, "on_load_js|s:/tmp/x.js|s:https://e/x.js|s:3"},
      {"recents",
       [] {
         auto* r = new CKelLocalRecentsAll();
         r->put_JSON(L"[{\"id\":1}]");
         return r;
       },
       MenuEventType::RecentsList, "onlocaldocument_sendrecents|s:[{\"id\":1}]"},
      {"recovers",
       [] {
         auto* r = new CKelLocalRecentsAll();
         r->put_JSON(L"[]");
         return r;
       },
       MenuEventType::RecoversList, "onlocaldocument_sendrecovers|s:[]"},
      {"plugins", [] { return nullptr; }, MenuEventType::PluginsChanged, "update_install_plugins"},
      {"save question",
       [] {
         auto* r = new CKelEditorSaveQuestion();
         // The integer answer reaches the page as a boolean: 1 becomes "b:true".
         r->put_Answer(1);
         return r;
       },
       MenuEventType::SaveQuestion, "on_file_save_question|b:true"},
      {"to reporter",
       [] {
         auto* r = new CKelReporterMessage();
         r->put_Message(L"slide 2");
         return r;
       },
       MenuEventType::ToReporter, "to_reporter_message|s:slide 2"},
      {"from reporter",
       [] {
         auto* r = new CKelReporterMessage();
         r->put_Message(L"next");
         return r;
       },
       MenuEventType::FromReporter, "from_reporter_message|s:next"},
      {"build crypted", [] { return nullptr; }, MenuEventType::BuildCryptedFile,
       "build_crypted_file|s:/tmp/recover/r1"},
  };
  for (const PageMessageCase& c : cases) {
    SCOPED_TRACE(c.label);
    view.Apply(Event(c.type, c.record()));
    // Comparing with a list of one element checks the count as well as the content: a second
    // message from the same event would fail the case.
    EXPECT_EQ(TakeSent(), std::vector<std::string>{c.expected});
  }
  // Both effects come from the Save case: besides its message it marks the request as pending in
  // the view and calls OnSaveCommand on the hook.
  EXPECT_TRUE(view.Private()->m_bSaveRequested);
  EXPECT_EQ(hook->calls, std::vector<std::string>{"save"});  // nothing went to ApplyViewEvent
}

// Two ways to have no usable data: no record at all, and a record of a class that does not belong
// to the event type. Reading the second as a spell check result would take its memory for fields
// it does not have, so the handler must tell the classes apart before using it.
TEST_F(CefViewApplyTest, AMissingOrForeignRecordSendsNothing) {
  view.Apply(Event(MenuEventType::NativeMessage));
  view.Apply(Event(MenuEventType::SpellCheckResult, new CKelKeyboardLayout()));
  EXPECT_TRUE(TakeSent().empty());
}

// An event the view has no handling for is offered to the edition hook and then released. The
// hook's log shows the order and the flags show that the records are gone once Apply returns.
TEST_F(CefViewApplyTest, UnhandledTypesReachTheEditionHookAndAreReleasedOnce) {
  bool destroyed = false;
  view.Apply(Event(MenuEventType::OpenInNewTab, new Watched<CKelCreateTab>(&destroyed)));
  EXPECT_TRUE(destroyed);
  TestView bare(nullptr, 9);  // no browser
  bare.SetAppManager(&manager);
  bare.Apply(Event(MenuEventType::OpenInNewTab, new Watched<CKelCreateTab>(&destroyed)));
  EXPECT_TRUE(destroyed);
  // With a browser this type becomes a keyboard_layout message and skips the hook. Without a page
  // to send to it falls through to the hook, hence "9:1004:none" in the log.
  bare.Apply(Event(MenuEventType::KeyboardLayout, new Watched<CKelKeyboardLayout>(&destroyed)));
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(hook->calls,
            (std::vector<std::string>{"4:1001:browser", "9:1001:none", "9:1004:none"}));
  EXPECT_TRUE(TakeSent().empty());
}

// The record is both question and answer: the view writes the turn into it, so Apply must leave
// the reference to the caller. Page 0 is 297 wide and 210 high and is turned, page 1 is upright
// and is not, and index 5 lies beyond the two pages.
TEST_F(CefViewApplyTest, PrintPageCheckKeepsTheCallersReferenceAndTellsTheTurn) {
  view.Private()->m_oPrintData.m_arPages = {{"", 297, 210}, {"", 210, 297}};
  for (int page : {0, 1, 5}) {
    SCOPED_TRACE(page);
    bool destroyed = false;
    auto* record = new Watched<CKelPrintPage>(&destroyed);
    record->put_Page(page);
    // Only page 5 starts from true, so the false read back must have been written by the view and
    // cannot be a leftover default.
    record->put_IsRotate(page == 5);  // an unknown page answers no turn
    CKelMenuEvent* check = Event(MenuEventType::PrintPageCheck, record);
    view.Apply(check);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(record->get_IsRotate(), page == 0);
    // A result of 0 means the caller held the last reference: Apply neither took it nor added one
    // of its own.
    EXPECT_EQ(0, check->Release());
    EXPECT_TRUE(destroyed);
  }
}

// The manager's print settings beyond the fit mode reach the placement: a landscape page on
// A4 turns at actual size only while turning is allowed, and a landscape paper of the
// manager's takes it unturned.
TEST_F(CefViewApplyTest, PrintPageCheckFollowsTheManagersPrintSettings) {
  // A single landscape page; whether it is turned depends on the settings of each row.
  view.Private()->m_oPrintData.m_arPages = {{"", 297, 210}};
  kel_test::SheetContext sheet;
  struct Row {
    bool rotate;
    int paperWidth, paperHeight;
    bool turned;
  } rows[] = {{true, -1, -1, true}, {false, -1, -1, false}, {true, 1123, 794, false},
              {true, 1123, -1, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.rotate) + " " + std::to_string(row.paperWidth));
    manager.printRotate = row.rotate;
    manager.printPaperWidth = row.paperWidth;
    manager.printPaperHeight = row.paperHeight;
    auto* record = new CKelPrintPage();
    // The context supplies the sheet on which the page is placed; the test above asks without one.
    record->put_Context(&sheet);
    CKelMenuEvent* check = Event(MenuEventType::PrintPageCheck, record);
    view.Apply(check);
    EXPECT_EQ(record->get_IsRotate(), row.turned);
    check->Release();
  }
  manager.printRotate = true;
  manager.printPaperWidth = manager.printPaperHeight = -1;
}

// With no browser there is no close to wait for, so the view counts as destroyed as soon as Apply
// returns. The event still reaches the hook, with the view's id and "none" for the browser.
TEST_F(CefViewApplyTest, CloseWithoutBrowserTellsTheManagerAndTheHook) {
  TestView bare(nullptr, 9);
  bare.SetAppManager(&manager);
  bare.Apply(Event(MenuEventType::CloseView));
  EXPECT_TRUE(bare.IsDestroy());
  EXPECT_EQ(hook->calls, std::vector<std::string>{"9:1008:none"});
}

// Discarding changes closes the browser with force, shown by the recorded true. Dropping the
// recovery data is a separate decision, taken only if a modification had been reported for the
// document before.
TEST_F(CefViewApplyTest, CloseForcesTheBrowserClosedAndDiscardsOnlyAReportedDocument) {
  view.Apply(Event(MenuEventType::CloseViewDiscardChanges));
  EXPECT_EQ(browser->host->closes, std::vector<bool>{true});
  EXPECT_FALSE(view.Private()->m_bDiscardRecovery);
  EXPECT_TRUE(view.IsDestroy());

  // This view was given no manager, so the flag and the forced close must come about without one.
  TestView reported(nullptr, 5);
  CefRefPtr<RecordingBrowser> other = new RecordingBrowser();
  reported.Attach(other);
  reported.Private()->m_bModifiedReported = true;
  reported.Apply(Event(MenuEventType::CloseViewDiscardChanges));
  EXPECT_TRUE(reported.Private()->m_bDiscardRecovery);
  EXPECT_EQ(other->host->closes, std::vector<bool>{true});
}

// The answer travels as a new event to the listener and not through the event applied, which is
// gone by then. Two queries give exactly two events, so SetModified between them raises none
// itself.
TEST_F(CefViewApplyTest, ModifiedQueryIsAnsweredToTheListener) {
  view.Apply(Event(MenuEventType::QueryModified));
  view.SetModified(true);
  view.Apply(Event(MenuEventType::QueryModified));
  ASSERT_EQ(listener.events.size(), 2u);
  EXPECT_EQ(listener.events[0].type, MenuEventType::ViewUnmodified);
  EXPECT_EQ(listener.events[1].type, MenuEventType::ViewModified);
  for (auto& raised : listener.events) {
    EXPECT_EQ(raised.sender, 4);
    // The id is checked twice because a host can read it from the event's sender or from the
    // record.
    EXPECT_EQ(static_cast<CKelTypeId*>(raised.record)->get_Id(), 4);
  }
}

// No local file is set, so printing is left to the page. Empty options give a message without
// arguments, not one with an empty string.
TEST_F(CefViewApplyTest, PrintAsksThePageWithItsOptions) {
  view.Apply(Event(MenuEventType::Print));
  view.Private()->m_sPrintOptions = "{\"copies\":2}";
  view.Apply(Event(MenuEventType::Print));
  EXPECT_EQ(TakeSent(), (std::vector<std::string>{"print", "print|s:{\"copies\":2}"}));
}

// A reader that reports two pages of 595.2 x 841.68 points at 72 dpi.
class TwoPageReader : public kel_test::StubReader {
 public:
  TwoPageReader() : StubReader(2, dftPdf) {}
  // Keeps both passwords as "owner|user", so the test can see which value was passed in which
  // place.
  bool LoadFromFile(const std::wstring&, const std::wstring&, const std::wstring& owner,
                    const std::wstring& user) override {
    loadedWith = owner + L"|" + user;
    return true;
  }
  void DrawPageOnRenderer(IRenderer*, int page, bool*) override { drawn.push_back(page); }
  // Static because the factory creates the reader inside the view's print code and the test never
  // holds the object; the values must also outlive it.
  static inline std::wstring loadedWith;
  static inline std::vector<int> drawn;
};

// A local PDF is printed by the native reader instead of the page: Print loads the document, lists
// its pages and raises PrintEnd, PrintPage draws, and PrintCleanup drops the list and the
// temporary folder. The steps share m_oPrintData, so their order counts.
TEST_F(CefViewApplyTest, PrintOfAPdfDocumentReportsItsPagesToTheHost) {
  SetKelFixedLayoutReaderFactory([](int format, void*) -> std::unique_ptr<IDovoviDrawingFile> {
    // Any other format gets no reader, so the test passes only if the view hands over the format
    // stored for its file.
    return format == 513 ? std::make_unique<TwoPageReader>() : nullptr;
  });
  const kel_test::TempFolder recovery("kel-apply-print");
  const fs::path folder = recovery.Path();
  CCefView_Private* p = view.Private();
  p->m_sLocalFilePath = L"/tmp/paper.pdf";
  p->m_nLocalFileFormat = 513;
  p->m_sRecoveryFolder = folder.wstring();
  p->m_sDocumentPassword = L"pw";
  p->m_sPrintOptions = "opts";
  for (int round = 0; round < 2; ++round) {  // a second print builds the list anew
    view.Apply(Event(MenuEventType::Print));
    // Still 2 after the second round: pages appended to the old list would make 4.
    ASSERT_EQ(p->m_oPrintData.m_arPages.size(), 2u);
  }
  // Points become millimetres: 595.2 / 72 * 25.4 = 209.973 and 841.68 / 72 * 25.4 = 296.926, both
  // within 0.005 of the expected values.
  EXPECT_NEAR(p->m_oPrintData.m_arPages[0].Width, 209.97, 0.005);
  EXPECT_NEAR(p->m_oPrintData.m_arPages[0].Height, 296.93, 0.005);
  // The document has one stored password, and it is tried in both roles.
  EXPECT_EQ(TwoPageReader::loadedWith, L"pw|pw");
  EXPECT_TRUE(fs::is_directory(folder / "PrintTemp"));
  // One PrintEnd for each round; the second is the one inspected.
  ASSERT_EQ(listener.events.size(), 2u);
  auto* end = static_cast<CKelPrintEnd*>(listener.events[1].record);
  EXPECT_EQ(listener.events[1].type, MenuEventType::PrintEnd);
  EXPECT_EQ(end->get_Id(), 4);
  EXPECT_EQ(end->get_PagesCount(), 2);
  EXPECT_EQ(end->get_CurrentPage(), 0);
  EXPECT_EQ(end->get_Options(), L"opts");
  // The page must not be asked as well, or the document would be printed by two routes.
  EXPECT_TRUE(TakeSent().empty());

  auto* page = new CKelPrintPage();
  page->put_Page(1);
  view.Apply(Event(MenuEventType::PrintPage, page));
  EXPECT_TRUE(TwoPageReader::drawn.empty());  // a record without a context has no paper
  view.Apply(Event(MenuEventType::PrintCleanup));
  EXPECT_TRUE(p->m_oPrintData.m_arPages.empty());
  EXPECT_FALSE(fs::exists(folder / "PrintTemp"));  // the native document took its folder along
  // The factory is set through a free function and not on the view or manager, so it would
  // otherwise stay in place after this test.
  SetKelFixedLayoutReaderFactory(nullptr);
}

// The recorded text is the script, then its source address and starting line. Each frame is
// expected to receive its own address as the source, not that of the main frame.
TEST_F(CefViewApplyTest, ScriptsForAllFramesRunInEachWithItsOwnAddress) {
  auto* record = new CKelJSMessage();
  record->put_Value(L"window.x = 1;");
  view.Apply(Event(MenuEventType::CallInAllFrames, record));
  for (auto& frame : browser->frames)
    EXPECT_EQ(frame->scripts,
              std::vector<std::string>{"window.x = 1; @" + frame->GetURL().ToString() + ":0"});
}

// The record hands its buffer over with the event, and applying the event is what frees it. The
// second event carries no buffer, which must be accepted too.
TEST_F(CefViewApplyTest, ReleaseDataFreesTheBuffer) {
  auto* record = new CKelReleaseData();
  record->put_Buffer(new unsigned char[64]);  // the leak checker fails the test otherwise
  view.Apply(Event(MenuEventType::ReleaseData, record));
  view.Apply(Event(MenuEventType::ReleaseData, new CKelReleaseData()));
}

// The page's request id waits in m_sPendingDialogRequest. An answer takes it, sends it back as the
// first argument so the page can match the two, and clears it, so a later answer finds it empty.
TEST_F(CefViewApplyTest, DialogAnswersGoToThePageAndOpenTheFilesToIt) {
  view.Private()->m_sPendingDialogRequest = "2";
  auto* save = new CKelSaveDialog();
  save->put_FilePath(L"/home/u/report.docx");
  view.Apply(Event(MenuEventType::SaveDialog, save));

  view.Private()->m_sPendingDialogRequest = "3";
  auto* open = new CKelLocalOpenFileDialog();
  open->put_IsMultiselect(true);
  // The empty entry in the middle is left out of the message: the page gets the mark for several
  // files followed by the two real paths.
  open->get_Files() = {L"/d/a.png", L"", L"/d/b.png"};
  view.Apply(Event(MenuEventType::OpenFileDialog, open));

  auto* single = new CKelLocalOpenFileDialog();
  // No new request was set since the last answer, so the id is empty here as well, giving
  // "s:|b:false|s:".
  view.Apply(Event(MenuEventType::OpenFileDialog, single));  // cancelled: empty path at 2

  auto* image = new CKelLocalOpenFileDialog();
  image->put_Path(L"/d/ignored.png");
  image->put_IsMultiselect(true);
  // With several files allowed, the list counts and the single path is ignored; the check on
  // ignored.png below confirms that it is not opened to the page either.
  image->get_Files() = {L"/d/c.png"};
  view.Apply(Event(MenuEventType::AddImage, image));

  EXPECT_EQ(TakeSent(),
            (std::vector<std::string>{
                "on_save_filename_dialog|s:2|s:/home/u/report.docx",
                "on_open_filename_dialog|s:3|b:true|s:/d/a.png|s:/d/b.png",
                "on_open_filename_dialog|s:|b:false|s:", "onlocaldocument_onaddimage|s:/d/c.png"}));
  EXPECT_TRUE(view.Private()->m_sPendingDialogRequest.empty());
  // Naming a file to the page is not enough to let it read the file: each chosen path must also be
  // registered with the manager.
  for (const wchar_t* path : {L"/d/a.png", L"/d/b.png", L"/d/c.png"})
    EXPECT_TRUE(manager.IsResolveLocalFile(path)) << path;
  EXPECT_FALSE(manager.IsResolveLocalFile(L"/d/ignored.png"));
  // A save dialog without a page request belonged to a download: no path gives it up.
  auto* download = new CKelSaveDialog();
  download->put_IdDownload(77);
  view.Apply(Event(MenuEventType::SaveDialog, download));
  EXPECT_EQ(services.Views().cancelledDownloads.count(77u), 1u);
  // No browser file chooser waits here: the answer is taken and dropped.
  view.Apply(Event(MenuEventType::FileDialogResult, new CKelFilePath()));
  EXPECT_TRUE(TakeSent().empty());
  // All the dialog types are handled by the view itself, so none is passed on to the hook.
  EXPECT_TRUE(hook->calls.empty());
}

// A download's save dialog answered while the page waits for its own open dialog: the
// answer is the download's, and the page's request keeps waiting for its answer.
TEST_F(CefViewApplyTest, ADownloadsSaveDialogNeverAnswersThePagesOpenDialog) {
  view.Private()->m_sPendingDialogRequest = "3";
  auto* download = new CKelSaveDialog();
  download->put_IdDownload(77);
  view.Apply(Event(MenuEventType::SaveDialog, download));
  EXPECT_EQ(services.Views().cancelledDownloads.count(77u), 1u);
  auto* open = new CKelLocalOpenFileDialog();
  open->put_Path(L"/d/a.png");
  // Had the download's answer taken the request, the id here would be empty instead of 3, and a
  // save answer would stand before this one in the log.
  view.Apply(Event(MenuEventType::OpenFileDialog, open));
  EXPECT_EQ(TakeSent(), std::vector<std::string>{"on_open_filename_dialog|s:3|b:false|s:/d/a.png"});
}

// Starts one step earlier than the other dialog tests: the manager receives the path, finds the
// view through saveDialogViewId and the view map, and has it answer the page.
TEST_F(CefViewApplyTest, TheSaveDialogsPathReachesThePageInThisPlatformsForm) {
  services.Views().views[4] = &view;
  services.Views().saveDialogViewId = 4;
  view.Private()->m_sPendingDialogRequest = "5";
  manager.EndSaveDialog(L"/home/u/out.docx", 0);
  // The map holds a plain pointer to the view, which is destroyed before services, so the entry is
  // removed while both still exist.
  services.Views().views.clear();
  EXPECT_EQ(TakeSent(),
            std::vector<std::string>{"on_save_filename_dialog|s:5|s:/home/u/out.docx"});
}

TEST_F(CefViewApplyTest, SavePathFromTheHostStartsTheSaveAndNoPathCancelsIt) {
  CCefView_Private* p = view.Private();
  // Sets the state of a save that is waiting for its dialog, so that the cancelled answer has
  // something to undo.
  p->m_oDocWork.saveDialogPending = true;
  p->m_oDocWork.building = true;
  p->m_bSaveRequested = true;
  view.Apply(Event(MenuEventType::SaveLocalFileResult, new CKelLocalSaveFileDialog()));
  // A record with an empty path means cancelled. The page is told with an empty path and the code
  // 1, and the host gets DocumentSaved marked as not replaced, so both sides stop waiting.
  EXPECT_EQ(TakeSent(), std::vector<std::string>{"onlocaldocument_onsaveend|s:|i:1"});
  ASSERT_EQ(listener.events.size(), 1u);
  EXPECT_EQ(listener.events[0].type, MenuEventType::DocumentSaved);
  auto* saved = static_cast<CKelDocumentOnSaveData*>(listener.events[0].record);
  EXPECT_EQ(saved->get_Id(), 4);
  EXPECT_TRUE(saved->get_IsNotReplaced());
  EXPECT_FALSE(p->m_oDocWork.building);
  EXPECT_FALSE(p->m_oDocWork.saveDialogPending);
  EXPECT_FALSE(p->m_bSaveRequested);

  auto* chosen = new CKelLocalSaveFileDialog();
  chosen->put_Path(L"/home/u/copy.odt");
  chosen->put_FileType(67);
  view.Apply(Event(MenuEventType::SaveLocalFileResult, chosen));
  // A chosen path only queues a conversion with its path and format; the page hears nothing yet,
  // since the save has not ended.
  ASSERT_EQ(p->m_oDocWork.saveConversions.size(), 1u);
  EXPECT_EQ(p->m_oDocWork.saveConversions[0].path, L"/home/u/copy.odt");
  EXPECT_EQ(p->m_oDocWork.saveConversions[0].format, 67);
  EXPECT_TRUE(TakeSent().empty());

  p->m_oDocWork.cryptoDownloadAsFormat = 65;  // an encrypted download-as waits
  p->m_oDocWork.cryptoDownloadAsParams = "{}";
  view.Apply(Event(MenuEventType::SaveLocalFileResult, new CKelLocalSaveFileDialog()));
  // The same cancelled dialog ends differently while an encrypted download-as waits: the page gets
  // crypto_download_as_end in place of onsaveend, and the stored format returns to -1, its idle
  // value.
  EXPECT_EQ(TakeSent(), std::vector<std::string>{"crypto_download_as_end"});
  EXPECT_EQ(p->m_oDocWork.cryptoDownloadAsFormat, -1);
  EXPECT_TRUE(p->m_oDocWork.cryptoDownloadAsParams.empty());
}

TEST_F(CefViewApplyTest, UIThreadMessageRunsTheWaitingFileHash) {
  ScratchFolder files;
  const std::string path = files.Path("doc.kel_file_get_hash");
  // The stream is a temporary and closes at the end of this statement, so the three bytes are on
  // disk before the hash is taken.
  std::ofstream(path) << "abc";
  CCefView_Private* p = view.Private();
  COwnDownload hash;
  hash.hash = true;
  hash.target = files.WidePath("doc.kel_file_get_hash");
  hash.echo = "echo";
  // The download is already over; what remains is the hash, which waits for a message on the UI
  // thread.
  hash.ended = true;
  p->m_oDocWork.ownDownloads.push_back(hash);
  auto* other = new CKelUIThreadMessage();
  // A message of another type must leave the waiting hash alone; only the default type applied
  // afterwards runs it.
  other->put_Type(1);
  view.Apply(Event(MenuEventType::UIThreadMessage, other));
  EXPECT_TRUE(TakeSent().empty());
  view.Apply(Event(MenuEventType::UIThreadMessage, new CKelUIThreadMessage()));
  const std::vector<std::string> sent = TakeSent();
  ASSERT_EQ(sent.size(), 1u);
  // SHA-256 of "abc" in base64.
  const std::string prefix =
      "file_get_hash_callback|s:ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=|s:echo|";
  // Only the beginning is compared: hash and echo are fixed, while what follows the last separator
  // is left open.
  EXPECT_EQ(sent[0].compare(0, prefix.size(), prefix), 0) << sent[0];
  // The file existed only to be hashed, so it is removed once the answer is sent.
  EXPECT_FALSE(fs::exists(path));
}

// Three outcomes share one message name and differ in their arguments: a readable pair gives a
// JSON object, unreadable files give "{}", and a cancelled choice, which has no record, gives no
// argument at all.
TEST_F(CefViewApplyTest, CertificateFilesFromTheHostAnswerTheirNameIdAndValidity) {
  ScratchFolder files;
  ASSERT_TRUE(MakeCertificate(files.Path("c.pem"), files.Path("k.pem"), "Quote \"Signer\""));
  std::ofstream(files.Path("bad.pem")) << "not a certificate";

  auto* good = new CKelCertificateFiles();
  good->put_CertificatePath(files.WidePath("c.pem"));
  good->put_KeyPath(files.WidePath("k.pem"));
  view.Apply(Event(MenuEventType::SelectCertificate, good));
  auto* bad = new CKelCertificateFiles();
  bad->put_CertificatePath(files.WidePath("bad.pem"));
  view.Apply(Event(MenuEventType::SelectCertificate, bad));
  view.Apply(Event(MenuEventType::SelectCertificate));  // cancelled

  auto sent = browser->Sent();
  ASSERT_EQ(sent.size(), 3u);
  for (auto& message : sent)
    EXPECT_EQ(message->GetName().ToString(), "on_signature_selectsertificate_ret");
  // Loads the same pair directly, key before certificate, so the expected name and validity come
  // from the library and need not be spelled out here.
  std::unique_ptr<ICertificate> reference(
      NSCertificate::FromFiles(files.WidePath("k.pem"), "", files.WidePath("c.pem"), ""));
  ASSERT_TRUE(reference);
  const std::string json = sent[0]->GetArgumentList()->GetString(0).ToString();
  // The id names the files and a per-object part, so it is checked by its shape.
  const std::string head =
      "{\"name\":\"" + JsonEscaped(reference->GetSubjectName()) + "\",\"id\":\"";
  const std::string tail = "\",\"date\":\"" + reference->GetValidityText() + "\"}";
  EXPECT_EQ(json.compare(0, head.size(), head), 0) << json;
  // Strictly longer than head and tail together: the two cannot overlap, and at least one
  // character of the id lies between them.
  ASSERT_GT(json.size(), head.size() + tail.size());
  EXPECT_EQ(json.substr(json.size() - tail.size()), tail) << json;
  EXPECT_NE(json.find("c.pem"), std::string::npos) << json;
  // Looks for the escaped quotes literally, so the check does not depend on JsonEscaped being
  // right.
  EXPECT_NE(json.find("Quote \\\"Signer\\\""), std::string::npos) << json;
  EXPECT_EQ(Arguments(sent[1]), std::vector<std::string>{"s:{}"});
  EXPECT_TRUE(Arguments(sent[2]).empty());
}

// A key of another certificate is refused as files that cannot be read are ("{}"), and the
// editor is also warned why; the other refusals and a matching pair bring no warning.
TEST_F(CefViewApplyTest, AKeyOfAnotherCertificateIsRefusedWithAWarning) {
  ScratchFolder files;
  ASSERT_TRUE(MakeCertificate(files.Path("c1.pem"), files.Path("k1.pem"), "First"));
  ASSERT_TRUE(MakeCertificate(files.Path("c2.pem"), files.Path("k2.pem"), "Second"));
  std::ofstream(files.Path("bad.pem")) << "not a key";
  const std::string warning =
      "s:The key file does not belong to the certificate: choose the certificate's own key";
  struct Row {
    const char* key;
    const char* certificate;
    bool loads;
    bool warned;
  };
  // Crossed pairs in both directions are refused with a warning, an unreadable key is refused
  // silently, and the matching pair loads.
  for (const Row& row : {Row{"k2.pem", "c1.pem", false, true}, Row{"k1.pem", "c2.pem", false, true},
                         Row{"bad.pem", "c1.pem", false, false},
                         Row{"k1.pem", "c1.pem", true, false}}) {
    SCOPED_TRACE(std::string(row.key) + " with " + row.certificate);
    auto* chosen = new CKelCertificateFiles();
    chosen->put_KeyPath(files.WidePath(row.key));
    chosen->put_CertificatePath(files.WidePath(row.certificate));
    const size_t before = browser->Sent().size();
    view.Apply(Event(MenuEventType::SelectCertificate, chosen));
    auto sent = browser->Sent();
    // Sent returns everything since the start of the test, so the messages of earlier rows are cut
    // off. In the second row, for example, the two of the first row are removed.
    sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(before));
    // The answer comes first and the warning second; the checks below rely on that order.
    ASSERT_EQ(sent.size(), row.warned ? 2u : 1u);
    EXPECT_EQ(sent[0]->GetName().ToString(), "on_signature_selectsertificate_ret");
    const std::vector<std::string> answer = Arguments(sent[0]);
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0] != "s:{}", row.loads) << answer[0];
    if (row.warned) {
      EXPECT_EQ(sent[1]->GetName().ToString(), "on_editor_warning");
      EXPECT_EQ(Arguments(sent[1]), std::vector<std::string>{warning});
    }
  }
}

}  // namespace
