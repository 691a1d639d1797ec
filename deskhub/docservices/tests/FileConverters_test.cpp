/*
 * Runs the open thread and the save thread through whole conversions in temporary folders and
 * checks what they leave behind: the editor binary, the saved document, the task text, the error
 * log and the reported code. The fixture prepares a document, a work and a fonts folder; its Open
 * and Save helpers fill a thread from shared settings, start it, join it and return the last
 * reported code. The converter is steered through the environment: one variable names the folder
 * where it records its task, another sets its exit code. The event recorders are plain vectors
 * without a lock, so they are read after a thread was joined or stopped.
 */
#include "ConverterTestSupport.h"
#include <kel_test/SaverChecks.h>
#include <kel_test/WaitUntil.h>
#include <kel_test/WriteFaults.h>

#include <docservices/FileConverterFromEditor.h>
#include <docservices/FileConverterToEditor.h>
#include <docservices/FileLocker.h>

#include <deskhub/MenuEvents.h>
#include <tessel/File.h>
#include <tessel/StringExt.h>

#include <HeldFile.h>
#include <win/fileapi.h>

#include <chrono>
#include <future>
#include <new>

namespace {

using namespace NSConverterTest;

// Read after the thread was joined.
class CRecordingEvents : public IKELFileConverterEvents {
 public:
  // The code comes in by reference, so a handler could change it; this one just copies it and the
  // thread keeps its own result.
  void OnConvertToEditorEnd(int& error) override { opened.push_back(error); }
  void OnConvertFromEditorEnd(int& error, const std::wstring& password) override {
    // Both vectors grow together, so the same index in saved and passwords belongs to the same
    // save.
    saved.push_back(error);
    passwords.push_back(password);
  }
  std::vector<int> opened, saved;
  std::vector<std::wstring> passwords;
};

// "type view editor-type" per event.
class CRecordingListener : public NSEditorApi::CKelCefMenuEventListener {
 public:
  void OnEvent(NSEditorApi::CKelCefMenuEvent* event) override {
    // The cast gives null for an event with other data, which is then written as "-" instead of
    // being read.
    auto* data = dynamic_cast<NSEditorApi::CKelTabEditorType*>(event->GetData());
    // For example "1002 7 7:0" is event type 1002 from sender 7, carrying id 7 and editor type 0.
    events.push_back(
        std::to_string(event->GetType()) + " " + std::to_string(event->GetSenderId()) + " " +
        (data ? std::to_string(data->get_Id()) + ":" + std::to_string(data->get_Type()) : "-"));
    // The listener gives back its reference last, because data is reached through the event and
    // must not be used afterwards.
    event->Release();
  }
  std::vector<std::string> events;
};

// Returns the raw text between the first opening tag and the next closing tag, with XML escapes
// left as they are. For "<a>xy</a>" and the name "a" the tag is 3 long and the closing tag sits at
// 5, so the result is substr(3, 2), "xy". An element with attributes counts as absent, and without
// a closing tag the rest of the text comes back, since substr clamps the huge length.
std::string ElementOf(const std::string& task, const std::string& name) {
  const std::string open = "<" + name + ">";
  const size_t start = task.find(open);
  if (start == std::string::npos) return "<absent>";
  const size_t end = task.find("</" + name + ">", start);
  return task.substr(start + open.size(), end - start - open.size());
}

// Each test gets a fresh instance, so the settings, recorders and folders below start anew. Tests
// change m_oSettings or the Save inputs first and then call the helpers, which copy them into a
// new thread.
class ConverterThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(m_oDocs);
    fs::create_directories(Work());
    fs::create_directories(Fonts());
    // Both threads wait for this file before they convert. With it in place they go straight on;
    // the tests of the wait remove it.
    WriteFileBytes(Fonts() / "font_selection.bin", "fonts");
    m_oSettings.converterFolder = kConverterFolder;
    m_oSettings.fontsCacheFolder = Fonts().wstring();
    m_oSettings.editorPagePath = L"/opt/kel/editors/web-apps/apps/api/documents/index.html";
    m_oSettings.logging = true;
    // The threads use this pointer while they run, so the fixture, which owns the listener, has to
    // outlive them. They are locals of the helpers or tests, which sees to that.
    m_oSettings.listener = &m_oListener;
    // The number comes back twice in the recorded events, as the sender and as the id inside the
    // data.
    m_oSettings.viewId = 7;
  }

  fs::path Work() const { return m_oRoot / "work"; }
  fs::path Fonts() const { return m_oRoot / "fonts"; }
  fs::path Doc(const std::string& name) const { return m_oDocs / name; }
  std::string Recorded() const { return NSConverterTest::Recorded(m_oRecord.Path()); }

  // The open thread, whose native-viewer documents the page answers at once.
  class CAnsweredOpen : public CKELFileConverterToEditor {
   public:
    std::string m_sPageData = "12;AQAAAAIAAAADAAAA";

   protected:
    // This runs on the open thread. Without the answer the thread would wait until it is stopped,
    // and the Join in Open would not return.
    void OnNativeViewerDocument() override { WriteNativeViewerData(m_sPageData); }
  };

  // Runs one open to its end. The recorder is not cleared between calls, so the result is the last
  // code reported in the whole test, and 12345 means that nothing has been reported yet.
  int Open(const fs::path& source, int format, const std::wstring& compare = std::wstring(),
           const std::wstring& password = std::wstring()) {
    CAnsweredOpen thread;
    thread.m_oInfo.m_sPassword = password;
    thread.m_oSettings = m_oSettings;
    thread.m_oInfo.m_sFileSrc = source.wstring();
    thread.m_oInfo.m_sRecoveryDir = Work().wstring();
    thread.m_oInfo.m_nFileType = format;
    thread.m_sFileToCompare = compare;
    // A recognisable piece of task text: the tests check where it lands in the task and that it is
    // used up by one conversion.
    thread.m_sExtraText = L"<m_nCsvTxtEncoding>46</m_nCsvTxtEncoding>";
    thread.m_pEvents = &m_oEvents;
    thread.Start(0);
    thread.Join();
    // Taken after the join, when the thread no longer writes these fields, and before the local
    // thread object goes away.
    m_sCopyPath = thread.GetCopyPath();
    m_bExtraTextLeft = !thread.m_sExtraText.empty();
    return m_oEvents.opened.empty() ? 12345 : m_oEvents.opened.back();
  }

  // Runs one save of the work folder's editor binary to target, which need not exist yet. As in
  // Open, the result is the last code recorded in the test. The locker stays the caller's; the
  // thread just borrows it.
  int Save(const fs::path& target, int format, CFileLocker* locker = nullptr,
           const std::wstring& password = std::wstring()) {
    CKELFileConverterFromEditor thread;
    thread.m_oSettings = m_oSettings;
    thread.m_oInfo.m_sFileSrc = target.wstring();
    thread.m_oInfo.m_sRecoveryDir = Work().wstring();
    thread.m_oInfo.m_nFileType = format;
    thread.m_oInfo.m_sPassword = password;
    thread.m_oInfo.m_sJsonParams = m_sJson;
    thread.m_sOriginalFileNameCrossPlatform = m_sOriginalName;
    thread.m_bIsEditorWithChanges = m_bWithChanges;
    thread.m_pLocker = locker;
    thread.m_pEvents = &m_oEvents;
    thread.Start(0);
    thread.Join();
    // These hold after a failed save as well as a good one: the thread is idle, has let go of the
    // locker and has dropped the inputs meant for this one save, so a later save cannot pick them
    // up by mistake.
    EXPECT_FALSE(thread.IsBusy());
    EXPECT_EQ(thread.m_pLocker, nullptr);
    EXPECT_TRUE(thread.m_oInfo.m_sJsonParams.empty());
    EXPECT_TRUE(thread.m_sOriginalFileNameCrossPlatform.empty());
    return m_oEvents.saved.empty() ? 12345 : m_oEvents.saved.back();
  }

  // The order of these members matters, since they are initialised from top to bottom: m_oDocs is
  // built from m_oRoot, and m_oRecording from m_oRecord.
  CTempFolder m_oRoot;
  CTempFolder m_oRecord;
  // The spaces and the ampersand make every document path in these tests one that needs quoting on
  // a command line and escaping in XML.
  fs::path m_oDocs = m_oRoot / "my docs & more";
  // Tells the converter where to record its task. The setting lasts as long as the fixture, so no
  // test records into another's folder.
  CScopedEnvironment m_oRecording{"KEL_FMTCONV_RECORD", m_oRecord.Path().string()};
  CConverterSettings m_oSettings;
  CRecordingEvents m_oEvents;
  CRecordingListener m_oListener;
  // Results of Open, overwritten by each call, like m_bExtraTextLeft below.
  std::wstring m_sCopyPath;
  // Inputs of Save, together with m_sOriginalName and m_bWithChanges. They keep their values from
  // call to call, so a loop has to set them each round.
  std::wstring m_sJson;
  std::wstring m_sOriginalName;
  bool m_bWithChanges = false;
  bool m_bExtraTextLeft = false;
};

// --- opening ---

TEST_F(ConverterThreads, OpensADocumentIntoTheEditorBinary) {
  // The last number of the event follows the kind of document: 0 for text, 1 for slides and 2 for
  // a sheet.
  const struct {
    const char* name;
    int format;
    const char* signature;
    const char* event;
  } cases[] = {
      {"letter.docx", 65, "DOCY", "1002 7 7:0"},
      {"sheet.xlsx", 257, "XLSY", "1002 7 7:2"},
      {"slides.pptx", 129, "PPTY", "1002 7 7:1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A work folder that already holds Editor.bin is reopened without converting, so each round
    // needs an empty one.
    fs::remove_all(Work());
    fs::create_directories(Work());
    m_oListener.events.clear();
    WriteFileBytes(Doc(c.name), std::string("content of ") + c.name);
    EXPECT_EQ(Open(Doc(c.name), c.format), 0);
    // The converter writes a signature, a semicolon and the bytes it was given, so this also
    // proves which file it read.
    EXPECT_EQ(ReadText(Work() / "Editor.bin"), std::string(c.signature) + ";content of " + c.name);
    EXPECT_EQ(m_oListener.events, std::vector<std::string>{c.event});
    // The info file starts with a UTF-8 byte order mark, which the comparison includes.
    EXPECT_EQ(ReadText(Work() / "kel_name.info"),
              "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?><info type=\"" +
                  std::to_string(c.format) + "\" name=\"" + c.name + "\" />");
    // The exact listing also shows that the task file has been removed, which is the default
    // without keepTaskFiles.
    EXPECT_EQ(Listing(Work()), std::string("Editor.bin\nkel_name.info\n") + c.name + "\n");
    const std::string task = Recorded();
    // The converter is pointed at the copy in the work folder, not at the user's own document.
    EXPECT_EQ(ElementOf(task, "m_sFileFrom"), (Work() / c.name).string());
    // Searching for the three pieces as one string fixes their order: the extra text goes in right
    // before the font folder.
    EXPECT_NE(task.find("<m_bDontSaveAdditional>true</m_bDontSaveAdditional>"
                        "<m_nCsvTxtEncoding>46</m_nCsvTxtEncoding><m_sFontDir>"),
              std::string::npos);
  }
}

TEST_F(ConverterThreads, KeepsTheTaskFileWithDebugInformation) {
  m_oSettings.keepTaskFiles = true;
  WriteFileBytes(Doc("a.docx"), "a");
  EXPECT_EQ(Open(Doc("a.docx"), 65), 0);
  // The kept file has to equal what the converter received, or it would mislead whoever debugs
  // with it.
  EXPECT_EQ(ReadText(Work() / "params_from.xml"), Recorded());
  EXPECT_FALSE(m_bExtraTextLeft) << "extra task text serves one conversion";
}

TEST_F(ConverterThreads, ReopensARecoveredFolderWithoutConverting) {
  // The kind is taken from the binary's signature, not from the .docx format passed in. The last
  // row has the bare four letters with nothing after them, and that is reported as 0 although
  // "XLSY;x" gives 2.
  const struct {
    const char* binary;
    const char* event;
  } cases[] = {{"PPTY;x", "1002 7 7:1"},
               {"XLSY;x", "1002 7 7:2"},
               {"DOCY;x", "1002 7 7:0"},
               {"XLSY", "1002 7 7:0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.binary);
    m_oListener.events.clear();
    WriteFileBytes(Work() / "Editor.bin", c.binary);
    // gone.docx is never created, so a result of 0 shows that the source is not needed once
    // Editor.bin exists.
    EXPECT_EQ(Open(Doc("gone.docx"), 65), 0);
    EXPECT_EQ(m_oListener.events, std::vector<std::string>{c.event});
  }
  EXPECT_EQ(Recorded(), "<missing>");
}

TEST_F(ConverterThreads, ASourceThatCannotBeCopiedFailsWithoutARun) {
  // This code comes from the thread itself, since no converter ran that could have supplied one.
  EXPECT_EQ(Open(Doc("missing.docx"), 65), CKELFileConverterToEditor::kCopyFailed);
  EXPECT_EQ(Recorded(), "<missing>");
}

// The disk fills while the open copies the document (or the file to compare, or an HTML
// page's pictures) into the work folder: the open fails, and no cut copy is left to be taken
// for the document. The limits cut the copy at its start, at 200 KiB and one byte short.
TEST_F(ConverterThreads, AnOpenWhoseCopyIsCutFailsAndLeavesNoCopy) {
  struct Row {
    const char* name;
    int format;
    const char* compare;   // a file to compare in place of an ordinary open, or null
    const char* pageFile;  // a file of the page's "_files" folder, or null
  };
  const Row rows[] = {{"a.pdf", 513, nullptr, nullptr},
                      {"a.docx", 65, nullptr, nullptr},
                      {"a.txt", 69, nullptr, nullptr},
                      {"x.docx", 65, "other.docx", nullptr},
                      {"page.htm", 70, nullptr, "pic.png"}};
  // The header is 9 bytes long, so the whole file has 808099 bytes and the limit of 808098 cuts
  // off exactly the last one.
  const std::string big = "%PDF-1.7\n" + Bytes(808099 - 9, 3);
  for (const Row& row : rows) {
    for (const long long limit : {0LL, 204800LL, 808098LL}) {
      SCOPED_TRACE(std::string(row.name) +
                   (row.compare ? " compared with " + std::string(row.compare) : "") +
                   ", file-size limit " + std::to_string(limit));
      fs::remove_all(Work());
      fs::create_directories(Work());
      // Names the one big file of the row, whose copy is to be cut: the compared file, else the
      // page's picture, else the document. For page.htm that is pic.png.
      const std::string copied = row.compare ? row.compare : row.pageFile ? row.pageFile : row.name;
      const fs::path source = Doc(row.name);
      // When another file is the big one, the source is just 3 bytes, so under the two larger
      // limits its own copy succeeds and the open gets as far as the big file.
      WriteFileBytes(source, row.pageFile || row.compare ? "<p>" : big);
      if (row.compare) WriteFileBytes(Doc(row.compare), big);
      if (row.pageFile) {
        fs::create_directories(Doc("page_files"));
        WriteFileBytes(Doc("page_files") / row.pageFile, big);
      }
      // With a binary already in place the open skips the main document and goes on to the file to
      // compare.
      if (row.compare) WriteFileBytes(Work() / "Editor.bin", "DOCY;mine");
      kel_test::SChildLimits limits;
      limits.fileSizeLimit = limit;
      // The limit applies to the child, so the test's own writes are not cut. What the child
      // records in memory does not come back, hence the answer of 0 or 1; the files it wrote can
      // be inspected here.
      const int answer = kel_test::RunCallInChild(
          [&] {
            const std::wstring compare = row.compare ? Doc(row.compare).wstring() : std::wstring();
            return Open(source, row.format, compare) == 0 ? 0 : 1;
          },
          limits);
      // Exactly 1 is asked for, not just any failure, so a child that ended in another way is not
      // taken for a refused open.
      EXPECT_EQ(answer, 1) << "the open answered " << answer;
      // The search goes into subfolders because pictures are copied into page_files and compared
      // files into compare. A missing copy is fine, and so is a whole one; a shorter one is not.
      for (const auto& entry : fs::recursive_directory_iterator(Work())) {
        if (entry.path().filename() != copied) continue;
        EXPECT_EQ(ReadText(entry.path()), big) << "a cut copy is left: " << entry.path();
      }
    }
  }
}

TEST_F(ConverterThreads, AnEmptySourceOpensTheNewDocumentTemplate) {
  WriteFileBytes(m_oRoot / "new.xlsx", "template");
  std::vector<int> kinds;
  // The callback runs during the open, and kinds is read after Open has joined the thread. The 2
  // expected for a sheet is the same number the editor event uses.
  m_oSettings.newFilePath = [&](int kind) {
    kinds.push_back(kind);
    return (m_oRoot / "new.xlsx").wstring();
  };
  // The file exists with a length of zero. A source that does not exist is a different case and
  // fails with kCopyFailed.
  WriteFileBytes(Doc("blank.xlsx"), "");
  EXPECT_EQ(Open(Doc("blank.xlsx"), 257), 0);
  EXPECT_EQ(kinds, std::vector<int>{2});
  // The template is copied under the document's own name, not as new.xlsx.
  EXPECT_EQ(ReadText(Work() / "blank.xlsx"), "template");
  EXPECT_EQ(ReadText(Work() / "Editor.bin"), "XLSY;template");
}

TEST_F(ConverterThreads, HtmlPagesTravelWithTheirFilesFolder) {
  WriteFileBytes(Doc("page.htm"), "<p>");
  fs::create_directories(Doc("page_files") / "sub");
  WriteFileBytes(Doc("page_files") / "pic.png", "png");
  WriteFileBytes(Doc("page_files") / "sub" / "deep.css", "css");
  EXPECT_EQ(Open(Doc("page.htm"), 70), 0);
  EXPECT_EQ(m_sCopyPath, (Work() / "page.htm").wstring());
  // Just the files directly inside the folder are copied: sub and its deep.css are missing from
  // the listing.
  EXPECT_EQ(Listing(Work() / "page_files"), "pic.png\n");

  // Otherwise the next open would find this binary and not convert the text file.
  fs::remove(Work() / "Editor.bin");
  WriteFileBytes(Doc("notes.txt"), "text");
  EXPECT_EQ(Open(Doc("notes.txt"), 70), 0);
  // A source opened as HTML under another extension gets ".html" appended to its copy, so
  // notes.txt becomes notes.txt.html.
  EXPECT_EQ(m_sCopyPath, (Work() / "notes.txt.html").wstring());
}

// The page's native viewer answers with its page table, which becomes the editor's
// binary: as text, or for a document with a password as the table's bytes.
TEST_F(ConverterThreads, FixedLayoutDocumentsAreCopiedNotConverted) {
  WriteFileBytes(Doc("a.pdf"), "%PDF-1.7");
  EXPECT_EQ(Open(Doc("a.pdf"), 513), 0);
  EXPECT_EQ(ReadText(Work() / "a.pdf"), "%PDF-1.7");
  EXPECT_EQ(ReadText(Work() / "Editor.bin"), "12;AQAAAAIAAAADAAAA");
  // The binary came from the page's answer alone; the converter was not run.
  EXPECT_EQ(Recorded(), "<missing>");
  fs::remove(Work() / "Editor.bin");
  EXPECT_EQ(Open(Doc("a.pdf"), 513, L"", L"secret"), 0);
  // The length is passed because the bytes contain zeros, at which a plain string literal would
  // end. It equals the 12 in front of the semicolon in the page's answer.
  EXPECT_EQ(ReadText(Work() / "Editor.bin"), std::string("\x01\0\0\0\x02\0\0\0\x03\0\0\0", 12));
}

// An open that runs out of memory on its thread (here where it tells the page of the copy)
// ends with a failure the page hears, instead of leaving the page waiting.
TEST_F(ConverterThreads, AnOpenThatRunsOutOfMemoryReportsAFailure) {
  class CExhaustedOpen : public CKELFileConverterToEditor {
   protected:
    // The exception is thrown on the open thread itself, so it has to be caught there; leaving the
    // thread's function would end the process.
    void OnNativeViewerDocument() override { throw std::bad_alloc(); }
  };
  WriteFileBytes(Doc("c.pdf"), "%PDF-1.7");
  CExhaustedOpen thread;
  thread.m_oSettings = m_oSettings;
  thread.m_oInfo.m_sFileSrc = Doc("c.pdf").wstring();
  thread.m_oInfo.m_sRecoveryDir = Work().wstring();
  thread.m_oInfo.m_nFileType = 513;
  thread.m_pEvents = &m_oEvents;
  thread.Start(0);
  thread.Join();
  // Exactly one report is expected, and the assertion also guards the index on the next line.
  ASSERT_EQ(m_oEvents.opened.size(), 1u);
  EXPECT_NE(m_oEvents.opened[0], 0);
}

// Without the page's answer the open thread waits, and stopping it ends the wait
// without a result.
TEST_F(ConverterThreads, AFixedLayoutOpenWaitsForThePageUntilStopped) {
  WriteFileBytes(Doc("b.pdf"), "%PDF-1.7");
  CKELFileConverterToEditor thread;
  thread.m_oSettings = m_oSettings;
  thread.m_oInfo.m_sFileSrc = Doc("b.pdf").wstring();
  thread.m_oInfo.m_sRecoveryDir = Work().wstring();
  thread.m_oInfo.m_nFileType = 513;
  thread.m_pEvents = &m_oEvents;
  thread.Start(0);
  // The flag is set by the other thread at a time the test cannot know, so it is polled.
  EXPECT_TRUE(kel_test::WaitUntil([&] { return thread.IsWaitingForNativeViewer(); }));
  EXPECT_EQ(thread.GetNativeViewerPath(), (Work() / "b.pdf").wstring());
  // Join would wait for an answer that nobody gives here, so the thread has to be stopped. After
  // that the recorder can be read.
  thread.Stop();
  EXPECT_TRUE(m_oEvents.opened.empty());
  EXPECT_FALSE(thread.IsWaitingForNativeViewer());
}

TEST_F(ConverterThreads, ConvertsAFileToCompareIntoItsOwnFolder) {
  WriteFileBytes(Doc("other.docx"), "other");
  // This binary stands for the document already open. Because of it x.docx need not exist, and it
  // must come through the comparison unchanged.
  WriteFileBytes(Work() / "Editor.bin", "DOCY;mine");
  EXPECT_EQ(Open(Doc("x.docx"), 65, Doc("other.docx").wstring()), 0);
  EXPECT_EQ(Listing(Work() / "compare"), "Editor.bin\nother.docx\n");
  EXPECT_EQ(ReadText(Work() / "compare" / "Editor.bin"), "DOCY;other");
  EXPECT_EQ(ReadText(Work() / "Editor.bin"), "DOCY;mine");
}

TEST_F(ConverterThreads, AFailedOpenReportsTheConvertersCodeAndLogsIt) {
  CScopedEnvironment failing("KEL_FMTCONV_EXIT", "89");
  WriteFileBytes(Doc("a.docx"), "a");
  EXPECT_EQ(Open(Doc("a.docx"), 65), 89);
  // rfind with position 0 is a test for a prefix: the log has to begin with the 56 dashes and the
  // code, while the task text after them is not compared.
  EXPECT_EQ(ReadText(Work() / "errors.log").rfind(std::string(56, '-') + "\nerror: 89\nxml:\n", 0),
            0u);
}

TEST_F(ConverterThreads, AConverterThatCannotStartFailsTheOpen) {
  // The folder does not exist. Any non-zero code will do, as there is no converter exit code to
  // expect.
  m_oSettings.converterFolder = (m_oRoot / "nowhere").wstring();
  WriteFileBytes(Doc("a.docx"), "a");
  EXPECT_NE(Open(Doc("a.docx"), 65), 0);
}

// --- the wait for the fonts check ---

TEST_F(ConverterThreads, WithoutTheFontsCheckTheOpenGoesOnAfterTheLimit) {
  fs::remove(Fonts() / "font_selection.bin");
  // With the file missing and a limit of zero the wait ends at once, and the conversion has to go
  // ahead all the same.
  m_oSettings.fontsWaitMilliseconds = 0;
  WriteFileBytes(Doc("a.docx"), "a");
  EXPECT_EQ(Open(Doc("a.docx"), 65), 0);
  EXPECT_EQ(ReadText(Work() / "Editor.bin"), "DOCY;a");
}

TEST_F(ConverterThreads, StopEndsTheWaitForFontsWithoutAReport) {
  fs::remove(Fonts() / "font_selection.bin");
  WriteFileBytes(Doc("a.docx"), "a");
  WriteFileBytes(Doc("b.docx"), "b");
  CKELFileConverterToEditor open;
  CKELFileConverterFromEditor save;
  for (CConverterThread* thread :
       {static_cast<CConverterThread*>(&open), static_cast<CConverterThread*>(&save)}) {
    thread->m_oSettings = m_oSettings;
    // An hour is far longer than the test runs, so if the threads come back it is because of Stop
    // and not because the limit passed.
    thread->m_oSettings.fontsWaitMilliseconds = 3600 * 1000;
  }
  open.m_oInfo.m_sFileSrc = Doc("a.docx").wstring();
  open.m_oInfo.m_sRecoveryDir = Work().wstring();
  open.m_oInfo.m_nFileType = 65;
  open.m_pEvents = &m_oEvents;
  save.m_oInfo.m_sFileSrc = Doc("b.docx").wstring();
  save.m_oInfo.m_sRecoveryDir = Work().wstring();
  save.m_oInfo.m_nFileType = 65;
  save.m_pEvents = &m_oEvents;
  open.Start(0);
  save.Start(0);
  open.Stop();
  save.Stop();
  EXPECT_TRUE(m_oEvents.opened.empty());
  EXPECT_TRUE(m_oEvents.saved.empty());
  EXPECT_FALSE(save.IsBusy());
  // Neither thread got beyond the wait: no task was recorded, the save's target kept its text and
  // no temporary file appeared beside it.
  EXPECT_EQ(Recorded(), "<missing>");
  EXPECT_EQ(ReadText(Doc("b.docx")), "b");
  EXPECT_EQ(Listing(m_oDocs), "a.docx\nb.docx\n");
}

// A converter stuck on a document must not hold the view that closes: stopping a thread
// while its converter runs ends the converter, reports nothing and leaves the document
// as it was.
TEST_F(ConverterThreads, StopWhileTheConverterRunsEndsItWithoutAReport) {
  // A converter that never finishes on its own within the test.
  const fs::path stuck = m_oRoot / "stuck";
  WriteStuckConverter(stuck);
  m_oSettings.converterFolder = stuck.wstring();
  WriteFileBytes(Doc("a.docx"), "a");
  WriteFileBytes(Doc("b.docx"), "b");
  // The save reads this binary; without it there would be nothing to hand to the converter.
  WriteFileBytes(Work() / "Editor.bin", "DOCY;edited");

  // Starts the thread, waits until its converter runs and stops the thread, which must
  // come back (generously timed: a hang is the fault, not a slow stop) and end the converter.
  auto stopWhileRunning = [&](CConverterThread& thread, const std::string& taskName) {
    thread.Start(0);
    const fs::path pidFile = stuck / ("pid." + taskName);
    // The size is checked too, because the file exists for a moment before the process number is
    // in it, and stol throws on empty text.
    ASSERT_TRUE(kel_test::WaitUntil(
        [&] { return fs::exists(pidFile) && fs::file_size(pidFile) > 0; }));
    // Stop runs on a second thread so that a hang shows up as a failed expectation after 60
    // seconds.
    auto stopped = std::async(std::launch::async, [&] { thread.Stop(); });
    EXPECT_EQ(stopped.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    // The task refers to thread by reference, so the lambda must not return before Stop has.
    stopped.wait();
    const pid_t converter = static_cast<pid_t>(std::stol(ReadText(pidFile)));
    // Polled, since the process may take a moment to disappear after Stop has returned.
    EXPECT_TRUE(kel_test::WaitUntil([&] { return IsDead(converter); }));
  };

  // A document thread of this fixture's settings for a .docx file.
  auto prepare = [&](auto& thread, const fs::path& document) {
    thread.m_oSettings = m_oSettings;
    thread.m_oInfo.m_sFileSrc = document.wstring();
    thread.m_oInfo.m_sRecoveryDir = Work().wstring();
    thread.m_oInfo.m_nFileType = 65;
    thread.m_pEvents = &m_oEvents;
  };

  CKELFileConverterFromEditor save;
  prepare(save, Doc("b.docx"));
  // The save's task file is params_to.xml and the open's is params_from.xml; the stuck converter
  // names its pid file after the one it was given.
  stopWhileRunning(save, "params_to.xml");
  EXPECT_TRUE(m_oEvents.saved.empty());
  EXPECT_FALSE(save.IsBusy());
  EXPECT_EQ(ReadText(Doc("b.docx")), "b");
  // A stopped conversion is not a failed one, so nothing is logged.
  EXPECT_FALSE(fs::exists(Work() / "errors.log"));

  // Left in place, the binary would be reopened without a converter, and the pid file awaited
  // below would never appear.
  fs::remove(Work() / "Editor.bin");
  CKELFileConverterToEditor open;
  prepare(open, Doc("a.docx"));
  stopWhileRunning(open, "params_from.xml");
  EXPECT_TRUE(m_oEvents.opened.empty());
  EXPECT_EQ(ReadText(Doc("a.docx")), "a");
}

// --- saving ---

TEST_F(ConverterThreads, SaveReplacesTheTargetAndKeepsItsRights) {
  WriteFileBytes(Work() / "Editor.bin", "DOCY;edited");
  WriteFileBytes(Doc("a.docx"), "old");
  // Rights that differ from the usual default, so a replacement file that merely got the default
  // would be noticed.
  fs::permissions(Doc("a.docx"), fs::perms(0640));
  EXPECT_EQ(Save(Doc("a.docx"), 65), 0);
  EXPECT_EQ(ReadText(Doc("a.docx")), "DOCY;edited");
  EXPECT_EQ(Mode(Doc("a.docx")), 0640u);
  // No temporary file is left beside the target.
  EXPECT_EQ(Listing(m_oDocs), "a.docx\n");
  EXPECT_EQ(Listing(Work()), "Editor.bin\n") << "task file and scratch folder are gone";
  EXPECT_EQ(m_oEvents.passwords, std::vector<std::wstring>{L""});
}

TEST_F(ConverterThreads, SaveFollowsALinkAndRefusesAReadOnlyFolder) {
  WriteFileBytes(Work() / "Editor.bin", "DOCY;edited");
  const auto save = [&](const std::string& target) { return Save(target, 65) == 0; };
  kel_test::ExpectSaveFollowsLink("a.docx", save, [](const std::string& saved) {
    EXPECT_EQ(saved, "DOCY;edited");
  });
  kel_test::ExpectSaveRefusedInReadOnlyFolder("a.docx", save);
  // Even the refused save cleans up its task file and scratch folder, and here it writes no error
  // log.
  EXPECT_EQ(Listing(Work()), "Editor.bin\n");
}

// The write table's rows of the save thread: a save through the converter without a lock,
// and the page's document data the open thread writes into the recovery folder.
TEST_F(ConverterThreads, SavesThroughTheConverterAreWholeOrNothing) {
  // Old and new content differ in length and bytes, 71680 against 122885, so a cut or mixed file
  // matches neither.
  WriteFileBytes(Work() / "Editor.bin", "DOCY;" + Bytes(120 * 1024, 5));
  kel_test::SWriteCase c;
  c.name = "a.docx";
  c.original = Bytes(70 * 1024, 6);
  c.write = [&](const std::string& target) {
    return Save(fs::path(NSStringExt::Utf8ToWide(target)), 65) == 0;
  };
  kel_test::ExpectWholeOrNothing(c);
}

// WriteNativeViewerData answers nothing: the row judges it by what the file holds, which must
// be the whole new data or the document the folder held before.
TEST_F(ConverterThreads, PageDataInTheRecoveryFolderIsWholeOrNothing) {
  const std::string data = "DOCY;" + Bytes(90 * 1024, 8);
  kel_test::SWriteCase c;
  c.name = "Editor.bin";
  c.original = "DOCY;" + Bytes(40 * 1024, 9);
  c.write = [&](const std::string& target) {
    // The thread is never started: writing the page's data needs just the recovery folder, which
    // is taken from the target's path.
    CKELFileConverterToEditor thread;
    thread.m_oInfo.m_sRecoveryDir = fs::path(target).parent_path().wstring();
    thread.WriteNativeViewerData(data);
    // The check for a regular file comes first, so that a FIFO in the target's place is not opened
    // for reading, which could block.
    return fs::is_regular_file(target) && kel_test::ReadBytes(target) == data;
  };
  kel_test::ExpectWholeOrNothing(
      c, {kel_test::EWriteFault::DiskFull, kel_test::EWriteFault::ReadOnlyFolder,
          kel_test::EWriteFault::TargetIsLink, kel_test::EWriteFault::TargetIsFifo});
}

TEST_F(ConverterThreads, AFailedSaveLeavesTheUsersFileIntact) {
  CScopedEnvironment failing("KEL_FMTCONV_EXIT", "3");
  WriteFileBytes(Work() / "Editor.bin", "DOCY;edited");
  for (bool locked : {false, true}) {
    SCOPED_TRACE(locked ? "through the lock" : "plain");
    WriteFileBytes(Doc("a.docx"), "old");
    // The locker exists in both rounds but is locked in one, so the check below shows that a
    // failed save neither takes nor drops a lock.
    CFileLocker locker(Doc("a.docx").wstring());
    if (locked) {
      ASSERT_TRUE(locker.Lock());
    }
    EXPECT_EQ(Save(Doc("a.docx"), 65, locked ? &locker : nullptr), 3);
    EXPECT_EQ(ReadText(Doc("a.docx")), "old");
    EXPECT_EQ(locker.IsLocked(), locked);
    EXPECT_EQ(Listing(m_oDocs), "a.docx\n");
    // The log stays for the user to look at, while the task file and any partial output are gone.
    EXPECT_EQ(Listing(Work()), "Editor.bin\nerrors.log\n");
  }
}

TEST_F(ConverterThreads, SaveThroughTheLockWritesTheLockedFile) {
  WriteFileBytes(Work() / "Editor.bin", "DOCY;edited");
  // The old text has 25 bytes and the new one 11. Writing into the locked file without shortening
  // it would leave 14 old bytes at the end.
  WriteFileBytes(Doc("a.docx"), "a much longer old content");
  CFileLocker locker(Doc("a.docx").wstring());
  ASSERT_TRUE(locker.Lock());
  EXPECT_EQ(Save(Doc("a.docx"), 65, &locker), 0);
  EXPECT_EQ(ReadText(Doc("a.docx")), "DOCY;edited");
  EXPECT_TRUE(locker.IsLocked());
  // IsLocked reports the locker's own state; a second writer being turned away shows that the lock
  // still works on the file.
  HANDLE other = CreateFileW(Doc("a.docx").wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                             nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(other, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Listing(Work()), "Editor.bin\n");
}

TEST_F(ConverterThreads, AnImageTargetBecomesAFolderOfImages) {
  WriteFileBytes(Work() / "Editor.bin", "PPTY;slides");
  const struct {
    int format;
    const char* image;
  } cases[] = {{1025, "image1.jpg"}, {1029, "image1.png"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    // The target is named without an extension and becomes a folder, with the image inside it
    // named by the format.
    EXPECT_EQ(Save(Doc("slides"), c.format), 0);
    EXPECT_EQ(Listing(Doc("slides")), std::string(c.image) + "\n");
    EXPECT_EQ(ReadText(Doc("slides") / c.image), "PPTY;slides");
    EXPECT_EQ(Listing(Work()), "Editor.bin\n");
    // The next format writes into the same name, and a leftover image would spoil its listing.
    fs::remove_all(Doc("slides"));
  }
}

TEST_F(ConverterThreads, SaveReadsTheSourceItIsTold) {
  WriteFileBytes(Work() / "Editor.bin", "DOCY;plain");
  WriteFileBytes(Work() / "EditorWithChanges.bin", "DOCY;changed");
  WriteFileBytes(Work() / "scan.pdf", "%PDF");
  // The original name wins over the changes flag, and only its last part counts:
  // "/elsewhere/scan.pdf" leads to scan.pdf in the work folder.
  const struct {
    bool withChanges;
    std::wstring originalName;
    const char* saved;
  } cases[] = {{false, L"", "DOCY;plain"},
               {true, L"", "DOCY;changed"},
               {true, L"/elsewhere/scan.pdf", "%PDF"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.saved);
    m_bWithChanges = c.withChanges;
    m_sOriginalName = c.originalName;
    EXPECT_EQ(Save(Doc("out.docx"), 65), 0);
    EXPECT_EQ(ReadText(Doc("out.docx")), c.saved);
  }
}

TEST_F(ConverterThreads, ASaveWithAPasswordKeepsItOutOfTheLogAndTheWorkFolder) {
  // The save has to fail here, because it is a failure that brings the task text into the log.
  CScopedEnvironment failing("KEL_FMTCONV_EXIT", "4");
  WriteFileBytes(Work() / "Editor.bin", "DOCY;edited");
  fs::create_directories(Work() / "changes");
  WriteFileBytes(Work() / "changes" / "changes0.json", "[]");
  m_sJson = L"{\"x\":1}";
  EXPECT_EQ(Save(Doc("a.docx"), 65, nullptr, L"pass&word"), 4);
  EXPECT_EQ(m_oEvents.passwords, std::vector<std::wstring>{L"pass&word"});
  // The task file holds the password, so just its owner may read it or enter its folder.
  EXPECT_EQ(ReadText(m_oRecord / "task-modes.txt"), "file 600 folder 700\n");
  const std::string task = Recorded();
  // ElementOf does not undo escapes, so the expected texts are in their XML form; the event above
  // got the password as typed.
  EXPECT_EQ(ElementOf(task, "m_sSavePassword"), "pass&amp;word");
  EXPECT_EQ(ElementOf(task, "m_bFromChanges"), "true");
  EXPECT_EQ(ElementOf(task, "m_sJsonParams"), "{&quot;x&quot;:1}");
  const std::string log = ReadText(Work() / "errors.log");
  // The log quotes the task, where the password would stand in its escaped form, so that is the
  // form to look for.
  EXPECT_EQ(log.find("pass&amp;word"), std::string::npos);
  EXPECT_NE(log.find("<m_sSavePassword>***</m_sSavePassword>"), std::string::npos);
  EXPECT_EQ(Listing(Work()), "Editor.bin\nchanges\nerrors.log\n");
}

}  // namespace
