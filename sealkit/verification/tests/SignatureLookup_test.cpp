/*
 * Checks the lookup of elements by Id in a parsed signature. A table test cuts one element out and
 * compares its canonical form with the expected text, which shows that namespaces declared on
 * ancestors travel with it. A plain test covers counting Ids, spotting repeats and lookups that
 * must fail.
 */
#include "../SignatureLookup_p.h"

#include <tessel/XmlCanonicalizator.h>

#include <gtest/gtest.h>

namespace {

struct LookupCase {
  const char* name;
  const char* signature;
  const char* id;
  const char* canonical;  // canonical XML 1.0 of the found element cut out of the signature
};

// The element's own declaration of a prefix wins over every inherited one, and a nearer
// ancestor's over a farther one; each prefix is declared once.
const LookupCase kLookups[] = {
    {"InheritsDefaultAndPrefix",
     "<Signature xmlns=\"urn:d\" xmlns:x=\"urn:x\"><Object Id=\"o\"><x:a/></Object></Signature>",
     "o", "<Object xmlns=\"urn:d\" xmlns:x=\"urn:x\" Id=\"o\"><x:a></x:a></Object>"},
    {"OwnDefaultWins",
     "<Signature xmlns=\"urn:d\"><Object xmlns=\"urn:own\" Id=\"o\"/></Signature>", "o",
     "<Object xmlns=\"urn:own\" Id=\"o\"></Object>"},
    {"OwnPrefixWins",
     "<s:Signature xmlns:s=\"urn:s\" xmlns:p=\"urn:outer\"><s:Object xmlns:p=\"urn:own\" "
     "Id=\"o\"><p:e/></s:Object></s:Signature>",
     "o", "<s:Object xmlns:p=\"urn:own\" xmlns:s=\"urn:s\" Id=\"o\"><p:e></p:e></s:Object>"},
    {"NearerAncestorWins", "<R xmlns:p=\"urn:far\"><M xmlns:p=\"urn:near\"><p:E Id=\"e\"/></M></R>",
     "e", "<p:E xmlns:p=\"urn:near\" Id=\"e\"></p:E>"},
    {"RootItself", "<Signature xmlns=\"urn:d\" Id=\"s\"><a/></Signature>", "s",
     "<Signature xmlns=\"urn:d\" Id=\"s\"><a></a></Signature>"},
};

class FindsById : public testing::TestWithParam<LookupCase> {};

TEST_P(FindsById, CutOutElementKeepsItsNamespaces) {
  const LookupCase& c = GetParam();
  XmlUtils::CXmlNode root;
  ASSERT_TRUE(root.FromXmlStringA(c.signature));
  NSSignatureLookup::CFoundElement found;
  // The id is widened char by char, which suits ASCII ids such as those in the table.
  ASSERT_TRUE(NSSignatureLookup::FindById(
      root, std::wstring(c.id, c.id + std::char_traits<char>::length(c.id)), found));
  // Comparing canonical text ignores how the XML was written, such as the short form of an empty
  // element, so a mismatch points to content or namespaces.
  EXPECT_EQ(XmlUtils::NSXmlCanonicalizator::Execute(found.xml), c.canonical) << found.xml;
}

INSTANTIATE_TEST_SUITE_P(Table, FindsById, testing::ValuesIn(kLookups),
                         [](const testing::TestParamInfo<LookupCase>& info) {
                           // The row name becomes part of the test name, so it must be unique and
                           // hold only letters, digits or underscores.
                           return std::string(info.param.name);
                         });

TEST(SignatureLookup, CountsIdsAndFindsDuplicates) {
  XmlUtils::CXmlNode root;
  ASSERT_TRUE(root.FromXmlStringA(
      "<S Id=\"a\"><O Id=\"b\"><X Id=\"c\"/></O><O Id=\"d\"><Y Id=\"b\"/></O></S>"));
  // The Id b sits on the first O and again on the Y inside the second O, so the count has to reach
  // nested elements.
  EXPECT_EQ(NSSignatureLookup::CountId(root, L"b"), 2);
  EXPECT_EQ(NSSignatureLookup::CountId(root, L"c"), 1);
  EXPECT_TRUE(NSSignatureLookup::HasDuplicateIds(root));
  ASSERT_TRUE(root.FromXmlStringA("<S Id=\"a\"><O Id=\"b\"/><O/><O/></S>"));
  // The two O elements without an Id must not count as repeats of each other.
  EXPECT_FALSE(NSSignatureLookup::HasDuplicateIds(root));
  NSSignatureLookup::CFoundElement found;
  EXPECT_FALSE(NSSignatureLookup::FindById(root, L"zz", found));
  EXPECT_FALSE(NSSignatureLookup::FindOnlyChild(root, L"O", found));  // two of them
}

}  // namespace
