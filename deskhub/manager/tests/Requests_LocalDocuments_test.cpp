// The local-document rows run directly on a recording browser: events and their
// records, the save-start decision, conversion options, the recent and recovered
// lists, dropped files and the dialog requests.
#include "views/tests/RecordingPage.h"

#include "views/ViewDocumentWork_p.h"
#include "manager/ApplicationManager_p.h"

#include <kel_test/FileBytes.h>
#include <kel_test/WriteFaults.h>
#include <tessel/StringExt.h>
#include <tessel/Xml.h>

using namespace kel_test;
using namespace NSEditorApi;

namespace {

// The table under test. Tests give it to Run together with a request name, so a request is handled
// by the same row the application uses.
const std::vector<CPageRequestRow>& Rows() {
  return LocalDocumentRequests();
}

// Adds nothing to its base; the name groups the tests. Run calls a row's handler directly with
// arguments filled in by the test. Events then show up in m_listener, and messages to the page in
// the browser returned by BrowserOf.
class Requests_LocalDocuments : public RecordedRequests {};

// A row whose event the table names: its number and what the record must hold.
struct EventCase {
  const char* name;
  // Fills in the page's arguments; null for a request that is sent without them.
  std::function<void(CefListValue&)> args;
  int type;
  // Gets the record uncast, as its type differs from case to case, and the id of the requesting
  // view, which some records must repeat.
  std::function<void(IMenuEventDataBase*, int viewId)> check;
};

// All cases share one view, so each is measured by how many events it adds and not by the total.
TEST_F(Requests_LocalDocuments, RowsRaiseTheirEventWithTheRequestingViewAsSender) {
  const EventCase cases[] = {
      {"onlocaldocument_open", [](CefListValue& a) { a.SetString(0, "/d/a.docx"); },
       MenuEventType::OpenLocalFile,
       [](IMenuEventDataBase* r, int) {
         EXPECT_EQ(dynamic_cast<CKelLocalFileOpen*>(r)->get_Path(), L"/d/a.docx");
       }},
      {"onlocaldocument_open",
       [](CefListValue& a) {
         // With a second argument the event is still raised but its path stays empty: the path
         // counts only when it comes alone.
         a.SetString(0, "/d/a.docx");
         a.SetString(1, "extra");
       },
       MenuEventType::OpenLocalFile,
       [](IMenuEventDataBase* r, int) {
         EXPECT_EQ(dynamic_cast<CKelLocalFileOpen*>(r)->get_Path(), L"");
       }},
      {"onlocaldocument_create", [](CefListValue& a) { a.SetInt(0, 2); },
       MenuEventType::NewLocalFile,
       [](IMenuEventDataBase* r, int) {
         EXPECT_EQ(dynamic_cast<CKelLocalFileCreate*>(r)->get_Type(), 2);
       }},
      {"onlocaldocument_onaddimage", nullptr, MenuEventType::AddImage,
       [](IMenuEventDataBase* r, int id) {
         EXPECT_EQ(dynamic_cast<CKelLocalOpenFileDialog*>(r)->get_Id(), id);
       }},
      {"on_file_save_question", nullptr, MenuEventType::SaveQuestion,
       [](IMenuEventDataBase* r, int id) {
         auto* q = dynamic_cast<CKelEditorSaveQuestion*>(r);
         EXPECT_EQ(q->get_Id(), id);
         EXPECT_EQ(q->get_Answer(), 0);
       }},
      {"on_open_filename_dialog",
       [](CefListValue& a) {
         a.SetString(0, "*.docx");
         a.SetString(1, "req-1");
         a.SetBool(2, true);
       },
       MenuEventType::OpenFileDialog,
       [](IMenuEventDataBase* r, int id) {
         auto* d = dynamic_cast<CKelLocalOpenFileDialog*>(r);
         EXPECT_EQ(d->get_Id(), id);
         EXPECT_EQ(d->get_Filter(), L"*.docx");
         EXPECT_TRUE(d->get_IsMultiselect());
       }},
      {"on_open_filename_dialog",
       [](CefListValue& a) {
         // The third argument is left out here, and the multiselect flag then reads as false.
         a.SetString(0, "*.xlsx");
         a.SetString(1, "req-2");
       },
       MenuEventType::OpenFileDialog,
       [](IMenuEventDataBase* r, int) {
         EXPECT_FALSE(dynamic_cast<CKelLocalOpenFileDialog*>(r)->get_IsMultiselect());
       }},
      {"on_compare_document",
       [](CefListValue& a) {
         a.SetString(0, "file");
         a.SetString(1, "C:/a.docx");
       },
       MenuEventType::OpenInNewTab,
       [](IMenuEventDataBase* r, int id) {
         auto* tab = dynamic_cast<CKelCreateTab*>(r);
         // The path goes into the address as it was sent: for view 1 the result ends in
         // compare/1/file/C:/a.docx.
         EXPECT_EQ(tab->get_Url(),
                   L"veveveduve://compare/" + std::to_wstring(id) + L"/file/C:/a.docx");
         EXPECT_TRUE(tab->get_Active());
         EXPECT_EQ(tab->get_IdEqual(), -1);
       }},
  };
  CCefView* view = AddView(true);
  for (const EventCase& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = m_listener.Count();
    Run(Rows(), view, c.name, c.args);
    // This has to stop the test, because Last() would otherwise return the event of the case
    // before.
    ASSERT_EQ(m_listener.Count(), before + 1);
    CKelCefMenuEvent* event = m_listener.Last();
    EXPECT_EQ(event->GetType(), c.type);
    EXPECT_EQ(event->GetSenderId(), view->GetId());
    ASSERT_NE(event->GetData(), nullptr);
    c.check(event->GetData(), view->GetId());
    // The host answered any dialog: a page's next one is asked for again.
    std::lock_guard<std::mutex> guard(CCefView_Private::Of(view)->m_lock);
    CCefView_Private::Of(view)->m_sPendingDialogRequest.clear();
  }
  // Among the cases only on_compare_document asks for a tab, so exactly one is waiting after the
  // whole loop.
  const auto newTabs = m_services.PendingNewTabs();
  ASSERT_EQ(newTabs.size(), 1u);
  EXPECT_EQ(newTabs[0].second, L"file:///page.html");
}

// One save request: the state of the document, what the page sends, and whether a dialog must
// follow.
struct SaveCase {
  const char* what;
  bool ownFile;
  // The document's current format. It decides, together with ownFile and the options, whether the
  // save can go ahead in place.
  int format;
  std::string options;
  // The format sent by the page as the fourth argument; 0 offers none and leaves the full list in
  // the dialog.
  int offered;
  bool dialog;
  // Path and formats describe the dialog, so they stay empty in a case that expects none.
  std::wstring path;
  std::vector<int> formats;
};

// A save goes ahead in place only for an own file, without "saveas=true", in a format that can be
// saved. The cases break one of these conditions at a time; the one that breaks none must raise no
// event.
TEST_F(Requests_LocalDocuments, SaveStartAsksForADialogOnlyWhenTheDocumentCannotBeSavedInPlace) {
  // Compared as a vector, so the order of the formats matters as well. The format 66 is not among
  // them, which is why the last case needs a dialog although the file is its own.
  const std::vector<int> textFormats = {65, 76, 67, 79, 68, 69, 70, 73, 72, 513, 521};
  const SaveCase cases[] = {
      {"own docx", true, 65, "", 0, false, L"", {}},
      {"own docx, save as", true, 65, "saveas=true", 0, true, L"/docs/a.docx", textFormats},
      {"new document", false, 65, "", 0, true, L"a.docx", textFormats},
      {"new document, one format", false, 65, "", 65, true, L"a.docx", {65}},
      {"own doc, not a save format", true, 66, "", 0, true, L"/docs/a.docx", textFormats},
  };
  for (const SaveCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a new view, so a password, a queued save or a pending dialog from one case
    // cannot pass for the result of the next.
    CCefView* view = AddView(true);
    CCefView_Private* p = CCefView_Private::Of(view);
    p->m_bOwnFile = c.ownFile;
    p->m_nLocalFileFormat = c.format;
    p->m_sLocalFilePath = L"/docs/a.docx";
    const size_t before = m_listener.Count();
    Run(Rows(), view, "onlocaldocument_onsavestart", [&](CefListValue& a) {
      // Puts a second option behind the first. With no options of its own a case sends
      // "&retina=true", so an empty first part must not hide what follows.
      a.SetString(0, c.options + "&retina=true");
      a.SetString(1, "secret");
      a.SetString(2, "doc-id");
      a.SetInt(3, c.offered);
      a.SetString(4, "{\"a\":1}");
    });
    EXPECT_EQ(p->m_sDocumentPassword, L"secret");
    EXPECT_TRUE(p->m_oDocWork.retina);
    if (!c.dialog) {
      // A save in place does not involve the host. It appears as one queued conversion that
      // carries the path, the format and the document id sent by the page.
      EXPECT_EQ(m_listener.Count(), before);
      ASSERT_EQ(p->m_oDocWork.saveConversions.size(), 1u);
      const CSaveConversionRequest& save = p->m_oDocWork.saveConversions[0];
      EXPECT_EQ(save.path, L"/docs/a.docx");
      EXPECT_EQ(save.format, 65);
      EXPECT_EQ(save.documentId, L"doc-id");
      EXPECT_TRUE(p->m_oDocWork.saveDocumentId.empty());  // used by one save only
      continue;
    }
    ASSERT_EQ(m_listener.Count(), before + 1);
    EXPECT_EQ(m_listener.Last()->GetType(), MenuEventType::SaveLocalFile);
    auto* dialog = dynamic_cast<CKelLocalSaveFileDialog*>(m_listener.Last()->GetData());
    ASSERT_NE(dialog, nullptr);
    // An own file keeps its full path as the suggestion, "/docs/a.docx"; a new document offers
    // just the name, "a.docx".
    EXPECT_EQ(dialog->get_Path(), c.path);
    // The file type is the current format even when it is not on offer, as with 66 in the last
    // case.
    EXPECT_EQ(dialog->get_FileType(), c.format);
    EXPECT_EQ(dialog->get_SupportFormats(), c.formats);
    // The save waits for the host's answer, so no conversion may be queued at this point.
    EXPECT_TRUE(p->m_oDocWork.saveDialogPending);
    EXPECT_TRUE(p->m_oDocWork.saveConversions.empty());
  }
}

// The password changes only when the options hold a complete password element, while the open
// conversion starts again in every case. The escaped ampersand in the first case must be decoded
// to give pa&ss.
TEST_F(Requests_LocalDocuments, AdvancedOptionsSetThePasswordWhenTheyCarryOneAndRestartTheOpen) {
  const struct {
    const char* options;
    std::wstring password;
  } cases[] = {
      {"<m_sPassword>pa&amp;ss</m_sPassword><m_nCsvTxtEncoding>46</m_nCsvTxtEncoding>", L"pa&ss"},
      {"<m_nCsvTxtEncoding>46</m_nCsvTxtEncoding>", L"kept"},
      {"<m_sPassword>unclosed", L"kept"},
  };
  CCefView* view = AddView(true);
  CCefView_Private* p = CCefView_Private::Of(view);
  // The view is shared by the cases, so its run counter goes on from 1 to 3 and is compared with
  // this one.
  int runs = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    // Set again in each round; otherwise the password of the first case would still be there and
    // "kept" could not show that the value was left alone.
    p->m_sDocumentPassword = L"kept";
    Run(Rows(), view, "on_setadvancedoptions", [&](CefListValue& a) { a.SetString(0, c.options); });
    EXPECT_EQ(p->m_sDocumentPassword, c.password);
    // The options are stored exactly as sent, even when the password element is not closed.
    EXPECT_EQ(Utf8(p->m_oDocWork.openOptions), c.options);
    EXPECT_EQ(p->m_oDocWork.openConversionRuns, ++runs);
  }
}

// Loading takes two steps, the page's load start and the end of the open conversion, and the
// message goes out with the second. Here the page comes first; the conversion may also end before
// it.
TEST_F(Requests_LocalDocuments, LoadEndReachesThePageOnceBothThePageAndTheConversionAreReady) {
  CCefView* view = AddView(true);
  CCefView_Private* p = CCefView_Private::Of(view);
  p->m_sRecoveryFolder = L"/rec/1";
  p->m_sLocalFilePath = L"/docs/new.docx";
  p->m_bOwnFile = false;
  Run(Rows(), view, "onlocaldocument_loadstart");
  // One step alone must not tell the page anything.
  EXPECT_EQ(BrowserOf(view)->LastSent("onlocaldocument_loadend"), nullptr);
  p->CountLoadStep();  // the open conversion ended
  CefRefPtr<CefProcessMessage> end = BrowserOf(view)->LastSent("onlocaldocument_loadend");
  ASSERT_NE(end, nullptr);
  // The arguments checked are the recovery folder at 0, the document path at 1, the own-file flag
  // at 2 and, at 4, a number that is 0 when the file is free.
  EXPECT_EQ(end->GetArgumentList()->GetString(0).ToString(), "/rec/1");
  EXPECT_EQ(end->GetArgumentList()->GetString(1).ToString(), "/docs/new.docx");
  EXPECT_FALSE(end->GetArgumentList()->GetBool(2));
  EXPECT_EQ(end->GetArgumentList()->GetInt(4), 0);
}

// A view opens a document as its own file unless an open says otherwise (new and
// recovered documents do): its first save then needs no dialog.
// The write table's row of the page's document data when no open conversion waits for it:
// "Editor.bin" in the recovery folder holds the whole new data or what it held before.
TEST_F(Requests_LocalDocuments, PageDataInTheRecoveryFolderIsWholeOrNothing) {
  // The new data is 80 KiB and the old 30 KiB of a single letter, so a cut or mixed file can match
  // neither of them.
  std::string data(80 * 1024, 'd');
  // Steps through the alphabet by five: a, f, k and so on, repeating after 26 bytes. A block
  // written 4096 bytes off would show, because 4096 % 26 is 14.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i * 5 % 26);
  kel_test::SWriteCase c;
  // Has to be the name the request itself writes, since the callback passes on only the folder of
  // the target.
  c.name = "Editor.bin";
  c.original = std::string(30 * 1024, 'o');
  // Called with the path to write. A new view gets the parent folder as its recovery folder, so
  // the request's own output lands on the target.
  c.write = [&](const std::string& target) {
    CCefView* view = AddView(true);
    CCefView_Private* p = CCefView_Private::Of(view);
    p->m_sRecoveryFolder =
        NSStringExt::Utf8ToWide(std::filesystem::path(target).parent_path().string());
    Run(Rows(), view, "native_viewer_onopened", [&](CefListValue& a) {
      a.SetString(0, data);
      a.SetString(1, "");
    });
    // The request returns no result, so success is read from the disk. The file type is tested
    // first because reading a FIFO could block.
    return std::filesystem::is_regular_file(target) && kel_test::ReadBytes(target) == data;
  };
  // Repeats the write under each fault listed: a full disk, a read-only folder, and a target that
  // is a link or a FIFO.
  kel_test::ExpectWholeOrNothing(
      c, {kel_test::EWriteFault::DiskFull, kel_test::EWriteFault::ReadOnlyFolder,
          kel_test::EWriteFault::TargetIsLink, kel_test::EWriteFault::TargetIsFifo});
}

// The own-file flag is not touched here, so the true value that reaches the page is the one a view
// starts with.
TEST_F(Requests_LocalDocuments, AViewsDocumentIsItsOwnFileFromTheStart) {
  CCefView* view = AddView(true);
  CCefView_Private* p = CCefView_Private::Of(view);
  const std::wstring path = m_folder + L"/own.docx";
  // The document really exists on disk, so the last argument reports on a file that can be looked
  // at.
  ASSERT_TRUE(NSFile::CFileBinary::SaveToFile(path, L"bytes"));
  p->m_sRecoveryFolder = m_folder + L"/data/recover/1";
  p->m_sLocalFilePath = path;
  Run(Rows(), view, "onlocaldocument_loadstart");
  p->CountLoadStep();
  CefRefPtr<CefProcessMessage> end = BrowserOf(view)->LastSent("onlocaldocument_loadend");
  ASSERT_NE(end, nullptr);
  EXPECT_TRUE(end->GetArgumentList()->GetBool(2));
  EXPECT_EQ(end->GetArgumentList()->GetInt(4), 0);  // the file is free
}

// Each list holds one entry, so 0 is the only valid index. The cases try the first index past the
// end, one further out and a negative one, and none of them may raise an event.
TEST_F(Requests_LocalDocuments, OpeningAListEntryOutsideTheListRaisesNothing) {
  CKelApplicationManager_Private* shared = m_manager.m_pInternal;
  CRecentFileRecord recent;
  recent.path = L"/docs/r.docx";
  recent.id = 0;
  shared->m_arRecents.push_back(recent);
  CRecentFileRecord recovered;
  recovered.path = L"/rec/5/r.xlsx";
  recovered.id = 0;
  shared->m_arRecovers.push_back(recovered);
  CCefView* view = AddView(false);

  const struct {
    const char* name;
    int index;
    int type;  // 0: nothing raised
    std::wstring path;
  } cases[] = {
      {"onlocaldocument_openrecents", 0, MenuEventType::OpenRecent, L"/docs/r.docx"},
      {"onlocaldocument_openrecents", 1, 0, L""},
      {"onlocaldocument_openrecents", -1, 0, L""},
      {"onlocaldocument_openrecovers", 0, MenuEventType::OpenRecover, L"/rec/5/r.xlsx"},
      {"onlocaldocument_openrecovers", 3, 0, L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.index));
    const size_t before = m_listener.Count();
    Run(Rows(), view, c.name, [&](CefListValue& a) { a.SetInt(0, c.index); });
    if (!c.type) {
      // The index was refused, so there is no record to look at and the case ends with the count.
      EXPECT_EQ(m_listener.Count(), before);
      continue;
    }
    ASSERT_EQ(m_listener.Count(), before + 1);
    EXPECT_EQ(m_listener.Last()->GetType(), c.type);
    auto* record = dynamic_cast<CKelLocalOpenFileRecent_Recover*>(m_listener.Last()->GetData());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->get_Path(), c.path);
    EXPECT_EQ(record->get_Id(), c.index);
    // Both requests use the same record, so the flag must follow the event type: true for
    // OpenRecover, false for OpenRecent.
    EXPECT_EQ(record->get_IsRecover(), c.type == MenuEventType::OpenRecover);
    EXPECT_FALSE(record->get_IsRemove());
  }
}

// New files go to the front, so adding a, b and c gives c, b, a. Removing index 1 takes out b, and
// a moves from id 2 to id 1.
TEST_F(Requests_LocalDocuments, RemovingRecentsRenumbersAndRewritesTheList) {
  CKelApplicationManager_Private* shared = m_manager.m_pInternal;
  for (const wchar_t* path : {L"/d/a.docx", L"/d/b.docx", L"/d/c.docx"})
    shared->AddRecent(path, 65, L"", L"", L"", 0);
  CCefView* view = AddView(false);
  Run(Rows(), view, "onlocaldocument_removerecents", [](CefListValue& a) { a.SetInt(0, 1); });
  ASSERT_EQ(shared->m_arRecents.size(), 2u);
  EXPECT_EQ(shared->m_arRecents[0].path, L"/d/c.docx");
  EXPECT_EQ(shared->m_arRecents[1].path, L"/d/a.docx");
  EXPECT_EQ(shared->m_arRecents[1].id, 1);
  XmlUtils::CXmlNode root;
  // The path steps out of the recovery folder, so the list file lies beside that folder. Two nodes
  // show that the file was rewritten after the removal and not only the list in memory.
  ASSERT_TRUE(root.FromXmlFile(m_folder + L"/data/recover/../recents.xml"));
  EXPECT_EQ(root.GetNodes(L"file").GetCount(), 2);

  Run(Rows(), view, "onlocaldocument_removeallrecents");
  EXPECT_TRUE(shared->m_arRecents.empty());
}

TEST_F(Requests_LocalDocuments, RemovingARecoveredDocumentDeletesItsFolder) {
  CKelApplicationManager_Private* shared = m_manager.m_pInternal;
  // Both folders lie inside the recovery folder, since only folders there may be deleted.
  const std::wstring folders[] = {m_folder + L"/data/recover/one", m_folder + L"/data/recover/two"};
  for (int i = 0; i < 2; ++i) {
    NSDirectory::CreateDirectories(folders[i]);
    CRecentFileRecord r;
    r.path = folders[i] + L"/doc.docx";
    r.id = i;
    shared->m_arRecovers.push_back(r);
  }
  CCefView* view = AddView(false);
  Run(Rows(), view, "onlocaldocument_removerecovers", [](CefListValue& a) { a.SetInt(0, 0); });
  EXPECT_FALSE(NSDirectory::Exists(folders[0]));
  ASSERT_EQ(shared->m_arRecovers.size(), 1u);
  // The document left over was number 1 and must now be 0, because the page names entries by their
  // place in the list.
  EXPECT_EQ(shared->m_arRecovers[0].id, 0);
  Run(Rows(), view, "onlocaldocument_removeallrecovers");
  EXPECT_FALSE(NSDirectory::Exists(folders[1]));
  EXPECT_TRUE(shared->m_arRecovers.empty());
}

// Of an RTF file, a folder and a missing path only the first may reach the host.
TEST_F(Requests_LocalDocuments, DroppedFilesKeepOnlyRecognisedDocuments) {
  const std::wstring rtf = m_folder + L"/note.rtf";
  // The content starts like a real RTF document, so the file can be recognised as one.
  NSFile::CFileBinary::SaveToFile(rtf, L"{\\rtf1 hello}");
  const std::wstring folder = m_folder + L"/folder";
  NSDirectory::CreateDirectories(folder);
  CCefView* view = AddView(true);
  Run(Rows(), view, "DropDovoviFiles", [&](CefListValue& a) {
    a.SetString(0, rtf);
    a.SetString(1, folder);
    a.SetString(2, m_folder + L"/missing.docx");
  });
  auto* files = dynamic_cast<CKelLocalOpenFiles*>(m_listener.Last()->GetData());
  ASSERT_NE(files, nullptr);
  EXPECT_EQ(files->get_Files(), std::vector<std::wstring>{rtf});

  // With nothing recognised the event still comes, with an empty list. An event left over from the
  // first drop would show the RTF file and fail the last check.
  Run(Rows(), view, "DropDovoviFiles", [&](CefListValue& a) { a.SetString(0, folder); });
  files = dynamic_cast<CKelLocalOpenFiles*>(m_listener.Last()->GetData());
  ASSERT_NE(files, nullptr);
  EXPECT_TRUE(files->get_Files().empty());
}

// A host that answers the save dialog at once, as the default manager does.
class AnsweringManager : public CKelApplicationManager {
 public:
  // Called at the moment the host is asked. It notes which request the view holds at that point,
  // which shows the order of the two steps.
  void StartSaveDialog(const std::wstring&, unsigned int) override {
    // The test creates a single view and expects it under id 1. If it were not found, requestSeen
    // would stay empty and the test would fail.
    CCefView* view = GetViewById(1);
    if (view) requestSeen = CCefView_Private::Of(view)->m_sPendingDialogRequest;
  }
  std::string requestSeen;
};

// If the request were stored only after the call, a host that answers within StartSaveDialog would
// find nothing to reply to. The manager would then see an empty text instead of {"id":7}.
TEST(Requests_LocalDocumentsDialog, TheSaveDialogRequestIsKeptBeforeTheHostIsAsked) {
  AnsweringManager manager;
  RecordingListener listener;
  manager.SetEventListener(&listener);
  NullWidget widget;
  // Declared after the manager, the listener and the widget, so the view is destroyed before them.
  std::unique_ptr<CCefView> view(manager.CreateCefView(&widget));
  // Filled in by hand, because this test uses its own manager and so does without the fixture and
  // its Run.
  CPageRequest request;
  request.view = CCefView_Private::Of(view.get());
  request.manager = &manager;
  request.listener = &listener;
  request.message = CefProcessMessage::Create("on_save_filename_dialog");
  request.args = request.message->GetArgumentList();
  request.args->SetString(0, "/d/out.docx");
  request.args->SetString(1, "{\"id\":7}");
  // Finds the row by name. Were it absent from the table, nothing would be handled and the
  // comparison below would fail.
  for (const CPageRequestRow& row : LocalDocumentRequests())
    if (std::string(row.name) == "on_save_filename_dialog") row.handle(request);
  EXPECT_EQ(manager.requestSeen, "{\"id\":7}");
}

}  // namespace
