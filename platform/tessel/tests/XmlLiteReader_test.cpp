/*
 * Runs CXmlLiteReader over small documents and compares the nodes, attributes, depths and text it
 * reports with literals. A document is loaded first; the reader then moves forward from before the
 * root until a read answers false. Trace turns an element and all below it into one string by
 * recursion, so order and nesting are checked in one comparison, while the other tests step by
 * hand. Refused input must leave a reader on which each move fails.
 */
#include "tessel/XmlLiteReader.h"

#include <gtest/gtest.h>

#include <string>

#include "RefusedXml.h"

namespace {

using XmlUtils::CXmlLiteReader;
using XmlUtils::XmlNodeType;

// Element, its attributes and its child elements, as the object reader of the PDF writer
// walks them.
std::string Trace(CXmlLiteReader& reader) {
  std::string out = reader.GetNameA() + "(";
  if (reader.MoveToFirstAttribute()) {
    do out += reader.GetNameA() + "=" + reader.GetTextA() + ";";
    while (reader.MoveToNextAttribute());
    // The loop leaves the reader on the last attribute; it has to stand on the element again
    // before its depth is taken.
    reader.MoveToElement();
  }
  out += ")[";
  // Taken before the recursion moves the reader. It is the parent's depth: with root at 0, the
  // loop yields Pages, Kids and the others at 1 and ends at root's end tag.
  const int depth = reader.GetDepth();
  while (reader.ReadNextSiblingNode(depth)) out += Trace(reader);
  return out + "]";
}

TEST(XmlLiteReader, WalksChildElementsAndAttributesInOrder) {
  CXmlLiteReader reader;
  ASSERT_TRUE(reader.FromString(
      L"<root num=\"3\" xmlns:k=\"urn:k\" gen=\"0\">\n"
      L"  <Pages type=\"Ref\" gen=\"0\" num=\"3\"/>\n"
      L"  <Kids type=\"Array\"><i num=\"1\"/>text<!-- c --><i num=\"2\"><deep/></i></Kids>\n"
      L"  <Empty type=\"Dict\"></Empty><k:Last/>\n"
      L"</root>"));
  ASSERT_TRUE(reader.ReadNextNode());
  EXPECT_EQ(reader.GetDepth(), 0);
  EXPECT_EQ(Trace(reader),
            "root(num=3;xmlns:k=urn:k;gen=0;)["
            "Pages(type=Ref;gen=0;num=3;)[]"
            "Kids(type=Array;)[i(num=1;)[]i(num=2;)[deep()[]]]"
            "Empty(type=Dict;)[]"
            "k:Last()[]]");
  EXPECT_FALSE(reader.ReadNextNode());
}

TEST(XmlLiteReader, SkipsUnvisitedChildrenWhenStepping) {
  CXmlLiteReader reader;
  ASSERT_TRUE(reader.FromStringA("<r><a><x/><y><z/></y></a><b/></r>"));
  ASSERT_TRUE(reader.ReadNextNode());
  const int depth = reader.GetDepth();
  // The loop never enters a, so the reader itself has to pass over x, y and z; any name from
  // inside would show up between the two letters.
  std::string names;
  while (reader.ReadNextSiblingNode(depth)) names += reader.GetNameA();
  EXPECT_EQ(names, "ab");
}

TEST(XmlLiteReader, ReportsEveryNodeKindWithItsValue) {
  CXmlLiteReader reader;
  ASSERT_TRUE(reader.FromStringA(
      "<?xml version=\"1.0\"?><?pi data?><r a=\"&lt;v&gt;\"> <t>x&amp;y</t><![CDATA[<c>]]>"
      "<!--note--><e/></r>"));
  struct Step {
    XmlNodeType type;
    int depth;
    const char* name;
    const char* value;
  };
  // The XML declaration gives no step, and e, written as an empty tag, gives no end element. Text
  // lies one level below its element: t is at 1, its text at 2, its end tag at 1 again.
  const Step expected[] = {
      {XmlUtils::XmlNodeType_ProcessingInstruction, 0, "pi", "data"},
      {XmlUtils::XmlNodeType_Element, 0, "r", ""},
      {XmlUtils::XmlNodeType_Whitespace, 1, "", " "},
      {XmlUtils::XmlNodeType_Element, 1, "t", ""},
      {XmlUtils::XmlNodeType_Text, 2, "", "x&y"},
      {XmlUtils::XmlNodeType_EndElement, 1, "t", ""},
      {XmlUtils::XmlNodeType_CDATA, 1, "", "<c>"},
      {XmlUtils::XmlNodeType_Comment, 1, "", "note"},
      {XmlUtils::XmlNodeType_Element, 1, "e", ""},
      {XmlUtils::XmlNodeType_EndElement, 0, "r", ""},
  };
  for (const Step& step : expected) {
    SCOPED_TRACE(std::string(step.name) + "/" + step.value);
    XmlNodeType type;
    ASSERT_TRUE(reader.Read(type));
    EXPECT_EQ(type, step.type);
    EXPECT_EQ(reader.GetDepth(), step.depth);
    EXPECT_EQ(reader.GetNameA(), step.name);
    EXPECT_EQ(reader.GetTextA(), step.value);
  }
  XmlNodeType type;
  EXPECT_FALSE(reader.Read(type));
}

TEST(XmlLiteReader, GivesTextAndXmlOfTheCurrentElement) {
  CXmlLiteReader reader;
  ASSERT_TRUE(reader.FromString(L"<r><v>1<b>2</b>3</v><w/><z>9</z></r>"));
  ASSERT_TRUE(reader.ReadNextNode());
  ASSERT_TRUE(reader.ReadNextNode());
  EXPECT_EQ(reader.GetOuterXml(), L"<v>1<b>2</b>3</v>");
  EXPECT_EQ(reader.GetInnerXml(), L"1<b>2</b>3");
  // Joins the text of all levels, 1, 2 and 3, and runs on to v's end tag, so the two XML getters,
  // which stay on v, come first.
  EXPECT_EQ(reader.GetText2(), L"123");
  EXPECT_EQ(reader.GetNodeType(), XmlUtils::XmlNodeType_EndElement);
  ASSERT_TRUE(reader.ReadNextNode());
  EXPECT_TRUE(reader.IsEmptyNode());
  // w has no end tag to run to; a reader that moved here would miss z below.
  EXPECT_EQ(reader.GetText2(), L"");
  ASSERT_TRUE(reader.ReadNextNode());
  EXPECT_EQ(reader.GetNameA(), "z");
}

TEST(XmlLiteReader, RefusesDoctypeEntitiesAndBrokenText) {
  for (const char* input : kRefusedDocuments) {
    SCOPED_TRACE(input);
    CXmlLiteReader reader;
    EXPECT_FALSE(reader.FromStringA(input));
    EXPECT_FALSE(reader.IsValid());
    EXPECT_FALSE(reader.ReadNextNode());
    EXPECT_FALSE(reader.ReadNextSiblingNode(0));
    EXPECT_FALSE(reader.MoveToFirstAttribute());
  }
  CXmlLiteReader missing;
  EXPECT_FALSE(missing.FromFile(L"/nonexistent/tessel.xml"));
}

}  // namespace
