/*
 * Tests the step from an algorithm identifier to a transform object, and then what the two kinds
 * of transform make of XML text. Canonicalization is set up through SelectMode, the relationship
 * transform through LoadParameters, and both then do their work in Apply. Results are compared as
 * exact strings, because a digest over the output changes with a single byte.
 */
#include "../XmlTransform_p.h"

#include "../SignatureIds_p.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

const std::string kNs = NSSignatureIds::kRelationshipsNamespace;

TEST(CreateXmlTransform, KnowsOnlyTheExactIdentifiers) {
  struct Case {
    std::string algorithm;
    int mode;  // -2: no transform; -3: the relationship transform
    bool comments;
  };
  // Matching is literal: a trailing space, an upper-case scheme, an identifier of another
  // transform and the empty string all give no transform.
  const Case cases[] = {
      {NSSignatureIds::kC14N10, 0, false},
      {NSSignatureIds::kC14N10Comments, 0, true},
      {NSSignatureIds::kC14N11, 2, false},
      {NSSignatureIds::kC14N11Comments, 2, true},
      {NSSignatureIds::kExcC14N, 1, false},
      {NSSignatureIds::kExcC14NComments, 1, true},
      {NSSignatureIds::kRelationshipTransform, -3, false},
      {std::string(NSSignatureIds::kExcC14N) + " ", -2, false},
      {"HTTP://www.w3.org/2001/10/xml-exc-c14n#", -2, false},
      {"http://www.w3.org/2000/09/xmldsig#enveloped-signature", -2, false},
      {"", -2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.algorithm);
    std::unique_ptr<IXmlTransform> transform(CreateXmlTransform(c.algorithm));
    if (c.mode == -2) {
      EXPECT_EQ(transform, nullptr);
    } else if (c.mode == -3) {
      EXPECT_NE(dynamic_cast<CXmlTransformRelationship*>(transform.get()), nullptr);
    } else {
      // A dynamic_cast of a null pointer is null too, so the assertion below also catches a
      // missing transform.
      auto* c14n = dynamic_cast<CXmlTransformC14N*>(transform.get());
      ASSERT_NE(c14n, nullptr);
      EXPECT_EQ(c14n->Mode(), c.mode);
      EXPECT_EQ(c14n->Comments(), c.comments);
    }
  }
}

// A refused identifier leaves the object usable: Apply hands the text back unchanged, and a later
// valid SelectMode takes effect. Canonical form then has one space between name and attribute,
// double quotes, and a start and end tag for the empty element.
TEST(CXmlTransformC14N, WithoutModeLeavesTheTextAlone) {
  CXmlTransformC14N transform;
  EXPECT_FALSE(transform.SelectMode("unknown"));
  EXPECT_EQ(transform.Apply("<a  b='1'/>"), "<a  b='1'/>");
  ASSERT_TRUE(transform.SelectMode(NSSignatureIds::kC14N10));
  EXPECT_EQ(transform.Apply("<a  b='1'/>"), "<a b=\"1\"></a>");
}

// The relationship transform with the SourceId values of `references`, applied to `input`.
std::string ApplyRelationshipTransform(const std::string& references, const std::string& input) {
  XmlUtils::CXmlNode transform;
  EXPECT_TRUE(transform.FromXmlStringA(
      "<Transform "
      "xmlns:mdssi=\"http://schemas.openxmlformats.org/package/2006/digital-signature\">" +
      references + "</Transform>"));
  CXmlTransformRelationship relationship;
  // The references have to be loaded before Apply, since they decide which relationships stay.
  relationship.LoadParameters(transform);
  return relationship.Apply(input);
}

std::string Rels(const std::string& body) {
  return "<Relationships xmlns=\"" + kNs + "\">" + body + "</Relationships>";
}

TEST(CXmlTransformRelationship, KeepsTheNamedRelationshipsSortedWithTargetModes) {
  const std::string input = Rels(
      "<Relationship Id=\"rId2\" Type=\"t\" Target=\"media/image1.png\"/>"
      "<Relationship Id=\"rId10\" Type=\"t\" Target=\"http://a.example/?x=1&amp;y=&lt;\"/>"
      "<Relationship Id=\"rId1\" Type=\"t\" Target=\"HTTP://caps.example/\"/>"
      "<Relationship Id=\"rId3\" Type=\"t\" Target=\"wwwroot/a.xml\"/>"
      "<Relationship Id=\"rId4\" Type=\"t\" Target=\"x\" TargetMode=\"external\"/>"
      "<Relationship Id=\"rId5\" Type=\"t\" Target=\"dropped\"/>");
  const std::string refs =
      "<mdssi:RelationshipReference SourceId=\"rId2\"/>"
      "<mdssi:RelationshipReference SourceId=\"rId10\"/>"
      "<mdssi:RelationshipReference SourceId=\"rId1\"/>"
      "<Other SourceId=\"rId3\"/><mdssi:RelationshipReference SourceId=\"rId3\"/>"
      "<mdssi:RelationshipReference SourceId=\"rId4\"/>"
      "<mdssi:RelationshipReference SourceId=\"rId99\"/>"
      "<mdssi:RelationshipsGroupReference SourceType=\"t\"/>";
  EXPECT_EQ(
      ApplyRelationshipTransform(refs, input),
      Rels("<Relationship Id=\"rId1\" Type=\"t\" Target=\"HTTP://caps.example/\" "
           "TargetMode=\"Internal\" />"
           "<Relationship Id=\"rId10\" Type=\"t\" Target=\"http://a.example/?x=1&amp;y=&lt;\" "
           "TargetMode=\"External\" />"
           "<Relationship Id=\"rId2\" Type=\"t\" Target=\"media/image1.png\" "
           "TargetMode=\"Internal\" />"
           "<Relationship Id=\"rId3\" Type=\"t\" Target=\"wwwroot/a.xml\" "
           "TargetMode=\"External\" />"
           "<Relationship Id=\"rId4\" Type=\"t\" Target=\"x\" TargetMode=\"external\" />"));
}

// Both cases end in an empty Relationships element, not in an empty string: a group reference
// alone selects nothing, and input that breaks off inside a tag yields no relationships.
TEST(CXmlTransformRelationship, SelectsNothingWithoutSourceIdsOrFromBrokenInput) {
  const std::string input = Rels("<Relationship Id=\"rId1\" Type=\"t\" Target=\"a.xml\"/>");
  EXPECT_EQ(
      ApplyRelationshipTransform("<mdssi:RelationshipsGroupReference SourceType=\"t\"/>", input),
      Rels(""));
  EXPECT_EQ(ApplyRelationshipTransform("<mdssi:RelationshipReference SourceId=\"rId1\"/>",
                                       "<Relationships><Relationship"),
            Rels(""));
}

}  // namespace
