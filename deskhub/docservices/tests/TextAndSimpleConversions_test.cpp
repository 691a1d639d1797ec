/*
 * Runs text storage and the simple converter against real temporary folders and checks results,
 * files left behind and the task handed to the converter. The fixture points the settings, the
 * process-wide temporary path and the recording variable at folders of its own, so a test can list
 * what remains and read what the converter was given. Environment variables make the converter
 * fail on demand. The simple conversions build on the same fixture and add a recorder for the
 * events, which is read once the conversion thread has finished.
 */
#include "ConverterTestSupport.h"

#include <docservices/SimpleConverter.h>
#include <docservices/TextDocxConversion.h>

#include <tessel/File.h>

#include <kel_test/SaverChecks.h>
#include <kel_test/WaitUntil.h>
#include <kel_test/WriteFaults.h>

#include <future>

namespace {

using namespace NSConverterTest;

// Each save report adds to both vectors, so entries with the same index belong together. The error
// is stored as it arrived and handed back unchanged.
class CRecordingEvents : public IKELFileConverterEvents {
 public:
  void OnConvertToEditorEnd(int&) override {}
  void OnConvertFromEditorEnd(int& error, const std::wstring& password) override {
    saved.push_back(error);
    passwords.push_back(password);
  }
  std::vector<int> saved;
  std::vector<std::wstring> passwords;
};

// Stop callback that lets every wait go on; a callback returning true asks for a stop.
bool NeverStop(unsigned) {
  return false;
}

class Conversions : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(m_oRoot / "fonts");
    // With this file in place the wait for the fonts can end; the stop test removes it to keep the
    // wait going.
    WriteFileBytes(m_oRoot / "fonts" / "font_selection.bin", "fonts");
    m_oSettings.converterFolder = kConverterFolder;
    m_oSettings.fontsCacheFolder = (m_oRoot / "fonts").wstring();
    // The temporary path is static state shared by the whole process. A folder used for nothing
    // else lets a test prove by an empty listing that no temporary file was left.
    NSFile::CFileBinary::SetTempPath(m_oTemp.Path().wstring());
  }
  // Runs before the members are destroyed, so the static path is reset while its folder still
  // exists.
  void TearDown() override { NSFile::CFileBinary::SetTempPath(std::wstring()); }

  CTempFolder m_oRoot;
  CTempFolder m_oTemp;
  CTempFolder m_oRecord;
  // Must stay below m_oRecord: members are initialised in declaration order, and this one reads
  // that folder's path.
  CScopedEnvironment m_oRecording{"KEL_FMTCONV_RECORD", m_oRecord.Path().string()};
  CConverterSettings m_oSettings;
};

TEST_F(Conversions, AStoredTextReadsBackAndLeavesNothingBehind) {
  // The test does not create plugins/user, so storing has to work from a missing folder.
  const std::wstring document =
      NSTextDocxConversion::DocumentPath((m_oRoot / "plugins" / "user").wstring());
  EXPECT_EQ(document, (m_oRoot / "plugins" / "user" / "advanced_crypto_data.docx").wstring());
  // Mixes a non-ASCII letter, markup characters, brackets like those of the markers and a line
  // break, all of which must survive the round trip.
  const std::wstring text = L"caf\u00e9 <&> [x] line\nbreak";
  EXPECT_EQ(NSTextDocxConversion::StoreText(m_oSettings, document, text, L"pw&1", NeverStop), 0);
  // Modes 600 and 700 admit only the owner; the task contains the password, as the check further
  // down shows.
  EXPECT_EQ(ReadText(m_oRecord / "task-modes.txt"), "file 600 folder 700\n");
  EXPECT_EQ(Listing(m_oTemp.Path()), "") << "text and task were removed";
  std::wstring read;
  EXPECT_EQ(NSTextDocxConversion::ReadText(m_oSettings, document, L"pw&1", read, NeverStop), 0);
  EXPECT_EQ(read, text);
  // The ampersand must be escaped, or the task would not be well-formed XML.
  EXPECT_NE(Recorded(m_oRecord.Path()).find("<m_sPassword>pw&amp;1</m_sPassword>"),
            std::string::npos);
  EXPECT_EQ(Listing(m_oTemp.Path()), "");
}

// The disk fills while the text is written for the converter: nothing is run, the document
// keeps what it held and no temporary file is left. The limits cut the text file (its byte-order
// mark, the markers and the text) at its start, after one byte and one byte short.
TEST_F(Conversions, AStoredTextCutByAFullDiskRunsNothingAndKeepsTheDocument) {
  const fs::path document = m_oRoot / "store.docx";
  const std::wstring text(3000, L'x');
  // Byte-order mark, "[data]", text, "[data]": 3015 bytes, so the limits tried are 0, 1 and 3014.
  const long long textSize = 3 + 6 + 3000 + 6;
  for (const long long limit : {0LL, 1LL, textSize - 1}) {
    SCOPED_TRACE("file-size limit " + std::to_string(limit));
    WriteFileBytes(document, "[data]kept[data]");
    kel_test::SChildLimits limits;
    limits.fileSizeLimit = limit;
    // The call runs in a child process so that the file-size limit does not hit the test itself.
    // The child answers 0 if the text was stored and 1 if it was refused.
    const int answer = kel_test::RunCallInChild(
        [&] {
          return NSTextDocxConversion::StoreText(m_oSettings, document.wstring(), text, L"",
                                                 NeverStop) == 0
                     ? 0
                     : 1;
        },
        limits);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(ReadText(document), "[data]kept[data]");
    EXPECT_EQ(ReadText(m_oRecord / "task.xml"), "<missing>") << "the converter ran";
    EXPECT_EQ(Listing(m_oTemp.Path()), "");
  }
}

TEST_F(Conversions, AFailedReadGivesNoText) {
  WriteFileBytes(m_oRoot / "store.docx", "[data]kept[data]");
  CScopedEnvironment failing("KEL_FMTCONV_EXIT", "6");
  // Starts non-empty to prove that a failed read clears the result instead of leaving old text in
  // it.
  std::wstring read = L"stale";
  EXPECT_EQ(NSTextDocxConversion::ReadText(m_oSettings, (m_oRoot / "store.docx").wstring(), L"",
                                           read, NeverStop),
            6);
  EXPECT_EQ(read, L"");
  EXPECT_EQ(Listing(m_oTemp.Path()), "");
}

TEST_F(Conversions, AStopDuringTheFontsWaitRunsNothing) {
  fs::remove(m_oRoot / "fonts" / "font_selection.bin");
  std::wstring read;
  EXPECT_NE(NSTextDocxConversion::ReadText(m_oSettings, (m_oRoot / "x.docx").wstring(), L"", read,
                                           [](unsigned) { return true; }),
            0);
  EXPECT_EQ(ReadText(m_oRecord / "task.xml"), "<missing>");
}

// The text runs from the end of the first marker to the start of the last. In
// "[data]a[data]b[data]" that is offset 6 up to 14, so the inner marker stays as text. With a
// single marker the rest of the string is taken, and with none the result is empty.
TEST(TextDocxConversion, TakesTheTextBetweenTheMarkers) {
  const struct {
    std::string stored;
    std::wstring text;
  } cases[] = {
      {"[data]abc[data]", L"abc"},
      {"\xEF\xBB\xBFhead[data]abc[data]tail", L"abc"},
      {"[data]a[data]b[data]", L"a[data]b"},
      {"x[data]only once", L"only once"},
      {"no marker", L""},
      {"[data][data]", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(NSTextDocxConversion::TextBetweenMarkers(c.stored), c.text);
}

class SimpleConversions : public Conversions {
 protected:
  int Convert(int format, const fs::path& target) {
    // Written anew for each call, because a run removes it whether it succeeds or fails, as
    // checked below.
    WriteFileBytes(m_oRoot / "EditorWithChanges.bin", "DOCY;changed");
    CSimpleConverter converter;
    converter.m_oSettings = m_oSettings;
    converter.m_sWorkFolder = m_oRoot.Path().wstring();
    converter.m_sTarget = target.wstring();
    converter.m_nFormat = format;
    converter.m_sExtraTextUtf8 = "<m_sTitle>\xC3\xA9</m_sTitle>";
    converter.m_pEvents = &m_oEvents;
    converter.Start(0);
    // The events may be read only after Join; before it the report may not have arrived, and
    // back() on an empty vector is undefined.
    converter.Join();
    EXPECT_FALSE(fs::exists(m_oRoot / "EditorWithChanges.bin"));
    EXPECT_EQ(m_oEvents.passwords.back(), L"");
    return m_oEvents.saved.back();
  }
  CRecordingEvents m_oEvents;
};

TEST_F(SimpleConversions, ConvertsTheBinaryWithChanges) {
  EXPECT_EQ(Convert(2305, m_oRoot / "out.pdf"), 0);
  EXPECT_EQ(ReadText(m_oRoot / "out.pdf"), "DOCY;changed");
  const std::string task = Recorded(m_oRecord.Path());
  // Format 2305 reaches the task as 513 together with m_bIsPDFA set to true.
  EXPECT_NE(task.find("<m_nFormatTo>513</m_nFormatTo>"), std::string::npos);
  EXPECT_NE(task.find("<m_sTitle>\xC3\xA9</m_sTitle><m_bIsNoBase64>"), std::string::npos);
  EXPECT_NE(task.find("<m_bIsPDFA>true</m_bIsPDFA>"), std::string::npos);
  // Neither the input binary nor a task file may remain in the work folder.
  EXPECT_EQ(Listing(m_oRoot.Path()), "fonts\nout.pdf\n");
}

TEST_F(SimpleConversions, TheBinaryItselfIsCopied) {
  EXPECT_EQ(Convert(2051, m_oRoot / "copy.bin"), 0);
  EXPECT_EQ(ReadText(m_oRoot / "copy.bin"), "DOCY;changed");
  // No recorded task means that format 2051 was served without running the converter.
  EXPECT_EQ(ReadText(m_oRecord / "task.xml"), "<missing>");
}

TEST_F(SimpleConversions, AFailedRunLeavesTheTarget) {
  WriteFileBytes(m_oRoot / "out.docx", "old");
  CScopedEnvironment failing("KEL_FMTCONV_EXIT", "2");
  // The converter's exit code comes back as the reported error.
  EXPECT_EQ(Convert(65, m_oRoot / "out.docx"), 2);
  EXPECT_EQ(ReadText(m_oRoot / "out.docx"), "old");
  EXPECT_EQ(Listing(m_oRoot.Path()), "fonts\nout.docx\n");
}

TEST_F(SimpleConversions, ConversionsAndCopiesFollowALinkAndRefuseAReadOnlyFolder) {
  // One format goes through the converter and the other is a plain copy, so both ways of writing
  // the target are covered.
  for (int format : {65, 2051}) {
    SCOPED_TRACE(format);
    const auto convert = [&](const std::string& target) { return Convert(format, target) == 0; };
    kel_test::ExpectSaveFollowsLink("out.docx", convert, [](const std::string& saved) {
      EXPECT_EQ(saved, "DOCY;changed");
    });
    kel_test::ExpectSaveRefusedInReadOnlyFolder("out.docx", convert);
  }
}

// The view closes while the converter runs: the stop ends the converter, reports nothing
// (the view's events may be gone) and leaves the target as it was.
TEST_F(SimpleConversions, StopWhileTheConverterRunsEndsItWithoutAReport) {
  const fs::path stuck = m_oRoot / "stuck";
  WriteStuckConverter(stuck);
  m_oSettings.converterFolder = stuck.wstring();
  WriteFileBytes(m_oRoot / "EditorWithChanges.bin", "DOCY;changed");
  WriteFileBytes(m_oRoot / "out.docx", "old");
  // Set up by hand because Convert would wait in Join for a converter that does not finish, and
  // then expect a report.
  CSimpleConverter converter;
  converter.m_oSettings = m_oSettings;
  converter.m_sWorkFolder = m_oRoot.Path().wstring();
  converter.m_sTarget = (m_oRoot / "out.docx").wstring();
  converter.m_nFormat = 65;
  converter.m_pEvents = &m_oEvents;
  converter.Start(0);
  const fs::path pidFile = stuck / "pid.params_simple_converter.xml";
  // The file can exist before the process id is written to it, so its size is checked too;
  // std::stol below would throw on empty text.
  ASSERT_TRUE(kel_test::WaitUntil([&] { return fs::exists(pidFile) && fs::file_size(pidFile) > 0; }));
  auto stopped = std::async(std::launch::async, [&] { converter.Stop(); });
  ASSERT_EQ(stopped.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  const pid_t run = static_cast<pid_t>(std::stol(ReadText(pidFile)));
  // Polled, since the process may take a moment to disappear.
  EXPECT_TRUE(kel_test::WaitUntil([&] { return IsDead(run); }));
  EXPECT_TRUE(m_oEvents.saved.empty());
  EXPECT_EQ(ReadText(m_oRoot / "out.docx"), "old");
}

TEST_F(SimpleConversions, AnImageTargetBecomesAFolder) {
  // The target path names a folder that does not exist yet; the result is expected inside it as
  // image1.png.
  EXPECT_EQ(Convert(1029, m_oRoot / "pictures"), 0);
  EXPECT_EQ(ReadText(m_oRoot / "pictures" / "image1.png"), "DOCY;changed");
}

}  // namespace
