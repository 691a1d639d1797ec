/*
 * Checks how NSSignaturesFolder::Prepare rewrites a package so that one more signature can be
 * added. A test builds a map from part names to contents, the Prepare helper turns it into a
 * folder, runs the call and reads the parts back, and the test compares them with text it composes
 * itself. The kept count starts at -1, so a call that leaves it unset cannot pass for one that
 * kept nothing.
 */
#include "../SignaturesFolder_p.h"

#include "../../package/Folder_p.h"
#include "../SignatureIds_p.h"
#include "PackageFixture.h"

#include <tessel/ZipBuffer.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

using sealkit_testing::PackageParts;

const std::string kSigType = NSSignatureIds::kSignatureContentType;

// Ids follow the position in the list: the first target gets rId1, the second rId2. Targets go in
// without XML escaping, so they must hold no quote, ampersand or opening angle bracket. There is
// no XML declaration, which lets a test put the one it expects in front.
std::string OriginRels(const std::vector<std::string>& targets) {
  std::string xml =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (size_t i = 0; i < targets.size(); ++i)
    xml += "<Relationship Id=\"rId" + std::to_string(i + 1) +
           "\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/"
           "digital-signature/signature\" Target=\"" +
           targets[i] + "\"/>";
  return xml + "</Relationships>";
}

// A package holding sig1.xml .. sig<count>.xml, each named by the origin relationships and
// listed in the content types.
PackageParts SignedPackage(int count) {
  PackageParts parts;
  std::vector<std::string> targets;
  std::string overrides;
  for (int k = 1; k <= count; ++k) {
    parts["_xmlsignatures/sig" + std::to_string(k) + ".xml"] = "<old" + std::to_string(k) + "/>";
    targets.push_back("sig" + std::to_string(k) + ".xml");
    overrides += "<Override PartName=\"/_xmlsignatures/sig" + std::to_string(k) +
                 ".xml\" ContentType=\"" + kSigType + "\"/>";
  }
  if (count) {
    parts["_xmlsignatures/origin.sigs"] = "";
    parts["_xmlsignatures/_rels/origin.sigs.rels"] = OriginRels(targets);
  }
  // The sigs extension gets the type x here, while ExpectedContentTypes asks for the digital
  // signature origin type, so the comparison shows that an existing default is rewritten.
  parts["[Content_Types].xml"] =
      "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
      "content-types\"><Default Extension=\"xml\" ContentType=\"application/xml\"/>" +
      std::string(count ? "<Default Extension=\"sigs\" ContentType=\"x\"/>" : "") + overrides +
      "</Types>";
  return parts;
}

PackageParts Prepare(const PackageParts& parts, int& kept) {
  auto folder = sealkit_testing::ZipFolder(parts);
  EXPECT_TRUE(NSSignaturesFolder::Prepare(*folder, kept));
  return sealkit_testing::FinishedParts(*folder);
}

// The count includes the signature about to be written: after 3 kept signatures the caller passes
// 4, and sig4.xml is listed although no such part exists yet.
std::string ExpectedContentTypes(int count) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><Types xmlns=\"http://"
      "schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"xml\" "
      "ContentType=\"application/xml\"/><Default Extension=\"sigs\" ContentType=\"application/"
      "vnd.openxmlformats-package.digital-signature-origin\"/>";
  for (int k = 1; k <= count; ++k)
    xml += "<Override PartName=\"/_xmlsignatures/sig" + std::to_string(k) +
           ".xml\" ContentType=\"" + kSigType + "\"/>";
  return xml + "</Types>";
}

TEST(SignaturesFolder, LaysOutAndRenumbersForOneMoreSignature) {
  struct Case {
    int earlier;
    // Old number of the part that becomes sig1, sig2, ... after renumbering.
    std::vector<int> oldNumbers;
  };
  // New numbers follow the names sorted as text. With 12 parts, sig10.xml sorts right after
  // sig1.xml and becomes sig2.xml, while the old sig2.xml becomes sig5.xml, so a rename must not
  // overwrite a part that has yet to move.
  const Case cases[] = {
      {0, {}},
      {1, {1}},
      {3, {1, 2, 3}},
      {12, {1, 10, 11, 12, 2, 3, 4, 5, 6, 7, 8, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.earlier << " earlier signatures");
    int kept = -1;
    const PackageParts parts = Prepare(SignedPackage(c.earlier), kept);
    EXPECT_EQ(kept, c.earlier);
    ASSERT_EQ(parts.count("_xmlsignatures/origin.sigs"), 1u);
    EXPECT_EQ(parts.at("_xmlsignatures/origin.sigs"), "");
    std::vector<std::string> targets;
    for (int k = 1; k <= c.earlier + 1; ++k) targets.push_back("sig" + std::to_string(k) + ".xml");
    EXPECT_EQ(
        parts.at("_xmlsignatures/_rels/origin.sigs.rels"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>" + OriginRels(targets));
    for (size_t k = 0; k < c.oldNumbers.size(); ++k)
      EXPECT_EQ(parts.at("_xmlsignatures/sig" + std::to_string(k + 1) + ".xml"),
                "<old" + std::to_string(c.oldNumbers[k]) + "/>");
    // The new signature adds no part yet: 3 earlier ones give 6 parts, although the relationships
    // and content types already name sig4.xml.
    EXPECT_EQ(parts.size(), 3u + c.oldNumbers.size());  // content types, origin, its rels
    EXPECT_EQ(parts.at("[Content_Types].xml"), ExpectedContentTypes(c.earlier + 1));
  }
}

TEST(SignaturesFolder, DropsUnnamedPartsAndTargetsThatAreMissingOrElsewhere) {
  // Of the four targets just sig2.xml names an existing part directly in the folder, so it is kept
  // and becomes sig1.xml. The old sig1.xml goes because no relationship names it.
  PackageParts package = SignedPackage(2);
  package["_xmlsignatures/_rels/origin.sigs.rels"] =
      OriginRels({"sig2.xml", "sig7.xml", "../[Content_Types].xml", "_rels/x.xml"});
  package["_xmlsignatures/_rels/x.xml"] = "<x/>";
  package["_xmlsignatures/leftover.sigs"] = "data";
  int kept = -1;
  const PackageParts parts = Prepare(package, kept);
  EXPECT_EQ(kept, 1);
  EXPECT_EQ(parts.at("_xmlsignatures/sig1.xml"), "<old2/>");
  EXPECT_EQ(parts.count("_xmlsignatures/sig2.xml"), 0u);
  EXPECT_EQ(parts.count("_xmlsignatures/leftover.sigs"), 0u);
  EXPECT_EQ(parts.count("_xmlsignatures/_rels/x.xml"), 0u);
  EXPECT_EQ(parts.at("[Content_Types].xml"), ExpectedContentTypes(2));
}

// A target is a URI reference from the signatures folder, and part names ignore ASCII case:
// each of these names the earlier signature, which must survive the next signing.
TEST(SignaturesFolder, KeepsAPartNamedByAnyFormOfItsName) {
  // The escape %31 is the digit 1 and %20 is a space, so those targets match only after decoding.
  // The fifth case turns the difference around: there the stored name has the unusual case.
  const struct {
    const char* target;
    const char* file;
  } cases[] = {{"sig%31.xml", "sig1.xml"},
               {"./sig1.xml", "sig1.xml"},
               {"/_xmlsignatures/sig1.xml", "sig1.xml"},
               {"SIG1.XML", "sig1.xml"},
               {"sig1.xml", "Sig1.XML"},
               {"a%20b.xml", "a b.xml"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    PackageParts package = SignedPackage(0);
    package["_xmlsignatures/origin.sigs"] = "";
    package[std::string("_xmlsignatures/") + c.file] = "<old1/>";
    package["_xmlsignatures/_rels/origin.sigs.rels"] = OriginRels({c.target});
    int kept = -1;
    const PackageParts parts = Prepare(package, kept);
    EXPECT_EQ(kept, 1);
    ASSERT_EQ(parts.count("_xmlsignatures/sig1.xml"), 1u);
    EXPECT_EQ(parts.at("_xmlsignatures/sig1.xml"), "<old1/>");
    EXPECT_EQ(parts.at("[Content_Types].xml"), ExpectedContentTypes(2));
  }
  // Forms that leave the folder or name another part still name nothing.
  for (const char* target : {"%2E%2E/sig1.xml", "../_xmlsignatures/_rels/../../sig1.xml",
                             "sig1.xml%2Fx", "sig%zz.xml", "/sig1.xml", "origin.sigs"}) {
    SCOPED_TRACE(target);
    // The escapes %2E%2E decode to two dots and %2F to a slash. The longer path climbs out of
    // _rels and then out of the signatures folder, ending at sig1.xml in the root. That part
    // exists here, so following such a target would show up in the kept count.
    PackageParts package = SignedPackage(0);
    package["sig1.xml"] = "<outside/>";
    package["_xmlsignatures/sig1.xml"] = "<old1/>";
    package["_xmlsignatures/_rels/origin.sigs.rels"] = OriginRels({target});
    int kept = -1;
    const PackageParts parts = Prepare(package, kept);
    EXPECT_EQ(kept, 0);
    EXPECT_EQ(parts.count("_xmlsignatures/sig1.xml"), 0u);
    EXPECT_EQ(parts.at("sig1.xml"), "<outside/>");
    EXPECT_EQ(parts.count("_xmlsignatures/origin.sigs"), 1u);
  }
}

// The root element is not closed, so the text cannot be parsed. The helper still expects Prepare
// to succeed, and the text must stay as it was.
TEST(SignaturesFolder, LeavesContentTypesAloneWhenTheyCannotBeRead) {
  PackageParts package = {{"[Content_Types].xml", "<Types"}};
  int kept = -1;
  const PackageParts parts = Prepare(package, kept);
  EXPECT_EQ(kept, 0);
  EXPECT_EQ(parts.at("[Content_Types].xml"), "<Types");
}

}  // namespace
