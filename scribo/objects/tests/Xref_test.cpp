/*
 * Checks how cross-reference sections number, write and chain their objects, both as a classic
 * table and as a cross-reference stream. Objects are added to a section first, which gives them
 * their numbers, and WriteToStream then emits the bodies, the table and the trailer. Some tests
 * compare the bytes directly; others save a small complete document and let qpdf or pikepdf read
 * it back. Those need a header and a catalog, and they rely on the order of adding to know which
 * object number to ask for.
 */
#include "objects/Xref.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>

#include "TestSupport.h"
#include "objects/Objects.h"
#include "objects/Stream.h"

using namespace Scribo;

namespace {

std::string Text(CMemoryStream& stream) {
  return std::string(reinterpret_cast<const char*>(stream.GetBuffer()),
                     static_cast<size_t>(stream.Size()));
}

// Takes the first match of `from`. "startxref" also contains "xref", but it follows the table, so
// a classic section is found correctly. A missing `from` gives an empty string; a missing `to`
// gives the rest of the text.
std::string Between(const std::string& text, const std::string& from, const std::string& to) {
  const size_t start = text.find(from);
  if (start == std::string::npos) return "";
  const size_t end = text.find(to, start + from.size());
  return text.substr(start + from.size(), end - start - from.size());
}

// A catalog with an empty page tree registered in `xref`.
void AddMinimalCatalog(CXref& xref) {
  auto* pages = new CDictObject();
  // Adding the page tree before the catalog gives it the lower number, and being registered makes
  // the catalog refer to it, as in "/Pages 1 0 R", instead of holding it inline.
  xref.Add(pages);
  pages->Add("Type", "Pages");
  pages->Add("Kids", new CArrayObject());
  pages->Add("Count", 0);
  auto* catalog = new CDictObject();
  xref.Add(catalog);
  catalog->Add("Type", "Catalog");
  catalog->Add("Pages", pages);
  xref.GetTrailer()->Add("Root", catalog);
}

}  // namespace

TEST(Xref, WritesObjectsAndAClassicTable) {
  CXref xref(nullptr, 0);
  for (int i = 0; i < 3; ++i) xref.Add(new CNumberObject(i + 10));
  CMemoryStream out;
  xref.WriteToStream(&out, nullptr, false);
  const std::string text = Text(out);
  // One object takes 8 + 3 + 7 = 18 bytes, which gives the offsets 0, 18 and 36 and puts the table
  // at 54. Starting at 0 reserves entry 0 for the head of the free list, so the objects begin at
  // number 1.
  EXPECT_EQ(text.substr(0, 19), "1 0 obj\n10\nendobj\n2");
  const std::string table = Between(text, "xref\n", "trailer");
  EXPECT_EQ(table,
            "0 4\n0000000000 65535 f\r\n0000000000 00000 n\r\n0000000018 00000 n\r\n"
            "0000000036 00000 n\r\n");
  EXPECT_NE(text.find("trailer\n<<\n/Size 4\n>>\nstartxref\n54\n%%EOF\n"), std::string::npos);
  // The section keeps the position of its table after writing.
  EXPECT_EQ(xref.GetAddr(), 54);
}

// A freed number gets the next generation, so 0 becomes 1 and 65534 becomes 65535, where it stays.
TEST(Xref, FreeSectionsRaiseTheGenerationUpToTheLimit) {
  const struct {
    uint32_t previous;
    const char* line;
  } rows[] = {{0, "7 1\n0000000000 00001 f\r\n"},
              {65535, "7 1\n0000000000 65535 f\r\n"},
              {65534, "7 1\n0000000000 65535 f\r\n"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.previous);
    CXref xref(nullptr, 7, row.previous);
    CMemoryStream out;
    xref.WriteToStream(&out, nullptr, false);
    EXPECT_EQ(Between(Text(out), "xref\n", "trailer"), row.line);
  }
}

TEST(Xref, ChainedSectionsLinkFreeEntriesAndPointToTheOldestTable) {
  auto* oldest = new CXref(nullptr, 40);
  oldest->SetAddr(1234);
  oldest->Add(new CNullObject());
  CXref head(nullptr, 5, 0);
  head.SetPrev(oldest);
  CXref* freed = new CXref(nullptr, 9, 3);
  // The new section must take over the old link before head points to it, or the oldest section
  // would drop out of the chain.
  freed->SetPrev(head.GetPrev());
  head.SetPrev(freed);
  CMemoryStream out;
  head.WriteToStream(&out, nullptr, false);
  const std::string text = Text(out);
  // Free 5 links to free 9, the last free entry to 0.
  EXPECT_NE(text.find("5 1\n0000000009 00001 f\r\n9 1\n0000000000 00004 f\r\n40 1\n"),
            std::string::npos);
  // /Prev carries the address set on the oldest section, and /Size is the highest number, 40, plus
  // one.
  EXPECT_NE(text.find("/Prev 1234\n/Size 41\n"), std::string::npos);
}

TEST(Xref, StreamFormIndexesRunsOfSections) {
  auto* oldest = new CXref(nullptr, 40);
  for (int i = 0; i < 5; ++i) oldest->Add(new CNumberObject(i));
  CXref head(nullptr, 3);
  head.Add(new CNumberObject(99));
  head.SetPrev(oldest);
  CMemoryStream out;
  head.WriteToStream(&out, nullptr, true);
  const std::string text = Text(out);
  // The cross-reference stream is an object too and takes the next number, 45. It therefore
  // extends the run 40 to 44 to six entries and raises /Size to 46.
  EXPECT_NE(text.find("45 0 obj\n<<\n/Filter /FlateDecode\n/Index [ 3 1 40 6 ]\n"),
            std::string::npos);
  EXPECT_NE(text.find("/Size 46\n/Type /XRef\n/W [ 1 3 2 ]\n>>\nstream\r\n"), std::string::npos);
}

TEST(Xref, ObjectNumbersPastTwentyFourBitsStayWhole) {
  ScriboTest::ScratchDir dir;
  // 16777221 is odd and just past 2^24, so a 32-bit float cannot hold it and would turn it into
  // 16777220.
  const uint32_t first = (1u << 24) + 5;
  for (bool streamForm : {false, true}) {
    SCOPED_TRACE(streamForm);
    CXref xref(nullptr, first);
    AddMinimalCatalog(xref);
    CMemoryStream out;
    // The header goes into the same stream first, so the recorded offsets already count its bytes.
    out.WriteStr("%PDF-1.7\n");
    xref.WriteToStream(&out, nullptr, streamForm);
    const std::string text = Text(out);
    EXPECT_NE(text.find("/Pages 16777221 0 R"), std::string::npos);
    const auto path = dir / "high.pdf";
    ScriboTest::WriteFile(path, text);
    const auto check = ScriboTest::RunTool("qpdf --check " + path.string());
    EXPECT_EQ(check.exitCode, 0) << check.output;
    // mutool stops at 2^23 objects, so qpdf alone judges these numbers.
    const auto shown = ScriboTest::RunTool("qpdf --show-object=16777222 " + path.string());
    EXPECT_NE(shown.output.find("/Pages 16777221 0 R"), std::string::npos) << shown.output;
  }
}

TEST(Xref, StreamFormWidensOffsetsPastSixteenMegabytes) {
  ScriboTest::ScratchDir dir;
  CXref xref(nullptr, 0);
  AddMinimalCatalog(xref);
  auto* big = new CDictObject(&xref);
  const std::string line(1023, ' ');
  // 17 * 1024 lines of 1024 bytes make 17825792 bytes, more than the 16777216 that three offset
  // bytes can address.
  for (int i = 0; i < 17 * 1024; ++i) {
    big->GetStream()->WriteStr(line);
    big->GetStream()->WriteChar('\n');
  }
  // Added after the big stream so that its own offset needs the fourth byte. The page tree and
  // catalog hold 1 and 2, the big dictionary with its stream takes 3 and 4, and this one becomes
  // 5.
  auto* after = new CDictObject();
  xref.Add(after);
  after->Add("Marker", true);
  CMemoryStream out;
  out.WriteStr("%PDF-1.7\n");
  xref.WriteToStream(&out, nullptr, true);
  const std::string text = Text(out);
  EXPECT_NE(text.find("/W [ 1 4 2 ]"), std::string::npos);
  const auto path = dir / "big.pdf";
  ScriboTest::WriteFile(path, text);
  const auto check = ScriboTest::RunTool("qpdf --check " + path.string());
  EXPECT_EQ(check.exitCode, 0) << check.output;
  const auto shown = ScriboTest::RunTool("qpdf --show-object=5 " + path.string());
  EXPECT_NE(shown.output.find("/Marker true"), std::string::npos) << shown.output;
}

TEST(Xref, LightStringsWithUnbalancedParenthesesReadBackWhole) {
  ScriboTest::ScratchDir dir;
  const char* texts[] = {"Tx BMC (", ")", "a(b)c", ")(", "\\(", "(("};
  CXref xref(nullptr, 0);
  AddMinimalCatalog(xref);
  auto* fields = new CArrayObject();
  for (const char* text : texts) {
    auto* field = new CDictObject();
    field->Add("DA", new CStringObject(text, false, true));
    // An unescaped parenthesis would make the string swallow what follows it. The marker is
    // written after /DA, so finding it shows that the string ended in the right place.
    field->Add("Marker", true);
    fields->Add(field);
  }
  // The array and its dictionaries are not registered, so they are written inside this holder,
  // object 3, and one query shows them all.
  auto* holder = new CDictObject();
  xref.Add(holder);
  holder->Add("Fields", fields);
  CMemoryStream out;
  out.WriteStr("%PDF-1.7\n");
  xref.WriteToStream(&out, nullptr, false);
  const auto path = dir / "light.pdf";
  ScriboTest::WriteFile(path, Text(out));
  const auto check = ScriboTest::RunTool("qpdf --check " + path.string());
  EXPECT_EQ(check.exitCode, 0) << check.output;
  const auto shown = ScriboTest::RunTool("qpdf --json=2 --json-object=3 " + path.string());
  for (const char* text : texts) {
    std::string escaped;
    for (const char* c = text; *c; ++c)
      escaped += *c == '\\' ? std::string("\\\\") : std::string(1, *c);
    EXPECT_NE(shown.output.find("\"/DA\": \"u:" + escaped + "\",\n"), std::string::npos)
        << text << "\n"
        << shown.output;
  }
  size_t markers = 0;
  // Stepping one past a match keeps the search from finding it again.
  for (size_t at = 0; (at = shown.output.find("\"/Marker\": true", at)) != std::string::npos; ++at)
    ++markers;
  EXPECT_EQ(markers, std::size(texts));
}

// Reals at the edges of what the writer can hold: every value must stay a number that qpdf and
// pikepdf read back, and whole numbers past 32 bits must stay reals, not integers readers
// cannot hold.
TEST(Xref, ExtremeRealsReadBackAsTheNumbersWritten) {
  ScriboTest::ScratchDir dir;
  // Infinities are held to the largest 32-bit float and NAN becomes 0. 9.5e18 lies above the
  // signed 64-bit limit of about 9.22e18, so without its ".0" a reader could not hold it as an
  // integer.
  const struct {
    double value;
    const char* read;  // pikepdf's text of the value read back
  } cases[] = {
      {NAN, "0"},
      {INFINITY, "340282346638528859811704183484516925440.0"},
      {-INFINITY, "-340282346638528859811704183484516925440.0"},
      {1e-12, "0"},
      {-0.0, "0"},
      {1e20, "100000000000000000000.0"},
      {-1e20, "-100000000000000000000.0"},
      {1e10, "10000000000.0"},
      {2147483520, "2147483520"},  // the largest float below 2^31 stays an integer
      {9.5e18, "9500000000000000000.0"},
      {-12.345678, "-12.34568"},
  };
  CXref xref(nullptr, 0);
  AddMinimalCatalog(xref);
  auto* reals = new CArrayObject();
  for (const auto& row : cases) reals->Add(new CRealObject(row.value));
  auto* holder = new CDictObject();
  xref.Add(holder);
  holder->Add("Reals", reals);
  CMemoryStream out;
  out.WriteStr("%PDF-1.7\n");
  xref.WriteToStream(&out, nullptr, false);
  const auto path = dir / "reals.pdf";
  ScriboTest::WriteFile(path, Text(out));
  const auto check = ScriboTest::RunTool("qpdf --check " + path.string());
  EXPECT_EQ(check.exitCode, 0) << check.output;
  // Prints one value per line in array order, so a lost, added or changed number breaks the
  // comparison.
  const auto read = ScriboTest::RunTool(
      "/usr/bin/python3 -c \"import pikepdf,sys\n"
      "pdf = pikepdf.open(sys.argv[1])\n"
      "for v in pdf.get_object(3, 0).Reals: print(v)\" " +
      path.string());
  ASSERT_EQ(read.exitCode, 0) << read.output;
  std::string expected;
  for (const auto& row : cases) expected += std::string(row.read) + "\n";
  EXPECT_EQ(read.output, expected);
}

// A memory stream that stands at a far position: what is written lands as if the file
// already held `base` bytes, without writing them.
class FarStream : public CMemoryStream {
 public:
  explicit FarStream(int64_t base) : m_base(base) {}
  // Just the reported position moves. The buffer and Size stay real, so the text can still be read
  // from index 0.
  int64_t Tell() override { return m_base + CMemoryStream::Tell(); }

 private:
  int64_t m_base;
};

// Past ten digits of offset a table line would keep only the lowest digits: the section is
// written as a cross-reference stream instead, with offsets wide enough.
TEST(Xref, OffsetsPastTenDigitsSwitchToTheStreamForm) {
  // The first base leaves 1000 bytes below 10^10, enough for this small document, so its offsets
  // keep ten digits.
  const struct {
    int64_t base;
    bool streamForm;
  } cases[] = {{9999999000, false}, {10000000000, true}, {int64_t(1) << 40, true}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.base);
    CXref xref(nullptr, 0);
    AddMinimalCatalog(xref);
    FarStream out(row.base);
    // The table form is requested in each case; the switch has to come from the writer itself.
    xref.WriteToStream(&out, nullptr, false);
    const std::string text = Text(out);
    EXPECT_EQ(text.find("/Type /XRef") != std::string::npos, row.streamForm) << text;
    EXPECT_EQ(text.find("trailer\n") == std::string::npos, row.streamForm) << text;
    // Five bytes reach up to 2^40 - 1, so 10^10 fits in five and 2^40 needs six. The threshold
    // 2^39 merely separates these two rows.
    const char* widths = row.base > (int64_t(1) << 39) ? "/W [ 1 6 " : "/W [ 1 5 ";
    if (row.streamForm) EXPECT_NE(text.find(widths), std::string::npos) << text;
  }
}
