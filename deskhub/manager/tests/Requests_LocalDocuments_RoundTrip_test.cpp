// The local-document requests sent by pages in real renderer processes: each reaches
// the host as its event with the requesting view as sender, or comes back to the page
// as the core's own reply.
#include "views/CefView_p.h"
#include "manager/ApplicationManager_p.h"
#include "views/tests/PageRequestHarness.h"

#include <tessel/Directory.h>
#include <tessel/File.h>

#include <functional>

using namespace NSEditorApi;
using kel_test::HostEvent;
using kel_test::PageArg;
using kel_test::PageRequestHarness;
using kel_test::RecordOf;

namespace {

// Declared ahead because Row names this class as a template argument, while the class in turn
// takes Row as its test parameter.
class LocalDocumentsRoundTrip;

// The initialisers of a row are, in order, the request name, a prepare step, the expected event
// number and a check. A number of 0 marks a request that raises no host event and is judged by the
// page or by the core's state.
typedef kel_test::RequestRow<LocalDocumentsRoundTrip> Row;

// Each test of this fixture runs one row of kRows. The helpers are public because the row lambdas
// are no members of the class and reach it through the reference they are passed.
class LocalDocumentsRoundTrip : public PageRequestHarness,
                                public ::testing::WithParamInterface<Row> {
 public:
  // A scratch folder of the test under the user-data folder.
  std::wstring Scratch() {
    // The path is fixed, so a row's prepare and check name the same folder. Calling this again
    // must leave the files in it alone: the check on Editor.bin calls it after the file was
    // written.
    const std::wstring folder = DataFolder() + L"/documents_roundtrip";
    NSDirectory::CreateDirectories(folder);
    return folder;
  }
  // Paths are wide strings in the core but UTF-8 in page arguments and recorded messages, so rows
  // convert here before they send or compare one.
  std::string Utf8(const std::wstring& text) {
    return NSFile::CUtf8Converter::GetUtf8StringFromUnicode(text);
  }
  // A recovered document's folder: only folders of the recovery area are removed.
  std::wstring RecoveredFolder() { return Manager().m_oSettings.recoverPath + L"/recovered"; }
  // A recovered document with its folder, as the start-up scan lists it.
  std::wstring AddRecovered() {
    // Only the folder is made on disk. Draft.docx stays a mere path in the record, which is enough
    // for rows that compare the path or look for the folder's removal.
    const std::wstring folder = RecoveredFolder();
    NSDirectory::CreateDirectories(folder);
    CKelApplicationManager_Private* shared = Manager().m_pInternal;
    // The recovered list is shared with the running application and is changed under the lock that
    // also guards the recent list.
    CTemporaryCS lock(&shared->m_oCS_Recents);
    CRecentFileRecord record;
    record.path = folder + L"/Draft.docx";
    // The id equals the record's place in the list, and it is the index the open and remove rows
    // send.
    record.id = 0;
    // Replaces the whole list, so index 0 is this record whatever was listed before.
    shared->m_arRecovers.assign(1, record);
    return folder;
  }
  void AddRecent(const std::wstring& path) {
    // The number 65 is the format, which the page later sees as "type":65 in the recent list. The
    // other details stay empty.
    Manager().m_pInternal->AddRecent(path, 65, L"", L"", L"", 0);
  }
};

// Prepare step for requests that send no arguments and need no state set up first. The unused
// parameters keep the signature a row expects.
std::vector<PageArg> NoArgs(LocalDocumentsRoundTrip&, CCefView*) {
  return {};
}

// A plain substring search, so a check may give just the beginning of a message and leave its
// later arguments open.
bool Has(const std::string& text, const std::string& needle) {
  return text.find(needle) != std::string::npos;
}

// Prepare runs once the view is open and returns the arguments the page will send; check runs
// after the request with the event, if one was expected. State that a request depends on has to be
// set in prepare, before anything is sent.
const Row kRows[] = {
    {"onlocaldocument_loadstart",
     [](LocalDocumentsRoundTrip& t, CCefView* view) {
       CCefView_Private* p = t.PrivateOf(view);
       // The view's state is shared with the running application, so it is set under the view's
       // lock. The guard ends with the lambda, before the request is sent.
       std::lock_guard<std::mutex> guard(p->m_lock);
       p->m_sRecoveryFolder = t.Scratch();
       p->m_oDocWork.loadSteps = 1;  // the open conversion has ended
       return std::vector<PageArg>{};
     },
     0,
     [](LocalDocumentsRoundTrip& t, CCefView* view, const HostEvent&) {
       // The text stops after the folder without a closing quote, so the document path and the
       // flags behind it are not compared here.
       EXPECT_TRUE(Has(t.Received(view), "[\"onlocaldocument_loadend\",\"" + t.Utf8(t.Scratch())));
     }},
    {"onlocaldocument_open",
     [](LocalDocumentsRoundTrip&, CCefView*) {
       return std::vector<PageArg>{PageArg::Text("/docs/a.docx")};
     },
     MenuEventType::OpenLocalFile,
     [](LocalDocumentsRoundTrip&, CCefView*, const HostEvent& event) {
       // ASSERT_NE leaves only this lambda. That keeps the next line from using a null record,
       // while the test body still goes on to look for leftover events.
       ASSERT_NE(RecordOf<CKelLocalFileOpen>(event), nullptr);
       EXPECT_EQ(RecordOf<CKelLocalFileOpen>(event)->get_Path(), L"/docs/a.docx");
     }},
    {"onlocaldocument_create",
     [](LocalDocumentsRoundTrip&, CCefView*) { return std::vector<PageArg>{PageArg::Int(1)}; },
     MenuEventType::NewLocalFile,
     [](LocalDocumentsRoundTrip&, CCefView*, const HostEvent& event) {
       ASSERT_NE(RecordOf<CKelLocalFileCreate>(event), nullptr);
       EXPECT_EQ(RecordOf<CKelLocalFileCreate>(event)->get_Type(), 1);
     }},
    {"onlocaldocument_sendrecents",
     [](LocalDocumentsRoundTrip& t, CCefView*) {
       // A name with a quote, an ampersand and a backslash still parses as JSON.
       t.AddRecent(L"/docs/s\"e&n\\t.docx");
       // The list goes to the start view and not to the requesting one, so the recorder is hooked
       // in there. The trailing ", 1" makes the script's value a plain number instead of the
       // recorder function.
       t.Eval(t.StartView(), "", "window.onupdaterecents = __kelTest.record('recents'), 1");
       return std::vector<PageArg>{};
     },
     0,
     [](LocalDocumentsRoundTrip& t, CCefView*, const HostEvent&) {
       EXPECT_TRUE(t.WaitSeen(t.StartView(), "", "[\"recents\",[{\"id\":0,\"type\":65"));
       // Reads the path out of the parsed list, so escaping is tested both ways. The last seen
       // entry is the name followed by the list, hence [1][0] for its first file. The path
       // s"e&n\t.docx, with a real backslash, must print as s\"e&n\\t.docx.
       EXPECT_EQ(t.Eval(t.StartView(), "",
                        "JSON.stringify(__kelTest.seen[__kelTest.seen.length - 1][1][0].path)"),
                 "\"/docs/s\\\"e&n\\\\t.docx\"");
       // Takes the hook off the start view again, so later list updates no longer go through this
       // recorder.
       t.Eval(t.StartView(), "", "delete window.onupdaterecents, 1");
     }},
    {"onlocaldocument_openrecents",
     [](LocalDocumentsRoundTrip& t, CCefView*) {
       t.AddRecent(L"/docs/recent.docx");
       // The newest entry stands first, so index 0 is the file just added.
       return std::vector<PageArg>{PageArg::Int(0)};
     },
     MenuEventType::OpenRecent,
     [](LocalDocumentsRoundTrip&, CCefView*, const HostEvent& event) {
       auto* record = RecordOf<CKelLocalOpenFileRecent_Recover>(event);
       ASSERT_NE(record, nullptr);
       EXPECT_EQ(record->get_Path(), L"/docs/recent.docx");
       // Recent and recovered files share one record type; this flag tells them apart.
       EXPECT_FALSE(record->get_IsRecover());
     }},
    {"onlocaldocument_removerecents",
     [](LocalDocumentsRoundTrip& t, CCefView*) {
       t.AddRecent(L"/docs/gone.docx");
       t.AddRecent(L"/docs/kept.docx");
       // New entries go to the front: kept.docx is at 0 and gone.docx at 1, so index 1 removes
       // gone.docx.
       return std::vector<PageArg>{PageArg::Int(1)};
     },
     0,
     [](LocalDocumentsRoundTrip& t, CCefView*, const HostEvent&) {
       CKelApplicationManager_Private* shared = t.Manager().m_pInternal;
       CTemporaryCS lock(&shared->m_oCS_Recents);
       // Looks through the whole list rather than counting it, so the check holds even if older
       // entries follow the two added here.
       for (const CRecentFileRecord& r : shared->m_arRecents)
         EXPECT_NE(r.path, L"/docs/gone.docx");
       EXPECT_EQ(shared->m_arRecents.front().path, L"/docs/kept.docx");
     }},
    {"onlocaldocument_removeallrecents",
     [](LocalDocumentsRoundTrip& t, CCefView*) {
       t.AddRecent(L"/docs/any.docx");
       return std::vector<PageArg>{};
     },
     0,
     [](LocalDocumentsRoundTrip& t, CCefView*, const HostEvent&) {
       // Clearing the list also sends it to the start view, as the text of an empty JSON array.
       EXPECT_TRUE(Has(t.Received(t.StartView()), "[\"onlocaldocument_sendrecents\",\"[]\"]"));
     }},
    {"onlocaldocument_sendrecovers",
     [](LocalDocumentsRoundTrip& t, CCefView*) {
       t.AddRecovered();
       t.Eval(t.StartView(), "", "window.onupdaterecovers = __kelTest.record('recovers'), 1");
       return std::vector<PageArg>{};
     },
     0,
     [](LocalDocumentsRoundTrip& t, CCefView*, const HostEvent&) {
       // The record made by AddRecovered never had a type set, so the list shows 0 where a recent
       // file shows its format.
       EXPECT_TRUE(t.WaitSeen(t.StartView(), "", "[\"recovers\",[{\"id\":0,\"type\":0"));
       t.Eval(t.StartView(), "", "delete window.onupdaterecovers, 1");
     }},
    {"onlocaldocument_openrecovers",
     [](LocalDocumentsRoundTrip& t, CCefView*) {
       t.AddRecovered();
       return std::vector<PageArg>{PageArg::Int(0)};
     },
     MenuEventType::OpenRecover,
     [](LocalDocumentsRoundTrip& t, CCefView*, const HostEvent& event) {
       auto* record = RecordOf<CKelLocalOpenFileRecent_Recover>(event);
       ASSERT_NE(record, nullptr);
       EXPECT_EQ(record->get_Path(), t.RecoveredFolder() + L"/Draft.docx");
       EXPECT_TRUE(record->get_IsRecover());
     }},
    {"onlocaldocument_removerecovers",
     [](LocalDocumentsRoundTrip& t, CCefView*) {
       t.AddRecovered();
       return std::vector<PageArg>{PageArg::Int(0)};
     },
     0,
     [](LocalDocumentsRoundTrip& t, CCefView*, const HostEvent&) {
       // Removing the entry has to delete the folder on disk too, not just the record in the list.
       EXPECT_FALSE(NSDirectory::Exists(t.RecoveredFolder()));
     }},
    {"onlocaldocument_removeallrecovers",
     [](LocalDocumentsRoundTrip& t, CCefView*) {
       t.AddRecovered();
       return std::vector<PageArg>{};
     },
     0,
     [](LocalDocumentsRoundTrip& t, CCefView*, const HostEvent&) {
       EXPECT_FALSE(NSDirectory::Exists(t.RecoveredFolder()));
       EXPECT_TRUE(t.Manager().m_pInternal->m_arRecovers.empty());
     }},
    {"onlocaldocument_onsavestart",
     [](LocalDocumentsRoundTrip& t, CCefView* view) {
       CCefView_Private* p = t.PrivateOf(view);
       std::lock_guard<std::mutex> guard(p->m_lock);
       // Sets up a document that is not its own file yet, so the save has to ask for a place. The
       // fourth argument, 65, is the one format the page offers.
       p->m_sLocalFilePath = L"/docs/new.docx";
       p->m_nLocalFileFormat = 65;
       p->m_bOwnFile = false;
       return std::vector<PageArg>{PageArg::Text(""), PageArg::Text(""), PageArg::Text(""),
                                   PageArg::Int(65), PageArg::Text("{}")};
     },
     MenuEventType::SaveLocalFile,
     [](LocalDocumentsRoundTrip&, CCefView* view, const HostEvent& event) {
       auto* record = RecordOf<CKelLocalSaveFileDialog>(event);
       ASSERT_NE(record, nullptr);
       EXPECT_EQ(record->get_Id(), view->GetId());
       // Only the name is suggested for such a document: "/docs/new.docx" becomes "new.docx".
       EXPECT_EQ(record->get_Path(), L"new.docx");
       // The page named one format, so the dialog offers that one and not the full list.
       EXPECT_EQ(record->get_SupportFormats(), std::vector<int>{65});
     }},
    {"onlocaldocument_onaddimage", NoArgs, MenuEventType::AddImage,
     [](LocalDocumentsRoundTrip&, CCefView* view, const HostEvent& event) {
       ASSERT_NE(RecordOf<CKelLocalOpenFileDialog>(event), nullptr);
       EXPECT_EQ(RecordOf<CKelLocalOpenFileDialog>(event)->get_Id(), view->GetId());
     }},
    {"on_setadvancedoptions",
     [](LocalDocumentsRoundTrip&, CCefView*) {
       return std::vector<PageArg>{PageArg::Text("<m_sPassword>p1</m_sPassword>")};
     },
     // The restarted open tells the host the kind of document again.
     MenuEventType::TabEditorType,
     [](LocalDocumentsRoundTrip& t, CCefView* view, const HostEvent& event) {
       ASSERT_NE(RecordOf<CKelTabEditorType>(event), nullptr);
       EXPECT_EQ(RecordOf<CKelTabEditorType>(event)->get_Type(), 0);
       std::lock_guard<std::mutex> guard(t.PrivateOf(view)->m_lock);
       EXPECT_EQ(t.PrivateOf(view)->m_sDocumentPassword, L"p1");
       // One run means the request started the open conversion once, after the password was set.
       EXPECT_EQ(t.PrivateOf(view)->m_oDocWork.openConversionRuns, 1);
     }},
    {"on_document_content_ready",
     [](LocalDocumentsRoundTrip& t, CCefView* view) {
       std::lock_guard<std::mutex> guard(t.PrivateOf(view)->m_lock);
       // With a compare path waiting in the view, the page's report that its content is ready
       // starts the opening of that second document.
       t.PrivateOf(view)->m_sComparePath = L"/docs/other.docx";
       return std::vector<PageArg>{};
     },
     0,
     [](LocalDocumentsRoundTrip& t, CCefView* view, const HostEvent&) {
       std::lock_guard<std::mutex> guard(t.PrivateOf(view)->m_lock);
       EXPECT_EQ(t.PrivateOf(view)->m_oDocWork.openSource, L"/docs/other.docx");
     }},
    {"native_viewer_onopened",
     [](LocalDocumentsRoundTrip& t, CCefView* view) {
       std::lock_guard<std::mutex> guard(t.PrivateOf(view)->m_lock);
       // The page's data is written into the view's recovery folder, so the folder has to be known
       // before the request comes.
       t.PrivateOf(view)->m_sRecoveryFolder = t.Scratch();
       return std::vector<PageArg>{PageArg::Text("PDFBIN;data"), PageArg::Text("")};
     },
     0,
     [](LocalDocumentsRoundTrip& t, CCefView*, const HostEvent&) {
       std::string data;
       EXPECT_TRUE(NSFile::CFileBinary::ReadAllTextUtf8A(t.Scratch() + L"/Editor.bin", data));
       EXPECT_EQ(data, "PDFBIN;data");
     }},
    {"DropDovoviFiles",
     [](LocalDocumentsRoundTrip& t, CCefView*) {
       // The file gets a real RTF header because dropped files are recognised before they are
       // passed on. The folder sent beside it is there to be left out.
       NSFile::CFileBinary::SaveToFile(t.Scratch() + L"/dropped.rtf", L"{\\rtf1 x}");
       return std::vector<PageArg>{PageArg::Text(t.Utf8(t.Scratch() + L"/dropped.rtf")),
                                   PageArg::Text(t.Utf8(t.Scratch()))};
     },
     MenuEventType::OpenFiles,
     [](LocalDocumentsRoundTrip& t, CCefView*, const HostEvent& event) {
       ASSERT_NE(RecordOf<CKelLocalOpenFiles>(event), nullptr);
       EXPECT_EQ(RecordOf<CKelLocalOpenFiles>(event)->get_Files(),
                 std::vector<std::wstring>{t.Scratch() + L"/dropped.rtf"});
     }},
    {"on_open_filename_dialog",
     [](LocalDocumentsRoundTrip&, CCefView*) {
       return std::vector<PageArg>{PageArg::Text("*.png"), PageArg::Text("req-open"),
                                   PageArg::Bool(false)};
     },
     MenuEventType::OpenFileDialog,
     [](LocalDocumentsRoundTrip& t, CCefView* view, const HostEvent& event) {
       ASSERT_NE(RecordOf<CKelLocalOpenFileDialog>(event), nullptr);
       EXPECT_EQ(RecordOf<CKelLocalOpenFileDialog>(event)->get_Filter(), L"*.png");
       // The host answers; the page gets its request text back with the path.
       RecordOf<CKelLocalOpenFileDialog>(event)->put_Path(L"/pics/a.png");
       // The extra reference is taken before the raw pointer goes to Apply, while event still
       // holds the same object.
       event->AddRef();
       t.Apply(view, event.get());
       EXPECT_TRUE(Has(t.Received(view),
                       "[\"on_open_filename_dialog\",\"req-open\",false,"
                       "\"/pics/a.png\"]"));
     }},
    {"on_save_filename_dialog",
     [](LocalDocumentsRoundTrip&, CCefView*) {
       // The second text is the page's own request mark, which must come back unchanged in the
       // reply ahead of the path.
       return std::vector<PageArg>{PageArg::Text("/docs/out.docx"), PageArg::Text("req-save")};
     },
     0,
     [](LocalDocumentsRoundTrip& t, CCefView* view, const HostEvent&) {
       // The default host answers at once, without a path.
       EXPECT_TRUE(Has(t.Received(view), "[\"on_save_filename_dialog\",\"req-save\",\"\"]"));
     }},
    {"on_file_save_question", NoArgs, MenuEventType::SaveQuestion,
     [](LocalDocumentsRoundTrip&, CCefView* view, const HostEvent& event) {
       ASSERT_NE(RecordOf<CKelEditorSaveQuestion>(event), nullptr);
       EXPECT_EQ(RecordOf<CKelEditorSaveQuestion>(event)->get_Id(), view->GetId());
     }},
    {"on_compare_document",
     [](LocalDocumentsRoundTrip&, CCefView*) {
       return std::vector<PageArg>{PageArg::Text("file"), PageArg::Text("/docs/b.docx")};
     },
     MenuEventType::OpenInNewTab,
     [](LocalDocumentsRoundTrip&, CCefView* view, const HostEvent& event) {
       ASSERT_NE(RecordOf<CKelCreateTab>(event), nullptr);
       // For a view with id 3 the address ends in compare/3/file//docs/b.docx. The double slash is
       // the separator followed by the first slash of the absolute path.
       EXPECT_EQ(RecordOf<CKelCreateTab>(event)->get_Url(),
                 L"veveveduve://compare/" + std::to_wstring(view->GetId()) + L"/file//docs/b.docx");
     }},
    {"send_by_mail", NoArgs, 0,
     [](LocalDocumentsRoundTrip& t, CCefView* view, const HostEvent&) {
       // No mail program here: the editor shows its own error.
       EXPECT_TRUE(t.WaitSeen(view, "frameEditor", "[\"sendEvent\",\"kel_onError\",-452,0]"));
     }},
};

// The page's editor, which the mail request reaches when no mail program is found.
const char kEditorFrameScript[] =
    "window.editor = { sendEvent: window.__kelTest.record('sendEvent') };";

// Opens an editor view with a frame called frameEditor, lets the row prepare, sends the request
// from the page and hands the outcome to the row's check. An event beyond the expected one fails
// the test.
TEST_P(LocalDocumentsRoundTrip, RequestReachesTheHostOrThePage) {
  const Row& row = GetParam();
  CCefView* view = OpenLocalView(kEditorView, "", {{"frameEditor", ""}});
  ASSERT_NE(view, nullptr);
  // A result that starts with "error" means the script failed. The search gives 0 only in that
  // case, so "not found" passes as well.
  ASSERT_NE(Eval(view, "frameEditor", kEditorFrameScript).find("error"), 0u);
  // The result is dropped: what arrived while the view was opening is not part of the row's
  // outcome.
  Received(view);
  const std::vector<PageArg> args = row.prepare(*this, view);
  const HostEvent event = SendExpecting(view, row.name, args, row.event);
  if (row.check) row.check(*this, view, event);
  // For a row with event 0 this is what proves that nothing was raised; for the others it catches
  // a second event.
  for (const HostEvent& other : TakeEvents())
    ADD_FAILURE() << "unexpected event " << other->GetType();
}

// Makes a separate test of each row, named by the row, so a failure points at one request.
INSTANTIATE_TEST_SUITE_P(Rows, LocalDocumentsRoundTrip, ::testing::ValuesIn(kRows),
                         kel_test::RequestRowName());

}  // namespace
