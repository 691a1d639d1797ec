/*
 * Checks how a relationships part is read, written out and extended, with the package held as a
 * zip in memory. Each list test packs XML text through ZipFolder, builds a
 * CPackageRelationshipList over that folder, and then looks at the strings the list makes or at
 * the part as stored afterwards. The list gets a bare pointer to the folder, so the folder is
 * created first and outlives it. Expected texts are compared literally, so a change in attribute
 * order, spacing or escaping shows up here.
 */
#include "../PackageRelationship_p.h"

#include "../../package/Folder_p.h"
#include "../SignatureIds_p.h"
#include "PackageFixture.h"

#include <tessel/ZipBuffer.h>

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

using sealkit_testing::ZipFolder;

const std::string kNs = NSSignatureIds::kRelationshipsNamespace;
const std::string kOrigin = NSSignatureIds::kOriginRelationshipType;

// No XML declaration or whitespace is put around the body, so the cases below can compare a whole
// part as one string.
std::string Rels(const std::string& body) {
  return "<Relationships xmlns=\"" + kNs + "\">" + body + "</Relationships>";
}

TEST(CPackageRelationship, WritesAllFourAttributesEscaped) {
  CPackageRelationship relationship;
  relationship.Id = L"rId\"1";
  relationship.Type = L"t";
  relationship.Target = L"a&b<c>.xml";
  // The test assigns no TargetMode, yet the expected XML carries Internal, which is the default
  // that the packaging format gives a relationship without that attribute.
  relationship.CheckTargetMode();
  EXPECT_EQ(relationship.GetXml(),
            L"<Relationship Id=\"rId&quot;1\" Type=\"t\" Target=\"a&amp;b&lt;c&gt;.xml\" "
            L"TargetMode=\"Internal\" />");
}

TEST(CPackageRelationshipList, TransformsFollowDocumentOrderAndTheDigestInputIsSorted) {
  // rId3 stands before rId1 so that document order and sorted order differ. With ascending Ids the
  // two order checks could not tell them apart.
  auto folder = ZipFolder({{"word/_rels/document.xml.rels",
                            Rels("<Relationship Id=\"rId3\" Type=\"t\" Target=\"a.xml\"/>"
                                 "<Relationship Id=\"rId1\" Type=\"t\" Target=\"b.xml\"/>")}});
  CPackageRelationshipList list(L"word/_rels/document.xml.rels", folder.get());
  const std::wstring transforms = list.GetTransforms();
  EXPECT_LT(transforms.find(L"SourceId=\"rId3\""), transforms.find(L"SourceId=\"rId1\""));
  // Position 0 means the text begins here, so nothing may precede the relationship transform and
  // the first reference must be rId3.
  EXPECT_EQ(transforms.find(L"<Transforms><Transform Algorithm=\"http://schemas.openxmlformats.org/"
                            L"package/2006/RelationshipTransform\"><mdssi:RelationshipReference "
                            L"xmlns:mdssi=\"http://schemas.openxmlformats.org/package/2006/"
                            L"digital-signature\" SourceId=\"rId3\" />"),
            0u);
  // Canonicalization has to come second: transforms run in the order listed, and the digest is
  // taken over the canonical bytes of what the relationship transform selects.
  EXPECT_NE(transforms.find(L"</Transform><Transform Algorithm=\"http://www.w3.org/TR/2001/"
                            L"REC-xml-c14n-20010315\"/></Transforms>"),
            std::wstring::npos);
  const std::wstring xml = list.GetXml();
  EXPECT_LT(xml.find(L"Id=\"rId1\""), xml.find(L"Id=\"rId3\""));
}

TEST(CPackageRelationshipList, UnreadablePartGivesAnEmptyList) {
  // The first part is a start tag that never closes, the second name is not in the archive. Both
  // must end in an empty list instead of an exception.
  auto folder = ZipFolder({{"_rels/.rels", "<Relationships"}});
  EXPECT_TRUE(CPackageRelationshipList(L"_rels/.rels", folder.get()).m_relationships.empty());
  EXPECT_TRUE(CPackageRelationshipList(L"missing.rels", folder.get()).m_relationships.empty());
}

TEST(CPackageRelationshipList, PointsThePackageToTheOriginPart) {
  struct Case {
    const char* name;
    std::string rels;
    std::string expected;  // empty: the part stays as it was
  };
  const auto OriginTag = [](const std::string& id) {
    return "<Relationship Id=\"" + id + "\" Type=\"" + kOrigin +
           "\" Target=\"_xmlsignatures/origin.sigs\"/>";
  };
  // In the first case the highest number is 3, so the new Id is rId4. The second case gives rId4
  // too: rId3x counts as 3 by its leading digits, while x, rIdZ and the number too large for an
  // int do not count.
  const std::string originTag = OriginTag("rId4");
  // At 2147483647 one more would overflow an int, so the smallest free number is taken: 2 when
  // rId1 is in use, else 1. An existing relationship to origin.sigs is recognized by its target,
  // even with another Type. An origin of another name is renamed in the whole text, the comment
  // after the root included.
  const Case cases[] = {
      {"next free number",
       Rels("<Relationship Id=\"rId1\" Type=\"t\" Target=\"a\"/>"
            "<Relationship Id=\"rId3\" Type=\"t\" Target=\"b\"/>"
            "<Relationship Id=\"rId2\" Type=\"t\" Target=\"c\"/>") +
           "<!-- tail -->",
       Rels("<Relationship Id=\"rId1\" Type=\"t\" Target=\"a\"/>"
            "<Relationship Id=\"rId3\" Type=\"t\" Target=\"b\"/>"
            "<Relationship Id=\"rId2\" Type=\"t\" Target=\"c\"/>" +
            originTag)},
      {"odd ids are ignored",
       Rels("<Relationship Id=\"x\" Type=\"t\" Target=\"a\"/>"
            "<Relationship Id=\"rIdZ\" Type=\"t\" Target=\"a\"/>"
            "<Relationship Id=\"rId99999999999\" Type=\"t\" Target=\"a\"/>"
            "<Relationship Id=\"rId3x\" Type=\"t\" Target=\"b\"/>"),
       Rels("<Relationship Id=\"x\" Type=\"t\" Target=\"a\"/>"
            "<Relationship Id=\"rIdZ\" Type=\"t\" Target=\"a\"/>"
            "<Relationship Id=\"rId99999999999\" Type=\"t\" Target=\"a\"/>"
            "<Relationship Id=\"rId3x\" Type=\"t\" Target=\"b\"/>" +
            originTag)},
      {"Ids at the int limit: the smallest free number",
       Rels("<Relationship Id=\"rId2147483647\" Type=\"t\" Target=\"a\"/>"
            "<Relationship Id=\"rId2147483648\" Type=\"t\" Target=\"b\"/>"
            "<Relationship Id=\"rId1\" Type=\"t\" Target=\"c\"/>"),
       Rels("<Relationship Id=\"rId2147483647\" Type=\"t\" Target=\"a\"/>"
            "<Relationship Id=\"rId2147483648\" Type=\"t\" Target=\"b\"/>"
            "<Relationship Id=\"rId1\" Type=\"t\" Target=\"c\"/>" +
            OriginTag("rId2"))},
      {"the largest Id at the int limit",
       Rels("<Relationship Id=\"rId2147483647\" Type=\"t\" Target=\"a\"/>"),
       Rels("<Relationship Id=\"rId2147483647\" Type=\"t\" Target=\"a\"/>" + OriginTag("rId1"))},
      {"already there",
       Rels("<Relationship Id=\"rId1\" Type=\"t\" Target=\"_xmlsignatures/origin.sigs\"/>"), ""},
      {"other origin name",
       Rels("<Relationship Id=\"rId1\" Type=\"t\" Target=\"_xmlsignatures/old.sigs\"/>") +
           "<!-- _xmlsignatures/old.sigs -->",
       Rels("<Relationship Id=\"rId1\" Type=\"t\" Target=\"_xmlsignatures/origin.sigs\"/>") +
           "<!-- _xmlsignatures/origin.sigs -->"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto folder = ZipFolder({{"_rels/.rels", c.rels}});
    CPackageRelationshipList list(L"_rels/.rels", folder.get());
    list.AddOriginRelationship(L"_rels/.rels");
    // Reading from the folder rather than from the list shows that the call stored the new text
    // itself.
    const std::string written = folder->ReadText(L"_rels/.rels");
    EXPECT_EQ(written, c.expected.empty() ? c.rels : c.expected);
    // Whatever the Ids, no two relationships share one.
    std::set<std::wstring> ids;
    // A fresh list parses the stored part again, so the Ids compared are those a later reader
    // would see.
    const CPackageRelationshipList after(L"_rels/.rels", folder.get());
    for (const CPackageRelationship& relationship : after.m_relationships)
      EXPECT_TRUE(ids.insert(relationship.Id).second) << "two relationships share an Id";
  }
}

}  // namespace
