// The page life-cycle requests, sent by pages in real renderer processes.
#include "CefView_p.h"
#include "CloudCryptoUpload.h"
#include "tests/PageRequestHarness.h"

#include <deskhub/DpiChecker.h>

#include <filesystem>
#include <fstream>
#include <functional>

using namespace NSEditorApi;
using kel_test::HostEvent;
using kel_test::PageArg;
using kel_test::PageRequestHarness;
using kel_test::RecordOf;

namespace {

// The page's callbacks the rows reach, recorded in window.__kelTest.seen.
const char kEditorPage[] =
    "var rec = window.__kelTest.record;"
    "window.kel_desktop_on_load_js = rec('kel_desktop_on_load_js');"
    "window.KelWorkbench.SetInitFlags = rec('SetInitFlags');"
    "window.KelWorkbench.execCommand = rec('execCommand');";

// Drives one page request per row through a page in a real renderer process and checks what came
// of it: an event for the host, a message or callback in the page, or a change in the view's
// private state. A row names the request, prepares its arguments, gives the event it should raise
// and checks the result, while RequestReachesTheHostOrThePage is the one body that runs the rows.
// RequestsPageRules holds the cases that need a portal page, a reporter view or several sends in
// one test. Received hands over what a page got since the last call, so a test empties it before
// the request it wants to observe.
class RequestsPage;

// The row's functions take the fixture by reference and the fixture takes the row as its test
// parameter, which is why the class is declared ahead of both.
typedef kel_test::RequestRow<RequestsPage> PageRow;

class RequestsPage : public PageRequestHarness, public ::testing::WithParamInterface<PageRow> {};

// Shared prepare step for requests without arguments; it has the signature of the rows' lambdas so
// that it fits the same field.
std::vector<PageArg> NoArgs(RequestsPage&, CCefView*) {
  return {};
}

// The fields are the request's name, the step that prepares the view and returns the arguments,
// the event type the host should get, and the check. An event type of 0 means that no host event
// is expected, and the check then looks at the page or at the view's state.
const PageRow kRows[] = {
    {"EditorType", [](RequestsPage&, CCefView*) { return std::vector<PageArg>{PageArg::Int(1)}; },
     MenuEventType::TabEditorType,
     [](RequestsPage& t, CCefView* view, const HostEvent& event) {
       auto* record = RecordOf<CKelTabEditorType>(event);
       ASSERT_NE(record, nullptr);
       EXPECT_EQ(record->get_Id(), view->GetId());
       EXPECT_EQ(record->get_Type(), 1);
       EXPECT_EQ(t.PrivateOf(view)->m_nPageEditorType, 1);
     }},
    {"create_editor_api", NoArgs, 0,
     [](RequestsPage& t, CCefView* view, const HostEvent&) {
       // The control id, the keyboard layout and the end of the sync, in that order.
       const std::string got = t.Received(view);
       // The search text stops after the message name because the id that follows differs from run
       // to run.
       const size_t control = got.find("[\"cef_control_id\"");
       const size_t layout = got.find("[\"keyboard_layout\",-1]");
       const size_t sync = got.find("[\"sync_command_end\"]");
       EXPECT_NE(control, std::string::npos) << got;
       EXPECT_NE(sync, std::string::npos) << got;
       // find returns npos, the largest size_t, for a missing text. The layout has no test of its
       // own: if it were missing, its position could not be below that of the sync message, so the
       // next comparison would fail.
       EXPECT_LT(control, layout) << got;
       EXPECT_LT(layout, sync) << got;
     }},
    {"on_js_context_created", NoArgs, 0,
     [](RequestsPage& t, CCefView* view, const HostEvent&) {
       CKelApplicationManager& m = t.Manager();
       // The flags form a number from 0 to 3: 1 when only encrypted files pass and at least one
       // crypto mode is supported, plus 2 when protection is supported. It is worked out from the
       // manager's live settings, so the row holds for whatever settings the harness starts with.
       const int flags = (m.m_oSettings.onlyPassCrypto && !m.GetSupportCryptoModes().empty()) +
                         2 * m.m_oSettings.protectionSupport;
       const std::string reply = "[\"on_js_context_created_callback\"," + std::to_string(flags) +
                                 "," + std::to_string(GetViewCryptoMode(t.PrivateOf(view))) + "]";
       EXPECT_NE(t.Received(view).find(reply), std::string::npos) << reply;
       // The same flags must arrive twice, in the callback message and in the workbench call that
       // kEditorPage records.
       EXPECT_NE(t.Seen(view).find("[\"SetInitFlags\"," + std::to_string(flags)),
                 std::string::npos);
     }},
    {"set_editors_version",
     [](RequestsPage&, CCefView*) { return std::vector<PageArg>{PageArg::Text("4.9.9")}; }, 0,
     [](RequestsPage& t, CCefView* view, const HostEvent&) {
       EXPECT_EQ(t.PrivateOf(view)->m_sEditorsVersion, L"4.9.9");
       // The parts take two decimal digits each with two zeros after them: 4.9.9 becomes 4, 09,
       // 09, 00, that is 4090900.
       EXPECT_EQ(t.PrivateOf(view)->m_nEditorsVersion, 4090900);
       EXPECT_EQ(t.Received(view).find("no_crypto"), std::string::npos) << "a local page";
     }},
    {"spell_check_task",
     [](RequestsPage&, CCefView*) {
       // The view id 7 is an arbitrary number, and the frame id travels as text that the core must
       // turn into a number.
       return std::vector<PageArg>{PageArg::Int(7), PageArg::Text("{\"type\":\"spell\"}"),
                                   PageArg::Text("42")};
     },
     0,
     [](RequestsPage& t, CCefView*, const HostEvent&) {
       const auto tasks = t.Services().SpellCheckTasks();
       ASSERT_FALSE(tasks.empty());
       // The task keeps the id the page sent, not the id of the view that sent it.
       EXPECT_EQ(tasks.back().viewId, 7);
       EXPECT_EQ(tasks.back().task, "{\"type\":\"spell\"}");
       EXPECT_EQ(tasks.back().frameId, 42);
     }},
    {"load_js",
     [](RequestsPage& t, CCefView* view) {
       // The script lies in the test's data folder, while the address sent with it is just the
       // name under which the page is told of the load.
       std::filesystem::path script =
           std::filesystem::path(t.DataFolder()) / "scripts" / "loaded.js";
       std::filesystem::create_directories(script.parent_path());
       // The temporary stream is closed at the end of this statement, so the file is complete on
       // disk before the request names it.
       std::ofstream(script) << "window.loadedByCore = 'yes';";
       return std::vector<PageArg>{PageArg::Text("https://cdn.example/loaded.js"),
                                   PageArg::Text(script.string()),
                                   PageArg::Text(std::to_string(t.FrameIdOf(view)))};
     },
     0,
     [](RequestsPage& t, CCefView* view, const HostEvent&) {
       // The load ends in the page's process some time after the request, so the row waits for the
       // callback before it reads the variable the script sets.
       EXPECT_TRUE(t.WaitSeen(view, "", "[\"kel_desktop_on_load_js\",\"https://cdn.example/"));
       EXPECT_EQ(t.Eval(view, "", "window.loadedByCore"), "yes");
     }},
    {"onDocumentModifiedChanged",
     [](RequestsPage&, CCefView*) { return std::vector<PageArg>{PageArg::Bool(true)}; },
     MenuEventType::DocumentModified,
     [](RequestsPage& t, CCefView* view, const HostEvent& event) {
       auto* record = RecordOf<CKelDocumentModifyChanged>(event);
       ASSERT_NE(record, nullptr);
       EXPECT_EQ(record->get_Id(), view->GetId());
       EXPECT_TRUE(record->get_Changed());
       // The change has to show in three places: the event, the view's public state and the
       // private mark that it was reported.
       EXPECT_TRUE(view->GetModified());
       EXPECT_TRUE(t.PrivateOf(view)->m_bModifiedReported);
     }},
    {"set_document_name",
     [](RequestsPage& t, CCefView* view) {
       CCefView_Private* p = t.PrivateOf(view);
       // The guard ends with this lambda, before the request is sent, so the handler can take
       // m_lock itself.
       std::lock_guard<std::mutex> guard(p->m_lock);
       p->m_sRecoveryFolder = t.DataFolder() + L"/recover/doc1";
       p->m_sLocalFilePath = L"/home/u/docs/report.docx";
       // With a local path and an own file set, the event should carry that path and leave the
       // address empty. The portal case further down is the reverse, with the page's address
       // filled in.
       p->m_bOwnFile = true;
       return std::vector<PageArg>{PageArg::Text("report.docx")};
     },
     MenuEventType::DocumentName,
     [](RequestsPage&, CCefView* view, const HostEvent& event) {
       auto* record = RecordOf<CKelDocumentName>(event);
       ASSERT_NE(record, nullptr);
       EXPECT_EQ(record->get_Name(), L"report.docx");
       EXPECT_EQ(record->get_Id(), view->GetId());
       EXPECT_EQ(record->get_Path(), L"/home/u/docs/report.docx");  // this platform's form
       EXPECT_EQ(record->get_Url(), L"");
     }},
    {"on_document_save",
     [](RequestsPage& t, CCefView* view) {
       std::lock_guard<std::mutex> guard(t.PrivateOf(view)->m_lock);
       // Set beforehand so that the check can see the request clear it; without this the flag
       // would be false from the start and prove nothing.
       t.PrivateOf(view)->m_bSaveRequested = true;
       return std::vector<PageArg>{};
     },
     MenuEventType::DocumentSaved,
     [](RequestsPage& t, CCefView* view, const HostEvent& event) {
       auto* record = RecordOf<CKelDocumentOnSaveData>(event);
       ASSERT_NE(record, nullptr);
       EXPECT_EQ(record->get_Id(), view->GetId());
       EXPECT_FALSE(record->get_IsNotReplaced());
       EXPECT_FALSE(t.PrivateOf(view)->m_bSaveRequested);
     }},
    {"js_message",
     [](RequestsPage&, CCefView*) {
       // The second text happens to be JSON but must reach the host unchanged, character for
       // character.
       return std::vector<PageArg>{PageArg::Text("portal"), PageArg::Text("{\"a\":1}")};
     },
     MenuEventType::JsMessage,
     [](RequestsPage&, CCefView* view, const HostEvent& event) {
       auto* record = RecordOf<CKelJSMessage>(event);
       ASSERT_NE(record, nullptr);
       EXPECT_EQ(record->get_Name(), L"portal");
       EXPECT_EQ(record->get_Value(), L"{\"a\":1}");
       EXPECT_EQ(record->get_Id(), view->GetId());
     }},
    {"on_exec_command",
     [](RequestsPage&, CCefView*) {
       return std::vector<PageArg>{PageArg::Text("portal:login"), PageArg::Text("{}")};
     },
     MenuEventType::ExecCommand,
     [](RequestsPage&, CCefView*, const HostEvent& event) {
       auto* record = RecordOf<CKelExecCommand>(event);
       ASSERT_NE(record, nullptr);
       EXPECT_EQ(record->get_Command(), L"portal:login");
       EXPECT_EQ(record->get_Param(), L"{}");
     }},
    {"onfullscreenenter", NoArgs, MenuEventType::FullscreenEnter,
     [](RequestsPage&, CCefView*, const HostEvent& event) {
       // The event type says everything here, so the event has to come without a data record.
       EXPECT_EQ(event->GetData(), nullptr);
     }},
    {"onfullscreenleave", NoArgs, MenuEventType::FullscreenLeave,
     [](RequestsPage&, CCefView*, const HostEvent& event) {
       EXPECT_EQ(event->GetData(), nullptr);
     }},
    {"on_need_update_app", NoArgs, MenuEventType::UpdateApp,
     [](RequestsPage&, CCefView*, const HostEvent& event) {
       auto* record = RecordOf<CKelUpdateApp>(event);
       ASSERT_NE(record, nullptr);
       EXPECT_EQ(record->get_Value(), 0);
     }},
    {"on_set_is_readonly",
     [](RequestsPage&, CCefView*) { return std::vector<PageArg>{PageArg::Bool(true)}; }, 0,
     [](RequestsPage& t, CCefView*, const HostEvent&) {
       EXPECT_TRUE(t.HookNames().empty()) << "recognised, so nobody else is asked";
     }},
    {"get_current_window_info", NoArgs, 0,
     [](RequestsPage& t, CCefView* view, const HostEvent&) {
       // The null window and the two calls must match what the core uses for this view, since the
       // expected console line is built from their results.
       unsigned int x = 0, y = 0;
       Core_GetMonitorRawDpi(nullptr, &x, &y);
       char scale[32];
       // %f prints six decimals, so a scale of 1 at 96 by 96 would read "window [96, 96]:
       // 1.000000".
       std::snprintf(scale, sizeof(scale), "%f", Core_GetMonitorScale(x, y));
       const std::string line =
           "window [" + std::to_string(x) + ", " + std::to_string(y) + "]: " + scale;
       EXPECT_NE(t.Console(view).find(line), std::string::npos) << line;
     }},
    {"media_start",
     [](RequestsPage& t, CCefView* view) {
       std::lock_guard<std::mutex> guard(t.PrivateOf(view)->m_lock);
       // The folder need not exist: the row looks at how the path is joined, as folder, then
       // "media", then the file name sent by the page.
       t.PrivateOf(view)->m_sRecoveryFolder = L"/no/such/recovery";
       return std::vector<PageArg>{PageArg::Text("clip.mp4"), PageArg::Int(10),
                                   PageArg::Int(20),          PageArg::Double(100),
                                   PageArg::Double(50),       PageArg::Double(1)};
     },
     MenuEventType::MediaStart,
     [](RequestsPage&, CCefView*, const HostEvent& event) {
       auto* record = RecordOf<CKelExternalMedia>(event);
       ASSERT_NE(record, nullptr);
       EXPECT_EQ(record->get_Path(), L"/no/such/recovery/media/clip.mp4");
       EXPECT_EQ(record->get_PageX(), 10);
       EXPECT_EQ(record->get_PageY(), 20);
       EXPECT_EQ(record->get_PageWidth(), 100);
       EXPECT_EQ(record->get_PageHeight(), 50);
       EXPECT_EQ(record->get_Left(), 10);
       EXPECT_EQ(record->get_Top(), 20);
       // The outer size is one more than the page size in each direction: 100 by 50 sent gives 101
       // by 51, while the left and top edges stay at 10 and 20.
       EXPECT_EQ(record->get_Width(), 101);
       EXPECT_EQ(record->get_Height(), 51);
     }},
    {"media_end", NoArgs, MenuEventType::MediaEnd, nullptr},
    {"call_in_all_windows",
     [](RequestsPage&, CCefView*) {
       // The script counts its runs instead of setting a flag, so a window that ran it twice would
       // show "2" and fail the check.
       return std::vector<PageArg>{
           PageArg::Text("window.calledEverywhere = (window.calledEverywhere || 0) + 1;")};
     },
     0,
     [](RequestsPage& t, CCefView* view, const HostEvent&) {
       EXPECT_EQ(t.Eval(view, "", "String(window.calledEverywhere)"), "1");
       EXPECT_EQ(t.Eval(t.StartView(), "", "String(window.calledEverywhere)"), "1");
       // The counter is removed from the start page so that later code there does not find a
       // leftover count.
       t.Eval(t.StartView(), "", "delete window.calledEverywhere;");
     }},
    {"send_system_message",
     [](RequestsPage&, CCefView*) {
       return std::vector<PageArg>{PageArg::Text("question"), PageArg::Text("context")};
     },
     0,
     [](RequestsPage& t, CCefView* view, const HostEvent&) {
       // The start page hears the question, and its answer reaches the asking page.
       EXPECT_NE(t.Received(t.StartView()).find("[\"send_system_message\",\"question\"]"),
                 std::string::npos);
       // The start page answers with an empty context, yet the asking page must get its own
       // "context" back, so the core has to remember it from the question.
       t.Send(t.StartView(), "", "send_system_message",
              {PageArg::Text("answer"), PageArg::Text("")});
       EXPECT_NE(t.Received(view).find("[\"send_system_message\",\"answer\",\"context\"]"),
                 std::string::npos);
     }},
};

// A failed ASSERT inside a check leaves that check alone, so nothing that a later row relies on
// should come after one.
TEST_P(RequestsPage, RequestReachesTheHostOrThePage) {
  const PageRow& row = GetParam();
  CCefView* view = OpenLocalView(kEditorView, kEditorPage);
  ASSERT_NE(view, nullptr);
  // Throws away what the page received while it was opening, so that the checks see messages from
  // the request and from the prepare step.
  Received(view);
  std::vector<PageArg> args = row.prepare ? row.prepare(*this, view) : std::vector<PageArg>{};
  HostEvent event = SendExpecting(view, row.name, args, row.event);
  // A check runs when its event came or when none was expected. After a missing event it is
  // skipped, so a check that reads its event never gets an empty one.
  if (row.check && (event || !row.event)) row.check(*this, view, event);
}

INSTANTIATE_TEST_SUITE_P(Rows, RequestsPage, ::testing::ValuesIn(kRows),
                         kel_test::RequestRowName());

class RequestsPageRules : public PageRequestHarness {};

TEST_F(RequestsPageRules, OldEditorsOnAPortalPageLoseCrypto) {
  CCefView* portal = OpenView(kEditorView, PortalUrl("/editor/index.html"));
  ASSERT_NE(portal, nullptr);
  struct Case {
    const char* version;
    bool noCrypto;
  } cases[] = {{"4.9.9", true}, {"{{PRODUCT_VERSION}}", false}, {"5.2.3", false}};
  // One portal page takes the versions in turn, and Received empties its messages each time, so
  // the refusal for 4.9.9 cannot count for the next case. A version text that is not a number,
  // like the second one, does not count as old.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    Send(portal, "", "set_editors_version", {PageArg::Text(c.version)});
    EXPECT_EQ(Received(portal).find("[\"set_editors_version_no_crypto\"]") != std::string::npos,
              c.noCrypto);
  }
}

TEST_F(RequestsPageRules, PortalDocumentNameAddsItsRecentEntry) {
  const std::wstring origin = PortalUrl("");
  CCefView* portal = OpenView(kEditorView, PortalUrl("/products/files/doc?id=1"));
  ASSERT_NE(portal, nullptr);
  Send(portal, "", "set_document_name", {PageArg::Text("Budget.XLSX")});
  HostEvent event = WaitEvent(MenuEventType::DocumentName);
  auto* record = RecordOf<CKelDocumentName>(event);
  ASSERT_NE(record, nullptr);
  // For a portal document the path is the portal's origin, and the page's address goes into the
  // url field.
  EXPECT_EQ(record->get_Path(), origin);
  EXPECT_NE(record->get_Url().find(origin + L"/products/files/doc"), std::wstring::npos);
  CRecentFileRecord recent = PrivateOf(portal)->m_oCloudRecent;
  // The recent entry joins origin and document name and keeps the case of the name as the page
  // sent it.
  EXPECT_EQ(recent.path, origin + L"/Budget.XLSX");
  EXPECT_EQ(recent.type, 65) << "a spreadsheet name in a text editor keeps the text default";
}

TEST_F(RequestsPageRules, ReporterRunsItsCryptoInfoInItsPage) {
  CKelReporterData* data = new CKelReporterData();
  data->ParentId = StartView()->GetId();
  // The value holds an escaped quote on purpose. It has to reach execCommand as one string
  // argument, and a quote passed on without escaping would end that string early.
  data->CryptoInfo = "{\"k\":\"a\\\"b\"}";
  CCefView* reporter = OpenReporterView(data, kEditorPage);
  ASSERT_NE(reporter, nullptr);
  Send(reporter, "", "on_init_js_context");
  // The recorded call is JSON once more, so each quote of the value gains a backslash and its own
  // backslash is doubled: a\"b is seen as a\\\"b.
  EXPECT_TRUE(WaitSeen(reporter, "",
                       "[\"execCommand\",\"portal:cryptoinfo\","
                       "\"{\\\"k\\\":\\\"a\\\\\\\"b\\\"}\"]"))
      << Seen(reporter);
}

TEST_F(RequestsPageRules, ExecCommandWithOneArgumentHasAnEmptyParameter) {
  CCefView* view = OpenLocalView(kEditorView);
  ASSERT_NE(view, nullptr);
  Send(view, "", "on_exec_command", {PageArg::Text("files:explore")});
  HostEvent event = WaitEvent(MenuEventType::ExecCommand);
  auto* record = RecordOf<CKelExecCommand>(event);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->get_Param(), L"");
}

TEST_F(RequestsPageRules, AMalformedFrameIdDropsTheRequest) {
  CCefView* view = OpenLocalView(kEditorView);
  ASSERT_NE(view, nullptr);
  // The harness may already hold tasks, so the test compares with this count and not with zero.
  const size_t queued = Services().SpellCheckTasks().size();
  // The four texts fail in different ways: trailing letters, no digits, a number too large for 64
  // bits, and an exponent form.
  for (const char* id : {"12abc", "", "99999999999999999999", "1e3"}) {
    SCOPED_TRACE(id);
    Send(view, "", "spell_check_task", {PageArg::Int(1), PageArg::Text("{}"), PageArg::Text(id)});
    EXPECT_EQ(Services().SpellCheckTasks().size(), queued);
  }
  EXPECT_TRUE(HookNames().empty()) << "still recognised and handled";
}

}  // namespace
