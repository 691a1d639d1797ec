// GetRootChildren against one parse of the whole document: the same answer and the same
// children, on documents made from a seed with every kind of markup around and inside the
// children, whole and damaged.
#include "tessel/XmlRootChildren.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "RefusedXml.h"

namespace {

using XmlUtils::CXmlNode;
using XmlUtils::CXmlNodes;

// A child copied out as plain strings, so that nodes from two separate parses can be compared by
// value.
struct Child {
  std::string name, text, xml;
  bool operator==(const Child& other) const {
    return name == other.name && text == other.text && xml == other.xml;
  }
};

std::vector<Child> Described(const CXmlNodes& nodes) {
  std::vector<Child> children;
  for (int i = 0; i < nodes.GetCount(); ++i)
    children.push_back({nodes[i].GetNameA(), nodes[i].GetTextA(), nodes[i].GetXmlA()});
  return children;
}

// The answer of one parse of the whole document.
bool ParsedWhole(const std::string& document, std::vector<Child>& children) {
  CXmlNode root;
  CXmlNodes nodes;
  // On refusal children stays as it was, which for the caller below means empty.
  if (!root.FromXmlStringA(document)) return false;
  root.GetChilds(nodes);
  children = Described(nodes);
  return true;
}

// Refused documents are compared too: both ways must answer false, and then neither may give
// children. A failed ASSERT leaves only this function, so the calling test goes on with its next
// document.
void ExpectSameAsWhole(const std::string& document) {
  std::vector<Child> expected, got;
  const bool whole = ParsedWhole(document, expected);
  CXmlNodes nodes;
  ASSERT_EQ(XmlUtils::GetRootChildren(document.data(), document.size(), nodes), whole);
  got = Described(nodes);
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expected[i]) << "child " << i;
}

// Makes documents from one seeded generator that all methods draw from. A failing seed can be run
// again, but adding or moving a draw changes everything made after it.
class DocumentMaker {
 public:
  explicit DocumentMaker(unsigned seed) : random_(seed) {}

  std::string Document() {
    // Repeated choices weigh the draw: a byte-order mark comes in about one document of three.
    std::string text = Pick({"", "", "\xEF\xBB\xBF"});
    // Handed on to ChildElement, which must write the accented letter as the single byte E9 here
    // and as C3 A9 otherwise, to match the declaration.
    const bool latin1 = Below(4) == 0;
    text += latin1 ? "<?xml version='1.0' encoding='ISO-8859-1'?>"
                   : Pick({"", "<?xml version=\"1.0\"?>", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"});
    // The second root has a > inside an attribute value, so its start tag does not end at the
    // first one.
    static const char* const kRoots[][2] = {{"<Settings>", "</Settings>"},
                                            {"<r a=\"x>y\" xmlns:p='urn:p'>", "</r>"},
                                            {"<p:r xmlns:p=\"urn:p\">", "</p:r>"}};
    const auto& root = kRoots[Below(3)];
    text += Misc() + root[0];
    const size_t count = Below(1800);  // up to a few slices
    for (size_t i = 0; i < count; ++i) text += Between() + ChildElement(i, latin1);
    return text + Between() + root[1] + Misc();
  }

  // One byte cut, dropped or put in: the damage a file takes.
  std::string Damaged(std::string text) {
    const size_t at = Below(text.size());
    switch (Below(4)) {
      // A cut at 0 leaves an empty document, which is compared like the others.
      case 0: return text.substr(0, at);
      case 1: return text.erase(at, 1);
      case 2: return text.insert(at, 1, "<>/\"'&-]"[Below(8)]);
      default: return text.insert(at, "</x>");
    }
  }

  // A bound of 0 gives 0 instead of a division by zero.
  size_t Below(size_t bound) { return bound == 0 ? 0 : random_() % bound; }

 private:
  std::string Pick(std::initializer_list<const char*> choices) {
    return *(choices.begin() + Below(choices.size()));
  }
  // Only markup that may stand outside the root, where text would be an error. The tags inside the
  // comment and the instruction are not elements.
  std::string Misc() { return Pick({"", "\n", "<!-- <a> -->", "<?pi <b>?>", " \t"}); }
  std::string Between() { return Pick({"", "", "", "\n  ", "text &amp; &#x41;", "<!--c-->", "<?p?>"}); }

  std::string ChildElement(size_t i, bool latin1) {
    // The running number makes names unique, so a child lost, doubled or out of order shows in the
    // comparison.
    const std::string name = (Below(10) == 0 ? "p:k" : "k") + std::to_string(i);
    switch (Below(6)) {
      case 0: return "<" + name + "/>";
      case 1: return "<" + name + " a='1>2' b=\"/\"/>";
      case 2:
        // The CDATA section holds this child's own end tag, and the comment and the instruction
        // hold start tags. Counting tags without regard to these sections would end the child
        // early or lose the level.
        return "<" + name + " a=\"&lt;\">x<![CDATA[<b></" + name + ">]]>y<!-- <c> --><?q <d>?>" +
               "<in>z<deep/></in></" + name + ">";
      case 3: return "<" + name + ">" + (latin1 ? "caf\xE9" : "caf\xC3\xA9") + "</" + name + ">";
      default: return "<" + name + ">v" + std::to_string(i) + "</" + name + ">";
    }
  }

  std::mt19937 random_;
};

TEST(XmlRootChildren, GivesWhatOneParseGivesOnWholeAndDamagedDocuments) {
  for (unsigned seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    DocumentMaker maker(seed);
    const std::string document = maker.Document();
    ExpectSameAsWhole(document);
    // Damaged works on a copy, so each of the four documents carries one damage, not a sum of
    // them. With the whole document that makes 5 comparisons a seed, 300 in all.
    for (int damage = 0; damage < 4; ++damage) ExpectSameAsWhole(maker.Damaged(document));
  }
}

TEST(XmlRootChildren, RefusesWhatOneParseRefuses) {
  // Puts 2000 good children before the error, so that it comes up late. Even then the answer is
  // false and no child found earlier may remain in nodes.
  const std::string many = [] {
    std::string children;
    for (int i = 0; i < 2000; ++i) children += "<k" + std::to_string(i) + "/>";
    return children;
  }();
  std::vector<std::string> documents(std::begin(kRefusedDocuments), std::end(kRefusedDocuments));
  documents.push_back("<!DOCTYPE r [<!ENTITY e \"x\">]><r>" + many + "<a>&e;</a></r>");
  documents.push_back("<r>" + many + "</s>");
  documents.push_back("<r>" + many + "</r><r/>");
  documents.push_back("<r>" + many + "<a></r>");
  documents.push_back("<r>" + many + "&undefined;</r>");
  documents.push_back("<r>" + many);
  for (const std::string& document : documents) {
    SCOPED_TRACE(document.substr(0, 60));
    CXmlNodes nodes;
    EXPECT_FALSE(XmlUtils::GetRootChildren(document.data(), document.size(), nodes));
    EXPECT_EQ(nodes.GetCount(), 0);
  }
}

TEST(XmlRootChildren, ReadsDocumentsThatAreNotReadAsBytes) {
  // UTF-16 with a byte-order mark and without, and a root start tag longer than its children.
  std::string utf16 = "\xFF\xFE", bare;
  for (int i = 0; i < 600; ++i) bare += "<k" + std::to_string(i) + "/>";
  // With no mark, the encoding shows only in the first bytes, 3C 00 3F 00 for the opening of the
  // declaration.
  bare = "<?xml version=\"1.0\" encoding=\"UTF-16\"?><r>" + bare + "</r>";
  for (char c : std::string("<r><a>x</a><b/></r>")) utf16 += std::string{c, '\0'};
  std::string utf16Bare;
  // Each ASCII character becomes its own byte and a zero byte, which is UTF-16 in little-endian
  // order.
  for (char c : bare) utf16Bare += std::string{c, '\0'};
  const std::string longHead = "<r a=\"" + std::string(100000, 'v') + "\">" +
                               [] {
                                 std::string children;
                                 for (int i = 0; i < 3000; ++i) children += "<k" + std::to_string(i) + "/>";
                                 return children;
                               }() +
                               "</r>";
  for (const std::string& document : {utf16, utf16Bare, longHead}) ExpectSameAsWhole(document);
  CXmlNodes nodes;
  // The comparison above would also hold if both ways refused the document; the counts show that
  // the UTF-16 was really read. The second call gives 600 and not 602, so it replaces what nodes
  // held.
  ASSERT_TRUE(XmlUtils::GetRootChildren(utf16.data(), utf16.size(), nodes));
  EXPECT_EQ(nodes.GetCount(), 2);
  ASSERT_TRUE(XmlUtils::GetRootChildren(utf16Bare.data(), utf16Bare.size(), nodes));
  EXPECT_EQ(nodes.GetCount(), 600);
}

}  // namespace
