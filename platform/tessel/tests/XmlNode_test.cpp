/*
 * Parses documents from wide text, UTF-8 bytes and files, and compares what CXmlNode and CXmlNodes
 * give back with literals: names, attributes, text, child lookups, numbers and serialised XML.
 * Nodes are handles reached from a parsed root through ReadNode or GetNodes, and a handle keeps
 * its document alive after the root is gone. A failed parse or lookup gives a node whose IsValid
 * is false. Lookups of absent or unreadable values give the caller's default.
 */
#include "tessel/LocaleFreeText.h"
#include "tessel/Xml.h"

#include <gtest/gtest.h>

#include <kel_test/HostLocale.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "RefusedXml.h"

namespace {

using XmlUtils::CXmlNode;
using XmlUtils::CXmlNodes;

TEST(XmlNode, RefusesDoctypeEntitiesAndBrokenText) {
  for (const char* input : kRefusedDocuments) {
    SCOPED_TRACE(input);
    CXmlNode wide, narrow;
    std::string text(input);
    EXPECT_FALSE(wide.FromXmlString(std::wstring(text.begin(), text.end())));
    EXPECT_FALSE(wide.IsValid());
    EXPECT_FALSE(narrow.FromXmlStringA(text));
    EXPECT_FALSE(narrow.IsValid());
    EXPECT_EQ(narrow.GetName(), L"");
    EXPECT_FALSE(narrow.ReadNode(L"a").IsValid());
  }
}

TEST(XmlNode, KeepsWhiteSpaceInText) {
  CXmlNode root;
  ASSERT_TRUE(root.FromXmlString(L"<r>  <b> x\ty </b>\n<c><![CDATA[ <&> ]]></c></r>"));
  // GetText joins only the element's own text: the two spaces before b and the line feed before c.
  // GetTextExt below also takes in the text of b and c, in document order.
  EXPECT_EQ(root.GetText(), L"  \n");
  EXPECT_EQ(root.ReadNode(L"b").GetText(), L" x\ty ");
  EXPECT_EQ(root.ReadNode(L"c").GetText(), L" <&> ");
  EXPECT_EQ(root.GetTextExt(), L"   x\ty \n <&> ");
}

TEST(XmlNode, ListsNamespaceDeclarationsAmongAttributesInWrittenOrder) {
  CXmlNode root;
  ASSERT_TRUE(root.FromXmlString(
      L"<p:r a=\"1\" xmlns:p=\"urn:p\" p:b=\"2\" xmlns=\"urn:d\" xml:lang=\"en\"/>"));
  std::vector<std::wstring> names, values;
  ASSERT_TRUE(root.ReadAllAttributes(names, values));
  // libxml2 keeps namespace declarations apart from attributes, so the written order across both
  // kinds survives only if it is recorded during the parse.
  EXPECT_EQ(names, (std::vector<std::wstring>{L"a", L"xmlns:p", L"p:b", L"xmlns", L"xml:lang"}));
  EXPECT_EQ(values, (std::vector<std::wstring>{L"1", L"urn:p", L"2", L"urn:d", L"en"}));
  EXPECT_EQ(root.GetAttribute(L"xmlns:p"), L"urn:p");
  EXPECT_EQ(root.GetAttribute(L"xmlns"), L"urn:d");
  EXPECT_EQ(root.GetAttribute(L"p:b"), L"2");
  // The prefix is part of the name here: p:b is not found as b.
  EXPECT_EQ(root.GetAttribute(L"b"), L"");
}

TEST(XmlNode, GetXmlCarriesOnlyTheElementsOwnDeclarations) {
  CXmlNode root;
  ASSERT_TRUE(root.FromXmlString(
      L"<r xmlns=\"urn:r\" xmlns:x=\"urn:x\"><x:c a=\"1&amp;&lt;&quot;\" xmlns:y=\"urn:y\">"
      L"t&gt;\u00e9<y:d/></x:c></r>"));
  CXmlNode child = root.ReadNode(L"x:c");
  ASSERT_TRUE(child.IsValid());
  // The declarations come first, although a was written before xmlns:y. The prefix x and the
  // default namespace belong to r and are left out.
  EXPECT_EQ(child.GetXml(),
            L"<x:c xmlns:y=\"urn:y\" a=\"1&amp;&lt;&quot;\">t&gt;\u00e9<y:d/></x:c>");
  EXPECT_EQ(child.GetXmlA(),
            "<x:c xmlns:y=\"urn:y\" a=\"1&amp;&lt;&quot;\">t&gt;\xC3\xA9<y:d/></x:c>");
  // The output parses again as the same element.
  CXmlNode again;
  // The child's XML uses x without declaring it, so a wrapper element declares it for the second
  // parse.
  ASSERT_TRUE(again.FromXmlStringA("<w xmlns:x=\"urn:x\">" + child.GetXmlA() + "</w>"));
  EXPECT_EQ(again.ReadNode(L"x:c").GetAttribute(L"a"), L"1&<\"");
}

TEST(XmlNode, MatchesChildNamesExactlyOrByLocalName) {
  CXmlNode root;
  ASSERT_TRUE(
      root.FromXmlString(L"<r xmlns:a=\"urn:a\"><a:x n=\"1\"/><x n=\"2\"/><!-- c --><a:x "
                         L"n=\"3\"/>text<y n=\"4\"/></r>"));
  // ReadNode compares the whole written name, so x passes over a:x and finds number 2.
  // ReadNodeNoNS compares the part after the colon and stops at the first child, number 1.
  EXPECT_EQ(root.ReadNode(L"x").GetAttribute(L"n"), L"2");
  EXPECT_EQ(root.ReadNode(L"a:x").GetAttribute(L"n"), L"1");
  EXPECT_EQ(root.ReadNodeNoNS(L"x").GetAttribute(L"n"), L"1");
  EXPECT_FALSE(root.ReadNode(L"X").IsValid());
  EXPECT_FALSE(root.ReadNode(L"b:x").IsValid());

  struct {
    const wchar_t* name;
    std::vector<std::wstring> numbers;
  } cases[] = {
      {L"*", {L"1", L"2", L"3", L"4"}}, {L"a:x", {L"1", L"3"}}, {L"x", {L"2"}}, {L"z", {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::wstring(c.name).size());
    CXmlNodes nodes;
    // GetNodes answers whether it found anything, so an empty list goes with false. The star
    // matches the four elements but neither the comment nor the text.
    EXPECT_EQ(root.GetNodes(c.name, nodes), !c.numbers.empty());
    std::vector<std::wstring> numbers;
    for (int i = 0; i < nodes.GetCount(); ++i) numbers.push_back(nodes[i].GetAttribute(L"n"));
    EXPECT_EQ(numbers, c.numbers);
  }
  CXmlNode out;
  CXmlNodes all = root.GetNodes(L"*");
  // Four children take the indexes 0 to 3, so 4 is the first one past the end.
  EXPECT_FALSE(all.GetAt(4, out));
  EXPECT_FALSE(out.IsValid());
}

TEST(XmlNode, ReadsNumbersWithDefaults) {
  CXmlNode root;
  ASSERT_TRUE(root.FromXmlString(
      L"<r a=\"42\" b=\" -7 \" c=\"x1\" d=\"99999999999\" e=\"\" f=\"2.5\" t=\"true\">"
      L"<index>3</index><bad>3x</bad><name>n</name></r>"));
  // The whole value has to be a number that fits an int, with white space around it allowed: " -7
  // " gives -7. Trailing or leading letters, a fraction, an empty value, 99999999999 and the
  // absent g all give the default.
  struct {
    const wchar_t* name;
    int expected;
  } ints[] = {{L"a", 42}, {L"b", -7}, {L"c", -1}, {L"d", -1}, {L"e", -1}, {L"f", -1}, {L"g", -1}};
  for (const auto& c : ints) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(root.ReadAttributeInt(c.name, -1), c.expected);
  }
  EXPECT_DOUBLE_EQ(root.GetAttributeDouble(L"f", 0), 2.5);
  // Numbers that are not numbers give the default.
  CXmlNode odd;
  // The C function strtod would take the first four as not-a-number, infinities and 16, and 1e999
  // as infinity, so its result alone can't decide what counts as a number.
  ASSERT_TRUE(odd.FromXmlString(L"<r n=\"nan\" i=\"inf\" m=\"-infinity\" h=\"0x10\" e=\"1e999\"/>"));
  for (const wchar_t* name : {L"n", L"i", L"m", L"h", L"e"}) {
    SCOPED_TRACE(testing::Message() << name);
    EXPECT_EQ(odd.GetAttributeDouble(name, -3), -3);
  }
  EXPECT_TRUE(root.GetAttributeBool(L"t"));
  EXPECT_EQ(root.GetAttribute(L"missing", L"dflt"), L"dflt");
  // The ReadValue methods take the text of the named child element, not an attribute.
  EXPECT_EQ(root.ReadValueInt(L"index", -1), 3);
  EXPECT_EQ(root.ReadValueInt(L"bad", -1), -1);
  EXPECT_EQ(root.ReadValueInt(L"none", -1), -1);
  EXPECT_EQ(root.ReadValueString(L"name", L"d"), L"n");
  EXPECT_EQ(root.ReadValueString(L"none", L"d"), L"d");
}

TEST(XmlNode, HandlesKeepTheirDocumentAlive) {
  // Declared outside the block so that it outlives root and copy; after the block it is the only
  // handle left on the first document.
  CXmlNode child;
  {
    CXmlNode root;
    ASSERT_TRUE(root.FromXmlString(L"<r><c a=\"v\">t</c></r>"));
    CXmlNode copy = root;
    child = copy.ReadNode(L"c");
    root.FromXmlString(L"<other/>");  // re-parsing one handle leaves the copies alone
    EXPECT_EQ(copy.GetName(), L"r");
  }
  EXPECT_EQ(child.GetAttribute(L"a"), L"v");
  EXPECT_EQ(child.GetText(), L"t");
}

TEST(XmlNode, ReadsFilesInUtf16AndWideTextWithForeignDeclaration) {
  const std::string path = std::string(KEL_BINARY_DIR) + "/tessel_xml_utf16.xml";
  {
    std::ofstream out(path, std::ios::binary);
    const std::u16string text = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r>\u00e9\u4e2d</r>";
    // The mark FF FE announces little-endian order, so the loop below writes the low byte of each
    // unit first: U+4E2D goes out as 2D 4E.
    out.write("\xFF\xFE", 2);
    for (char16_t unit : text)
      out.put(static_cast<char>(unit & 0xFF)).put(static_cast<char>(unit >> 8));
  }
  CXmlNode fromFile;
  ASSERT_TRUE(fromFile.FromXmlFile(std::wstring(path.begin(), path.end())));
  EXPECT_EQ(fromFile.GetText(), L"\u00e9\u4e2d");
  std::remove(path.c_str());

  CXmlNode wide;
  // Wide text is already decoded, so the encoding it declares must not be applied to it. U+1F600
  // lies beyond 16 bits and checks that such characters survive.
  ASSERT_TRUE(wide.FromXmlString(L"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r>\U0001F600</r>"));
  EXPECT_EQ(wide.GetText(), L"\U0001F600");
  EXPECT_FALSE(CXmlNode().FromXmlFile(L"/nonexistent/tessel.xml"));
}

TEST(XmlNode, ConvertsFileContentToUtf8) {
  // The UTF-16 cases pass their length, since the zero bytes would otherwise end the literal: 2
  // bytes of mark and 4 units make 10. The mark itself does not appear in the result.
  struct {
    std::string bytes;
    std::string utf8;
  } cases[] = {
      {"\xEF\xBB\xBF<a>\xC3\xA9</a>", "<a>\xC3\xA9</a>"},
      {std::string("\xFF\xFE<\0a\0>\0\xE9\0", 10), "<a>\xC3\xA9"},
      {std::string("\xFE\xFF\0<\0a\0>\0\xE9", 10), "<a>\xC3\xA9"},
      {"<a/>", "<a/>"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(XmlUtils::GetUtf8FromFileContent(
                  reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size()),
              c.utf8);
  }
}

// Under a host's locale U+2003 and U+3000 are white space too; values read as in C.
TEST(XmlNode, ReadsValuesAsInCUnderEveryHostLocale) {
  // All four values go into one string, so a locale that changes any of them changes the answer.
  kel_test::ExpectSameUnderHostLocales([] {
    CXmlNode root;
    if (!root.FromXmlString(L"<r a=\"5\u2003\" b=\"\u30007\" t=\"true\u2003\" f=\"2.5\u3000\"/>"))
      return std::string("not read");
    return std::to_string(root.ReadAttributeInt(L"a", -1)) + " " +
           std::to_string(root.ReadAttributeInt(L"b", -1)) + " " +
           std::to_string(root.GetAttributeBool(L"t", false)) + " " +
           NSLocaleFree::FormatShortest(root.GetAttributeDouble(L"f", -1));
  });
}

}  // namespace
