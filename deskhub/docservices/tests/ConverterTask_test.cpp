/*
 * Checks the XML task texts that tell the converter what to do, from their exact wording to what a
 * parser gets out of them. Cases builds tasks of several kinds for comparison with golden files,
 * and ParsedByPython hands a written task to an independent parser to see that escaping can be
 * undone. HostileTasks then puts difficult strings into the paths and options of each builder and
 * sends them through CTaskFile, which must write them faithfully or refuse them and leave nothing
 * behind.
 */
#include "TestSupport.h"

#include <docservices/ConverterRun.h>
#include <docservices/ConverterTask.h>

#include <kel_test/HostileStrings.h>

#include <tessel/File.h>

#include <functional>

namespace {

using namespace NSDocServicesTest;
using namespace NSConverterTask;

const fs::path kGolden = kTestsDir / "converter";

// Folders and values with every character XML must escape.
const std::wstring kWork = L"/home/u/R&D <1>/rec";
const std::wstring kFonts = L"/home/u/fonts \"cache\"";
// Holds all five characters that XML has predefined entities for.
const std::wstring kPassword = L"p<&>\"'w";

std::string Utf8(const std::wstring& text) {
  return NSFile::CUtf8Converter::GetUtf8StringFromUnicode(text);
}

// Compares as raw bytes, so a different line end or byte order mark also counts as a difference.
std::string Golden(const std::string& name) {
  const std::vector<uint8_t> bytes = ReadFileBytes(kGolden / name);
  return std::string(bytes.begin(), bytes.end());
}

// Fills the fields that the save cases have in common; a case then sets only what it is about. The
// target keeps its docx name for every format, so the format number alone selects the kind of
// output.
CSaveTask BaseSave(int format) {
  CSaveTask task;
  task.source = kWork + L"/Editor.bin";
  task.target = L"/home/u/out & co.docx";
  task.format = format;
  task.themesFolder = ThemesFolder(L"/opt/kel/editors/web-apps/apps/api/documents/index.html");
  task.fontsFolder = kFonts;
  task.tempFolder = kWork + L"/tmp1";
  return task;
}

struct GoldenCase {
  const char* file;
  std::wstring text;
};

// The save cases differ from BaseSave in few fields, which ties a difference between two golden
// files to those fields. The jpeg and png cases differ in the format number alone.
std::vector<GoldenCase> Cases() {
  CSaveTask encrypted = BaseSave(65);
  encrypted.password = kPassword;
  encrypted.documentId = L"{id&1}";
  encrypted.fromChanges = true;
  CSaveTask pdfA = BaseSave(521);
  pdfA.retina = true;
  CSaveTask text = BaseSave(69);
  text.password = kPassword;  // a text file cannot be encrypted: no password element
  text.jsonParams = L"{\"a\":\"<b>\"}";
  CSaveTask jpeg = BaseSave(1025);
  CSaveTask png = BaseSave(1029);
  return {
      {"open.xml",
       OpenTask(kWork + L"/a&b.docx", kWork, L"<m_nCsvTxtEncoding>46</m_nCsvTxtEncoding>", kFonts)},
      {"compare.xml",
       CompareTask(kWork + L"/compare/b.docx", kWork + L"/compare", L"<x>1</x>", kFonts)},
      {"save-encrypted.xml", SaveTask(encrypted)},
      {"save-pdfa-retina.xml", SaveTask(pdfA)},
      {"save-text-json.xml", SaveTask(text)},
      {"save-jpeg.xml", SaveTask(jpeg)},
      {"save-png.xml", SaveTask(png)},
      {"simple-pdfa.xml",
       SimpleTask(kWork, L"/home/u/o.pdf", 2305, kFonts, L"<y>2</y>", kWork + L"/tmp2")},
      {"text-into.xml",
       TextIntoDocumentTask(L"/tmp/OLx", L"/p/advanced_crypto_data.docx", kFonts, kPassword)},
      {"text-from.xml",
       TextFromDocumentTask(L"/p/advanced_crypto_data.docx", L"/tmp/OLy", kFonts, kPassword)},
      {"repack.xml", RepackTask(L"/tmp/PASSz.docx", L"/tmp/OLw", 65, kPassword, kFonts)},
  };
}

// Python's XML parser as the judge: `body` runs with the task's root element as `r`.
kel_test::CommandResult ParsedByPython(const fs::path& task, const std::string& body) {
  // The body is placed inside a single-quoted shell argument, so it must not contain a single
  // quote; Python strings in it use double quotes. The task path travels as an argument and not as
  // part of the script.
  return RunCommand(
      "/usr/bin/python3 -c 'import sys, xml.etree.ElementTree as E; r = "
      "E.parse(sys.argv[1]).getroot(); " +
      body + "' " + Quote(task));
}

// The texts are compared byte for byte, so a changed element order fails here even where a parser
// would not mind.
TEST(ConverterTask, EachKindMatchesItsGoldenText) {
  for (const GoldenCase& c : Cases()) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(Utf8(c.text), Golden(c.file));
  }
}

// Python's XML parser reads back every escaped value as it was given.
TEST(ConverterTask, AnXmlParserReadsTheValuesBack) {
  CTempFolder folder;
  CSaveTask task = BaseSave(65);
  task.password = kPassword;
  task.documentId = L"{id&1}";
  WriteFileBytes(folder / "task.xml", Utf8(SaveTask(task)));
  const kel_test::CommandResult judged = ParsedByPython(
      folder / "task.xml", "print(r.tag); [print(e.tag + \"=\" + (e.text or \"\")) for e in r]");
  ASSERT_EQ(judged.exitCode, 0) << judged.output;
  // The elements are listed in document order with their escapes undone. Some values are not set
  // by the test: with no jsonParams given, the task still carries a spreadsheet layout, and the
  // path of AllFonts.js is derived from the fonts folder.
  EXPECT_EQ(judged.output,
            "TaskQueueDataConvert\n"
            "m_sFileFrom=/home/u/R&D <1>/rec/Editor.bin\n"
            "m_sFileTo=/home/u/out & co.docx\n"
            "m_nFormatTo=65\n"
            "m_sThemeDir=/opt/kel/editors/web-apps/../zirid/slide/themes\n"
            "m_bFromChanges=false\n"
            "m_bDontSaveAdditional=true\n"
            "m_sAllFontsPath=/home/u/fonts \"cache\"/AllFonts.js\n"
            "m_nCsvTxtEncoding=46\n"
            "m_nCsvDelimiter=4\n"
            "m_sFontDir=/home/u/fonts \"cache\"\n"
            "m_sSavePassword=p<&>\"'w\n"
            "m_sDocumentID={id&1}\n"
            "m_sJsonParams={\"spreadsheetLayout\":{\"fitToWidth\":1,\"fitToHeight\":1}}\n"
            "m_nDoctParams=1\n"
            "m_sTempDir=/home/u/R&D <1>/rec/tmp1\n");
}

// A parser turns a carriage return of element text into a line feed: a password (or path)
// holding one must reach the converter as typed, or the document is encrypted with a
// password nobody typed.
TEST(ConverterTask, CarriageReturnsInValuesReachAParserUnchanged) {
  CTempFolder folder;
  CSaveTask task = BaseSave(65);
  // Covers a lone carriage return, one followed by a line feed, a tab and a lone line feed, since
  // a parser treats these differently.
  task.password = L"a\rb\r\nc\td\ne";
  task.target = L"/home/u/x\ry.docx";
  WriteFileBytes(folder / "task.xml", Utf8(SaveTask(task)));
  const kel_test::CommandResult judged = ParsedByPython(
      folder / "task.xml",
      "print(repr(r.find(\"m_sSavePassword\").text), repr(r.find(\"m_sFileTo\").text))");
  ASSERT_EQ(judged.exitCode, 0) << judged.output;
  // The parser prints with repr, so control characters appear as escapes. A carriage return that
  // was normalised would show as \n here.
  EXPECT_EQ(judged.output, "'a\\rb\\r\\nc\\td\\ne' '/home/u/x\\ry.docx'\n");
}

// Every builder with each hostile text in each of its paths and options, written as a task
// file: python's XML parser reads each value back as given (the file names and options the
// converter gets), or the task is refused and no file is left.
struct HostileTask {
  const char* kind;
  // The task text with `v` in every value; the element names and the values they must hold.
  std::function<std::wstring(const std::wstring& v)> build;
  // Each element is paired with a function that turns the input into the expected value, because
  // some builders add to it: a folder v becomes v/Editor.bin in m_sFileTo.
  std::vector<std::pair<std::string, std::function<std::wstring(const std::wstring&)>>> values;
};

std::wstring Same(const std::wstring& v) { return v; }

std::vector<HostileTask> HostileTasks() {
  // Keeps only the pointer, which is sound because the suffixes passed in are string literals and
  // outlive the returned function.
  const auto suffixed = [](const wchar_t* suffix) {
    return [suffix](const std::wstring& v) { return v + suffix; };
  };
  CSaveTask save = BaseSave(65);
  return {
      {"open", [](const std::wstring& v) { return OpenTask(v, v, L"", v); },
       {{"m_sFileFrom", Same}, {"m_sFileTo", suffixed(L"/Editor.bin")}, {"m_sFontDir", Same}}},
      {"compare", [](const std::wstring& v) { return CompareTask(v, v, L"", v); },
       {{"m_sFileFrom", Same}, {"m_sFileTo", suffixed(L"/Editor.bin")}, {"m_sFontDir", Same}}},
      {"save",
       [save](const std::wstring& v) {
         // The captured task is const inside the lambda, so each call fills a copy of its own.
         CSaveTask t = save;
         t.source = t.target = t.fontsFolder = t.password = t.documentId = t.jsonParams =
             t.tempFolder = v;
         // The expected value uses ThemesFolder as well, so this row tests the escaping of the
         // result. The cut itself has its own test at the end.
         t.themesFolder = ThemesFolder(v);
         return SaveTask(t);
       },
       {{"m_sFileFrom", Same},
        {"m_sFileTo", Same},
        {"m_sThemeDir", ThemesFolder},
        {"m_sAllFontsPath", suffixed(L"/AllFonts.js")},
        {"m_sFontDir", Same},
        {"m_sSavePassword", Same},
        {"m_sDocumentID", Same},
        {"m_sJsonParams", Same},
        {"m_sTempDir", Same}}},
      {"simple", [](const std::wstring& v) { return SimpleTask(v, v, 65, v, L"", v); },
       {{"m_sFileFrom", suffixed(L"/EditorWithChanges.bin")},
        {"m_sFileTo", Same},
        {"m_sFontDir", Same},
        {"m_sAllFontsPath", suffixed(L"/AllFonts.js")},
        {"m_sTempDir", Same}}},
      {"text into", [](const std::wstring& v) { return TextIntoDocumentTask(v, v, v, v); },
       {{"m_sFileFrom", Same}, {"m_sFileTo", Same}, {"m_sFontDir", Same},
        {"m_sSavePassword", Same}}},
      {"text from", [](const std::wstring& v) { return TextFromDocumentTask(v, v, v, v); },
       {{"m_sFileFrom", Same}, {"m_sFileTo", Same}, {"m_sFontDir", Same},
        {"m_sPassword", Same}}},
      {"decrypt", [](const std::wstring& v) { return DecryptTask(v, v, 65, v, v); },
       {{"m_sFileFrom", Same}, {"m_sFileTo", Same}, {"m_sPassword", Same}, {"m_sFontDir", Same}}},
      {"repack", [](const std::wstring& v) { return RepackTask(v, v, 65, v, v); },
       {{"m_sFileFrom", Same}, {"m_sFileTo", Same}, {"m_sSavePassword", Same},
        {"m_sFontDir", Same}}},
  };
}

TEST(ConverterTask, HostileTextReachesTheTaskFileUnchangedOrIsRefused) {
  for (const HostileTask& task : HostileTasks()) {
    for (const kel_test::HostileString& row : kel_test::HostileStrings()) {
      SCOPED_TRACE(std::string(task.kind) + ", " + row.name);
      // A fresh folder for each pair lets the check for an empty folder speak for this one task.
      CTempFolder folder;
      bool written = false;
      {
        NSConverterRun::CTaskFile file;
        // The result decides which half of the test applies: a written task must read back
        // exactly, a refused one must be impossible in XML.
        written = file.Write(folder.Path().wstring(), L"task.xml", task.build(row.text));
        if (written) {
          file.Keep();
          std::string wanted;
          // Code points are compared in hex, so characters that are invisible or that a terminal
          // would change still count.
          for (const auto& value : task.values)
            wanted += value.first + " " + kel_test::HexCodePoints(value.second(row.text)) + "\n";
          // The element names become further arguments of the script, in the same order as the
          // wanted lines.
          std::string names;
          for (const auto& value : task.values) names += " " + value.first;
          const kel_test::CommandResult read = RunCommand(
              "/usr/bin/python3 -c 'import sys, xml.etree.ElementTree as E; r = "
              "E.parse(sys.argv[1]).getroot(); [print(n, \"\".join(\"%x \" % ord(c) for c in "
              "(r.find(n).text or \"\"))) for n in sys.argv[2:]]' " +
              Quote(NSFile::CUtf8Converter::GetUtf8StringFromUnicode(file.Path())) + names);
          ASSERT_EQ(read.exitCode, 0) << read.output;
          EXPECT_EQ(read.output, wanted);
        }
      }
      if (!written) {
        // Only text that no XML file can hold is refused, and nothing is left of it.
        EXPECT_TRUE(row.text.find(L'\0') != std::wstring::npos ||
                    kel_test::HoldsLoneSurrogate(row.text));
        // The task file object is already gone at this point, so anything it had created for the
        // refused text must be gone too.
        EXPECT_TRUE(fs::is_empty(folder.Path()));
      }
    }
  }
}

TEST(ConverterTask, ThemesFolderCutsBeforeTheLastPagePath) {
  // In the first row the page path occurs twice and only the last one is cut, which leaves /b/ in
  // front of the themes part. The second row has no such path, so nothing is cut and the themes
  // part is joined directly to the whole text.
  const struct {
    std::wstring page, themes;
  } cases[] = {
      {L"/a/apps/api/documents/index.html/b/apps/api/documents/index.html",
       L"/a/apps/api/documents/index.html/b/../zirid/slide/themes"},
      {L"/a/other.html", L"/a/other.html../zirid/slide/themes"},
  };
  for (const auto& c : cases) EXPECT_EQ(ThemesFolder(c.page), c.themes);
}

}  // namespace
