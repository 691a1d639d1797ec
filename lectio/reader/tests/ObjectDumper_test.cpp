/*
 * Checks the text that ToXml gives for a PDF's objects: its exact form, its size bounds and what
 * reaches a file. Most tests assemble a small PDF from a list of object bodies, load it and
 * compare the dump with literal fragments. A body's place in that list is its object number, so
 * adding or moving one changes the expected text. Other tests read a stored PDF or run qpdf and a
 * Python script, so those tools must be installed.
 */
#include "reader/ObjectDumper.h"

#include <gtest/gtest.h>

#include <kel_test/FinishesWithin.h>
#include <kel_test/TempFolder.h>
#include <kel_test/TestData.h>
#include <kel_test/WriteFaults.h>

#include <lectio/Lectio.h>
#include <tessel/File.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "document/tests/DocumentTestSupport.h"
#include "reader/tests/ReaderFixtures.h"

namespace {

namespace fs = std::filesystem;
using Lectio::CLectio;

std::string utf8(const std::wstring& text) {
  return NSFile::CUtf8Converter::GetUtf8StringFromUnicode(text);
}

// Takes the PDF by value because LoadFromMemory is given a non-const pointer; the copy also
// outlives the reader. A failed load is recorded but does not end the test, so the dump is still
// compared.
std::string dumpOf(std::string pdf, bool streamText) {
  CLectio reader(nullptr);
  EXPECT_TRUE(reader.LoadFromMemory(reinterpret_cast<unsigned char*>(pdf.data()),
                                    static_cast<unsigned>(pdf.size())));
  return utf8(reader.ToXml(L"", streamText));
}

// /Length counts only the data and not the line break before endstream, which is why the 15
// characters of page content below dump as Length 15.
std::string stream(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

TEST(ObjectDump, WritesDictionariesAndStreamsInPdfSyntax) {
  std::vector<std::string> objects = doctest::catalogAndPages(
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  // Bodies after the catalog and the page tree count from 3: this page is 3, its contents 4, the
  // number 5, the array 6 and the Flate stream 7.
  objects.push_back(
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.5 842] /Contents 4 0 R "
      "/Resources << /Font << /F1 << /Type /Font /Name (a<b&\"c\") >> >> >> /N null /B true >>");
  objects.push_back(stream("", "BT /F1 12 Tf ET"));
  objects.push_back("42");                                // not a dictionary: left out
  objects.push_back("[1 2]");                             // nor an array
  objects.push_back(stream("/Filter [/FlateDecode]", "x"));
  const std::string dump = dumpOf(doctest::buildPdf(objects), true);
  // Whole numbers keep their form while 595.5 gets six decimals, and the markup characters in the
  // name are escaped. A reference to a dictionary stays a reference, but /Contents, which points
  // to a stream, becomes an empty stream element. The one byte in object 7 is not zlib data, and a
  // placeholder stands in its place.
  EXPECT_EQ(dump,
            "<Obj num=\"1\" gen=\"0\"><Type>/Catalog</Type><Pages>2 0 R</Pages></Obj>"
            "<Obj num=\"2\" gen=\"0\"><Type>/Pages</Type><Kids>[3 0 R]</Kids><Count>1</Count></Obj>"
            "<Obj num=\"3\" gen=\"0\"><Type>/Page</Type><Parent>2 0 R</Parent>"
            "<MediaBox>[0 0 595.500000 842]</MediaBox><Contents><stream/></Contents>"
            "<Resources><Font><F1><Type>/Font</Type><Name>(a&lt;b&amp;&quot;c&quot;)</Name></F1>"
            "</Font></Resources><N>null</N><B>true</B></Obj>"
            "<Obj num=\"4\" gen=\"0\"><Length>15</Length><Stream>BT /F1 12 Tf ET</Stream></Obj>"
            "<Obj num=\"7\" gen=\"0\"><Filter>[/FlateDecode]</Filter><Length>1</Length>"
            "<Stream>BinaryData</Stream></Obj>");
  // Without stream text every Stream element is empty.
  const std::string quiet = dumpOf(doctest::buildPdf(objects), false);
  EXPECT_NE(quiet.find("<Length>15</Length><Stream></Stream>"), std::string::npos);
  EXPECT_EQ(quiet.find("BinaryData"), std::string::npos);
}

TEST(ObjectDump, FlateStreamsShowTheirTextAndFilesGetTheSameText) {
  kel_test::TempFolder dir;
  const fs::path plain = fs::path(dir.Path()) / "plain.pdf";
  const fs::path packed = fs::path(dir.Path()) / "packed.pdf";
  std::vector<std::string> objects = doctest::catalogAndPages(
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] /Contents 4 0 R >>");
  objects.push_back(stream("", "0 0 m 9 9 l S"));
  readertest::writeFile(plain, doctest::buildPdf(objects));
  // qpdf compresses the page content and moves other objects into object streams, so the reader
  // has to unpack both before the strings below can appear.
  readertest::run("qpdf --compress-streams=y --object-streams=generate " + plain.string() + " " +
                  packed.string());
  CLectio reader(nullptr);
  ASSERT_TRUE(reader.LoadFromFile(packed.wstring()));
  const fs::path out = fs::path(dir.Path()) / "dump.xml";
  const std::string dump = utf8(reader.ToXml(out.wstring(), true));
  EXPECT_NE(dump.find("<Filter>/FlateDecode</Filter>"), std::string::npos);
  EXPECT_NE(dump.find("<Stream>0 0 m 9 9 l S</Stream>"), std::string::npos);
  EXPECT_NE(dump.find(" compressed=\"true\""), std::string::npos);
  // The comparison is byte for byte with the UTF-8 form of the returned text, so a byte order mark
  // or changed line ends in the file would fail here.
  EXPECT_EQ(readertest::readFile(out), dump);
  // An empty dump still writes its (empty) file.
  CLectio none(nullptr);
  EXPECT_EQ(none.ToXml(out.wstring(), true), L"");
}

// A dump written to a file is whole or answers failure (an empty text) and leaves the old
// file as it was.
TEST(ObjectDump, AFileIsWrittenWholeOrAnswersFailure) {
  std::vector<std::string> objects = doctest::catalogAndPages(
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] /Contents 4 0 R >>");
  objects.push_back(stream("", std::string(30000, 'x')));
  std::string pdf = doctest::buildPdf(objects);
  CLectio reader(nullptr);
  ASSERT_TRUE(reader.LoadFromMemory(reinterpret_cast<unsigned char*>(pdf.data()),
                                    static_cast<unsigned>(pdf.size())));
  const std::string whole = utf8(reader.ToXml(L"", true));
  kel_test::SWriteCase c;
  c.name = "dump.xml";
  // The target arrives as UTF-8 and is widened for ToXml. An empty answer counts as failure, which
  // works because this PDF has objects to dump.
  c.write = [&](const std::string& target) {
    const std::wstring path = NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(
        reinterpret_cast<const unsigned char*>(target.data()), static_cast<long>(target.size()));
    return !reader.ToXml(path, true).empty();
  };
  // Comparing all the bytes means that a file cut short does not pass as the new one.
  c.isNew = [&](const std::string& bytes) { return bytes == whole; };
  kel_test::ExpectWholeOrNothing(c);
}

TEST(ObjectDump, GenerationOneAndSelfReferencesStayBounded) {
  std::vector<std::string> objects = doctest::catalogAndPages(
      "<< /Type /Pages /Kids [] /Count 0 /Loop 3 0 R /Wide 4 0 R >>");
  objects.push_back("[3 0 R 3 0 R]");  // an array that holds itself twice
  objects.push_back("[5 0 R 5 0 R 5 0 R 5 0 R]");
  objects.push_back("[4 0 R 4 0 R 4 0 R 4 0 R]");
  std::string pdf = doctest::buildPdf(objects);
  const std::string dump = dumpOf(pdf, false);
  // Each array is written once; every later reference to it stays a reference.
  EXPECT_NE(dump.find("<Loop>[3 0 R 3 0 R]</Loop>"), std::string::npos) << dump;
  // Object 4 is opened in place, and so is the first 5 0 R inside it. Object 5 holds only
  // references to 4, which is already being written, so they stay references, as do the three
  // remaining ones to 5.
  EXPECT_NE(dump.find("<Wide>[[4 0 R 4 0 R 4 0 R 4 0 R] 5 0 R 5 0 R 5 0 R]</Wide>"),
            std::string::npos)
      << dump;
  // Object 1 written with generation 1 is not fetched with 0, so not dumped.
  auto withExtra = doctest::catalogAndPages("<< /Type /Pages /Kids [] /Count 0 >>");
  withExtra.push_back("<< /Extra 1 >>");
  std::string gen1 = doctest::buildPdf(withExtra);
  // This edit and the one in the xref table replace text of equal length, so the recorded offsets
  // stay right.
  gen1.replace(gen1.find("3 0 obj"), 7, "3 1 obj");
  // The entry for object 0 is a free one ending in f, so the first match belongs to object 1 and
  // two further searches reach object 3.
  const size_t entry = gen1.find(" 00000 n", gen1.find("xref"));
  const size_t third = gen1.find(" 00000 n", gen1.find(" 00000 n", entry + 1) + 1);
  gen1.replace(third, 8, " 00001 n");
  // Finding object 2 shows that the changed file still loads, so an empty dump cannot pass the
  // check on object 3.
  EXPECT_NE(dumpOf(gen1, false).find("num=\"2\""), std::string::npos);
  EXPECT_EQ(dumpOf(gen1, false).find("num=\"3\""), std::string::npos);
}

// dump-runaway.pdf: 30 arrays each holding the next twice down to a 2000-byte string, and
// a Flate stream of 8 MiB of text.
TEST(ObjectDump, SharedObjectsAndLongStreamsKeepTheDumpBounded) {
  // Receives the dump, not the PDF.
  std::string pdf;
  kel_test::FinishesWithin(
      120,
      [&] {
        pdf = dumpOf(readertest::readFile(kel_test::OwnTestData() / "hostile" / "dump-runaway.pdf"),
                     true);
      },
      "the dump");
  // Opened in full, 30 levels of doubling would give 2^30 copies of the string, about 2 TB; the
  // bound here is 2 MiB.
  EXPECT_LT(pdf.size(), 2u << 20);
  EXPECT_NE(pdf.find("<Shared>[[[["), std::string::npos) << pdf.substr(0, 300);
  EXPECT_NE(pdf.find("(xx"), std::string::npos);
  // The second element of an array stays a reference, so the closing brackets follow the numbers
  // from the innermost array outward, ending with 5.
  EXPECT_NE(pdf.find(" 34 0 R] 33 0 R]"), std::string::npos);
  EXPECT_NE(pdf.find(" 5 0 R]</Shared>"), std::string::npos);
  const std::string string = "(" + std::string(2000, 'x') + ")";
  EXPECT_NE(pdf.find(string), std::string::npos);
  EXPECT_EQ(pdf.find(string, pdf.find(string) + 1), std::string::npos);
  const size_t text = pdf.find("<Stream>A");
  ASSERT_NE(text, std::string::npos);
  // The opening tag has 8 characters, so text + 8 is the first A and the difference is the length
  // of the run. Cutting one stream at its own limit adds no Truncated element.
  EXPECT_EQ(pdf.find_first_not_of('A', text + 8) - (text + 8),
            size_t(ObjectDumper::kMaxStreamTextBytes));
  EXPECT_EQ(pdf.find("<Truncated/>"), std::string::npos);
}

// Twenty streams of 1 MiB of text are more than a dump holds: it stops at its bound with
// every element closed and says so.
TEST(ObjectDump, ADumpStopsAtItsBoundWithItsElementsClosed) {
  auto objects = doctest::catalogAndPages("<< /Type /Pages /Kids [] /Count 0 >>");
  // Each text is exactly as long as one stream may show, so none is shortened by itself and only
  // the total can stop the dump.
  const std::string text(size_t(ObjectDumper::kMaxStreamTextBytes), 'B');
  for (int i = 0; i < 20; ++i) objects.push_back(stream("", text));
  const std::string dump = dumpOf(doctest::buildPdf(objects), true);
  EXPECT_GE(dump.size(), ObjectDumper::kMaxDumpCharacters);
  // The closing tags and the Truncated element take 27 characters, within the 64 allowed. The text
  // is ASCII, so bytes and characters count the same.
  EXPECT_LE(dump.size(), ObjectDumper::kMaxDumpCharacters + 64);
  const std::string end = "B</Stream></Obj><Truncated/>";
  EXPECT_EQ(dump.substr(dump.size() - end.size()), end);
}

// qpdf --json lists the same objects, each a dictionary or a stream alike, for the
// qpdf-made fixtures and Debian's manuals.
TEST(ObjectDump, ListsTheObjectsQpdfJsonLists) {
  kel_test::TempFolder dir;
  std::vector<std::pair<fs::path, std::string>> files;
  for (const auto& f : readertest::qpdfFixtures(dir.Path(), readertest::onePage("<< /Title (T) >>")))
    files.emplace_back(f.path, f.userPassword);
  const fs::path manuals = fs::path(dir.Path()) / "manuals";
  fs::create_directory(manuals);
  for (const fs::path& m : readertest::debianManuals(manuals)) files.emplace_back(m, "");
  int agreed = 0;
  for (const auto& [path, password] : files) {
    SCOPED_TRACE(path.string());
    CLectio reader(nullptr);
    // Widening char by char is enough because the fixture passwords are ASCII.
    const std::wstring pw(password.begin(), password.end());
    ASSERT_TRUE(reader.LoadFromFile(path.wstring(), L"", pw, pw));
    const fs::path dump = fs::path(dir.Path()) / "dump.xml";
    reader.ToXml(dump.wstring(), false);
    const std::string verdict = readertest::run(
        "/usr/bin/python3 " KEL_SOURCE_DIR "/lectio/reader/tests/dump_judge.py '" +
        path.string() + "' " + dump.string() + " '" + password + "'");
    // rfind at position 0 tests only the start of the verdict. A mismatch does not end the loop,
    // so the remaining files are still judged.
    EXPECT_EQ(verdict.rfind("agree ", 0), 0u) << verdict;
    if (verdict.rfind("agree ", 0) == 0) ++agreed;
  }
  std::printf("object dump agrees with qpdf --json on %d of %zu files\n", agreed, files.size());
}

}  // namespace
