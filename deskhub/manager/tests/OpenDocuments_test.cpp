// Opening, creating and saving documents in editor views, with the stand-in converter
// program really run on the converter threads: page addresses, recovery folders and
// their locks, the load gate, the end of a save, and names that must stay inside
// their folder.
#include "views/tests/RecordingPage.h"

#include "views/OpenDocuments_p.h"
#include "views/dispatch/PageRequest_p.h"
#include "manager/ApplicationManager_p.h"

#include <kel_test/TestData.h>
#include <kel_test/WaitUntil.h>
#include <kel_test/WriteFaults.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using namespace kel_test;
using namespace NSEditorApi;
namespace fs = std::filesystem;

namespace {

const std::string kConverterFolder = KEL_FMTCONV_DIR;

// Gives empty text for a file that cannot be opened, so a comparison with expected content fails
// instead of throwing.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Waits up to 30 s for the condition, which the converter threads make true.
bool WaitFor(const std::function<bool()>& done) {
  return kel_test::WaitUntil(done, 30000);
}

// Sets a variable for the whole process, replacing a value already there, and unsets it at the end
// of the scope whatever it was before. Programs started in between inherit it.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : m_name(name) {
    ::setenv(name, value, 1);
  }
  ~ScopedEnvironment() { ::unsetenv(m_name); }

 private:
  // Only the pointer is kept, so the name must outlive the object; a string literal does.
  const char* m_name;
};

// Gives each test a converter folder of its own under the scratch folder, and helpers that play
// the page's part. The page's messages are run by hand, while conversions run on the converter
// threads, so results are waited for and not read at once.
class OpenDocuments : public RecordedRequests {
 protected:
  void SetUp() override {
    RecordedRequests::SetUp();
    // The converter folder holds the stand-in program and the new-document templates.
    m_converter = m_scratch.Path() / "converter";
    // Makes the converter folder too, which the link on the next line needs.
    fs::create_directories(m_converter / "empty" / "en-US");
    fs::create_symlink(fs::path(kConverterFolder) / "fmtconv", m_converter / "fmtconv");
    for (const char* name : {"new.docx", "new.xlsx", "new.pptx"})
      std::ofstream(m_converter / "empty" / "en-US" / name) << "template";
    fs::create_directories(m_scratch.Path() / "data" / "fonts");
    std::ofstream(m_scratch.Path() / "data" / "fonts" / "font_selection.bin") << "ready";
    CKelApplicationSettings& s = m_manager.m_oSettings;
    s.converterPath = m_converter.wstring();
    s.editorPagePath = L"/app/index.html";
  }

  // An editor whose recording browser stands for one already made: loads navigate it.
  CCefViewEditor* AddEditor() {
    CCefView* view = AddView(true);
    CCefView_Private::Of(view)->m_bBrowserRequested = true;
    // The cast is unchecked and relies on AddView(true) giving an editor.
    return static_cast<CCefViewEditor*>(view);
  }

  // A snapshot that does not wait: zero means the message has not been sent so far. The tests pair
  // it with a wait, or with a state in which the message must still be held back.
  size_t CountSent(CCefView* view, const std::string& name) {
    size_t count = 0;
    for (const auto& message : BrowserOf(view)->Sent())
      if (message->GetName().ToString() == name) ++count;
    return count;
  }

  // Answers the last message of that name, or null when the time runs out. A message sent earlier
  // counts too, so asking twice for one name can give the same message again.
  CefRefPtr<CefProcessMessage> WaitForMessage(CCefView* view, const std::string& name) {
    CefRefPtr<CefProcessMessage> found;
    WaitFor([&] { return (found = BrowserOf(view)->LastSent(name)) != nullptr; });
    return found;
  }

  // True once the open conversion counted its step.
  bool ConversionEnded(CCefView* view) {
    CCefView_Private* p = CCefView_Private::Of(view);
    return WaitFor([&] {
      // The converter threads change the count, so each poll takes the lock anew and lets it go
      // before the next wait. The count does not tell whose step it was; the tests here ask before
      // they send a page start.
      std::lock_guard<std::mutex> guard(p->m_lock);
      return p->m_oDocWork.loadSteps >= 1;
    });
  }

  void PageStarts(CCefView* view) {
    Run(LocalDocumentRequests(), view, "onlocaldocument_loadstart");
  }

  // Opens the file and lets page start and conversion end come in the order asked;
  // answers the only load end the page got.
  CefRefPtr<CefProcessMessage> OpenAndLoad(CCefViewEditor* view, const fs::path& file,
                                           bool pageFirst) {
    view->OpenLocalFile(file.wstring(), 65);
    if (pageFirst) {
      PageStarts(view);
    } else {
      EXPECT_TRUE(ConversionEnded(view));
      // The conversion is over but the page has not started, so the load end must still be held
      // back. It may go out only after the page start below.
      EXPECT_EQ(CountSent(view, "onlocaldocument_loadend"), 0u);
      PageStarts(view);
    }
    CefRefPtr<CefProcessMessage> end = WaitForMessage(view, "onlocaldocument_loadend");
    // Counted after the wait, so a load end sent by both the page start and the conversion would
    // show as 2.
    EXPECT_EQ(CountSent(view, "onlocaldocument_loadend"), 1u);
    return end;
  }

  // Checks the load end of a document opened from a file: the page gets the recovery folder, the
  // file's own path and true, and the converted binary lies in that folder.
  void CheckOpened(CCefViewEditor* view, const fs::path& file, CefRefPtr<CefProcessMessage> end) {
    // A null message ends only this helper; the calling test goes on.
    ASSERT_NE(end, nullptr);
    const std::wstring folder = view->GetRecoveryDir();
    CefRefPtr<CefListValue> args = end->GetArgumentList();
    EXPECT_EQ(args->GetString(0).ToWString(), folder);
    EXPECT_EQ(args->GetString(1).ToWString(), file.wstring());
    EXPECT_TRUE(args->GetBool(2));
    EXPECT_EQ(args->GetInt(4), 0);
    // For a missing file this is substr of an empty text, which is empty and fails the check
    // without an exception.
    EXPECT_EQ(ReadFile(fs::path(folder) / "Editor.bin").substr(0, 4), "DOCY");
    EXPECT_EQ(view->GetLocalFilePath(), file.wstring());
  }

  fs::path m_converter;
};

// Compares whole addresses, so the order of the parameters counts as well. For example "a
// b&c.xlsx" opened with 4098 is kept as 257 and its address carries doctype=spreadsheet and
// title=a%20b%26c.xlsx; an unescaped '&' would end the title early.
TEST_F(OpenDocuments, AFileOpensWithThePageAddressOfItsFormat) {
  const fs::path sheet = m_scratch.Path() / "a b&c.xlsx";
  const fs::path pdf = m_scratch.Path() / "x.pdf";
  std::ofstream(sheet) << "sheet";
  std::ofstream(pdf) << "%PDF-1.4";
  const struct {
    const char* what;
    // "gone.oform" is never created, and its expected query has no title.
    fs::path file;
    int format;
    // Parameters given with the open replace the manager's additional ones: with mode=x given,
    // lang=de is absent from the last query.
    std::wstring params;
    std::wstring additional;
    // The format code the view keeps. It differs from the one passed in only in the first case,
    // 4098 to 257.
    int stored;
    // What stands between '?' and the closing "&desktop=true", which the check adds itself.
    std::wstring query;
  } cases[] = {
      {"spreadsheet code of an open", sheet, 4098, L"", L"", 257,
       L"placement=desktop&doctype=spreadsheet&title=a%20b%26c.xlsx"},
      {"fixed layout", pdf, 513, L"", L"lang=de", 513,
       L"placement=desktop&filetype=pdf&mode=view&lang=de&title=x.pdf"},
      {"form of a missing file", m_scratch.Path() / "gone.oform", 85, L"", L"lang=de", 85,
       L"placement=desktop&filetype=oform&lang=de"},
      {"given parameters win", pdf, 65, L"mode=x", L"lang=de", 65,
       L"placement=desktop&mode=x&title=x.pdf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Set in every round, also to empty text, so that no case depends on the parameters of the one
    // before.
    m_manager.InitAdditionalEditorParams(c.additional);
    CCefViewEditor* view = AddEditor();
    view->OpenLocalFile(c.file.wstring(), c.format, c.params);
    EXPECT_EQ(view->GetUrl(), L"file:///app/index.html?" + c.query + L"&desktop=true");
    EXPECT_EQ(CCefView_Private::Of(view)->m_nLocalFileFormat, c.stored);

    // A folder of its own under the recovery area, without the temporary name's
    // extension, held by the view's editor.
    const std::wstring folder = view->GetRecoveryDir();
    EXPECT_EQ(NSFile::GetDirectoryName(folder), m_manager.m_oSettings.recoverPath);
    EXPECT_EQ(NSFile::GetFileName(folder).find(L'.'), std::wstring::npos);
    EXPECT_TRUE(NSDirectory::Exists(folder));
    EXPECT_TRUE(IsRecoveryFolderInUse(folder));

    const std::wstring stored = c.file.wstring();
    std::wstring front;
    // The path stands at the front of the recent list after each open, even for the file that does
    // not exist.
    ASSERT_TRUE(m_manager.m_pInternal->RecentPath(false, 0, &front));
    EXPECT_EQ(front, stored);
    // A fixed-layout document's conversion waits for the page's native viewer.
    CSignatureCheckingConverter& open = CCefView_Private::Of(view)->m_oOpenConverter;
    if (c.stored == 513) {
      EXPECT_TRUE(WaitFor([&] { return open.IsWaitingForNativeViewer(); }));
      // Plays the viewer's answer. Without it the conversion would go on waiting and the check
      // below would run into its time limit.
      open.WriteNativeViewerData("0;");
    }
    EXPECT_TRUE(ConversionEnded(view));
  }
}

// Runs the same open twice, once for each order of page start and conversion end, and expects the
// same single load end from both.
TEST_F(OpenDocuments, ADocumentLoadsOnceWhicheverOfPageAndConversionComesFirst) {
  for (bool pageFirst : {true, false}) {
    SCOPED_TRACE(pageFirst ? "page first" : "conversion first");
    // A file of its own: the first view keeps its file locked.
    const fs::path file = m_scratch.Path() / (pageFirst ? "page.docx" : "conversion.docx");
    // The bytes begin like a ZIP package, the container of a .docx. The space after \x04 ends the
    // hex escape, which would otherwise take in following hex digits.
    std::ofstream(file) << "PK\x03\x04 a small package";
    CCefViewEditor* view = AddEditor();
    CheckOpened(view, file, OpenAndLoad(view, file, pageFirst));
  }
}

// A backslash is a character of a Linux name: the file converted and kept as the view's
// own, the recent entry and the view found by it are the file named, never one its name
// would spell with '/'.
TEST_F(OpenDocuments, AFileWhoseNameHoldsABackslashOpensAsItself) {
  fs::create_directories(m_scratch.Path() / "a");
  // The literal holds one backslash, so this is a single file in the scratch folder and not a file
  // in "a".
  const fs::path file = m_scratch.Path() / "a\\b.docx";
  std::ofstream(file) << "PK\x03\x04 a small package";
  // The decoy has to exist: if the backslash were turned into '/', the open would find this file
  // and succeed, and the path checks would show the mistake.
  std::ofstream(m_scratch.Path() / "a" / "b.docx") << "not this one";
  CCefViewEditor* view = AddEditor();
  CheckOpened(view, file, OpenAndLoad(view, file, true));
  std::wstring front;
  ASSERT_TRUE(m_manager.m_pInternal->RecentPath(false, 0, &front));
  EXPECT_EQ(front, file.wstring());
  // Id 0 is the front entry, so looking it up must lead back to the view that has just opened the
  // file.
  EXPECT_EQ(m_manager.GetViewByRecentId(0), view);
}

TEST_F(OpenDocuments, ALibreOfficeDocumentLoadsOnceInEitherOrder) {
  KEL_SKIP_WITHOUT_PEER_TESTDATA();
  for (bool pageFirst : {false, true}) {
    SCOPED_TRACE(pageFirst ? "page first" : "conversion first");
    const fs::path file = m_scratch.Path() / (pageFirst ? "page.docx" : "conversion.docx");
    fs::copy_file(PeerTestData() / "office-formats" / "hello.docx", file);
    // The copy can take over a read-only mode from the test data. The add option gives the owner
    // write access and leaves the other bits alone.
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
    CCefViewEditor* view = AddEditor();
    CheckOpened(view, file, OpenAndLoad(view, file, pageFirst));
  }
}

// A PDF is not converted: its copy goes to the page's native viewer once both the copy
// is ready and the page's editor API exists, and the conversion ends when the page's
// data has become "Editor.bin".
TEST_F(OpenDocuments, AFixedLayoutDocumentOpensInThePagesNativeViewer) {
  for (bool pageFirst : {true, false}) {
    SCOPED_TRACE(pageFirst ? "page first" : "copy first");
    const fs::path file = m_scratch.Path() / (pageFirst ? "page.pdf" : "copy.pdf");
    std::ofstream(file) << "%PDF-1.4 a document";
    // Set before the open because the message to the page must carry this folder as its second
    // argument.
    m_manager.m_oSettings.fontsCachePath = (m_scratch.Path() / "data" / "fonts").wstring();
    CCefViewEditor* view = AddEditor();
    view->OpenLocalFile(file.wstring(), 513);
    CCefView_Private* p = CCefView_Private::Of(view);
    // Stands for the page reporting that its editor API exists. In the other order it is sent only
    // after the copy is ready.
    if (pageFirst) Run(PageLifecycleRequests(), view, "create_editor_api");
    EXPECT_TRUE(WaitFor([&] {
      std::lock_guard<std::mutex> guard(p->m_lock);
      // This flag marks the copy as ready. Waiting for it in both orders makes the zero count
      // below meaningful: the copy is there and only the page is missing.
      return p->m_oDocWork.nativeViewerReady;
    }));
    if (!pageFirst) {
      EXPECT_EQ(CountSent(view, "native_viewer_onopened"), 0u);
      Run(PageLifecycleRequests(), view, "create_editor_api");
    }
    CefRefPtr<CefProcessMessage> opened = WaitForMessage(view, "native_viewer_onopened");
    ASSERT_NE(opened, nullptr);
    const std::wstring folder = view->GetRecoveryDir();
    // The copy keeps the document's file name, so "page.pdf" is expected as "/page.pdf" under the
    // recovery folder.
    EXPECT_EQ(opened->GetArgumentList()->GetString(0).ToWString(),
              folder + L"/" + file.filename().wstring());
    EXPECT_EQ(opened->GetArgumentList()->GetString(1).ToWString(),
              m_manager.m_oSettings.fontsCachePath);
    EXPECT_EQ(opened->GetArgumentList()->GetString(2).ToWString(), folder);
    EXPECT_EQ(CountSent(view, "native_viewer_onopened"), 1u);

    // The page answers under the same name as the message it was sent. The first argument must
    // reach "Editor.bin" unchanged, byte for byte.
    Run(LocalDocumentRequests(), view, "native_viewer_onopened",
        [](CefListValue& args) { args.SetString(0, "12;AQAAAAIAAAADAAAA"); args.SetString(1, ""); });
    EXPECT_TRUE(ConversionEnded(view));
    EXPECT_EQ(ReadFile(fs::path(folder) / "Editor.bin"), "12;AQAAAAIAAAADAAAA");
    // The load end needs the page start as well, even though the conversion has already ended.
    PageStarts(view);
    EXPECT_NE(WaitForMessage(view, "onlocaldocument_loadend"), nullptr);
  }
}

// An unnamed document gives the page the template's relative path and has no title. With
// "../Budget.xlsx" the title keeps the whole text, escaped as ..%2FBudget.xlsx, but the file is
// "Budget.xlsx" inside the recovery folder.
TEST_F(OpenDocuments, ANewDocumentIsNamedInItsRecoveryFolderAndNeverItsOwnFile) {
  const struct {
    int type;
    std::wstring name;
    std::wstring query;
    std::wstring loaded;  // the local file path the page gets
  } cases[] = {
      {7, L"", L"placement=desktop&lang=en-US", L"en-US/new.docx"},
      {2, L"../Budget.xlsx",
       L"placement=desktop&doctype=spreadsheet&lang=en-US&title=..%2FBudget.xlsx", L"Budget.xlsx"},
  };
  m_manager.InitAdditionalEditorParams(L"lang=en-US");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    CCefViewEditor* view = AddEditor();
    view->CreateLocalFile(c.type, c.name);
    EXPECT_EQ(view->GetUrl(), L"file:///app/index.html?" + c.query + L"&desktop=true");
    PageStarts(view);
    CefRefPtr<CefProcessMessage> end = WaitForMessage(view, "onlocaldocument_loadend");
    ASSERT_NE(end, nullptr);
    const std::wstring folder = view->GetRecoveryDir();
    const std::wstring loaded = end->GetArgumentList()->GetString(1).ToWString();
    if (c.name.empty()) {
      EXPECT_EQ(loaded, c.loaded);
    } else {
      EXPECT_EQ(loaded, folder + L"/" + c.loaded);
      EXPECT_TRUE(NSFile::CFileBinary::Exists(loaded));
    }
    // This argument is true for a document opened from a file, as CheckOpened expects, and false
    // for a new one.
    EXPECT_FALSE(end->GetArgumentList()->GetBool(2));
    // The page was given a path, yet the view reports none of its own: the file in the recovery
    // folder must not pass for the user's document.
    EXPECT_EQ(view->GetLocalFilePath(), L"");
  }
}

TEST_F(OpenDocuments, ASaveWritesTheNameFileTheRecentEntryAndTellsHostAndPage) {
  const fs::path original = m_scratch.Path() / "a.docx";
  std::ofstream(original) << "PK original";
  CCefViewEditor* view = AddEditor();
  CheckOpened(view, original, OpenAndLoad(view, original, true));
  const fs::path target = m_scratch.Path() / "Saved & Co.odt";
  // Taken before the save starts, so that At(events) below is the first event the save causes.
  const size_t events = m_listener.Count();

  CCefView_Private::Of(view)->StartSaveConversion(target.wstring(), 67);
  CefRefPtr<CefProcessMessage> end = WaitForMessage(view, "onlocaldocument_onsaveend");
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->GetArgumentList()->GetString(0).ToWString(), target.wstring());
  EXPECT_EQ(end->GetArgumentList()->GetInt(1), 0);

  // The file starts with a UTF-8 byte order mark, and the '&' of the name is escaped to &amp;
  // inside the attribute.
  EXPECT_EQ(ReadFile(fs::path(view->GetRecoveryDir()) / "kel_name.info"),
            "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>"
            "<info type=\"67\" name=\"Saved &amp; Co.odt\" />");
  CRecentFileRecord front;
  ASSERT_TRUE(m_manager.m_pInternal->RecentRecord(false, 0, &front));
  EXPECT_EQ(front.path, target.wstring());
  EXPECT_EQ(front.type, 67);
  EXPECT_EQ(view->GetLocalFilePath(), target.wstring());
  // Saving under another name must leave the file that was opened untouched.
  EXPECT_EQ(ReadFile(original), "PK original");
  // A backward search from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_TRUE(ReadFile(target).rfind("DOCY", 0) == 0);  // the stand-in copies the binary

  // The page's message does not show that the host has its events too, so both are waited for. The
  // ASSERT stops the test before At(events) is read if they do not come.
  ASSERT_TRUE(WaitFor([&] { return m_listener.Count() >= events + 2; }));
  ASSERT_EQ(m_listener.At(events)->GetType(), MenuEventType::DocumentName);
  // The cast gives null when the event carries another kind of data, which the next line catches.
  auto* name = dynamic_cast<CKelDocumentName*>(m_listener.At(events)->GetData());
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->get_Path(), target.wstring());  // this platform's form, as other paths
  EXPECT_EQ(m_listener.Last()->GetType(), MenuEventType::DocumentSaved);
  auto* saved = dynamic_cast<CKelDocumentOnSaveData*>(m_listener.Last()->GetData());
  ASSERT_NE(saved, nullptr);
  EXPECT_FALSE(saved->get_IsNotReplaced());
}

TEST_F(OpenDocuments, AFailingConverterLeavesTheOriginalFileAsItWas) {
  const fs::path original = m_scratch.Path() / "keep.docx";
  std::ofstream(original) << "PK original";
  CCefViewEditor* view = AddEditor();
  CheckOpened(view, original, OpenAndLoad(view, original, false));
  const size_t events = m_listener.Count();
  {
    // Set only after the open has converted normally, and kept until the save has ended, because
    // the converter program runs some time after the call that starts it.
    ScopedEnvironment failing("KEL_FMTCONV_EXIT", "3");
    // In place, through the lock the view holds on its file.
    CCefView_Private::Of(view)->StartSaveConversion(L"", -1);
    CefRefPtr<CefProcessMessage> end = WaitForMessage(view, "onlocaldocument_onsaveend");
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->GetArgumentList()->GetString(0).ToString(), "");
    // The page gets an empty path and 2, where a successful save sends the target path and 0.
    EXPECT_EQ(end->GetArgumentList()->GetInt(1), 2);
  }
  EXPECT_EQ(ReadFile(original), "PK original");
  // The host hears nothing of a failed save: neither a new name nor a saved document.
  EXPECT_EQ(m_listener.Count(), events);
  EXPECT_EQ(view->GetLocalFilePath(), original.wstring());
}

// Opens a recovery entry in place: the view takes over the entry's own folder instead of making
// one, and holds it as in use.
TEST_F(OpenDocuments, ARecoveredDocumentLeavesTheListAndKeepsItsFolder) {
  const fs::path folder = m_scratch.Path() / "data" / "recover" / "DE_left";
  fs::create_directories(folder);
  std::ofstream(folder / "Editor.bin") << "XXXX;other";
  CRecentFileRecord entry;
  entry.path = (folder / "doc.docx").wstring();
  entry.id = 0;
  entry.type = 65;
  // Shows up as mode=view in the address expected below.
  entry.viewOnly = 1;
  m_manager.m_pInternal->m_arRecovers.push_back(entry);

  CCefViewEditor* view = AddEditor();
  // No entry has id 4. The refusal must leave the list alone, since entry 0 is opened right after
  // it.
  EXPECT_FALSE(view->OpenRecoverFile(4));
  ASSERT_TRUE(view->OpenRecoverFile(0));
  EXPECT_EQ(view->GetUrl(), L"file:///app/index.html?placement=desktop&mode=view&desktop=true");
  EXPECT_TRUE(m_manager.m_pInternal->m_arRecovers.empty());
  EXPECT_EQ(view->GetRecoveryDir(), folder.wstring());
  EXPECT_TRUE(IsRecoveryFolderInUse(folder.wstring()));
  PageStarts(view);
  ASSERT_NE(WaitForMessage(view, "onlocaldocument_loadend"), nullptr);
  EXPECT_TRUE(fs::exists(folder / "Editor.bin"));
}

TEST_F(OpenDocuments, AFetchedDocumentIsCopiedUnderItsBaseNameIntoItsFolder) {
  // The expected copy is the last part of the name, cut after its extension: "Report.docx (1)"
  // gives "Report.docx". The name ".." leaves nothing usable and becomes "Document". The limit
  // counts bytes: 86 characters of 3 UTF-8 bytes plus ".docx" make 263, although that is only 91
  // characters.
  const struct {
    std::wstring name;
    // Empty means that no copy is expected and the view stays on the fetched file.
    std::wstring copy;
  } cases[] = {
      {L"Report.docx (1)", L"Report.docx"},
      {L"../../escape.docx", L"escape.docx"},
      {L"..", L"Document"},
      // Names no file here can have (over 255 bytes): the fetched file stays the document.
      {std::wstring(300, L'a') + L".docx", L""},
      {std::wstring(86, L'\u6587') + L".docx", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.name));
    const fs::path fetched = m_scratch.Path() / "fetched.docx";
    std::ofstream(fetched) << "PK fetched";
    CCefViewEditor* view = AddEditor();
    CCefView_Private* p = CCefView_Private::Of(view);
    // Address and name are set before the open, which takes the name of the copy from them.
    p->m_sAsLocalDocumentUrl = L"https://portal.example/file";
    p->m_sAsLocalDocumentName = c.name;
    view->OpenLocalFile(fetched.wstring(), 65);
    const std::wstring copy =
        c.copy.empty() ? fetched.wstring() : view->GetRecoveryDir() + L"/openaslocal/" + c.copy;
    EXPECT_EQ(view->GetLocalFilePath(), copy);
    EXPECT_EQ(ReadFile(copy), "PK fetched");
    // The fetched file is moved rather than duplicated: it is gone when there is a copy and still
    // there when there is none.
    EXPECT_EQ(fs::exists(fetched), c.copy.empty());
    // Joined to the recovery folder as it stands, "../../escape.docx" would land here, two levels
    // up in "data".
    EXPECT_FALSE(fs::exists(m_scratch.Path() / "data" / "escape.docx"));
    // The answer is not used. The wait keeps this round's conversion from still running when the
    // next round writes "fetched.docx" again.
    ConversionEnded(view);
  }
}

// A copy of another view's document opened as a recovery file while the disk fills: the open
// answers false and leaves no folder with a cut document in the recovery area. The document is
// Editor.bin, or EditorForCompare.bin where the source view holds one; the limits cut it at
// its start, at 200 KiB and one byte short.
TEST_F(OpenDocuments, ACopyOfAViewCutByAFullDiskIsNotOpened) {
  // The text is 300005 bytes long, so the limits below are 0, 204800 and 300004, and none of them
  // lets the whole document be written.
  const std::string document = "DOCY;" + std::string(300000, 'd');
  for (const char* file : {"Editor.bin", "EditorForCompare.bin"}) {
    for (const long long limit : {0LL, 204800LL, static_cast<long long>(document.size()) - 1}) {
      SCOPED_TRACE(std::string(file) + ", file-size limit " + std::to_string(limit));
      const fs::path recover = m_scratch.Path() / "data" / "recover";
      // Starts each round with an empty recovery area, so that a folder found at the end belongs
      // to this round.
      fs::remove_all(recover);
      const fs::path source = recover / "DE_source";
      fs::create_directories(source);
      std::ofstream(source / "Editor.bin", std::ios::binary) << "DOCY;small";
      // In the first round this replaces the small "Editor.bin". In the second both files exist,
      // and a copy made from the small one would fail the comparison at the end.
      std::ofstream(source / file, std::ios::binary) << document;
      CCefViewEditor* sourceView = AddEditor();
      {
        CCefView_Private* p = CCefView_Private::Of(sourceView);
        // The source view's state is set directly, without a conversion. The block ends before the
        // child runs, because a call that takes this lock again while it is held would hang.
        std::lock_guard<std::mutex> guard(p->m_lock);
        p->m_sRecoveryFolder = source.wstring();
        p->m_sLocalFilePath = (m_scratch.Path() / "doc.docx").wstring();
        p->m_nLocalFileFormat = 65;
      }
      CCefViewEditor* copyView = AddEditor();
      kel_test::SChildLimits limits;
      limits.fileSizeLimit = limit;
      // The limit applies in the child process, so the files written above are whole. Changes to
      // the view stay in the child's memory; the exit code and the files are what comes back.
      const int answer = kel_test::RunCallInChild(
          [&] { return copyView->OpenCopyAsRecoverFile(sourceView->GetId()) ? 0 : 1; }, limits);
      EXPECT_EQ(answer, 1);
      for (const auto& folder : fs::directory_iterator(recover)) {
        // Passes over the source and folders without an "Editor.bin": a leftover folder is
        // allowed, a cut document in it is not.
        if (folder.path() == source || !fs::exists(folder.path() / "Editor.bin")) continue;
        // Compared inside EXPECT_TRUE so that a failure does not print two texts of 300 KB.
        EXPECT_TRUE(ReadFile(folder.path() / "Editor.bin") == document)
            << "a cut document is left in " << folder.path();
      }
    }
  }
}

// A fetched document whose copy into its folder is cut by a full disk: the fetched file stays
// the document, and no cut copy is left in the folder.
TEST_F(OpenDocuments, AFetchedDocumentWhoseCopyIsCutStaysTheDocumentWhole) {
  const std::string fetchedBytes = "PK" + std::string(100000, 'f');
  for (const long long limit : {0LL, 4096LL, static_cast<long long>(fetchedBytes.size()) - 1}) {
    SCOPED_TRACE("file-size limit " + std::to_string(limit));
    const fs::path fetched = m_scratch.Path() / "fetched.docx";
    std::ofstream(fetched, std::ios::binary) << fetchedBytes;
    CCefViewEditor* view = AddEditor();
    CCefView_Private* p = CCefView_Private::Of(view);
    p->m_sAsLocalDocumentUrl = L"https://portal.example/file";
    p->m_sAsLocalDocumentName = L"Report.docx";
    kel_test::SChildLimits limits;
    limits.fileSizeLimit = limit;
    const int answer = kel_test::RunCallInChild(
        [&] {
          view->OpenLocalFile(fetched.wstring(), 65);
          // Checked inside the child, since the path the view has settled on exists only in that
          // process.
          const bool whole = ReadFile(fs::path(view->GetLocalFilePath())) == fetchedBytes;
          return whole ? 0 : 1;
        },
        limits);
    EXPECT_EQ(answer, 0) << "the document is not the whole fetched file";
    // Searches all of "data", because the recovery folder's name was chosen in the child and is
    // not known here.
    for (const auto& entry : fs::recursive_directory_iterator(m_scratch.Path() / "data")) {
      if (entry.path().filename() != "Report.docx") continue;
      EXPECT_TRUE(ReadFile(entry.path()) == fetchedBytes) << "a cut copy is left: " << entry.path();
    }
    fs::remove_all(m_scratch.Path() / "data" / "recover");
    // The area is cleared for the next limit and made again, so each round begins with an empty
    // folder that exists.
    fs::create_directories(m_scratch.Path() / "data" / "recover");
  }
}

// The address carries the document's name in an openaslocal tag. The load takes the tag off,
// starts a download of the bare address and sends no load end; the page already shown gets
// onload_crypt_document instead.
TEST_F(OpenDocuments, AnEncryptedCloudDocumentIsFetchedThenOpenedInThePageThatAskedForIt) {
  CCefViewEditor* view = AddEditor();
  view->load(L"https://portal.example/doc?id=1<openaslocal>Report.docx (1)</openaslocal>");
  CCefView_Private* p = CCefView_Private::Of(view);
  std::wstring download;
  {
    std::lock_guard<std::mutex> guard(p->m_lock);
    ASSERT_EQ(p->m_oDocWork.startedDownloads.size(), 1u);
    EXPECT_EQ(p->m_oDocWork.startedDownloads[0], L"https://portal.example/doc?id=1");
    // Copied out under the lock, so the path can be used after the block without holding it.
    download = p->m_oDocWork.ownDownloadPath;
  }
  EXPECT_EQ(NSFile::GetFileExtention(download), L"docx");
  // The test plays the download itself by writing the file where the view expects it.
  std::ofstream(Utf8(download)) << "PK encrypted package";

  // The finished download reaches the view through the host (Apply needs a client).
  p->m_pClient = new CefClient();
  auto* event = new CKelMenuEvent(MenuEventType::UIThreadMessage);
  event->SetData(new CKelUIThreadMessage());
  view->Apply(event);
  const std::wstring folder = view->GetRecoveryDir();
  EXPECT_EQ(ReadFile(Utf8(folder + L"/openaslocal/Report.docx")), "PK encrypted package");
  // The download has been moved into the view's folder, not copied.
  EXPECT_FALSE(NSFile::CFileBinary::Exists(download));
  CefRefPtr<CefProcessMessage> opened = WaitForMessage(view, "onload_crypt_document");
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->GetArgumentList()->GetString(0).ToWString(), folder + L"/Editor.bin");
  EXPECT_EQ(CountSent(view, "onlocaldocument_loadend"), 0u);
}

// Both "index.html" and "index_loader.html" lead to "index.reporter.html" beside them. Of the
// query only lang is kept, wherever it stands, and an address that is not such a page comes back
// unchanged.
TEST(ReporterAddress, ThePresentationPagesNeighbourInItsLanguage) {
  const struct {
    std::wstring url;
    std::wstring address;
  } cases[] = {
      {L"file:///app/index.html?lang=de&x=1", L"file:///app/index.reporter.html?lang=de"},
      {L"file:///app/index_loader.html?x=1&lang=fr", L"file:///app/index.reporter.html?lang=fr"},
      {L"file:///app/index.html", L"file:///app/index.reporter.html"},
      {L"https://portal/doc", L"https://portal/doc"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NSOpenDocuments::ReporterAddress(c.url), c.address) << Utf8(c.url);
}

}  // namespace
