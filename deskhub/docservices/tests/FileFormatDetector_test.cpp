#include <docservices/FileFormatDetector.h>

#include <docservices/FormatCodes.h>

#include "TestSupport.h"

using namespace NSDocServicesTest;
using namespace NSFormatCodes;

namespace {

struct CDetectCase {
  std::string sFile;  // relative to the fixture folder, or under the shared test data
  bool bDetected;
  int nFormat;
  bool bMacros = false;
  std::wstring sDocumentId = L"";
};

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

const std::string kWordHead = std::string("\xEC\xA5\xC1\x00", 4) + std::string(60, '\0');

class FileFormatDetectorTable : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_pFolder = new CTempFolder();
    const fs::path& oDir = s_pFolder->Path();
    const CCommandResult oResult = RunCommand(
        "/usr/bin/python3 " + Quote(kTestsDir / "make_detect_fixtures.py") + " " + Quote(oDir));
    ASSERT_EQ(oResult.nExit, 0) << oResult.sOutput;

    MakeCompound(oDir / "word-macros.doc", {{L"WordDocument", kWordHead}});
    ASSERT_TRUE(AddStream(oDir / "word-macros.doc", L"Macros/PROJECT", "ID=1"));
    MakeCompound(oDir / "word-html.doc", {{L"WordDocument", "<p>x<Html lang=en>"}});
    MakeCompound(oDir / "word-other.doc", {{L"WordDocument", "neither word nor markup"}});
    MakeCompound(oDir / "word-dataspaces.bin",
                 {{L"WordDocument", kWordHead}, {L"EncryptionInfo", "info"}});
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
    delete s_pFolder;
    s_pFolder = nullptr;
  }

  static fs::path Locate(const std::string& sFile) {
    const fs::path oShared = kSharedTestData / sFile;
    return fs::exists(oShared) ? oShared : s_pFolder->Path() / sFile;
  }

  static CTempFolder* s_pFolder;
};

CTempFolder* FileFormatDetectorTable::s_pFolder = nullptr;

}  // namespace

TEST_F(FileFormatDetectorTable, RecognisesEachFormatByContentThenByExtension) {
  const std::string kOffice = "office-formats/";
  const std::string kEncrypted = "ooxml-peer/encrypted/";
  const CDetectCase kCases[] = {
      // Files of other producers.
      {kOffice + "hello.doc", true, Doc},
      {kOffice + "hello.docx", true, Docx},
      {kOffice + "hello.docm", true, Docm, true},
      {kOffice + "hello.dotx", true, Dotx},
      {kOffice + "hello.odt", true, Odt},
      {kOffice + "hello.ott", true, Ott},
      {kOffice + "hello.fodt", true, Fodt},
      {kOffice + "hello.rtf", true, Rtf},
      {kOffice + "hello.html", true, Html},
      {kOffice + "hello.txt", true, Txt},
      {kOffice + "hello.xml", true, DocMsXml},
      {kOffice + "table.xls", true, Xls},
      {kOffice + "table.xlsx", true, Xlsx},
      {kOffice + "table.xltx", true, Xltx},
      {kOffice + "table.ods", true, Ods},
      {kOffice + "table.ots", true, Ots},
      {kOffice + "table.fods", true, Fods},
      {kOffice + "table.csv", true, Csv},
      {kOffice + "table.xml", true, XlsMsXml},
      {kOffice + "slides.ppt", true, Ppt},
      {kOffice + "slides.pptx", true, Pptx},
      {kOffice + "slides.pptm", true, Pptm, true},
      {kOffice + "slides.potx", true, Potx},
      {kOffice + "slides.odp", true, Odp},
      {kOffice + "slides.otp", true, Otp},
      {kOffice + "slides.fodp", true, Fodp},
      {kEncrypted + "hello-aes256-sha512.docx", true, EncryptedPackage},
      {kEncrypted + "hello-aes256-sha512.xlsx", true, EncryptedPackage},
      // Compound files made here.
      {"word-macros.doc", true, Doc, true},
      {"word-html.doc", true, HtmlInDoc},
      {"word-other.doc", true, Unknown},
      {"word-dataspaces.bin", true, EncryptedPackage},
      {"book.bin", true, Xls, true},
      {"slides.bin", true, Ppt},
      {"encrypted.bin", true, EncryptedPackage, false, L"stream-id-\u00E9"},
      {"no-info.bin", true, EncryptedPackageWithoutInfo},
      {"vba.bin", true, VbaProject},
      {"nothing.cfb", true, Txt},
      // Zip packages.
      {"both.docx", true, Docx},  // the document type comes first in the search order
      {"macros.xlsm", true, Xlsm, true},
      {"form.bin", true, Oform},
      {"show.ppsx", true, Ppsx},
      {"book.epub", true, Epub},
      {"old.sxw", true, Odt, false, L"odf-id-42"},
      {"manifest-only.zip", true, Ods},
      {"doc.doct", true, ZippedEditorDocument},
      {"sheet.zip", true, ZippedEditorSpreadsheet},
      {"slides.zip", true, ZippedEditorPresentation},
      {"short-editor.zip", true, Txt},
      {"paper.xps", true, Xps},
      {"paper.oxps", true, Xps},
      {"pieces.zip", true, Xps},
      {"plain.zip", true, Txt},
      // Leading bytes.
      {"paper.pdf", true, Pdf, false, L"8f2c-11"},
      {"late.pdf", true, Txt},  // "%PDF-" after a zero byte is not seen
      {"scan.djvu", true, Djvu},
      {"page.html", true, Html},
      {"open.html", true, Html},  // no closing tag: only the name says HTML
      {"open.dat", true, Txt},
      {"long.dat", true, Html},  // closing tag found in the file's last bytes
      {"book.fb2", true, Fb2},
      {"page.mht", true, Mht},
      {"word.bin", true, DocFlat},
      {"biff.bin", true, Xls},
      {"biff4.dat", true, Xls},
      {"editor.bin", true, EditorDocument},
      {"editor-sheet.dat", true, EditorSpreadsheet},
      {"unknown.bin", true, EditorUnknownBin},
      {"flat-word.xml", true, DocxFlat},
      {"flat-sheet.xml", true, XlsxFlat},
      {"flat-show.xml", true, PptxFlat},
      {"word2003-utf16.xml", true, DocMsXml},
      // Extension fallback.
      {"notes.dat", true, Txt},
      {"table.xlsx", true, Csv},  // an .xlsx that is no zip
      {"empty.docx", true, Docx},
      {"empty.txt", false, Unknown},
      {"picture.png", true, Txt},  // pictures are known by extension alone
      {"missing.docx", false, Unknown},
  };
  for (const CDetectCase& oCase : kCases) {
    SCOPED_TRACE(oCase.sFile);
    CFileFormatDetector oDetector;
    EXPECT_EQ(oDetector.DetectFormat(Locate(oCase.sFile).wstring()), oCase.bDetected);
    EXPECT_EQ(oDetector.GetFormat(), oCase.nFormat);
    EXPECT_EQ(oDetector.HasMacros(), oCase.bMacros);
    EXPECT_EQ(oDetector.GetDocumentId(), oCase.sDocumentId);
  }
}

TEST_F(FileFormatDetectorTable, DetectsEncryptedPackagesOnTheirOwn) {
  struct CCase {
    std::string sFile;
    bool bDetected;
    int nFormat;
  };
  const CCase kCases[] = {{"ooxml-peer/encrypted/hello-aes128-sha1.docx", true, EncryptedPackage},
                          {"no-info.bin", true, EncryptedPackageWithoutInfo},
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
