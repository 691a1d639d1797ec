/*
 * Checks that a document's format is recognised from its content, with the extension as a
 * fallback, along with its macros and document id. A suite fixture makes the sample files once,
 * most with a Python script and the compound files in C++, and tables of expected results are run
 * over them through ExpectDetected. The remaining tests call the detector directly: for the
 * mapping of extensions, for encrypted packages, for the cost of very long paths and for FIFOs and
 * devices that bear a document's name.
 */
#include <docservices/FileFormatDetector.h>

#include <docservices/FormatCodes.h>

#include "TestSupport.h"

#include <kel_test/CostGrowth.h>
#include <kel_test/ReaderFaults.h>
#include <tessel/StringExt.h>

#include <vector>

using namespace NSDocServicesTest;
using namespace NSFormatCodes;

namespace {

// One file with its expected answers. Being detected and having a known format are separate:
// word-other.doc is detected with the format Unknown, while empty.txt is not detected at all.
struct CDetectCase {
  std::string sFile;  // relative to the test data or to the suite's own fixture folder
  int nByExtension;   // FormatByExtension of the file's extension
  bool bDetected;
  int nFormat;
  bool bMacros = false;
  std::wstring sDocumentId = L"";
};

// Adds a stream to a compound file that already exists, opened for update. The name may be a path
// such as "Macros/PROJECT". Gives false if the file does not open, the write is short or the flush
// fails; the flush is tried just when all bytes were taken.
bool AddStream(const fs::path& oPath, const std::wstring& sName, const std::string& sData) {
  CCompoundFile oFile(oPath.wstring());
  if (!oFile.Open(true)) return false;
  CCompoundStream oStream(oFile, sName, true, sData.size());
  const bool bOk =
      oStream.Write(reinterpret_cast<const uint8_t*>(sData.data()), sData.size()) == sData.size() &&
      oStream.Flush();
  oFile.Close();
  return bOk;
}

// The length of 4 keeps the zero byte at the end of the literal. With the 60 zeros after it the
// head is 64 bytes long.
const std::string kWordHead = std::string("\xEC\xA5\xC1\x00", 4) + std::string(60, '\0');

// Compares everything the detector reports for the file, and then the mapping of its extension,
// which does not look at the file. A new detector is used for each case, so no result carries
// over.
void ExpectDetected(const CDetectCase& oCase, const fs::path& oFile) {
  SCOPED_TRACE(oCase.sFile);
  CFileFormatDetector oDetector;
  EXPECT_EQ(oDetector.DetectFormat(oFile.wstring()), oCase.bDetected);
  EXPECT_EQ(oDetector.GetFormat(), oCase.nFormat);
  EXPECT_EQ(oDetector.HasMacros(), oCase.bMacros);
  EXPECT_EQ(oDetector.GetDocumentId(), oCase.sDocumentId);
  const size_t nDot = oCase.sFile.rfind('.');
  // The name has to contain a dot, since substr throws for a position of npos.
  // "office-formats/hello.doc" gives ".doc".
  const std::string sExtension = oCase.sFile.substr(nDot);
  // Widening character by character is enough here because the extensions are plain ASCII.
  EXPECT_EQ(
      CFileFormatDetector::FormatByExtension(std::wstring(sExtension.begin(), sExtension.end())),
      oCase.nByExtension);
}

// The sample files are shared by the tests of this suite, so a test must not change them.
class FileFormatDetectorTable : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_pFolder = new CTempFolder();
    const fs::path& oDir = s_pFolder->Path();
    const kel_test::CommandResult oResult = RunCommand(
        "/usr/bin/python3 " + Quote(kTestsDir / "make_detect_fixtures.py") + " " + Quote(oDir));
    // The script's output goes into the failure message, as a missing module or a wrong path would
    // otherwise be hard to find.
    ASSERT_EQ(oResult.exitCode, 0) << oResult.output;

    // MakeCompound writes the first streams and AddStream then adds those that lie in a folder of
    // the file. The order is fixed, because AddStream needs an existing file.
    MakeCompound(oDir / "word-macros.doc", {{L"WordDocument", kWordHead}});
    ASSERT_TRUE(AddStream(oDir / "word-macros.doc", L"Macros/PROJECT", "ID=1"));
    // The tag is in mixed case, has an attribute and does not come first, so a plain comparison
    // with "<html>" at the start would miss it.
    MakeCompound(oDir / "word-html.doc", {{L"WordDocument", "<p>x<Html lang=en>"}});
    MakeCompound(oDir / "word-other.doc", {{L"WordDocument", "neither word nor markup"}});
    MakeCompound(oDir / "word-dataspaces.bin",
                 {{L"WordDocument", kWordHead}, {L"EncryptionInfo", "info"}});
    // The name is split after \x06 because a hex escape takes in every hex digit that follows, and
    // the "D" and "a" of "DataSpaces" are such digits.
    ASSERT_TRUE(AddStream(oDir / "word-dataspaces.bin",
                          L"\x06"
                          L"DataSpaces/Version",
                          "v"));
    MakeCompound(oDir / "book.bin", {{L"Book", "\x09\x08 biff5 book"}});
    ASSERT_TRUE(AddStream(oDir / "book.bin", L"_VBA_PROJECT_CUR/VBA", "x"));
    MakeCompound(oDir / "slides.bin", {{L"PowerPoint Document", "0123456789ab"}});
    MakeCompound(oDir / "encrypted.bin", {{L"EncryptionInfo", "info"},
                                          {L"EncryptedPackage", "data"},
                                          {L"DocumentID", "stream-id-\xC3\xA9"}});
    // Without an EncryptionInfo stream the package is still recognised, but under a format of its
    // own.
    MakeCompound(oDir / "no-info.bin", {{L"EncryptedPackage", "data"}});
    ASSERT_TRUE(AddStream(oDir / "no-info.bin",
                          L"\x06"
                          L"DataSpaces/Version",
                          "v"));
    MakeCompound(oDir / "vba.bin", {{L"PROJECT", "ID=\"{00000000}\""}});
    ASSERT_TRUE(AddStream(oDir / "vba.bin", L"VBA/dir", "0123456789"));
    MakeCompound(oDir / "nothing.cfb", {{L"Something", "else"}});
  }
  static void TearDownTestSuite() {
    // The pointer ties the folder's life to the suite, and clearing it keeps a dangling address
    // from being used later.
    delete s_pFolder;
    s_pFolder = nullptr;
  }

  // The project's own test data, else the files made for this suite.
  static fs::path Locate(const std::string& sFile) {
    // The project's own data wins if a name exists in both places. The "office-formats/" prefix
    // keeps its table.xlsx apart from the one made by the script.
    const fs::path oOwn = kel_test::OwnTestData() / sFile;
    return fs::exists(oOwn) ? oOwn : s_pFolder->Path() / sFile;
  }

  static CTempFolder* s_pFolder;
};

CTempFolder* FileFormatDetectorTable::s_pFolder = nullptr;

}  // namespace

TEST_F(FileFormatDetectorTable, RecognisesEachFormatByContentThenByExtension) {
  const std::string kOffice = "office-formats/";
  // The first number is what the extension alone says, the second what detection says, and they
  // may disagree: picture.png maps to Png but is detected as Txt. The extension decides for
  // empty.docx, yet missing.docx is not detected, because a file has to be there. An .xlsx that is
  // no zip comes out as Csv.
  const CDetectCase kCases[] = {
      // Files of another producer, in the project's test data.
      {kOffice + "hello.doc", Doc, true, Doc},
      {kOffice + "hello.docx", Docx, true, Docx},
      {kOffice + "hello.docm", Docm, true, Docm, true},
      {kOffice + "hello.dotx", Dotx, true, Dotx},
      {kOffice + "hello.odt", Odt, true, Odt},
      {kOffice + "hello.ott", Ott, true, Ott},
      {kOffice + "hello.fodt", Fodt, true, Fodt},
      {kOffice + "hello.rtf", Rtf, true, Rtf},
      {kOffice + "hello.html", Html, true, Html},
      {kOffice + "hello.txt", Txt, true, Txt},
      {kOffice + "hello.xml", Unknown, true, DocMsXml},
      {kOffice + "table.xls", Xls, true, Xls},
      {kOffice + "table.xlsx", Xlsx, true, Xlsx},
      {kOffice + "table.xltx", Xltx, true, Xltx},
      {kOffice + "table.ods", Ods, true, Ods},
      {kOffice + "table.ots", Ots, true, Ots},
      {kOffice + "table.fods", Fods, true, Fods},
      {kOffice + "table.csv", Csv, true, Csv},
      {kOffice + "table.xml", Unknown, true, XlsMsXml},
      // Compound files made here.
      {"word-macros.doc", Doc, true, Doc, true},
      {"word-html.doc", Doc, true, HtmlInDoc},
      {"word-other.doc", Doc, true, Unknown},
      {"word-dataspaces.bin", Unknown, true, EncryptedPackage},
      {"book.bin", Unknown, true, Xls, true},
      {"slides.bin", Unknown, true, Ppt},
      {"encrypted.bin", Unknown, true, EncryptedPackage, false, L"stream-id-\u00E9"},
      {"no-info.bin", Unknown, true, EncryptedPackageWithoutInfo},
      {"vba.bin", Unknown, true, VbaProject},
      {"nothing.cfb", Unknown, true, Txt},
      // Zip packages.
      {"both.docx", Docx, true, Docx},  // the document type comes first in the search order
      {"macros.xlsm", Xlsm, true, Xlsm, true},
      {"form.bin", Unknown, true, Oform},
      {"show.ppsx", Ppsx, true, Ppsx},
      {"book.epub", Epub, true, Epub},
      {"old.sxw", Unknown, true, Odt, false, L"odf-id-42"},
      {"manifest-only.zip", Unknown, true, Ods},
      {"doc.doct", ZippedEditorDocument, true, ZippedEditorDocument},
      {"sheet.zip", Unknown, true, ZippedEditorSpreadsheet},
      {"slides.zip", Unknown, true, ZippedEditorPresentation},
      {"short-editor.zip", Unknown, true, Txt},
      {"huge-editor.zip", Unknown, true, ZippedEditorDocument},  // its signature alone is read
      {"paper.xps", Xps, true, Xps},
      {"paper.oxps", Xps, true, Xps},
      {"pieces.zip", Unknown, true, Xps},
      {"plain.zip", Unknown, true, Txt},
      // Leading bytes.
      {"paper.pdf", Pdf, true, Pdf, false, L"8f2c-11"},
      {"late.pdf", Pdf, true, Txt},  // "%PDF-" after a zero byte is not seen
      {"scan.djvu", Djvu, true, Djvu},
      {"page.html", Html, true, Html},
      {"open.html", Html, true, Html},  // no closing tag: only the name says HTML
      {"open.dat", Unknown, true, Txt},
      {"long.dat", Unknown, true, Html},  // closing tag found in the file's last bytes
      {"book.fb2", Fb2, true, Fb2},
      {"page.mht", Mht, true, Mht},
      {"word.bin", Unknown, true, DocFlat},
      {"biff.bin", Unknown, true, Xls},
      {"biff4.dat", Unknown, true, Xls},
      {"editor.bin", Unknown, true, EditorDocument},
      {"editor-sheet.dat", Unknown, true, EditorSpreadsheet},
      {"unknown.bin", Unknown, true, EditorUnknownBin},
      {"flat-word.xml", Unknown, true, DocxFlat},
      {"flat-sheet.xml", Unknown, true, XlsxFlat},
      {"flat-show.xml", Unknown, true, PptxFlat},
      {"word2003-utf16.xml", Unknown, true, DocMsXml},
      // Extension fallback.
      {"notes.dat", Unknown, true, Txt},
      {"table.xlsx", Xlsx, true, Csv},  // an .xlsx that is no zip
      {"empty.docx", Docx, true, Docx},
      {"empty.txt", Txt, false, Unknown},
      {"picture.png", Png, true, Txt},  // pictures are known by extension alone
      {"photo.JPEG", Jpg, true, Txt},
      {"missing.docx", Docx, false, Unknown},
  };
  for (const CDetectCase& oCase : kCases) ExpectDetected(oCase, Locate(oCase.sFile));
}

TEST(FileFormatDetector, RecognisesPeerDocuments) {
  // These samples are not present everywhere, so without them the test is skipped and does not
  // fail.
  KEL_SKIP_WITHOUT_PEER_TESTDATA();
  const std::string kOffice = "office-formats/";
  const std::string kEncrypted = "ooxml-peer/encrypted/";
  const CDetectCase kCases[] = {
      {kOffice + "slides.ppt", Ppt, true, Ppt},
      {kOffice + "slides.pptx", Pptx, true, Pptx},
      {kOffice + "slides.pptm", Pptm, true, Pptm, true},
      {kOffice + "slides.potx", Potx, true, Potx},
      {kOffice + "slides.odp", Odp, true, Odp},
      {kOffice + "slides.otp", Otp, true, Otp},
      {kOffice + "slides.fodp", Fodp, true, Fodp},
      {kEncrypted + "hello-aes256-sha512.docx", Docx, true, EncryptedPackage},
      {kEncrypted + "hello-aes256-sha512.xlsx", Xlsx, true, EncryptedPackage},
  };
  for (const CDetectCase& oCase : kCases)
    ExpectDetected(oCase, kel_test::PeerTestData() / oCase.sFile);

  int nFormat = 0;
  std::wstring sId;
  // Calls the function without the detector around it, on a package with another cipher and hash
  // than those in the table.
  EXPECT_TRUE(DetectEncryptedPackage(
      (kel_test::PeerTestData() / kEncrypted / "hello-aes128-sha1.docx").wstring(), nFormat, sId));
  EXPECT_EQ(nFormat, EncryptedPackage);
}

TEST_F(FileFormatDetectorTable, DetectsEncryptedPackagesOnTheirOwn) {
  struct CCase {
    std::string sFile;
    bool bDetected;
    int nFormat;
  };
  // hello.doc is a compound file as well, so being one is not enough to count as encrypted. For
  // the two plain files the format stays at the 0 it started with.
  const CCase kCases[] = {{"no-info.bin", true, EncryptedPackageWithoutInfo},
                          {"office-formats/hello.docx", false, 0},
                          {"office-formats/hello.doc", false, 0}};
  for (const CCase& oCase : kCases) {
    SCOPED_TRACE(oCase.sFile);
    int nFormat = 0;
    std::wstring sId;
    EXPECT_EQ(DetectEncryptedPackage(Locate(oCase.sFile).wstring(), nFormat, sId), oCase.bDetected);
    EXPECT_EQ(nFormat, oCase.nFormat);
  }
}

TEST(FileFormatDetector, MapsExtensionsIgnoringCase) {
  // Several extensions can share a format, as .jpe and .JFIF do, and the leading dot is required:
  // "docx" gives Unknown. So does ".htm", which leaves such a page to be recognised by its
  // content.
  const std::pair<std::wstring, int> kCases[] = {
      {L".docx", Docx},   {L".DOCX", Docx},   {L".Doc", Doc},
      {L".fodp", Fodp},   {L".xlsb", Xlsb},   {L".csv", Csv},
      {L".pdf", Pdf},     {L".djvu", Djvu},   {L".oxps", Xps},
      {L".JFIF", Jpg},    {L".jpe", Jpg},     {L".tif", Tiff},
      {L".ico", Ico},     {L".cr2", Cr2},     {L".pptt", ZippedEditorPresentation},
      {L".oform", Oform}, {L".htm", Unknown}, {L".bin", Unknown},
      {L"docx", Unknown}, {L"", Unknown}};
  for (const auto& oCase : kCases) {
    SCOPED_TRACE(Show(oCase.first));
    EXPECT_EQ(CFileFormatDetector::FormatByExtension(oCase.first), oCase.second);
  }
}

// Paths are outside text (a page names them): long ones of the shapes that break in-place
// work cost in proportion to their length, whether or not a file is there.
TEST(FileFormatDetector, LongPathsCostLinearTime) {
  CTempFolder oFolder;
  // The path is built first and moved into the returned call, so the call owns its text and does
  // not depend on the caller's string.
  const auto detect = [](std::wstring sPath) {
    return [sPath = std::move(sPath)] { CFileFormatDetector().DetectFormat(sPath); };
  };
  const std::wstring sBase = oFolder.Path().wstring();
  // The sizes run from 1024 to 1048576 repetitions. In "deep parents" the path goes down n steps
  // and up again: n = 2 gives "/a/a/../../x.docx" after the folder.
  kel_test::ExpectLinearGrowth({
      {"page text", [&](size_t n) { return detect(kel_test::Repeated(std::wstring(L"a\n/../\\&<%20|."), n)); },
       1 << 10, 1 << 20, true},
      {"deep parents", [&](size_t n) {
         return detect(sBase + kel_test::Repeated(std::wstring(L"/a"), n) +
                       kel_test::Repeated(std::wstring(L"/.."), n) + L"/x.docx");
       }, 1 << 10, 1 << 20, true},
      {"separator runs", [&](size_t n) { return detect(sBase + std::wstring(n, L'/') + L"x.docx"); },
       1 << 10, 1 << 20, true},
      {"backslashes", [&](size_t n) { return detect(kel_test::Repeated(std::wstring(L"a\\"), n)); },
       1 << 10, 1 << 20, true},
  });
}

// A path is opened as the bytes it is: splitting it into steps first made a block per long
// step, three times for each detection, work that grows faster than the text under a
// crowded allocator.
TEST(FileFormatDetector, OpeningAPathMakesNoBlockPerStep) {
  CTempFolder oFolder;
  // Counts the allocations of the detection alone; the path is put together before the counting
  // starts.
  const auto blocks = [&](size_t nSteps) {
    const std::wstring sPath =
        oFolder.Path().wstring() + kel_test::Repeated(std::wstring(L"/a-step-longer-than-a-short-text/.."), nSteps) + L"/x.docx";
    return kel_test::CountAllocations([&] { CFileFormatDetector().DetectFormat(sPath); });
  };
  const long long nFew = blocks(100);
  // A negative count means that allocations cannot be counted in this build, so there is nothing
  // to compare.
  if (nFew < 0) GTEST_SKIP() << "this build cannot count allocations";
  // Ten times as many steps may cost 10 more blocks at most. A single block per step would already
  // add 900.
  EXPECT_LE(blocks(1000), nFew + 10);
}

// A FIFO with no writer or /dev/zero named like a document is refused soon, never waited on
// or read without end: by the detector whatever the name's extension, and by the compound file
// reader opening to read or to update.
TEST(FileFormatDetector, RefusesAFifoAndADeviceNamedLikeADocument) {
  using kel_test::SReaderCase;
  const auto wide = [](const std::string& path) { return NSStringExt::Utf8ToWide(path); };
  std::vector<SReaderCase> cases;
  // The names cover several families of formats, because a name that the extension fallback would
  // accept must not lead to a detection either.
  for (const char* name : {"report.docx", "report.doc", "sheet.xls", "page.html", "notes.txt"}) {
    cases.push_back({"CFileFormatDetector::DetectFormat", name, [&](const std::string& path) {
                       return CFileFormatDetector().DetectFormat(wide(path));
                     }});
  }
  for (const bool update : {false, true}) {
    // update is captured by value, since the cases run after this loop has ended and a reference
    // to its variable would dangle. wide lives until the end of the test, so a reference to it is
    // enough.
    cases.push_back({update ? "CCompoundFile::Open to update" : "CCompoundFile::Open",
                     "report.doc", [&, update](const std::string& path) {
                       CCompoundFile file(wide(path));
                       return file.Open(update);
                     }});
  }
  // The cases are run here, while the lambdas they refer to still exist. Each call has to come
  // back with false.
  kel_test::ExpectNoDocumentsRefused(cases);
}
