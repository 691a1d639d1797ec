#include "content/zx/ZxDoc.h"

#include <kel_test/CostGrowth.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Parses from a heap block of exactly the text's size, so that a read past the end
// is a sanitizer report rather than a read of the string's NUL.
std::unique_ptr<ZxDoc> parse(const std::string& text) {
  std::vector<char> bytes(text.begin(), text.end());
  // Empty text is passed as a null pointer with length 0, so that case is covered too.
  return std::unique_ptr<ZxDoc>(
      ZxDoc::fromBuffer(bytes.empty() ? nullptr : bytes.data(), static_cast<int>(bytes.size())));
}

bool appendTo(void* stream, const char* bytes, int length) {
  static_cast<std::string*>(stream)->append(bytes, length);
  return true;
}

// Collects the pieces of all callback calls; appendTo never stops, so write() must answer true.
std::string written(ZxNode* node) {
  std::string out;
  EXPECT_TRUE(node->write(appendTo, &out));
  return out;
}

// Reads up to the first NUL only; the NUL test therefore goes by length instead.
std::string data(ZxNode* node) {
  return node && node->isCharData() ? static_cast<ZxCharData*>(node)->getData()->cstr() : "<none>";
}

std::string attr(ZxElement* element, const char* name) {
  ZxAttribute* a = element->findAttr(name);
  return a ? std::string(a->getValue()->cstr(), a->getValue()->length()) : "<none>";
}

// Follows the first element child at each level, which is the full depth only for a tree that is a
// single chain.
int depthOf(ZxNode* node) {
  int depth = 0;
  for (ZxElement* e = node->findFirstElement(); e; e = e->findFirstElement()) ++depth;
  return depth;
}

// XFA packets are outside bytes: parsing and writing them back cost in proportion.
TEST(ZxDoc, ParsingAndWritingCostLinearTimeAndMemory) {
  using kel_test::Repeated;
  // The text is built when n is given, outside the innermost function, so that one does nothing
  // but parse, write and free the tree.
  const auto packet = [](std::string head, std::string piece, std::string tail) {
    return [=](size_t n) {
      return [text = head + Repeated(piece, n) + tail] {
        std::unique_ptr<ZxDoc> doc = parse(text);
        if (doc) written(doc.get());
      };
    };
  };
  // Each piece stresses another loop. The attributes all share one name, so they fall on one key
  // of the table; the nested elements pass the depth limit already at the smallest size, and the
  // rest is skipped.
  kel_test::ExpectLinearGrowth({
      {"many tiny elements", packet("<r>", "<e a='1'/>", "</r>"), 1 << 10, 1 << 20, true},
      {"many references", packet("<r a='", "&amp;&#x41;", "'>x</r>"), 1 << 10, 1 << 21, true},
      {"long text", packet("<r>", "a&lt;", "</r>"), 1 << 10, 1 << 21, true},
      {"many text pieces", packet("<r>", "a<![CDATA[b]]>", "</r>"), 1 << 10, 1 << 20, true},
      {"many attributes", packet("<r ", "a='1' ", "/>"), 1 << 10, 1 << 20, true},
      {"deep nesting", packet("", "<e>", ""), 1 << 10, 1 << 20, true},
  });
}

TEST(ZxDoc, ReadsDeclarationDocumentTypeAndRootAfterLeadingSpace) {
  // The quoted "a>b" and the "]>" inside the entity value would each end the document type too
  // early if quotes were not tracked, and the root would then not be found.
  auto doc = parse(
      " \n<?xml version='1.1' encoding=\"UTF-8\" standalone=\"yes\"?>\n<!-- c -->"
      "<!DOCTYPE xdp SYSTEM \"a>b\" [<!ENTITY x \"]>\">]>\n<?pi some text?><xdp a='1'/>");
  ASSERT_TRUE(doc);
  ASSERT_TRUE(doc->getXMLDecl());
  EXPECT_STREQ(doc->getXMLDecl()->getVersion()->cstr(), "1.1");
  EXPECT_STREQ(doc->getXMLDecl()->getEncoding()->cstr(), "UTF-8");
  EXPECT_TRUE(doc->getXMLDecl()->isStandalone());
  ASSERT_TRUE(doc->getDocTypeDecl());
  EXPECT_STREQ(doc->getDocTypeDecl()->getName()->cstr(), "xdp");
  ASSERT_TRUE(doc->getRoot());
  EXPECT_STREQ(doc->getRoot()->getType()->cstr(), "xdp");
  EXPECT_EQ(attr(doc->getRoot(), "a"), "1");
  // The layout is the writer's: one node a line, double quotes throughout, and the document type
  // cut down to its name.
  EXPECT_EQ(written(doc.get()),
            "<?xml version=\"1.1\" encoding=\"UTF-8\" standlone=\"yes\"?>\n<!-- c -->\n"
            "<!DOCTYPE xdp>\n<?pi some text?>\n<xdp a=\"1\"/>\n");
}

TEST(ZxDoc, DeclarationDefaults) {
  struct Case {
    const char* text;
    const char* version;
  } cases[] = {{"<?xml?><r/>", "1.0"}, {"<?xml version?><r/>", "1.0"}, {"<?xml version= ?><r/>", ""}};
  // With no version, or a version without "=", the default "1.0" holds. With "=" but no quoted
  // value the version is empty, as parseQuotedString finds no quote.
  for (const Case& c : cases) {
    auto doc = parse(c.text);
    ASSERT_TRUE(doc && doc->getXMLDecl()) << c.text;
    EXPECT_STREQ(doc->getXMLDecl()->getVersion()->cstr(), c.version) << c.text;
    EXPECT_FALSE(doc->getXMLDecl()->getEncoding()) << c.text;
    EXPECT_FALSE(doc->getXMLDecl()->isStandalone()) << c.text;
  }
}

TEST(ZxDoc, AttributeReferencesDecodeOnlyPredefinedEntitiesAndCodes) {
  // 65 and 0x42 are "A" and "B". The last reference of w has no ";" and ends at the closing quote,
  // yet still decodes.
  auto doc = parse("<r v=\"&lt;&#65;&#x42;&nbsp;\" w='a\"b&quot;&apos;&amp' x=\"&#x;&#99999999999;.\"/>");
  ASSERT_TRUE(doc);
  EXPECT_EQ(attr(doc->getRoot(), "v"), "<AB&nbsp;");
  EXPECT_EQ(attr(doc->getRoot(), "w"), "a\"b\"'&");
  // No digits: kept as written; a code too large for any UTF-8 form: dropped.
  EXPECT_EQ(attr(doc->getRoot(), "x"), "&#x;.");
  EXPECT_EQ(attr(doc->getRoot(), "y"), "<none>");
}

TEST(ZxDoc, TextAndCdataAreSeparateChildren) {
  // "&amp;" is decoded in the text but kept in the CDATA section. The two stay separate nodes so
  // that the writer can restore each in its own form.
  auto doc = parse("<r>1&amp;2<![CDATA[<b>&amp;]]></r>");
  ASSERT_TRUE(doc);
  ZxNode* first = doc->getRoot()->getFirstChild();
  ASSERT_TRUE(first && first->isCharData());
  EXPECT_TRUE(static_cast<ZxCharData*>(first)->isParsed());
  EXPECT_EQ(data(first), "1&2");
  ZxNode* second = first->getNextChild();
  ASSERT_TRUE(second && second->isCharData());
  EXPECT_FALSE(static_cast<ZxCharData*>(second)->isParsed());
  EXPECT_EQ(data(second), "<b>&amp;");
  EXPECT_FALSE(second->getNextChild());
  EXPECT_EQ(written(doc->getRoot()), "<r>1&amp;2<![CDATA[<b>&amp;]]></r>");
}

TEST(ZxDoc, DocumentsWithoutRootElementFail) {
  // In each of these the parser either consumes everything as declaration, comment or the like, or
  // stops at a byte that is not "<".
  for (const char* text : {"", "   ", "<!-- only a comment -->", "<?xml version=\"1.0\"?>",
                           "<?pi?>", "text", "<!DOCTYPE x>"})
    EXPECT_FALSE(parse(text)) << text;
}

TEST(ZxDoc, ClosingTagIsRecognisedByItsPrefix) {
  // "</ab>" begins with "</a", so it closes the a element. The remaining "b>" is then read as text
  // of r, together with "tail".
  auto doc = parse("<r><a>x</ab>tail</r>");
  ASSERT_TRUE(doc);
  ZxElement* a = doc->getRoot()->findFirstChildElement("a");
  ASSERT_TRUE(a);
  EXPECT_EQ(data(a->getFirstChild()), "x");
  EXPECT_EQ(data(a->getNextChild()), "b>tail");
}

TEST(ZxDoc, ChildrenKeepDocumentOrderAndFindFirstOfType) {
  auto doc = parse("<r><a n='1'/><!--c--><b/><a n='2'/><?p t?></r>");
  ASSERT_TRUE(doc);
  ZxElement* r = doc->getRoot();
  EXPECT_EQ(attr(r->findFirstChildElement("a"), "n"), "1");
  EXPECT_TRUE(r->findFirstChildElement("b"));
  // The comment holds the text "c", but only an element's type counts for the lookup.
  EXPECT_FALSE(r->findFirstChildElement("c"));
  std::string kinds;
  for (ZxNode* n = r->getFirstChild(); n; n = n->getNextChild()) {
    EXPECT_EQ(n->getParent(), r);
    kinds += n->isElement() ? 'e' : n->isComment() ? 'c' : n->isPI() ? 'p' : '?';
  }
  EXPECT_EQ(kinds, "eceep");
}

// Covers one to six bytes. 0x3ffffff is the largest code of the five-byte form and 0x7fffffff the
// largest an int can hold; a negative code leaves the string empty.
TEST(ZxDoc, CodePointsBecomeUtf8OfEveryLength) {
  struct Case {
    int code;
    std::vector<unsigned char> bytes;
  } cases[] = {{0x41, {0x41}},
               {0xe9, {0xc3, 0xa9}},
               {0x20ac, {0xe2, 0x82, 0xac}},
               {0x10ffff, {0xf4, 0x8f, 0xbf, 0xbf}},
               {0x3ffffff, {0xfb, 0xbf, 0xbf, 0xbf, 0xbf}},
               {0x7fffffff, {0xfd, 0xbf, 0xbf, 0xbf, 0xbf, 0xbf}},
               {-1, {}}};
  for (const Case& c : cases) {
    GString out;
    appendUTF8(&out, c.code);
    EXPECT_EQ(std::vector<unsigned char>(out.cstr(), out.cstr() + out.length()), c.bytes) << c.code;
  }
  // The second reference has no ";": its digits end at "<", and the code is exactly the largest
  // one still accepted.
  auto doc = parse("<r>&#x10FFFF;&#2147483647</r>");
  ASSERT_TRUE(doc);
  EXPECT_EQ(data(doc->getRoot()->getFirstChild()),
            "\xf4\x8f\xbf\xbf\xfd\xbf\xbf\xbf\xbf\xbf");
}

TEST(ZxDoc, DeclaredEntitiesAreNeverExpanded) {
  std::string laughs = "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\">";
  for (int i = 1; i < 10; ++i)
    laughs += "<!ENTITY " + std::string(1, 'a' + i) + " \"" +
              std::string(10, '&') + "\">";  // placeholder bodies; never read
  // "j" is the last of the ten declared names. Since the subset is skipped unread, both it and "a"
  // are unknown entities and stay as written.
  laughs += "]><r x='&j;'>&j;&a;</r>";
  auto doc = parse(laughs);
  ASSERT_TRUE(doc);
  EXPECT_EQ(attr(doc->getRoot(), "x"), "&j;");
  EXPECT_EQ(data(doc->getRoot()->getFirstChild()), "&j;&a;");
}

TEST(ZxDoc, DeepNestingStopsAtTheDepthLimit) {
  std::string deep;
  // Nothing is closed, so the tree consists only of elements cut off by the limit. Unbounded
  // recursion at this depth could exhaust the stack.
  for (int i = 0; i < 200000; ++i) deep += "<a x='1'>";
  auto doc = parse(deep);
  ASSERT_TRUE(doc);
  EXPECT_EQ(depthOf(doc.get()), kZxMaxDepth);
  std::string out;
  EXPECT_TRUE(doc->write(appendTo, &out));

  std::string closed;
  // Exactly 256 levels, all closed, must fit: the limit refuses level 257, not 256.
  for (int i = 0; i < kZxMaxDepth; ++i) closed += "<a>";
  for (int i = 0; i < kZxMaxDepth; ++i) closed += "</a>";
  auto exact = parse(closed);
  ASSERT_TRUE(exact);
  EXPECT_EQ(depthOf(exact.get()), kZxMaxDepth);
}

TEST(ZxDoc, EveryPrefixOfADocumentParsesInsideItsBuffer) {
  const std::string text =
      "<?xml version=\"1.0\" encoding='x'?><!DOCTYPE d [<!x '[]'>]><!--m--><?p q?>"
      "<d a=\"&lt;&#x4a;&#74\" b='&zz'><e>t&amp;&#1;x<![CDATA[c]]><!--k--><?r s?></e></d>";
  int roots = 0;
  // Each prefix gets its own block, so a lookahead that crosses the cut is caught wherever it
  // falls: inside a tag, a reference, a quoted value or a terminator.
  for (size_t n = 0; n <= text.size(); ++n) {
    auto doc = parse(text.substr(0, n));
    if (doc) {
      ++roots;
      std::string out;
      EXPECT_TRUE(doc->write(appendTo, &out));
    }
  }
  // Short prefixes have no root and give null; this makes sure that the loop also reached the ones
  // that do.
  EXPECT_GT(roots, 0);
  EXPECT_TRUE(parse(text));
}

TEST(ZxDoc, UnterminatedConstructsRunToTheEnd) {
  auto comment = parse("<r>a<!-- never closed");
  ASSERT_TRUE(comment);
  EXPECT_EQ(data(comment->getRoot()->getFirstChild()), "a");
  // The open comment leaves no node behind, whereas the open CDATA section and attribute value
  // below keep what was read.
  EXPECT_FALSE(comment->getRoot()->getFirstChild()->getNextChild());

  auto cdata = parse("<r><![CDATA[open");
  ASSERT_TRUE(cdata);
  EXPECT_EQ(data(cdata->getRoot()->getFirstChild()), "open");

  auto value = parse("<r a='open");
  ASSERT_TRUE(value);
  EXPECT_EQ(attr(value->getRoot(), "a"), "open");
}

TEST(ZxDoc, NulBytesAreData) {
  // The length is given because the literal holds NULs: 20 bytes, of which the 8th and the 14th
  // are NUL. A strlen would cut the text after "x".
  const std::string text("<r a='x\0&y'>p\0&q</r>", 20);
  auto doc = parse(text);
  ASSERT_TRUE(doc);
  EXPECT_EQ(attr(doc->getRoot(), "a"), std::string("x\0&y", 4));
  const GString* text0 = static_cast<ZxCharData*>(doc->getRoot()->getFirstChild())->getData();
  EXPECT_EQ(std::string(text0->cstr(), text0->length()), std::string("p\0&q", 4));
}

TEST(ZxDoc, WriterEscapesAndStopsWhenAsked) {
  auto doc = parse("<r q='a&quot;&lt;&amp;&gt;'>x&lt;y<e/></r>");
  ASSERT_TRUE(doc);
  EXPECT_EQ(written(doc->getRoot()), "<r q=\"a&quot;&lt;&amp;&gt;\">x&lt;y<e/></r>");
  int calls = 0;
  // Answers true on the first call and false on the second. The first is the start tag of r, the
  // second its text, so neither e nor the closing tag may be written.
  auto stopAtSecond = [](void* stream, const char*, int) { return ++*static_cast<int*>(stream) < 2; };
  EXPECT_FALSE(doc->write(stopAtSecond, &calls));
  EXPECT_EQ(calls, 2);
}

TEST(ZxDoc, DuplicateAttributesAreAllKeptAndTheLastIsFound) {
  auto doc = parse("<r a='1' b='2' a='3'/>");
  ASSERT_TRUE(doc);
  EXPECT_EQ(attr(doc->getRoot(), "a"), "3");
  std::string order;
  // The chain keeps all three in document order, even though findAttr can reach only the later
  // "a".
  for (ZxAttribute* a = doc->getRoot()->getFirstAttr(); a; a = a->getNextAttr())
    order += std::string(a->getName()->cstr()) + a->getValue()->cstr();
  EXPECT_EQ(order, "a1b2a3");
}

TEST(ZxDoc, TheLastOfTwoEqualAttributesIsFoundAmongManyOthers) {
  // Six other names follow the pair, so the later x must still win once the table holds more
  // entries.
  auto doc = parse("<e x='old' x='new' a='1' b='2' c='3' d='4' f='5' g='6'/>");
  ASSERT_TRUE(doc);
  EXPECT_EQ(attr(doc->getRoot(), "x"), "new");
  EXPECT_EQ(attr(doc->getRoot(), "g"), "6");
}

}  // namespace
