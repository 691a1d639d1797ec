#include "xml/PdfObjectXml.h"

#include <gtest/gtest.h>

#include <string>

#include "ParsedObject.h"
#include "core/PdfArray.h"

TEST(PdfObjectXml, WritesEveryKindAsItsElement) {
  const struct {
    const char* pdf;
    const wchar_t* xml;
  } rows[] = {
      {"<< /Pages 3 0 R /Count 4 >>",
       L"<Catalog num=\"12\" gen=\"0\" type=\"Dict\"><Pages type=\"Ref\" gen=\"0\" num=\"3\">"
       L"</Pages><Count type=\"Int\" num=\"4\"></Count></Catalog>"},
      {"[ true false 2 -0.25 null /N#80#FF#23#01 ]",
       L"<Catalog num=\"12\" gen=\"0\" type=\"Array\"><item type=\"Bool\" num=\"true\"></item>"
       L"<item type=\"Bool\" num=\"false\"></item><item type=\"Int\" num=\"2\"></item>"
       L"<item type=\"Real\" num=\"-0.250000\"></item><item type=\"Null\"></item>"
       L"<item type=\"Name\" num=\"N\xFF80#FF#23#01\"></item></Catalog>"},
      {"[ ] ", L"<Catalog num=\"12\" gen=\"0\" type=\"Array\"></Catalog>"},
      {"<< >>", L"<Catalog num=\"12\" gen=\"0\" type=\"Dict\"></Catalog>"},
      {"(a<b & \"c\")",
       L"<Catalog num=\"12\" gen=\"0\" type=\"String\" num=\"a&lt;b &amp; &quot;c&quot;\">"
       L"</Catalog>"},
      // Text goes as String only when the writer makes its very bytes again: ASCII, and
      // UTF-16BE with its mark for other text. PDFDocEncoding past ASCII, or ASCII in UTF-16,
      // goes as its bytes.
      {"(line\nnext)",
       L"<Catalog num=\"12\" gen=\"0\" type=\"String\" num=\"line&#xA;next\"></Catalog>"},
      {"<FEFF00E9>", L"<Catalog num=\"12\" gen=\"0\" type=\"String\" num=\"\xE9\"></Catalog>"},
      {"(next\351)",
       L"<Catalog num=\"12\" gen=\"0\" type=\"Binary\" num=\"5\"><i>110</i><i>101</i><i>120</i>"
       L"<i>116</i><i>-23</i></Catalog>"},
      {"<FEFF0041>",
       L"<Catalog num=\"12\" gen=\"0\" type=\"Binary\" num=\"4\"><i>-2</i><i>-1</i><i>0</i>"
       L"<i>65</i></Catalog>"},
      // A control character XML cannot carry: the bytes go as Binary.
      {"(a\001)",
       L"<Catalog num=\"12\" gen=\"0\" type=\"Binary\" num=\"2\"><i>97</i><i>1</i></Catalog>"},
      {"<< /ID [ <01FF7F> ] /Info [ <1B> ] >>",
       L"<Catalog num=\"12\" gen=\"0\" type=\"Dict\"><ID type=\"Array\"><item type=\"Binary\" "
       L"num=\"3\"><i>1</i><i>-1</i><i>127</i></item></ID><Info type=\"Array\"><item "
       L"type=\"Binary\" num=\"1\"><i>27</i></item></Info></Catalog>"},
      // Keys that are no XML names go as Entry elements carrying the key as a name.
      {"<< /a#20b 1 /9x 2 /x:y 3 /Sl#2Fash 4 /ok 5 >>",
       L"<Catalog num=\"12\" gen=\"0\" type=\"Dict\"><Entry key=\"a#20b\" type=\"Int\" "
       L"num=\"1\"></Entry><Entry key=\"9x\" type=\"Int\" num=\"2\"></Entry><Entry "
       L"key=\"x:y\" type=\"Int\" num=\"3\"></Entry><Entry key=\"Sl/ash\" type=\"Int\" "
       L"num=\"4\"></Entry><ok type=\"Int\" num=\"5\"></ok></Catalog>"},
      // Six decimals when they keep the value, else the shortest plain decimal that does.
      {"[ 0.0000001 0.5 -1234.1234567 0.12345678901234567 ]",
       L"<Catalog num=\"12\" gen=\"0\" type=\"Array\"><item type=\"Real\" num=\"0.0000001\">"
       L"</item><item type=\"Real\" num=\"0.500000\"></item><item type=\"Real\" "
       L"num=\"-1234.1234567\"></item><item type=\"Real\" num=\"0.12345678901234566\">"
       L"</item></Catalog>"},
      // Integers past 32 bits keep their digits; reals past 10^20 their size.
      {"[ 2147483648 -2147483649 123000000000000000000000000000.0 ]",
       L"<Catalog num=\"12\" gen=\"0\" type=\"Array\"><item type=\"Int\" num=\"2147483648\">"
       L"</item><item type=\"Int\" num=\"-2147483649\"></item><item type=\"Real\" "
       L"num=\"123000000000000003008758808576.000000\"></item></Catalog>"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.pdf);
    ParsedObject object(row.pdf);
    EXPECT_EQ(WriteObjectXml(L"Catalog", object.Get(), 12, 0, false), row.xml);
  }
}

TEST(PdfObjectXml, TopLevelValuesWithoutANumberHaveNoIdentity) {
  ParsedObject object("<< /Size 7 >>");
  EXPECT_EQ(WriteObjectXml(L"Trailer", object.Get(), 0, 0, false),
            L"<Trailer type=\"Dict\"><Size type=\"Int\" num=\"7\"></Size></Trailer>");
  ParsedObject id("<FF00>");
  EXPECT_EQ(WriteObjectXml(L"ID", id.Get(), 0, 0, true),
            L"<ID type=\"Binary\" num=\"2\"><i>-1</i><i>0</i></ID>");
}

// As deep as the parser reads, nesting is written whole; deeper, it is cut off as Null.
TEST(PdfObjectXml, DeepNestingIsCutOff) {
  std::string deep;
  for (int i = 0; i < 499; ++i) deep += "[ ";
  for (int i = 0; i < 499; ++i) deep += "] ";
  ParsedObject parsed(deep);
  std::wstring xml = WriteObjectXml(L"Page", parsed.Get(), 0, 0, false);
  EXPECT_EQ(xml.find(L"type=\"Null\""), std::wstring::npos);
  size_t arrays = 0;
  for (size_t at = xml.find(L"\"Array\""); at != std::wstring::npos; at = xml.find(L"\"Array\"", at + 1))
    ++arrays;
  EXPECT_EQ(arrays, 499u);

  PdfObject built;
  built.initArray(nullptr);
  for (int i = 0; i < kMaxObjectXmlDepth + 10; ++i) {
    PdfObject outer;
    outer.initArray(nullptr);
    outer.getArray()->add(&built);
    built = outer;
  }
  xml = WriteObjectXml(L"Page", built, 0, 0, false);
  EXPECT_NE(xml.find(L"type=\"Null\""), std::wstring::npos);
  built.free();
}
