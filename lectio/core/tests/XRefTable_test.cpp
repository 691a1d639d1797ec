/*
 * Checks that the cross-reference table finds the objects of a PDF through classic tables, xref
 * streams, hybrids of the two, and a repairing scan. Small PDFs are put together as strings, with
 * offsets taken while the text grows, and go through MemoryPdf straight to XRefTable. Files on
 * disk go through OpenedPdf, which allows comparison with qpdf's view and the unlocking of
 * encrypted ones. Reports go to stderr, so a test that expects some starts its capture before the
 * call that may print. Fetched objects with content are released with free().
 */
#include "core/XRefTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/MemStream.h"
#include "core/tests/parser_test_support.h"

namespace {

using parsertest::OpenedPdf;
using parsertest::fs::path;

// A readable fixture: objects "num 0 obj ... endobj", then a classic table and a
// trailer with the given extra entries; offsets are computed here.
std::string buildPdf(const std::map<int, std::string>& objects,
                     const std::string& trailerExtra = "") {
  // The four bytes above 127 are the customary mark of a binary file. Both lines take 15 bytes, so
  // the lowest-numbered object starts at offset 15.
  std::string pdf = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
  std::map<int, size_t> offsets;
  for (const auto& [num, body] : objects) {
    offsets[num] = pdf.size();
    pdf += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
  }
  // Size is one more than the highest number, as entry 0 heads the free list. Objects 1 and 4
  // alone give 5, and the loop below writes 2 and 3 as free entries with offset 0. An empty map
  // has no last element, hence the separate value 1.
  const int size = objects.empty() ? 1 : objects.rbegin()->first + 1;
  const size_t xrefPos = pdf.size();
  pdf += "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n";
  char line[32];
  for (int num = 1; num < size; ++num) {
    auto it = offsets.find(num);
    // An entry is exactly 20 bytes: ten digits, a space, five digits, a space, the kind, and a
    // space with a newline as the two-byte line end.
    snprintf(line, sizeof line, "%010zu 00000 %c \n", it == offsets.end() ? size_t{0} : it->second,
             it == offsets.end() ? 'f' : 'n');
    pdf += line;
  }
  // The trailer names object 1 as the root, so callers put the catalog there. startxref holds the
  // place of the xref keyword: later edits behind that keyword leave it right, edits before it do
  // not.
  pdf += "trailer\n<< /Size " + std::to_string(size) + " /Root 1 0 R " + trailerExtra +
         " >>\nstartxref\n" + std::to_string(xrefPos) + "\n%%EOF\n";
  return pdf;
}

// The table of bytes held in memory, read from its sections or (repair) by a scan.
struct MemoryPdf {
  // The stream is built on the member's buffer, not on the parameter, which has been moved from.
  // The members are declared in order of dependence, so destruction takes the table first, then
  // the stream, then the bytes.
  explicit MemoryPdf(std::string data, bool repair = false) : bytes(std::move(data)) {
    PdfObject noDict;
    noDict.initNull();
    base =
        std::make_unique<MemStream>(bytes.data(), 0, static_cast<unsigned>(bytes.size()), &noDict);
    xref = std::make_unique<XRefTable>(base.get(), repair);
  }
  // The caller calls free() on the result once done. A request with the wrong generation shows as
  // a null object, not as an error code.
  PdfObject fetch(int num, int gen = 0) {
    PdfObject obj;
    xref->fetch(num, gen, &obj);
    return obj;
  }
  std::string bytes;
  std::unique_ptr<MemStream> base;
  std::unique_ptr<XRefTable> xref;
};

const std::string kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";
const std::string kPages = "<< /Type /Pages /Kids [] /Count 0 >>";

std::string fixture(const std::string& name, const std::string& qpdfArgs) {
  const path out = parsertest::scratch(name);
  int status = 0;
  parsertest::run("qpdf " + qpdfArgs + " '" + parsertest::tasn1Manual().string() + "' '" +
                      out.string() + "' 2>&1",
                  &status);
  // Exit status 3 means that qpdf wrote the file but had warnings, so it counts as success. ASSERT
  // returns without a value and cannot be used in a function that returns a string, so the path
  // comes back even after a failure.
  EXPECT_TRUE(status == 0 || status == 3) << "qpdf could not make " << name;
  return out.string();
}

std::string damaged(const std::string& source, const std::string& name,
                    const std::function<void(std::string*)>& damage) {
  std::string bytes = parsertest::readFile(source);
  damage(&bytes);
  const path out = parsertest::scratch(name);
  parsertest::writeFile(out, bytes);
  return out.string();
}

TEST(XRefTable, FetchesEveryObjectAsQpdfReportsIt) {
  struct Case {
    std::string name;
    std::string file;
    bool expectRepair;
  };
  const std::string classic = fixture("classic.pdf", "--object-streams=disable");
  const std::string objstm = fixture("objstm.pdf", "--object-streams=generate");
  const std::string linear = fixture("linear.pdf", "--linearize --object-streams=disable");
  const std::string linearObjstm =
      fixture("linear-objstm.pdf", "--linearize --object-streams=generate");
  const std::vector<Case> cases = {
      {"shipped manual", parsertest::tasn1Manual().string(), false},
      {"shipped shared-mime-info manual",
       "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf", false},
      {"classic table", classic, false},
      {"object streams", objstm, false},
      {"linearized", linear, false},
      {"linearized with object streams", linearObjstm, false},
      {"truncated before the main table",
       damaged(linear, "truncated.pdf",
               [](std::string* b) { b->resize(b->rfind("\nxref\n") + 40); }),
       true},
      // The table finds its objects again by scanning the file itself.
      {"garbage offsets",
       damaged(classic, "garbage-offsets.pdf",
               [](std::string* b) {
                 size_t at = b->rfind("\nxref\n");
                 // The match begins at the space after the ten offset digits, so at - 3 is the
                 // hundreds digit. It goes up by one and 9 wraps to 0: 0000000015 becomes
                 // 0000000115, and 0000000950 becomes 0000000050. Free entries do not match, and
                 // no length changes, so the table can still be parsed and no repair is expected.
                 while ((at = b->find(" 00000 n", at + 1)) != std::string::npos)
                   (*b)[at - 3] = (*b)[at - 3] == '9' ? '0' : static_cast<char>((*b)[at - 3] + 1);
               }),
       false},
      {"classic without startxref",
       damaged(classic, "no-startxref.pdf",
               [](std::string* b) { (*b)[b->rfind("startxref") + 5] = 'Q'; }),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenedPdf opened(c.file);
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(c.expectRepair, opened.repaired());
    EXPECT_EQ("", parsertest::compareWithQpdf(c.file, &opened));
  }
}

TEST(XRefTable, ObjectStreamFileWithoutStartxrefRepairsToTheOriginalObjects) {
  // qpdf cannot repair this one itself (its trailer is the xref stream), so the
  // judge is qpdf's view of the undamaged file.
  // Its own copy: CTest may run the tests at once.
  const std::string objstm = fixture("objstm-for-repair.pdf", "--object-streams=generate");
  // The x of startxref becomes Q, giving startQref. The length stays the same, so the offsets in
  // the file keep their values and only the way to the xref stream is lost.
  const std::string broken = damaged(objstm, "objstm-no-startxref.pdf",
                                     [](std::string* b) { (*b)[b->rfind("startxref") + 5] = 'Q'; });
  OpenedPdf opened(broken);
  ASSERT_TRUE(opened.ok());
  EXPECT_TRUE(opened.repaired());
  EXPECT_EQ("", parsertest::compareWithQpdf(broken, &opened, "", objstm));
}

// Bytes of one xref-stream row with widths [1 2 1].
std::string xrefRow(int kind, int field2, int field3) {
  // The middle field is big-endian: xrefRow(1, 300, 0) gives the bytes 1, 1, 44, 0, because 300 is
  // 256 + 44. For kind 1 it holds an offset and the last field a generation; for kind 2, an object
  // stream's number and an index in it. Two bytes end at 65535, so a PDF listed with these rows
  // must keep its offsets within that.
  return {static_cast<char>(kind), static_cast<char>(field2 >> 8), static_cast<char>(field2 & 255),
          static_cast<char>(field3)};
}

// Appends "num 0 obj body endobj" and records where it starts.
void addObject(std::string* pdf, std::map<int, size_t>* at, int num, const std::string& body) {
  (*at)[num] = pdf->size();
  *pdf += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
}

std::string streamBody(const std::string& dict, const std::string& data) {
  // Length counts the data alone: the newline before endstream is in neither the data nor the
  // count.
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

TEST(XRefTable, HybridFileFillsTheTableGapsFromTheStream) {
  // Objects 1, 2, 4 and 5 in the classic table; 3 only in the xref stream (object 4),
  // compressed in the object stream 5.
  std::string pdf = "%PDF-1.5\n";
  std::map<int, size_t> at;
  addObject(&pdf, &at, 1, "<< /Type /Catalog /Pages 2 0 R /Extra 3 0 R >>");
  addObject(&pdf, &at, 2, kPages);
  addObject(&pdf, &at, 5,
            streamBody("/Type /ObjStm /N 1 /First 4", "3 0 (from the object stream)"));
  // Index [3 1] makes the single row describe object 3; without it the rows would be counted from
  // object 0. The row (2, 5, 0) sends object 3 to index 0 of object stream 5, where First skips
  // the four header bytes "3 0 ".
  addObject(&pdf, &at, 4,
            streamBody("/Type /XRef /Size 6 /Index [3 1] /W [1 2 1]", xrefRow(2, 5, 0)));
  const size_t xrefPos = pdf.size();
  char line[32];
  // The two subsections cover 0 to 2 and 4 to 5, so object 3 has no entry here and can come only
  // from the stream named by XRefStm.
  pdf += "xref\n0 3\n0000000000 65535 f \n";
  for (int num : {1, 2}) {
    snprintf(line, sizeof line, "%010zu 00000 n \n", at[num]);
    pdf += line;
  }
  pdf += "4 2\n";
  for (int num : {4, 5}) {
    snprintf(line, sizeof line, "%010zu 00000 n \n", at[num]);
    pdf += line;
  }
  pdf += "trailer\n<< /Size 6 /Root 1 0 R /XRefStm " + std::to_string(at[4]) + " >>\nstartxref\n" +
         std::to_string(xrefPos) + "\n%%EOF\n";
  const path file = parsertest::scratch("hybrid.pdf");
  parsertest::writeFile(file, pdf);

  OpenedPdf opened(file);
  ASSERT_TRUE(opened.ok());
  EXPECT_FALSE(opened.repaired());
  EXPECT_EQ(2, opened.xref()->getEntry(3)->kind);
  EXPECT_EQ("", parsertest::compareWithQpdf(file, &opened));
}

// An object stream's header is read alike whether it holds numbers alone (read without the
// parser) or anything else: white space of every kind, a comment, a number too long for the
// quick reading, an offset past the data.
TEST(XRefTable, ObjectStreamHeadersOfNumbersAloneReadAsTheParserReadsThem) {
  const std::string body = "(four) (five)";
  // In the body (four) takes bytes 0 to 5 and a space byte 6, so (five) starts at 7. The header
  // with odd white space needs its explicit length because it holds NUL bytes, which are white
  // space in a PDF but would end a string built from the literal alone. Where fiveRead is false,
  // object 4 must still be read.
  const struct {
    const char* what;
    std::string header;
    bool fiveRead;
  } cases[] = {
      {"plain", "4 0 5 7 ", true},
      {"odd white space", std::string("4\t0\r\n5\f7\0", 10), true},
      {"a comment", "4 0 % the second\n5 7\n", true},
      {"a ten-digit offset", "4 0 5 0000000007 ", true},
      {"an offset past the data", "4 0 5 99 ", false},
      {"a word", "4 0 x 7 ", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string pdf = "%PDF-1.5\n";
    std::map<int, size_t> at;
    addObject(&pdf, &at, 1, kCatalog);
    addObject(&pdf, &at, 2, kPages);
    addObject(&pdf, &at, 3,
              streamBody("/Type /ObjStm /N 2 /First " + std::to_string(c.header.size()), c.header + body));
    // There is no Index, so the rows stand for objects 0 to 6 in order: the free head, three
    // objects at offsets, 4 and 5 as indexes 0 and 1 of object stream 3, and last the xref stream
    // itself.
    std::string rows = xrefRow(0, 0, 0) + xrefRow(1, static_cast<int>(at[1]), 0) +
                       xrefRow(1, static_cast<int>(at[2]), 0) +
                       xrefRow(1, static_cast<int>(at[3]), 0) + xrefRow(2, 3, 0) + xrefRow(2, 3, 1);
    // The xref stream lists its own offset, so the position is taken before the stream is added;
    // addObject then puts it at just that place.
    const size_t xrefPos = pdf.size();
    rows += xrefRow(1, static_cast<int>(xrefPos), 0);
    addObject(&pdf, &at, 6, streamBody("/Type /XRef /Size 7 /W [1 2 1] /Root 1 0 R", rows));
    pdf += "startxref\n" + std::to_string(xrefPos) + "\n%%EOF\n";
    testing::internal::CaptureStderr();
    MemoryPdf m(pdf);
    ASSERT_TRUE(m.xref->isOk());
    PdfObject four = m.fetch(4), five = m.fetch(5);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(four.isString());
    EXPECT_EQ(std::string(four.getString()->cstr()), "four");
    EXPECT_EQ(five.isString(), c.fiveRead);
    if (five.isString()) {
      EXPECT_EQ(std::string(five.getString()->cstr()), "five");
    }
    four.free();
    five.free();
  }
}

// The Length cannot be had while the stream is being read, so the data run to "endstream".
TEST(XRefTable, ObjectStreamHoldingItsOwnLengthIsReadToItsEndstream) {
  std::string pdf = "%PDF-1.5\n";
  std::map<int, size_t> at;
  addObject(&pdf, &at, 1, kCatalog);
  addObject(&pdf, &at, 2, kPages);
  // Object 3 gives its Length as 4 0 R, and object 4 lies inside object 3, so each needs the other
  // first. The data are a four-byte header and then the 9 that becomes object 4.
  addObject(&pdf, &at, 3,
            "<< /Type /ObjStm /N 1 /First 4 /Length 4 0 R >>\nstream\n4 0 9\nendstream");
  std::string rows = xrefRow(0, 0, 0) + xrefRow(1, static_cast<int>(at[1]), 0) +
                     xrefRow(1, static_cast<int>(at[2]), 0) +
                     xrefRow(1, static_cast<int>(at[3]), 0) + xrefRow(2, 3, 0);
  const size_t xrefPos = pdf.size();
  rows += xrefRow(1, static_cast<int>(xrefPos), 0);
  addObject(&pdf, &at, 5, streamBody("/Type /XRef /Size 6 /W [1 2 1] /Root 1 0 R", rows));
  pdf += "startxref\n" + std::to_string(xrefPos) + "\n%%EOF\n";
  testing::internal::CaptureStderr();
  MemoryPdf m(pdf);
  ASSERT_TRUE(m.xref->isOk());
  PdfObject length = m.fetch(4);
  PdfObject stream = m.fetch(3);
  testing::internal::GetCapturedStderr();
  // The 9 is object 4's value and not the true data length, which is five bytes. Getting it shows
  // that the object stream was opened without its Length.
  EXPECT_TRUE(length.isInt() && length.getInt() == 9);
  EXPECT_TRUE(stream.isStream());
  length.free();
  stream.free();
}

// A file whose xref stream lists objects 1..3 uncompressed and 4 as index 0 of
// object stream 3, whose dictionary and data are given.
std::string objectStreamFile(const std::string& objstmDict, const std::string& objstmData,
                             const std::string& widths = "[1 2 1]") {
  // The widths go into the dictionary only; the rows keep four bytes each whatever it says. A test
  // can thus declare a layout that the data do not have.
  std::string pdf = "%PDF-1.5\n";
  std::map<int, size_t> at;
  addObject(&pdf, &at, 1, kCatalog);
  addObject(&pdf, &at, 2, kPages);
  addObject(&pdf, &at, 3, streamBody(objstmDict, objstmData));
  std::string rows = xrefRow(0, 0, 0) + xrefRow(1, static_cast<int>(at[1]), 0) +
                     xrefRow(1, static_cast<int>(at[2]), 0) +
                     xrefRow(1, static_cast<int>(at[3]), 0) + xrefRow(2, 3, 0);
  const size_t xrefPos = pdf.size();
  rows += xrefRow(1, static_cast<int>(xrefPos), 0);
  addObject(&pdf, &at, 5, streamBody("/Type /XRef /Size 6 /W " + widths + " /Root 1 0 R", rows));
  return pdf + "startxref\n" + std::to_string(xrefPos) + "\n%%EOF\n";
}

TEST(XRefTable, ObjectStreamHeadersThatBreakTheRulesGiveNull) {
  struct Case {
    const char* name;
    std::string dict;
    std::string data;
    bool found;
    const char* report;
  };
  // In the decreasing case the header puts object 6 at offset 5 and object 4 at offset 0. The
  // offsets fall, and index 0, where the table's row sends object 4, belongs to object 6.
  const std::vector<Case> cases = {
      {"good", "/Type /ObjStm /N 1 /First 4", "4 0 (four)", true, ""},
      {"N 0", "/Type /ObjStm /N 0 /First 4", "4 0 (four)", false, ""},
      {"decreasing offsets", "/Type /ObjStm /N 2 /First 8", "6 5 4 0 (six) (four)", false, ""},
      {"too many objects", "/Type /ObjStm /N 1000001 /First 4", "4 0 (four)", false,
       "Too many objects in an object stream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryPdf m(objectStreamFile(c.dict, c.data));
    ASSERT_TRUE(m.xref->isOk());
    // The capture starts after the table is loaded, so a report found in it comes from the fetch.
    testing::internal::CaptureStderr();
    PdfObject four = m.fetch(4);
    const std::string reports = testing::internal::GetCapturedStderr();
    EXPECT_EQ(c.found, four.isString());
    // An empty report is found at position 0 of any string, so cases without an expected report
    // pass here whatever was printed.
    EXPECT_NE(std::string::npos, reports.find(c.report));
    four.free();
  }
}

// One changed byte in a compressed object stream alters a number of its header or cuts the
// data where it stops inflating: the entries that are still right keep their objects.
TEST(XRefTable, DamagedObjectStreamHeadersLoseOnlyTheirOwnEntries) {
  const std::string objects = "(four) (six) (seven)";  // at 0, 7 and 13 after First
  struct Case {
    const char* name;
    std::string header;
    std::string data;
    bool found;  // object 4 is read
  };
  // The table has a row for object 4 but none for 6 and 7, which are there to be damaged. The
  // streams carry no filter, so data that stop inflating are imitated by shorter data: "(four)
  // (si" ends within the second string, after object 4 is complete.
  const std::vector<Case> cases = {
      {"good", "4 0 6 7 7 13 ", objects, true},
      {"another object's number altered", "4 0 3 7 7 13 ", objects, true},
      {"another offset past the data", "4 0 6 7007 7 13 ", objects, true},
      {"another offset altered downwards", "4 0 6 7 7 3 ", objects, true},
      {"the data cut after the object", "4 0 6 7 7 13 ", "(four) (si", true},
      {"nothing inflated after the header", "4 0 6 7 7 13 ", "", false},
      {"every entry broken", "4 900 6 901 7 902 ", objects, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dict = "/Type /ObjStm /N 3 /First " + std::to_string(c.header.size());
    MemoryPdf m(objectStreamFile(dict, c.header + c.data));
    ASSERT_TRUE(m.xref->isOk());
    testing::internal::CaptureStderr();
    PdfObject four = m.fetch(4);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(c.found, four.isString());
    if (c.found) {
      EXPECT_STREQ(four.getString()->cstr(), "four");
    }
    four.free();
  }
}

TEST(XRefTable, XRefStreamFieldWiderThanEightBytesFailsTheTable) {
  MemoryPdf good(objectStreamFile("/Type /ObjStm /N 1 /First 4", "4 0 (four)"));
  EXPECT_TRUE(good.xref->isOk());
  MemoryPdf wide(objectStreamFile("/Type /ObjStm /N 1 /First 4", "4 0 (four)", "[1 9 1]"));
  EXPECT_FALSE(wide.xref->isOk());
  EXPECT_EQ(3, wide.xref->getErrorCode());
}

TEST(XRefTable, FetchingTwiceParsesOnceAndWrongGenerationGivesNull) {
  MemoryPdf m(buildPdf({{1, kCatalog}, {2, kPages}}));
  PdfObject first = m.fetch(1), second = m.fetch(1), wrong = m.fetch(1, 3);
  ASSERT_TRUE(first.isDict() && second.isDict());
  // The cache hands out the same shared dictionary.
  EXPECT_EQ(first.getDict(), second.getDict());
  // The table has generation 0 for object 1, so a request for generation 3 finds no match.
  EXPECT_TRUE(wrong.isNull());
  first.free();
  second.free();
}

TEST(XRefTable, ClassicSubsectionStartingAtOneWithTheFreeHeadIsReadFromZero) {
  std::string pdf = buildPdf({{1, kCatalog}, {2, kPages}});
  // Both headers are nine bytes, so nothing moves and startxref still points at the table. Taken
  // at its word, "1 3" would give the free head to object 1 and the catalog's offset to object 2;
  // the reader has to shift the section back by one.
  pdf.replace(pdf.find("xref\n0 3\n"), 9, "xref\n1 3\n");
  MemoryPdf m(pdf);
  ASSERT_TRUE(m.xref->isOk());
  EXPECT_EQ(0, m.xref->getEntry(0)->kind);
  PdfObject catalog = m.fetch(1);
  EXPECT_TRUE(catalog.isDict("Catalog"));
  catalog.free();
}

TEST(XRefTable, PrevChainThatLoopsIsReadOnceWithAWarning) {
  std::string pdf = buildPdf({{1, kCatalog}, {2, kPages}});
  // Prev gets the offset of the very section whose trailer holds it. The edit lies behind the
  // table, so that offset stays true. The search text ends in 0 so that it passes over startxref,
  // whose number starts with another digit.
  const size_t xrefPos = pdf.rfind("xref\n0");
  pdf.replace(pdf.find("/Root 1 0 R"), 11, "/Root 1 0 R /Prev " + std::to_string(xrefPos));
  testing::internal::CaptureStderr();
  MemoryPdf m(pdf);
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(m.xref->isOk());
  EXPECT_NE(std::string::npos, errors.find("Infinite loop in xref table"));
  PdfObject pages = m.fetch(2);
  EXPECT_TRUE(pages.isDict("Pages"));
  pages.free();
}

TEST(XRefTable, SelfReferencesEndWithoutLoopingOrOverflowing) {
  std::string deep;
  // The 5000 brackets are never closed. A parser that calls itself for each nested array would go
  // that deep into the stack unless it sets a limit.
  for (int i = 0; i < 5000; ++i) deep += "[";
  struct Case {
    const char* name;
    std::map<int, std::string> objects;
    int fetch;
  };
  const std::vector<Case> cases = {
      {"stream Length refers to its own object",
       {{1, kCatalog}, {2, kPages}, {3, "<< /Length 3 0 R >>\nstream\nabc\nendstream"}},
       3},
      {"Length chain through two streams",
       {{1, kCatalog},
        {2, kPages},
        {3, "<< /Length 4 0 R >>\nstream\nabc\nendstream"},
        {4, "<< /Length 3 0 R >>\nstream\nabc\nendstream"}},
       3},
      {"deep nesting", {{1, kCatalog}, {2, kPages}, {3, deep}}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string pdf = buildPdf(c.objects);
    testing::internal::CaptureStderr();
    MemoryPdf m(pdf);
    PdfObject obj = m.fetch(c.fetch);
    testing::internal::GetCapturedStderr();
    // A Length that leads back to the stream is unusable: the data run to "endstream".
    if (obj.isStream()) {
      std::string data;
      obj.getStream()->reset();
      for (int ch; (ch = obj.getStream()->getChar()) != EOF;) data += static_cast<char>(ch);
      EXPECT_EQ(data, "abc");
    } else {
      // Only the nested array may come back as something other than a stream; what it comes back
      // as is left open.
      EXPECT_TRUE(c.objects.at(3)[0] == '[');
    }
    obj.free();
  }
}

TEST(XRefTable, HugeCountsFromTheFileAllocateNothing) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"subsection count", "xref\n0 2000000000\n0000000000 65535 f \ntrailer\n<< /Root 1 0 R >>\n"},
      {"subsection first", "xref\n2000000000 1\n0000000000 65535 f \ntrailer\n<< /Root 1 0 R >>\n"},
      {"xref stream size",
       "1 0 obj\n<< /Type /XRef /Size 2000000000 /W [1 2 1] /Length 0 "
       ">>\nstream\n\nendstream\nendobj\n"},
  };
  for (const auto& [name, body] : cases) {
    SCOPED_TRACE(name);
    // The header line is nine bytes, so the body starts at offset 9 and startxref can be a fixed
    // number.
    const std::string pdf = "%PDF-1.5\n" + std::string(body) + "startxref\n9\n%%EOF\n";
    testing::internal::CaptureStderr();
    MemoryPdf m(pdf);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(m.xref->isOk());
    // The table must fail without having grown to the size claimed: at most 4096 entries, against
    // numbers of 2000000000 in the file.
    EXPECT_LE(m.xref->getEntryCount(), 4096);
  }
}

TEST(XRefTable, RepairKeepsTheHigherGenerationAndOtherwiseTheLastDefinition) {
  const std::string pdf = "%PDF-1.4\n1 0 obj\n" + kCatalog + "\nendobj\n2 0 obj\n" + kPages +
                          "\nendobj\n5 1 obj\n(gen one)\nendobj\n5 0 obj\n(gen zero)\nendobj\n6 0 "
                          "obj\n(first)\nendobj\n"
                          "6 0 obj\n(second)\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n";
  MemoryPdf m(pdf);
  EXPECT_FALSE(m.xref->isOk());
  EXPECT_EQ(3, m.xref->getErrorCode());
  XRefTable repaired(m.base.get(), true);
  ASSERT_TRUE(repaired.isOk());
  EXPECT_EQ(1, repaired.getRootNumber());
  // Generation 1 of object 5 comes first in the file, so simply taking the last definition would
  // give "gen zero". The two definitions of 6 have equal generations, and there the later one
  // wins.
  const std::vector<std::tuple<int, int, const char*>> expected = {{5, 1, "gen one"},
                                                                   {6, 0, "second"}};
  for (const auto& [num, gen, text] : expected) {
    PdfObject obj;
    repaired.fetch(num, gen, &obj);
    ASSERT_TRUE(obj.isString()) << num;
    EXPECT_STREQ(text, obj.getString()->cstr());
    obj.free();
  }
  PdfObject wrongGeneration;
  // Generation 0 of object 5 is in the file, but the table keeps one entry per number and that one
  // has generation 1.
  repaired.fetch(5, 0, &wrongGeneration);
  EXPECT_TRUE(wrongGeneration.isNull());
}

TEST(XRefTable, PermissionsFollowTheOwnerPasswordUnlessIgnored) {
  XRefTable unencrypted;
  EXPECT_TRUE(unencrypted.okToPrint() && unencrypted.okToChange() && unencrypted.okToCopy());
  const unsigned char key[16] = {};
  XRefTable owner;
  // The flags ~4 have every bit set but the one of value 4, which stands for printing in a PDF.
  // The second argument tells whether the owner password was given; that lifts the restriction
  // unless a caller asks to ignore it with okToPrint(true).
  owner.setEncryption(~4, true, key, 16, 2, cipherRC4);
  EXPECT_TRUE(owner.okToPrint());
  EXPECT_FALSE(owner.okToPrint(true));
  XRefTable user;
  user.setEncryption(~4, false, key, 16, 2, cipherRC4);
  EXPECT_FALSE(user.okToPrint());
  EXPECT_TRUE(user.okToCopy());
}

TEST(XRefTable, ObjectNumbersAreNotBoundByTheFileLength) {
  // 100000 is the catalog, 100001 the page tree: a file of a few hundred bytes.
  std::string pdf = "%PDF-1.4\n";
  const size_t catalogAt = pdf.size();
  pdf += "100000 0 obj\n<< /Type /Catalog /Pages 100001 0 R >>\nendobj\n";
  const size_t pagesAt = pdf.size();
  pdf += "100001 0 obj\n" + kPages + "\nendobj\n";
  const size_t xrefPos = pdf.size();
  char rows[64];
  snprintf(rows, sizeof rows, "%010zu 00000 n \n%010zu 00000 n \n", catalogAt, pagesAt);
  pdf += "xref\n0 1\n0000000000 65535 f \n100000 2\n" + std::string(rows) +
         "trailer\n<< /Size 100002 /Root 100000 0 R >>\nstartxref\n" + std::to_string(xrefPos) +
         "\n%%EOF\n";
  // The bound keeps the file far shorter than its object numbers: a limit derived from the file's
  // length would refuse object 100000.
  ASSERT_LT(pdf.size(), 400u);
  MemoryPdf m(pdf);
  ASSERT_TRUE(m.xref->isOk());
  PdfObject catalog = m.fetch(100000);
  EXPECT_TRUE(catalog.isDict("Catalog"));
  catalog.free();
  MemoryPdf repaired(pdf, true);
  ASSERT_TRUE(repaired.xref->isOk());
  EXPECT_EQ(100000, repaired.xref->getRootNumber());
  // Past the largest object number a PDF may use, a section is refused.
  std::string beyond = pdf;
  // A section starting at 8388607 with two entries ends at 8388608, one past the limit. The new
  // text is a byte longer but lies behind the xref keyword, so startxref stays right.
  beyond.replace(beyond.find("\n100000 2\n"), 10, "\n8388607 2\n");
  MemoryPdf refused(beyond);
  EXPECT_FALSE(refused.xref->isOk());
}

TEST(XRefTable, NumbersOfAnyLengthReadWithinBounds) {
  const std::string good = buildPdf({{1, kCatalog}, {2, kPages}});
  const std::string digits(40, '9');
  struct Case {
    const char* name;
    std::function<void(std::string*)> damage;
    bool ok;
  };
  // Forty nines exceed a 64-bit integer. In startxref they make the position useless and the table
  // fails; in the free head's offset they do no harm, because a free entry points at no object.
  // With "!" in front, the entry no longer begins with a digit and the table fails.
  const std::vector<Case> cases = {
      {"long startxref", [&](std::string* b) { b->insert(b->rfind("startxref\n") + 10, digits); },
       false},
      {"long offset", [&](std::string* b) { b->insert(b->find("0000000000 65535 f"), digits); },
       true},
      {"sign before a long offset",
       [&](std::string* b) { b->replace(b->find("0000000000 65535 f"), 10, "!" + digits); }, false},
      {"free head with generation 2^32 - 1",
       [](std::string* b) {
         // 4294967295 does not fit a signed 32-bit integer, yet the head of the free list must
         // still be accepted with it.
         b->replace(b->find("0000000000 65535 f"), 18, "0000000000 4294967295 f");
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string pdf = good;
    c.damage(&pdf);
    testing::internal::CaptureStderr();
    MemoryPdf m(pdf);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(c.ok, m.xref->isOk());
    if (c.ok) {
      PdfObject catalog = m.fetch(1);
      EXPECT_TRUE(catalog.isDict("Catalog"));
      catalog.free();
    }
  }
}

TEST(XRefTable, ObjectAwayFromItsOffsetIsReportedAndFoundByAScan) {
  const std::string content = "0 0 m 10 10 l S";
  std::string pdf = buildPdf({{1, kCatalog},
                              {2, kPages},
                              {3, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" +
                                      content + "\nendstream"},
                              {4, "(four)"}});
  // Object 3 moves 8 bytes on; its table entry stays, startxref follows the table.
  pdf.insert(pdf.find("3 0 obj"), "garbage\n");
  // The number after startxref is 8 too low once the bytes are inserted. Its digits, up to the
  // newline, are replaced by the table's new place; otherwise the test would be about a lost table
  // and not about wrong entries.
  const size_t startxref = pdf.rfind("startxref\n") + 10;
  pdf.replace(startxref, pdf.find('\n', startxref) - startxref,
              std::to_string(pdf.rfind("xref\n0 ")));
  testing::internal::CaptureStderr();
  MemoryPdf m(pdf);
  ASSERT_TRUE(m.xref->isOk());
  PdfObject stream = m.fetch(3);
  // Object 4 lies behind the inserted bytes, so its entry is 8 too low as well and it too has to
  // be found again.
  PdfObject four = m.fetch(4);
  const std::string reports = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(stream.isStream());
  EXPECT_EQ(content, parsertest::readAll(stream.getStream()));
  EXPECT_NE(std::string::npos, reports.find("Object 3 is not at its cross-reference offset"))
      << reports;
  // The rest of the table and its trailer stay as read.
  EXPECT_TRUE(four.isString());
  EXPECT_EQ(1, m.xref->getRootNumber());
  stream.free();
  four.free();
}

TEST(XRefTable, RepairWithoutTrailerTakesTheLastCatalog) {
  // Objects 2 and 3 are both catalogs, and the later one is taken although it is written without
  // spaces. The type of object 4 only starts like the name sought. Object 5 breaks off within the
  // stream keyword, so the scan meets an unfinished object at the end.
  const std::string head =
      "%PDF-1.4\n1 0 obj\n" + kPages +
      "\nendobj\n2 0 obj\n<< /Type /Catalog /Pages 1 0 R >>\nendobj\n"
      "3 0 obj\n<</Type/Catalog/Pages 1 0 R/Version/1.5>>\nendobj\n"
      "4 0 obj\n<< /Type /CatalogX >>\nendobj\n5 0 obj\n<< /Length 100 >>\nstre";
  testing::internal::CaptureStderr();
  MemoryPdf cut(head, true);
  const std::string reports = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(cut.xref->isOk());
  EXPECT_NE(std::string::npos, reports.find("No trailer dictionary; using catalog object 3"));
  EXPECT_EQ(3, cut.xref->getRootNumber());
  PdfObject root;
  cut.xref->getTrailerDict()->getDict()->lookup("Root", &root);
  EXPECT_TRUE(root.isDict("Catalog"));
  root.free();

  // An object inside an object stream has no header of its own for the scan to see.
  const std::string objstm = "%PDF-1.5\n1 0 obj\n" +
                             streamBody("/Type /ObjStm /N 2 /First 9",
                                        "2 0 3 36 << /Type /Pages /Kids [] /Count 0 >>"
                                        "<< /Type /Catalog /Pages 2 0 R >>") +
                             "\nendobj\n";
  // The object stream's header is nine bytes, as First says, and its page tree is 36 bytes long,
  // so the catalog starts at offset 36 with nothing in between. The scan has to look inside the
  // stream to find it; the third file has no catalog anywhere and so gets no root.
  testing::internal::CaptureStderr();
  MemoryPdf compressed(objstm, true);
  MemoryPdf none("%PDF-1.4\n1 0 obj\n" + kPages + "\nendobj\n", true);
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(compressed.xref->isOk());
  EXPECT_EQ(3, compressed.xref->getRootNumber());
  EXPECT_FALSE(none.xref->isOk());
}

TEST(XRefTable, RepairFindsCompressedObjectsOfEveryAllowedNumber) {
  // The scan of object streams used to drop numbers from 1,000,000 on, which the
  // sections accept up to 8,388,607.
  const std::string pages = "<< /Type /Pages /Kids [] /Count 0 >>";
  // The page tree is 36 bytes, so the header reads "1000000 0 1500000 36 " and First comes out as
  // 21.
  const std::string header = "1000000 0 1500000 " + std::to_string(pages.size()) + " ";
  const std::string objstm =
      "%PDF-1.5\n1 0 obj\n" +
      streamBody("/Type /ObjStm /N 2 /First " + std::to_string(header.size()),
                 header + pages + "<< /Type /Catalog /Pages 1000000 0 R >>") +
      "\nendobj\n";
  testing::internal::CaptureStderr();
  MemoryPdf repaired(objstm, true);
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(repaired.xref->isOk());
  EXPECT_EQ(1500000, repaired.xref->getRootNumber());
  PdfObject catalog = repaired.fetch(1500000);
  EXPECT_TRUE(catalog.isDict("Catalog"));
  PdfObject pagesObject;
  // The lookup follows the reference to object 1000000, so the lower number is checked as well as
  // the root's.
  catalog.getDict()->lookup("Pages", &pagesObject);
  EXPECT_TRUE(pagesObject.isDict("Pages"));
  pagesObject.free();
  catalog.free();
}

TEST(XRefTable, RepairedStreamEndsBeforeTheLineEndOfEndstream) {
  for (const char* eol : {"\n", "\r\n", "\r"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(eol)));
    // The Length of 999 is more than the whole file, so the end has to come from the endstream
    // keyword. CR LF before it goes as a unit: dropping the LF alone would leave four bytes
    // instead of three.
    const std::string pdf = "%PDF-1.4\n1 0 obj\n" + kCatalog + "\nendobj\n2 0 obj\n" + kPages +
                            "\nendobj\n3 0 obj\n<< /Length 999 >>\nstream\nabc" + eol +
                            "endstream\nendobj\ntrailer\n<< /Root 1 0 R >>\n";
    MemoryPdf m(pdf, true);
    ASSERT_TRUE(m.xref->isOk());
    PdfObject stream;
    m.xref->fetch(3, 0, &stream);
    ASSERT_TRUE(stream.isStream());
    EXPECT_EQ("abc", parsertest::readAll(stream.getStream()));
    stream.free();
  }
}

TEST(XRefTable, RepairedStreamKeepsALineEndByteOfItsDataWhenLengthSaysSo) {
  for (const char* last : {"\r", "\n"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(last)));
    // With CR last, the file has "ab", CR, LF and then endstream, which looks just like a two-byte
    // line end. Length 3 decides that the CR is data; going by the line end alone would leave
    // "ab".
    const std::string data = std::string("ab") + last;
    const std::string pdf = "%PDF-1.4\n1 0 obj\n" + kCatalog + "\nendobj\n2 0 obj\n" + kPages +
                            "\nendobj\n3 0 obj\n<< /Length 3 >>\nstream\n" + data +
                            "\nendstream\nendobj\ntrailer\n<< /Root 1 0 R >>\n";
    MemoryPdf m(pdf, true);
    ASSERT_TRUE(m.xref->isOk());
    PdfObject stream;
    m.xref->fetch(3, 0, &stream);
    ASSERT_TRUE(stream.isStream());
    EXPECT_EQ(data, parsertest::readAll(stream.getStream()));
    stream.free();
  }
}

// An encrypted copy of the shipped manual with object streams, made by qpdf.
std::string encryptedObjectStreamFile(const std::string& name, const std::string& encryption) {
  // The lone -- ends qpdf's encryption options, so the object stream option has to come after it.
  return fixture(name, "--encrypt '' owner " + encryption + " -- --object-streams=generate");
}

TEST(XRefTable, RepairOfAnEncryptedFileReadsItsObjectStreamsWithTheKey) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"aes128", "128 --use-aes=y"},
      {"aes256", "256"},
  };
  for (const auto& [name, encryption] : cases) {
    SCOPED_TRACE(name);
    const std::string original = encryptedObjectStreamFile("enc-" + name + ".pdf", encryption);
    const std::string broken =
        damaged(original, "enc-" + name + "-no-startxref.pdf",
                [](std::string* b) { (*b)[b->rfind("startxref") + 5] = 'Q'; });
    OpenedPdf opened(broken);
    ASSERT_TRUE(opened.ok());
    EXPECT_TRUE(opened.repaired());
    // The repair is over before a password is tried, so the key is not yet known to it. What the
    // encrypted object streams hold can be compared only after unlock.
    ASSERT_TRUE(opened.unlock(nullptr, nullptr));
    EXPECT_EQ("", parsertest::compareWithQpdf(broken, &opened, "", original));
  }
}

TEST(XRefTable, MetadataLeftInClearStaysUndecrypted) {
  const std::string xmp =
      "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta "
      "xmlns:x='adobe:ns:meta/'/><?xpacket end='w'?>";
  const std::string plain =
      buildPdf({{1, "<< /Type /Catalog /Pages 2 0 R /Metadata 3 0 R >>"},
                {2, kPages},
                {3, "<< /Type /Metadata /Subtype /XML /Length " + std::to_string(xmp.size()) +
                        " >>\nstream\n" + xmp + "\nendstream"}});
  const path source = parsertest::scratch("metadata-plain.pdf");
  parsertest::writeFile(source, plain);
  for (bool clear : {true, false}) {
    SCOPED_TRACE(clear);
    const path encrypted = parsertest::scratch(clear ? "metadata-clear.pdf" : "metadata-enc.pdf");
    int status = 0;
    // Stream compression is off so that the XMP text can be searched for in the output;
    // compressed, it would not be found there even when left unencrypted.
    parsertest::run("qpdf --compress-streams=n --encrypt '' owner 128 --use-aes=y " +
                        std::string(clear ? "--cleartext-metadata " : "") + "-- '" +
                        source.string() + "' '" + encrypted.string() + "' 2>&1",
                    &status);
    ASSERT_EQ(0, status);
    EXPECT_EQ(clear, parsertest::readFile(encrypted).find(xmp) != std::string::npos);
    OpenedPdf opened(encrypted);
    ASSERT_TRUE(opened.ok());
    ASSERT_TRUE(opened.unlock(nullptr, nullptr));
    EXPECT_EQ(!clear, opened.xref()->encryptsMetadata());
    PdfObject catalog, metadata;
    opened.xref()->fetch(opened.xref()->getRootNumber(), opened.xref()->getRootGeneration(),
                         &catalog);
    ASSERT_TRUE(catalog.isDict());
    catalog.getDict()->lookup("Metadata", &metadata);
    catalog.free();
    ASSERT_TRUE(metadata.isStream());
    // The same text must come out in both cases: decrypting clear metadata would spoil it, and so
    // would leaving encrypted metadata as it is.
    EXPECT_EQ(xmp, parsertest::readAll(metadata.getStream()));
    metadata.free();
  }
}

}  // namespace

// Long classic tables are read in blocks of entries of the usual 20 bytes; entries of other
// forms (one end-of-line byte, spaces doubled, a header line ending in CR LF) anywhere in
// them are read as they are without a block, and every object is found either way.
TEST(XRefTable, ClassicEntriesOfEveryFormAroundTheBlocksFindTheirObjects) {
  constexpr int kObjects = 1200;
  // One end-of-line byte makes an entry 19 bytes and a doubled space makes it 21, so a reader
  // stepping by 20 would be a byte off from that entry on. The odd entry stands early, in the
  // middle or at the very end, where no later entry follows to make up the length.
  const struct {
    const char* what;
    int oddEntry;            // entry written in the odd form, -1 for none
    const char* oddFormat;   // with the offset and the kind
    const char* headerEnd;
  } cases[] = {
      {"all of the usual form", -1, "", "\n"},
      {"a header ending in CR LF", -1, "", "\r\n"},
      {"one end-of-line byte past the first block", 600, "%010zu 00000 %c\n", "\n"},
      {"doubled spaces in the first block", 7, "%010zu  00000 %c \n", "\n"},
      {"a last entry of one end-of-line byte", kObjects - 1, "%010zu 00000 %c\n", "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string pdf = "%PDF-1.7\n";
    std::vector<size_t> offsets(kObjects, 0);
    offsets[1] = pdf.size();
    pdf += "1 0 obj\n" + kCatalog + "\nendobj\n";
    for (int num = 2; num < kObjects; ++num) {
      offsets[size_t(num)] = pdf.size();
      // Object num holds num * 7, so 4200 for object 600; an entry mistaken for its neighbour's
      // would show in the value.
      pdf += std::to_string(num) + " 0 obj\n" + std::to_string(num * 7) + "\nendobj\n";
    }
    const size_t xrefPos = pdf.size();
    pdf += "xref\n0 " + std::to_string(kObjects) + c.headerEnd;
    for (int num = 0; num < kObjects; ++num) {
      char line[40];
      const char kind = num == 0 ? 'f' : 'n';
      snprintf(line, sizeof line, num == c.oddEntry ? c.oddFormat : "%010zu 00000 %c \n",
               offsets[size_t(num)], kind);
      // The free head is rewritten with generation 65535 and CR LF as its line end, which still
      // makes 20 bytes.
      if (num == 0) snprintf(line, sizeof line, "0000000000 65535 f\r\n");
      pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(kObjects) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xrefPos) + "\n%%EOF\n";
    // An object away from its offset would be found by a scan, with a report.
    testing::internal::CaptureStderr();
    MemoryPdf m(pdf);
    ASSERT_TRUE(m.xref->isOk());
    EXPECT_EQ(0, m.xref->getEntry(0)->kind);
    for (int num = 2; num < kObjects; ++num) {
      PdfObject value = m.fetch(num);
      EXPECT_TRUE(value.isInt() && value.getInt() == num * 7) << num;
    }
    // The capture covers the loading and all the fetches. Right values alone would not show that
    // the offsets were read correctly; the empty text does.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
}

// A stream whose Length is no usable integer keeps its data up to the next "endstream",
// as qpdf recovers them (qpdf keeps the line end before the keyword as data, and reads
// nothing from a stream whose Length names the stream itself); without any "endstream"
// after it, it stays an error.
TEST(XRefTable, StreamWithAnUnusableLengthRunsToItsEndstream) {
  const std::string data = "0 0 1 rg 10 10 100 100 re f";
  struct Case {
    const char* name;
    std::string length;
    bool qpdfReads;
  };
  // Objects 4 and 5 refer to each other, so the loop case never reaches an integer. The string
  // case holds digits, but a string is no integer and has to be refused all the same.
  const Case cases[] = {
      {"negative", "-5", true},
      {"real", "3.5", true},
      {"absent", "", true},
      {"itself", "/Length 3 0 R", false},
      {"a loop of references", "/Length 4 0 R", true},
      {"a string", "/Length (28)", true},
  };
  for (const auto& [name, length, qpdfReads] : cases) {
    SCOPED_TRACE(name);
    // Text that starts with a slash is already a full entry, and empty text means no Length at
    // all; anything else is a value to put after the key, so "-5" becomes "/Length -5".
    const std::string entry = length.empty() || length[0] == '/' ? length : "/Length " + length;
    const std::string pdf = buildPdf({{1, kCatalog},
                                      {2, kPages},
                                      {3, "<< " + entry + " >>\nstream\n" + data + "\nendstream"},
                                      {4, "5 0 R"},
                                      {5, "4 0 R"}});
    const path file = parsertest::scratch("unusable-length.pdf");
    parsertest::writeFile(file, pdf);
    int status = 0;
    const std::string qpdf = parsertest::run(
        "qpdf --show-object=3 --filtered-stream-data '" + file.string() + "' 2>/dev/null", &status);
    if (qpdfReads) {
      EXPECT_EQ(qpdf, data + "\n");
    }
    testing::internal::CaptureStderr();
    MemoryPdf m(pdf);
    PdfObject stream = m.fetch(3);
    const std::string reports = testing::internal::GetCapturedStderr();
    EXPECT_NE(reports.find("Bad 'Length' attribute in stream"), std::string::npos);
    ASSERT_TRUE(stream.isStream());
    std::string got;
    stream.getStream()->reset();
    for (int c; (c = stream.getStream()->getChar()) != EOF;) got += static_cast<char>(c);
    EXPECT_EQ(got, data);
    stream.free();
  }
  testing::internal::CaptureStderr();
  MemoryPdf cut(buildPdf({{1, kCatalog}, {2, kPages}, {3, "<< /Length -5 >>\nstream\n" + data}}));
  PdfObject stream = cut.fetch(3);
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(stream.isStream());
  stream.free();
}
