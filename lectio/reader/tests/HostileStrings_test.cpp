// The shared hostile strings across the text strings the reader hands on: pikepdf writes
// each into a file's document information and outline title (as UTF-16BE with its mark,
// and as PDFDocEncoding where the text can be so written), and the reader's information
// JSON and outline answer the very text, compared as code points.
#include <lectio/Lectio.h>
#include <lectio/LectioDocument.h>

#include <gtest/gtest.h>

#include <kel_test/HostileStrings.h>
#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>

#include <tessel/File.h>
#include <tessel/JsonReader.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;

// pikepdf makes row<i>-utf16.pdf for each line of code points in hex, and row<i>-pdfdoc.pdf
// when PDFDocEncoding holds the text; each has the text as Title, Author, outline title
// and field name.
const char* const kMaker = R"(import pikepdf, sys
folder = sys.argv[1]
for i, line in enumerate(open(folder + '/rows.txt')):
    text = ''.join(chr(int(c, 16)) for c in line.split())
    codings = {'utf16': b'\xfe\xff' + text.encode('utf-16-be', 'surrogatepass')}
    try:
        codings['pdfdoc'] = text.encode('pdfdoc')
    except (UnicodeEncodeError, LookupError):
        pass
    for name, data in codings.items():
        pdf = pikepdf.new()
        pdf.add_blank_page()
        value = pikepdf.String(data)
        pdf.docinfo = pdf.make_indirect(pikepdf.Dictionary(Title=value, Author=value))
        page = pdf.pages[0].obj
        item = pdf.make_indirect(pikepdf.Dictionary(Title=value, Dest=pikepdf.Array([page, pikepdf.Name.Fit])))
        outlines = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Outlines, First=item, Last=item, Count=1))
        item.Parent = outlines
        pdf.Root.Outlines = outlines
        pdf.save('%s/row%d-%s.pdf' % (folder, i, name))
)";

std::wstring Wide(const std::string& utf8) {
  return NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(
      reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<long>(utf8.size()));
}

TEST(HostileStrings, InformationAndOutlineTitlesArriveAsWritten) {
  kel_test::TempFolder folder("lectio-hostile");
  const auto& rows = kel_test::HostileStrings();
  {
    std::ofstream list(folder.Path() / "rows.txt");
    for (const kel_test::HostileString& row : rows)
      list << kel_test::HexCodePoints(row.text) << "\n";
    std::ofstream(folder.Path() / "make.py") << kMaker;
  }
  const auto made =
      kel_test::RunCommand("/usr/bin/python3 " + (folder.Path() / "make.py").string() + " " +
                           folder.Path().string() + " 2>&1");
  ASSERT_EQ(made.exitCode, 0) << made.output;
  int read = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    for (const char* coding : {"utf16", "pdfdoc"}) {
      const fs::path file = folder.Path() / ("row" + std::to_string(i) + "-" + coding + ".pdf");
      if (!fs::exists(file)) continue;
      SCOPED_TRACE(std::string(rows[i].name) + ", " + coding);
      ++read;
      // What a sound reader answers: the text, a lone surrogate as U+FFFD.
      const std::string expected =
          kel_test::HexCodePoints(kel_test::WithSurrogatesReplaced(rows[i].text));

      Lectio::CLectio reader(nullptr);
      ASSERT_TRUE(reader.LoadFromFile(file.wstring()));
      std::map<std::string, std::string> members;
      ASSERT_TRUE(ReadJsonStringMembers(
          NSFile::CUtf8Converter::GetUtf8StringFromUnicode(reader.GetInfo()), &members));
      EXPECT_EQ(kel_test::HexCodePoints(Wide(members["Title"])), expected);
      EXPECT_EQ(kel_test::HexCodePoints(Wide(members["Author"])), expected);

      lectio::OpenError error{};
      const auto document = lectio::LectioDocument::open(file.string(), "", "", &error);
      ASSERT_NE(document, nullptr);
      const auto outline = document->outline();
      ASSERT_EQ(outline.size(), 1u);
      EXPECT_EQ(kel_test::HexCodePoints(Wide(outline[0].title)), expected);
    }
  }
  EXPECT_GT(read, static_cast<int>(rows.size()));  // every row, and some in PDFDocEncoding
}

// The object dump of a file holding the text (UTF-16, UTF-8 and PDFDocEncoding) as the
// document information's Title, a form field's name, an array's string and a name, read with
// python's XML parser: every string and name reads back as the value pikepdf reads.
TEST(HostileStrings, TheObjectDumpReadsBackAsPikepdfReadsTheFile) {
  kel_test::TempFolder folder("lectio-hostile-dump");
  const std::string judge = KEL_SOURCE_DIR "/lectio/reader/tests/dump_strings_judge.py";
  {
    std::ofstream list(folder.Path() / "rows.txt");
    for (const kel_test::HostileString& row : kel_test::HostileStrings())
      list << kel_test::HexCodePoints(row.text) << "\n";
  }
  const auto made =
      kel_test::RunCommand("/usr/bin/python3 " + judge + " make " + folder.Path().string() + " 2>&1");
  ASSERT_EQ(made.exitCode, 0) << made.output;
  int judged = 0;
  for (const auto& entry : fs::directory_iterator(folder.Path())) {
    if (entry.path().extension() != ".pdf") continue;
    SCOPED_TRACE(entry.path().filename().string());
    Lectio::CLectio reader(nullptr);
    ASSERT_TRUE(reader.LoadFromFile(entry.path().wstring()));
    const fs::path dump = folder.Path() / "dump.xml";
    ASSERT_FALSE(reader.ToXml(dump.wstring(), false).empty());
    const auto verdict = kel_test::RunCommand("/usr/bin/python3 " + judge + " judge " +
                                              entry.path().string() + " " + dump.string() + " 2>&1");
    EXPECT_EQ(verdict.exitCode, 0) << verdict.output;
    ++judged;
  }
  EXPECT_GT(judged, 2 * static_cast<int>(kel_test::HostileStrings().size()));
}

}  // namespace
