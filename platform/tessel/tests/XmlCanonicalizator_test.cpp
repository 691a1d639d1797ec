/*
 * Holds the XML canonicalizer to outside results: stored expected files, and the digests inside
 * Office-signed packages. For the packages, each same-document Reference is followed to its
 * element, the namespace declarations from its ancestors are put back, and the canonical bytes go
 * to a file. A manifest pairs these files with the expected digests, and a Python script then
 * hashes and compares them in one run.
 */
#include "tessel/XmlCanonicalizator.h"

#include <gtest/gtest.h>
#include <kel_test/TestData.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "ZipTestSupport.h"
#include "tessel/Xml.h"
#include "tessel/ZipBuffer.h"

namespace {

using zip_test::In;

using XmlUtils::NSXmlCanonicalizator::Execute;

// Execute answers an empty string on failure, so a missing input and a missing expected file would
// compare equal; the check on the stream reports them.
std::string ReadFixture(const std::string& name) {
  std::ifstream in(std::string(KEL_SOURCE_DIR) + "/platform/tessel/tests/data/c14n/" + name,
                   std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Mode 1 is the exclusive form, which is why its expected files differ where namespaces are
// inherited. Modes 0 and 2 share their expected files here; ModeOfTransforms below ties 2 to
// c14n11 and 0 to the rest.
struct C14nCase {
  const char* input;
  int mode;
  bool withComments;
  const char* expected;
};

// The W3C examples (see data/c14n/README for how each was adapted).
const C14nCase kW3cCases[] = {
    {"pis-comments.xml", 0, false, "pis-comments.c14n"},
    {"pis-comments.xml", 0, true, "pis-comments.c14n-comments"},
    {"pis-comments.xml", 1, false, "pis-comments.c14n"},
    {"pis-comments.xml", 1, true, "pis-comments.c14n-comments"},
    {"pis-comments.xml", 2, false, "pis-comments.c14n"},
    {"pis-comments.xml", 2, true, "pis-comments.c14n-comments"},
    {"whitespace.xml", 0, false, "whitespace.c14n"},
    {"whitespace.xml", 1, true, "whitespace.c14n"},
    {"whitespace.xml", 2, false, "whitespace.c14n"},
    {"tags.xml", 0, false, "tags.c14n"},
    {"tags.xml", 1, false, "tags.exc-c14n"},
    {"tags.xml", 2, true, "tags.c14n"},
    {"charrefs.xml", 0, false, "charrefs.c14n"},
    {"charrefs.xml", 1, false, "charrefs.c14n"},
    {"charrefs.xml", 2, false, "charrefs.c14n"},
    {"utf8.xml", 0, false, "utf8.c14n"},
    {"utf8.xml", 1, false, "utf8.c14n"},
    {"utf8.xml", 2, true, "utf8.c14n"},
    {"subset-inherited.xml", 0, false, "subset-inherited.c14n"},
    {"subset-inherited.xml", 1, false, "subset-inherited.exc-c14n"},
    {"subset-inherited.xml", 2, false, "subset-inherited.c14n"},
    {"subset-overridden.xml", 1, false, "subset-overridden.exc-c14n"},
    {"subset-overridden.xml", 1, true, "subset-overridden.exc-c14n"},
};

TEST(XmlCanonicalizator, MatchesW3cExamplesByteForByte) {
  for (const C14nCase& c : kW3cCases) {
    SCOPED_TRACE(std::string(c.input) + " mode " + std::to_string(c.mode) +
                 (c.withComments ? " with comments" : ""));
    EXPECT_EQ(Execute(ReadFixture(c.input), c.mode, c.withComments), ReadFixture(c.expected));
  }
}

TEST(XmlCanonicalizator, AnswersEmptyForUnparsableTextOrUnknownMode) {
  // The third text is well formed, but it relies on an entity declared in its own DOCTYPE, and the
  // answer is still empty.
  const std::string cases[] = {"", "<a>", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>",
                               "<a>&undefined;</a>"};
  for (const std::string& input : cases) {
    SCOPED_TRACE(input);
    EXPECT_EQ(Execute(input, 0, false), "");
  }
  // The text parses, so the empty answer comes from the mode alone: 0 to 2 are known, and the
  // values on either side are not.
  EXPECT_EQ(Execute("<a/>", 3, false), "");
  EXPECT_EQ(Execute("<a/>", -1, false), "");
}

// Office's signatures as the judge: every same-document Reference of an Office-signed
// package digests the canonical form of an element cut out of the signature with the
// namespace declarations it inherits. Our canonical bytes must give Office's digests.
struct CutElement {
  XmlUtils::CXmlNode element;
  std::map<std::string, std::string> inherited;  // declaration name -> namespace
};

// Searches depth first and stops at the first match, writing out only then. The map is passed by
// value, so what one branch declares does not reach its siblings.
bool FindById(const XmlUtils::CXmlNode& node, const std::wstring& id,
              std::map<std::string, std::string> inherited, CutElement& out) {
  std::vector<std::string> names, values;
  node.ReadAllAttributesA(names, values);
  if (node.GetAttribute(L"Id") == id) {
    // A declaration repeated on the element would otherwise be inserted a second time, and a tag
    // with the same attribute twice does not parse.
    for (const std::string& name : names) inherited.erase(name);  // its own win
    out = {node, inherited};
    return true;
  }
  // The prefix test takes both the default "xmlns" and the "xmlns:p" forms. A nearer declaration
  // overwrites a farther one: with xmlns A on the root and B on its child, a grandchild inherits
  // B.
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i].compare(0, 5, "xmlns") == 0) inherited[names[i]] = values[i];
  XmlUtils::CXmlNodes children = node.GetNodes(L"*");
  for (int i = 0; i < children.GetCount(); ++i)
    if (FindById(children[i], id, inherited, out)) return true;
  return false;
}

// Inserts right behind the element's name. For a name of six letters such as Object the position
// is 1 + 6 = 7, counting the opening bracket, so the text must start with the tag itself.
std::string TextWithInheritedDeclarations(const CutElement& cut) {
  std::string text = cut.element.GetXmlA();
  std::string declarations;
  for (const auto& [name, value] : cut.inherited) declarations += " " + name + "=\"" + value + "\"";
  return text.insert(1 + cut.element.GetNameA().size(), declarations);
}

// An algorithm that names neither the exclusive form nor c14n11 leaves the mode as it is, so a
// Reference without Transforms gives mode 0 and no comments.
int ModeOfTransforms(const XmlUtils::CXmlNode& reference, bool& withComments) {
  withComments = false;
  XmlUtils::CXmlNodes transforms = reference.ReadNode(L"Transforms").GetNodes(L"Transform");
  int mode = 0;
  for (int i = 0; i < transforms.GetCount(); ++i) {
    const std::wstring algorithm = transforms[i].GetAttribute(L"Algorithm");
    withComments = algorithm.find(L"WithComments") != std::wstring::npos;
    if (algorithm.find(L"xml-exc-c14n") != std::wstring::npos) mode = 1;
    if (algorithm.find(L"xml-c14n11") != std::wstring::npos) mode = 2;
  }
  return mode;
}

// Goes by the end of the algorithm's URI, so one ending in "#sha256" gives sha256, a name that
// Python's hashlib knows. With "unknown" hashlib raises an error and the script fails, so such a
// digest is not passed over.
std::string HashName(const std::wstring& algorithm) {
  for (const char* name : {"sha1", "sha256", "sha384", "sha512"})
    if (algorithm.size() > 4 && algorithm.substr(algorithm.size() - std::string(name).size()) ==
                                    std::wstring(name, name + std::string(name).size()))
      return name;
  return "unknown";
}

TEST(XmlCanonicalizator, ReproducesOfficeDigestsOfSignedElements) {
  KEL_SKIP_WITHOUT_PEER_TESTDATA();
  const std::string packages = (kel_test::PeerTestData() / "ooxml-peer/office-signed").string();
  ASSERT_TRUE(std::filesystem::is_directory(packages));
  ScratchFolder folder;
  // One line per Reference: hash name, path of the canonical bytes and expected digest, with tabs
  // between them.
  std::ofstream manifest(In(folder, "manifest.txt"));
  int references = 0;
  for (const auto& file : std::filesystem::directory_iterator(packages)) {
    if (file.path().extension() == ".txt") continue;
    const auto bytes = zip_test::ReadBytes(file.path().string());
    CZipBuffer zip(bytes.data(), static_cast<unsigned int>(bytes.size()));
    for (const std::string& part : zip.getPaths()) {
      // Keeps the signature parts and passes over the relationship parts stored beside them.
      if (part.rfind("_xmlsignatures/", 0) != 0 || part.find(".xml") == std::string::npos ||
          part.find("_rels") != std::string::npos)
        continue;
      SCOPED_TRACE(file.path().filename().string() + " " + part);
      unsigned char* data = nullptr;
      unsigned int length = 0;
      ASSERT_TRUE(zip.getFile(part, data, length));
      XmlUtils::CXmlNode signature;
      ASSERT_TRUE(signature.FromXmlStringA(reinterpret_cast<const char*>(data), length));
      XmlUtils::CXmlNodes list = signature.ReadNode(L"SignedInfo").GetNodes(L"Reference");
      for (int i = 0; i < list.GetCount(); ++i) {
        const std::wstring uri = list[i].GetAttribute(L"URI");
        // A URI such as "#abc" points at the element whose Id is "abc" in this same part.
        // References without the "#" have no element here to cut out.
        if (uri.empty() || uri[0] != L'#') continue;
        CutElement cut;
        // Each search starts at the signature's root with nothing inherited, so the declarations
        // of all ancestors are gathered on the way down.
        ASSERT_TRUE(FindById(signature, uri.substr(1), {}, cut));
        bool withComments = false;
        const int mode = ModeOfTransforms(list[i], withComments);
        // Cut out alone, the element would lose prefixes declared above it and might not even
        // parse.
        const std::string canonical =
            Execute(TextWithInheritedDeclarations(cut), mode, withComments);
        // Catches a refused text or mode here, with the package and part named in the trace,
        // instead of as a bare mismatch in the script.
        ASSERT_FALSE(canonical.empty());
        // The counter runs on across parts and packages, so no file overwrites another.
        const std::string path = In(folder, "ref" + std::to_string(references++));
        zip_test::WriteBytes(path, reinterpret_cast<const unsigned char*>(canonical.data()),
                             canonical.size());
        std::string expected = list[i].ReadNode(L"DigestValue").GetTextA();
        // Base64 in XML may be wrapped over several lines; a line break left inside would split
        // the manifest's line.
        expected.erase(std::remove_if(expected.begin(), expected.end(), ::isspace), expected.end());
        manifest << HashName(list[i].ReadNode(L"DigestMethod").GetAttribute(L"Algorithm")) << "\t"
                 << path << "\t" << expected << "\n";
      }
    }
  }
  // Flushes the manifest before Python opens it; lines still in the buffer would be missing from
  // the check.
  manifest.close();
  // Without a minimum the test would pass when no Reference was found at all.
  ASSERT_GT(references, 8);
  // The script hashes each file, encodes the digest as base64 and compares it with the manifest.
  // It goes on after a mismatch, so one run lists them all, and then exits with 1.
  const auto checked = zip_test::RunPython(folder, R"(
import sys, hashlib, base64
bad = 0
for line in open(sys.argv[1]):
    name, path, expected = line.rstrip("\n").split("\t")
    digest = base64.b64encode(hashlib.new(name, open(path, "rb").read()).digest()).decode()
    if digest != expected.strip():
        print("mismatch", name, path)
        bad += 1
sys.exit(1 if bad else 0)
)",
                                           In(folder, "manifest.txt"));
  // The script's output, which names the hash and file of each mismatch, becomes the failure
  // message.
  EXPECT_EQ(checked.exitCode, 0) << checked.output;
}

}  // namespace
