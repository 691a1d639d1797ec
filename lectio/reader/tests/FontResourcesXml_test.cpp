/*
 * Builds small PDFs in memory, asks for the resources XML of one font object, and compares the
 * whole text, so element order, escaping and empty-element form are all pinned. The composite flag
 * comes from each test, not from the font's Subtype. Two of the documents also go through xmllint,
 * which catches malformed XML that a hand-written expected string could share. The last test needs
 * no PDF: it checks how the output path is derived from the font's path.
 */
#include "reader/FontResourcesXml.h"

#include <gtest/gtest.h>

#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>

#include <tessel/File.h>

#include <string>
#include <vector>

#include "core/PdfObject.h"
#include "document/tests/DocumentTestSupport.h"
#include "reader/tests/ReaderFixtures.h"

namespace {

std::string utf8(const std::wstring& text) {
  return NSFile::CUtf8Converter::GetUtf8StringFromUnicode(text);
}

// The document of object 3 of a file whose objects 1 and 2 are a catalog and an empty
// page tree, and whose further objects follow.
std::string documentOf(const std::vector<std::string>& objects, bool composite, int num = 3) {
  // Position sets the object number: the first string passed in becomes object 3, the second
  // object 4, which is how a test can write 4 0 R.
  std::vector<std::string> all =
      doctest::catalogAndPages("<< /Type /Pages /Kids [] /Count 0 >>");
  all.insert(all.end(), objects.begin(), objects.end());
  auto opened = doctest::openBytes(doctest::buildPdf(all));
  // A distinct text, because an empty string is the expected result for a font that cannot be
  // fetched; returning "" here would let that test pass on a PDF that never opened.
  if (!opened->doc) return "no document";
  return utf8(Lectio::FontResourcesXml(opened->doc->getXRef(), PdfRef{num, 0}, composite));
}

// What xmllint, an independent parser, finds wrong with the document (empty when it is
// well-formed XML).
std::string xmllintErrors(const std::string& doc) {
  kel_test::TempFolder dir;
  const auto file = dir.Path() / "font.xml";
  readertest::writeFile(file, doc);
  // The exit status is echoed after the merged output, so "0\n" means success with nothing
  // printed. A warning with status 0 still counts as an error, and so does a missing xmllint,
  // since the shell then prints its own message and 127.
  const std::string out = kel_test::RunCommand("xmllint --noout " + file.string() + " 2>&1; echo $?").output;
  return out == "0\n" ? "" : out;
}

TEST(FontResourcesXml, SimpleFontsRecordEncodingDescriptorAndWidths) {
  // Differences count takes codes and names together: 32, space and exclam make 3. A font without
  // Encoding gives type 255 and base -1. In the last row the reals -12.5 and 600.5 do not appear
  // in the XML, so LastChar stays 66 although a single Width is listed.
  const struct {
    const char* font;
    const char* expected;
  } rows[] = {
      {"<< /Type /Font /Subtype /TrueType /BaseFont /Arial /Encoding /WinAnsiEncoding >>",
       "<PDF-resources><Encoding type=\"0\" base=\"2\"></Encoding><FontBase value=\"Arial\" />"
       "<FontDescriptor></FontDescriptor></PDF-resources>"},
      {"<< /Type /Font /Subtype /Type1 /Encoding << /Differences [32 /space /exclam] >> >>",
       "<PDF-resources><Encoding type=\"1\" base=\"-1\"><Differences count=\"3\"><Code "
       "value=\"32\" /><Name value=\"space\" /><Name value=\"exclam\" /></Differences>"
       "</Encoding><FontDescriptor></FontDescriptor></PDF-resources>"},
      {"<< /Type /Font /Subtype /Type1 /FontDescriptor << /FontName /A&B /Flags 32 "
       "/ItalicAngle -12.5 /FontBBox [0 -200 1000 900] /Ascent 900 >> /FirstChar 65 "
       "/LastChar 66 /Widths [500 600.5] >>",
       "<PDF-resources><Encoding type=\"255\" base=\"-1\"></Encoding><FontDescriptor>"
       "<FontName value=\"A&amp;B\" /><Flags value=\"32\" /><FontBBox value0=\"0\" "
       "value1=\"-200\" value2=\"1000\" value3=\"900\" /><Ascent value=\"900\" />"
       "</FontDescriptor><Widths FirstChar=\"65\" LastChar=\"66\"><Width value=\"500\" />"
       "</Widths></PDF-resources>"},
  };
  for (const auto& row : rows) EXPECT_EQ(documentOf({row.font}, false), row.expected);
}

TEST(FontResourcesXml, CompositeFontsRecordCMapAndDescendant) {
  // The descendant's entries are expected inline, without its Type. W keeps its nesting: 1 [500
  // 600] gives widths to CIDs 1 and 2, while 5 7 300 covers the range 5 to 7.
  const std::string doc = documentOf(
      {"<< /Type /Font /Subtype /Type0 /BaseFont /Ming /Encoding /Identity-H "
       "/DescendantFonts [4 0 R] >>",
       "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Ming /CIDSystemInfo << /Registry "
       "(Adobe) /Ordering (Identity) /Supplement 0 >> /DW 1000 /W [1 [500 600] 5 7 300] "
       "/CIDToGIDMap /Identity >>"},
      true);
  EXPECT_EQ(doc,
            "<PDF-resources><Type0 value=\"Ming\"><Encoding name=\"Identity-H\" />"
            "<DescendantFonts><Subtype name=\"CIDFontType2\" /><BaseFont name=\"Ming\" />"
            "<CIDSystemInfo><Registry string=\"Adobe\" /><Ordering string=\"Identity\" />"
            "<Supplement integer=\"0\" /></CIDSystemInfo><DW integer=\"1000\" /><W><Int "
            "value=\"1\" /><Array><Int value=\"500\" /><Int value=\"600\" /></Array><Int "
            "value=\"5\" /><Int value=\"7\" /><Int value=\"300\" /></W><CIDToGIDMap "
            "name=\"Identity\" /></DescendantFonts></Type0></PDF-resources>");
  EXPECT_EQ(xmllintErrors(doc), "");
}

// Names and strings holding control characters and XML's special characters still give a
// document that xmllint reads as well-formed.
TEST(FontResourcesXml, ControlCharactersInNamesKeepTheDocumentWellFormed) {
  // In a PDF name #xx is a byte in hex, so BaseFont is A, 01, B, a quote, a less-than sign and 1F.
  // XML 1.0 cannot hold 01 or 1F even as character references, so they are dropped, while the
  // quote and less-than sign are escaped.
  const std::string doc = documentOf(
      {"<< /Type /Font /Subtype /Type1 /BaseFont /A#01B#22#3C#1F /Encoding << /Differences "
       "[1 /x#02y] >> /FontDescriptor << /FontName /F#07 >> >>"},
      false);
  EXPECT_EQ(doc,
            "<PDF-resources><Encoding type=\"1\" base=\"-1\"><Differences count=\"2\"><Code "
            "value=\"1\" /><Name value=\"xy\" /></Differences></Encoding><FontBase "
            "value=\"AB&quot;&lt;\" /><FontDescriptor><FontName value=\"F\" /></FontDescriptor>"
            "</PDF-resources>");
  EXPECT_EQ(xmllintErrors(doc), "");
}

TEST(FontResourcesXml, AFontThatCannotBeFetchedGivesAnEmptyDocument) {
  // The file ends at object 3, so object 9 does not exist; the next case has an object 3 that is a
  // string.
  EXPECT_EQ(documentOf({"<< /Type /Font >>"}, false, 9), "");
  EXPECT_EQ(documentOf({"(not a dictionary)"}, true), "");
}

TEST(FontResourcesXml, TheFileSitsBesideTheFontWithItsOwnEnding) {
  // The flag picks .enc or .cmap, replacing the whole old ending. The dot in the folder x.d is not
  // taken for one, so abc there just gains .cmap.
  EXPECT_EQ(Lectio::FontResourcesPath(L"/tmp/x/abc.pfb_t1", false), L"/tmp/x/abc.enc");
  EXPECT_EQ(Lectio::FontResourcesPath(L"/tmp/x.d/abc", true), L"/tmp/x.d/abc.cmap");
  EXPECT_EQ(Lectio::FontResourcesPath(L"/tmp/x/abc.ttf", true), L"/tmp/x/abc.cmap");
}

}  // namespace
