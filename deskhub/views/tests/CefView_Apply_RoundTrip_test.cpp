// Host events through CCefView::Apply to pages in real renderer processes: each row
// delivers its process message and the page's callback runs.
#include "PageRequestHarness.h"

#include "CefView_p.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace NSEditorApi;
using kel_test::PageRequestHarness;

// Reaches the view's protected private part. Naming m_pInternal through a derived class satisfies
// the access rule, yet the pointer's type belongs to CCefView, so it can be applied to a plain
// CCefView without casting it to ViewAccess.
struct ViewAccess : CCefView {
  static constexpr NSEditorApi::CKelRef<CCefView_Private> CCefView::*kPrivate =
      &ViewAccess::m_pInternal;
};

// Every callback the rows reach records itself in window.__kelTest.seen.
const char kRecordingPage[] =
    "var r = window.__kelTest.record;"
    "window.kel_nativeOnSpellCheck = r('spell');"
    "window.KelWorkbench_Save = r('save');"
    "window.on_native_message = r('native');"
    "window.on_editor_native_message = r('editor_native');"
    "window.kel_desktop_on_load_js = r('load_js');"
    "window.onupdaterecents = r('recents');"
    "window.onupdaterecovers = r('recovers');"
    "window.DesktopSaveQuestionReturn = r('save_question');"
    "window.editor = {kel_nativePrint: r('print'),"
    "                 DemonstrationToReporterMessages: r('to_reporter'),"
    "                 DemonstrationReporterMessages: r('from_reporter')};"
    "window.UpdateInstallPlugins = r('plugins');"
    "window.buildCryptoFile_Start = r('build_crypted');"
    "window.OnNativeReturnCallback = r('native_return');"
    "window.DesktopOfflineAppDocumentAddImageEnd = r('add_image');"
    "window.on_native_save_filename_dialog = r('save_dialog');"
    "window.on_native_open_filename_dialog = r('open_dialog');";

// Opens one local editor view whose page has a child frame, with recorders in place of the page's
// callbacks. Tests build an event with Event, hand it to Apply and then look at what the page or
// its renderer got.
class CefViewApplyRoundTrip : public PageRequestHarness {
 protected:
  void SetUp() override {
    PageRequestHarness::SetUp();
    view = OpenLocalView(kEditorView, kRecordingPage, {{"child", "about:blank"}});
    ASSERT_NE(view, nullptr);
    // The child frame gets its own recorder, so a message addressed to that frame shows up in the
    // child's list and not in the main page's.
    Eval(view, "child", "window.on_native_message = window.__kelTest.record('native');");
    // Kept as text because the pending dialog request takes it in that form; rows that put a frame
    // id into a record convert it to a number.
    mainFrameId = Eval(view, "", "String(window.KelWorkbench.GetFrameId())");
  }

  CKelMenuEvent* Event(int type, IMenuEventDataBase* record = nullptr) {
    CKelMenuEvent* event = new CKelMenuEvent(type);
    event->SetData(record);
    return event;
  }

  // Puts the view in the state of waiting for a dialog's answer, with text naming the frame that
  // asked. The field belongs to the view's private part and is written under its m_lock.
  void SetDialogRequest(const std::string& text) {
    CCefView_Private* p = (view->*ViewAccess::kPrivate).get();
    std::lock_guard<std::mutex> guard(p->m_lock);
    p->m_sPendingDialogRequest = text;
  }

  CCefView* view = nullptr;
  std::string mainFrameId;
};

// One event and the trace it must leave. The event is a function and not a ready object, so state
// a row prepares, such as the pending dialog request, is set just before that row's Apply and not
// while the table is built.
struct RoundTripRow {
  const char* label;
  std::function<CKelMenuEvent*()> event;
  // Empty means the main page.
  std::string frame;   // where the callback runs
  std::string needle;  // what it records, as JSON
};

TEST_F(CefViewApplyRoundTrip, EveryMessageRowRunsThePagesCallback) {
  // The script row loads this file. The temporary stream in the next statement closes at its end,
  // so the file is complete before any event is applied.
  const std::string script = std::filesystem::path(DataFolder()).string() + "/loaded.js";
  std::ofstream(script) << "window.__kelTest.seen.push(['script_ran']);";
  const int64_t frameId = std::stoll(mainFrameId);
  const std::vector<RoundTripRow> rows = {
      {"spell check",
       [&] {
         // The result is JSON text, but the page receives it parsed: the expected entry holds an
         // object with words, not a quoted string.
         auto* r = new CKelSpellCheckType();
         r->put_Result("{\"words\":[\"teh\"]}");
         r->put_FrameId(frameId);
         return Event(MenuEventType::SpellCheckResult, r);
       },
       "", R"(["spell",{"words":["teh"]}])"},
      {"save", [&] { return Event(MenuEventType::Save); }, "", R"(["save"])"},
      {"native message with quotes, backslashes and a script end",
       [&] {
         // The text holds one backslash, two double quotes, a closing script tag and a line break.
         // The expected entry is the same value in JSON form, so a character lost or escaped twice
         // on the way fails the row.
         auto* r = new CKelNativeMessage();
         r->put_First(L"cmd");
         r->put_Second(L"a\\b \"q\" </script>\nline");
         return Event(MenuEventType::NativeMessage, r);
       },
       "", R"(["native","cmd","a\\b \"q\" </script>\nline"])"},
      {"native message to a named frame",
       [&] {
         auto* r = new CKelNativeMessage();
         r->put_First(L"to");
         // Pasted unescaped into a single-quoted call, this text would close the string and run a
         // push of its own. It must arrive whole, as the second argument, in the frame that
         // put_Third names.
         r->put_Second(L"child');window.__kelTest.seen.push('injected");
         r->put_Third(L"child");
         return Event(MenuEventType::NativeMessage, r);
       },
       "child", R"(["native","to","child');window.__kelTest.seen.push('injected"])"},
      {"editor native message",
       [&] {
         auto* r = new CKelNativeMessage();
         r->put_First(L"e");
         r->put_Second(L"\"}");
         return Event(MenuEventType::EditorNativeMessage, r);
       },
       "", R"(["editor_native","e","\"}"])"},
      {"script",
       [&] {
         // The file at Destination is what runs; the Url is only reported to the page. The two
         // expected entries stand side by side, so the script has to run before the load callback.
         auto* r = new CKelEditorScript();
         r->put_Destination(std::filesystem::path(script).wstring());
         r->put_Url(L"https://editors.example/x.js");
         r->put_FrameId(frameId);
         return Event(MenuEventType::LoadScript, r);
       },
       "", R"(["script_ran"],["load_js","https://editors.example/x.js"])"},
      {"recents",
       [&] {
         // Two levels of escaping: the C++ literal yields C:\\a.docx in the JSON text, which the
         // page parses to a path with a single backslash.
         auto* r = new CKelLocalRecentsAll();
         r->put_JSON(L"[{\"id\":1,\"path\":\"C:\\\\a.docx\"}]");
         return Event(MenuEventType::RecentsList, r);
       },
       "", R"(["recents",[{"id":1,"path":"C:\\a.docx"}]])"},
      {"recovers",
       [&] {
         auto* r = new CKelLocalRecentsAll();
         r->put_JSON(L"[]");
         return Event(MenuEventType::RecoversList, r);
       },
       "", R"(["recovers",[]])"},
      {"save question",
       [&] {
         auto* r = new CKelEditorSaveQuestion();
         // The number 1 reaches the page as the boolean true.
         r->put_Answer(1);
         return Event(MenuEventType::SaveQuestion, r);
       },
       "", R"(["save_question",true])"},
      {"print", [&] { return Event(MenuEventType::Print); }, "", R"(["print",null,null])"},
      {"save dialog",
       [&] {
         // The answer goes to the frame noted in the pending request, so the request is set before
         // the event is made.
         SetDialogRequest(mainFrameId);
         auto* r = new CKelSaveDialog();
         r->put_FilePath(L"/home/u/out.docx");
         return Event(MenuEventType::SaveDialog, r);
       },
       "", R"(["save_dialog","/home/u/out.docx"])"},
      {"open dialog",
       [&] {
         SetDialogRequest(mainFrameId);
         auto* r = new CKelLocalOpenFileDialog();
         // With multiselect the page gets an array of paths taken from the record's file list.
         r->put_IsMultiselect(true);
         r->get_Files() = {L"/d/a.txt", L"/d/b.txt"};
         return Event(MenuEventType::OpenFileDialog, r);
       },
       "", R"(["open_dialog",["/d/a.txt","/d/b.txt"]])"},
      {"image",
       [&] {
         // Same record type as the open dialog, but this event's single path is read from Path and
         // not from the file list.
         auto* r = new CKelLocalOpenFileDialog();
         r->put_Path(L"/d/p.png");
         return Event(MenuEventType::AddImage, r);
       },
       "", R"(["add_image","/d/p.png"])"},
      {"plugins", [&] { return Event(MenuEventType::PluginsChanged); }, "", R"(["plugins"])"},
      {"to reporter",
       [&] {
         // Reporter texts arrive wrapped in an object, as its data member, with quotes, backslash
         // and tag unchanged.
         auto* r = new CKelReporterMessage();
         r->put_Message(L"slide \"2\" \\ </script>");
         return Event(MenuEventType::ToReporter, r);
       },
       "", R"(["to_reporter",{"data":"slide \"2\" \\ </script>"}])"},
      {"from reporter",
       [&] {
         auto* r = new CKelReporterMessage();
         r->put_Message(L"next");
         return Event(MenuEventType::FromReporter, r);
       },
       "", R"(["from_reporter",{"data":"next"}])"},
      {"build crypted",
       [&] {
         CCefView_Private* p = (view->*ViewAccess::kPrivate).get();
         // The guard ends when the lambda returns, before Apply runs, so the view can take m_lock
         // itself while it handles the event.
         std::lock_guard<std::mutex> guard(p->m_lock);
         p->m_sRecoveryFolder = L"/tmp/recover/r1";
         return Event(MenuEventType::BuildCryptedFile);
       },
       "", R"(["build_crypted"])"},
      {"certificate cancelled", [&] { return Event(MenuEventType::SelectCertificate); }, "",
       R"(["native_return","on_signature_selectsertificate_ret",null])"},
      {"script in every frame",
       [&] {
         auto* r = new CKelJSMessage();
         r->put_Value(L"window.__kelTest.seen.push(['everywhere']);");
         return Event(MenuEventType::CallInAllFrames, r);
       },
       "child", R"(["everywhere"])"},
  };
  // The rows run in order on one view. Failed expectations do not stop the loop, and the trace
  // names the row that failed.
  for (const RoundTripRow& row : rows) {
    SCOPED_TRACE(row.label);
    Apply(view, row.event());
    EXPECT_TRUE(WaitSeen(view, row.frame, row.needle)) << Seen(view, row.frame);
  }
  // The hostile text ran nothing.
  EXPECT_EQ(Seen(view, "child").find("\"injected\""), std::string::npos);
  // The last row waited for the child frame only; this shows that the same script ran in the main
  // page as well.
  EXPECT_NE(Seen(view, "").find(R"(["everywhere"])"), std::string::npos);
}

// Checks state the page can query instead of callbacks. The layout is read in the child frame, so
// it has to reach more than the main page; the view id and the signature flag are read through the
// main page's KelWorkbench object.
TEST_F(CefViewApplyRoundTrip, LayoutAndViewIdReachThePagesState) {
  auto* layout = new CKelKeyboardLayout();
  layout->put_Layout(1049);
  Apply(view, Event(MenuEventType::KeyboardLayout, layout));
  // Set before the ControlId event, because that message carries the flag along with the view's
  // id.
  Manager().m_oSettings.signatureSupport = true;
  Apply(view, Event(MenuEventType::ControlId));
  EXPECT_EQ(Eval(view, "child", "String(window.kel_current_keyboard_layout)"), "1049");
  EXPECT_EQ(Eval(view, "", "String(window.KelWorkbench.GetEditorId())"),
            std::to_string(view->GetId()));
  EXPECT_EQ(Eval(view, "", "String(window.KelWorkbench.IsSignaturesSupport())"), "true");
  Manager().m_oSettings.signatureSupport = false;
}

// Messages that set the page's state or the renderer's: each arrives in the page's
// renderer with its arguments.
TEST_F(CefViewApplyRoundTrip, EveryMessageRowArrivesInTheRendererWithItsArguments) {
  Received(view);
  const std::vector<RoundTripRow> rows = {
      {"sync end", [&] { return Event(MenuEventType::SyncCommandEnd); }, "",
       R"(["sync_command_end"])"},
      {"keyboard",
       [&] {
         // The layout must arrive as the number 1033, without quotes.
         auto* r = new CKelKeyboardLayout();
         r->put_Layout(1033);
         return Event(MenuEventType::KeyboardLayout, r);
       },
       "", R"(["keyboard_layout",1033])"},
      {"control id", [&] { return Event(MenuEventType::ControlId); }, "",
       "[\"cef_control_id\"," + std::to_string(view->GetId()) + ",false]"},
  };
  // Each needle is looked for inside the received text, so other messages arriving with it do not
  // fail a row.
  for (const RoundTripRow& row : rows) {
    SCOPED_TRACE(row.label);
    Apply(view, row.event());
    const std::string received = Received(view);
    EXPECT_NE(received.find(row.needle), std::string::npos) << received;
  }
}

}  // namespace
