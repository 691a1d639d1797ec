#include "xml/ObjectFromXml.h"

#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "objects/Objects.h"

using namespace Scribo;
using ScriboTest::Serialised;

TEST(ObjectFromXml, BuildsTheValuesTheElementsDescribe) {
  const struct {
    const wchar_t* xml;
    const char* pdf;
  } rows[] = {
      {L"<Catalog num=\"12\" gen=\"0\" type=\"Dict\"><Pages type=\"Ref\" gen=\"0\" num=\"3\">"
       L"</Pages></Catalog>",
       "<<\n/Pages 3 0 R\n>>"},
      {L"<X type=\"Dict\"><A type=\"Array\"><item type=\"Int\" num=\"1\"></item><item "
       L"type=\"Real\" num=\"2.5\"></item><item type=\"Null\"></item></A></X>",
       "<<\n/A [ 1 2.5 null ]\n>>"},
      {L"<X type=\"Dict\"><B type=\"Bool\" num=\"True\"></B><C type=\"Bool\" num=\"true\"></C>"
       L"</X>",
       "<<\n/B false\n/C true\n>>"},
      {L"<X type=\"Dict\"><ID type=\"Binary\" num=\"3\"><i>1</i><i>-1</i><i>127</i></ID></X>",
       "<<\n/ID <01FF7F>\n>>"},
      {L"<X type=\"Dict\"><S type=\"Stream\"></S><N type=\"None\"></N></X>",
       "<<\n/N /None\n>>"},
      {L"<X type=\"Dict\"><R type=\"Ref\" num=\"5\" gen=\"2\"></R></X>", "<<\n/R 5 0 R\n>>"},
      {L"<X type=\"Dict\"><N type=\"Name\" num=\"a\xFF80#23#01\"></N></X>",
       "<<\n/N /a#80#23#01\n>>"},
      {L"<X type=\"Dict\"><T type=\"String\" num=\"caf\xE9\"></T></X>",
       "<<\n/T (\xFE\xFF\\000c\\000a\\000f\\000\\351)\n>>"},
      // DEL is no PDFDocEncoding character: the text goes as UTF-16 like any other.
      {L"<X type=\"Dict\"><T type=\"String\" num=\"a\x7F\"></T></X>",
       "<<\n/T (\xFE\xFF\\000a\\000\\177)\n>>"},
      // Keys that are no XML names come as Entry elements with the key as a name (the
      // dictionary writes its keys sorted).
      {L"<X type=\"Dict\"><Entry key=\"1st\" type=\"Int\" num=\"1\"></Entry><Entry "
       L"key=\"A#20B\" type=\"Int\" num=\"2\"></Entry><Entry key=\"x:y\" type=\"Name\" "
       L"num=\"z\"></Entry><Entry type=\"Int\" num=\"3\"></Entry></X>",
       "<<\n/1st 1\n/A#20B 2\n/Entry 3\n/x:y /z\n>>"},
      // Reals that five decimals would change keep their text; others are written as ever.
      {L"<X type=\"Dict\"><A type=\"Array\"><item type=\"Real\" num=\"0.0000001\"></item>"
       L"<item type=\"Real\" num=\"-0.333333333\"></item><item type=\"Real\" "
       L"num=\"595.276000\"></item><item type=\"Real\" num=\"1e-7\"></item></A></X>",
       "<<\n/A [ 0.0000001 -0.333333333 595.276 0 ]\n>>"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.pdf);
    CDictObject dict;
    EXPECT_TRUE(ReadObjectFromXml(&dict, row.xml));
    EXPECT_EQ(Serialised(&dict), row.pdf);
  }
}

TEST(ObjectFromXml, TheRootGivesTheNumberOnlyWhenItHasOne) {
  CDictObject numbered;
  ASSERT_TRUE(ReadObjectFromXml(&numbered, L"<Page num=\"7\" gen=\"1\" type=\"Dict\"></Page>"));
  EXPECT_EQ(numbered.GetObjId(), 7u);
  EXPECT_EQ(numbered.GetGenNo(), 1u);
  CDictObject plain;
  plain.SetRef(4, 0);
  ASSERT_TRUE(ReadObjectFromXml(&plain, L"<Trailer type=\"Dict\"></Trailer>"));
  EXPECT_EQ(plain.GetObjId(), 4u);
}

TEST(ObjectFromXml, DamagedTextIsRefused) {
  const wchar_t* rows[] = {
      L"<X type=\"Dict\"><A type=\"Int\" num=\"12x\"></A></X>",
      L"<X type=\"Dict\"><A type=\"Int\" num=\"99999999999.5\"></A></X>",
      L"<X type=\"Dict\"><A type=\"Ref\" gen=\"z\" num=\"1\"></A></X>",
      // No object has a negative number or a generation past 65535.
      L"<X type=\"Dict\"><A type=\"Ref\" gen=\"0\" num=\"-5\"></A></X>",
      L"<X type=\"Dict\"><A type=\"Ref\" gen=\"-1\" num=\"5\"></A></X>",
      L"<X type=\"Dict\"><A type=\"Ref\" gen=\"65536\" num=\"5\"></A></X>",
      L"<X type=\"Dict\"><A type=\"Int\"",
      L"",
      // No PDF number is infinite or not a number.
      L"<X type=\"Dict\"><A type=\"Real\" num=\"nan\"></A></X>",
      L"<X type=\"Dict\"><A type=\"Real\" num=\"inf\"></A></X>",
      L"<X type=\"Dict\"><A type=\"Real\" num=\"-infinity\"></A></X>",
      L"<X type=\"Dict\"><A type=\"Real\" num=\"1e999\"></A></X>",
  };
  for (const wchar_t* row : rows) {
    CDictObject dict;
    EXPECT_FALSE(ReadObjectFromXml(&dict, row));
  }
  // A huge byte count the children do not match is refused, and asks for no more than they hold.
  CDictObject dict;
  EXPECT_FALSE(ReadObjectFromXml(
      &dict, L"<X type=\"Dict\"><B type=\"Binary\" num=\"2000000000\"><i>1</i></B></X>"));
  std::wstring deep = L"<X type=\"Dict\">";
  for (int i = 0; i < 300; ++i) deep += L"<A type=\"Array\"><item type=\"Array\">";
  for (int i = 0; i < 300; ++i) deep += L"</item></A>";
  deep += L"</X>";
  CDictObject nested;
  EXPECT_FALSE(ReadObjectFromXml(&nested, deep));
}
