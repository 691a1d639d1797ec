/*
 * Builds a small word-processing package, moves packages between a map of part names to bytes, a
 * folder on disk and a zip archive, and has external tools judge signatures made over them. The
 * map is the common form: folders and archives are read back into it, so a test can compare a
 * package before and after signing with plain equality. The judging functions answer with text,
 * where an empty string means agreement and anything else says what went wrong. Signature checking
 * is split, with one function judging the signature itself and two others the part digests in its
 * manifest.
 */
#include "PackageFixture.h"

#include "../../package/Folder_p.h"
#include "../../testing/OpensslCli.h"

#include <tessel/Xml.h>
#include <tessel/ZipBuffer.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace sealkit_testing {

PackageParts WordPackage() {
  // Relationship ids are out of order on purpose of coverage: rId3 stands before rId1, and rId7
  // before rId10 although "rId10" sorts first as a string. The package relationship transform
  // orders by Id, so keeping the parts in this shape exercises that ordering.
  PackageParts parts;
  parts["[Content_Types].xml"] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" "
      "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Default Extension=\"png\" ContentType=\"image/png\"/>"
      "<Override PartName=\"/word/document.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document."
      "main+xml\"/>"
      "<Override PartName=\"/docProps/core.xml\" "
      "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
      "</Types>";
  parts["_rels/.rels"] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId3\" "
      "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
      "core-properties\" Target=\"docProps/core.xml\"/>"
      "<Relationship Id=\"rId1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
      "officeDocument\" Target=\"word/document.xml\"/>"
      "</Relationships>";
  parts["word/document.xml"] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
      "<w:body><w:p><w:r><w:t>Signed &amp; sealed</w:t></w:r></w:p></w:body></w:document>";
  parts["word/_rels/document.xml.rels"] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId7\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" "
      "Target=\"http://example.com/?a=1&amp;b=2\"/>"
      "<Relationship Id=\"rId10\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
      "Target=\"media/image1.png\"/>"
      "</Relationships>";
  // The length is explicit because the literal holds zero bytes: 8 signature bytes, 4 length bytes
  // and "IHDR" make 16. Without it the string would end at the first zero, after 8 bytes.
  parts["word/media/image1.png"] = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  parts["docProps/core.xml"] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/"
      "core-properties\"/>";
  return parts;
}

void WritePackage(const std::string& folder, const PackageParts& parts) {
  for (const auto& [name, bytes] : parts) {
    const std::filesystem::path path = std::filesystem::path(folder) / name;
    // An output stream does not create missing folders, so nested names such as
    // "word/media/image1.png" need their parents made first. Files already in the folder under
    // other names stay there.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
}

// Keys are relative paths with '/' separators, so pkg/word/document.xml read from pkg becomes
// "word/document.xml", the same key WordPackage uses. Folders without files leave no trace in the
// result.
PackageParts ReadPackage(const std::string& folder) {
  PackageParts parts;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    parts[std::filesystem::relative(entry.path(), folder).generic_string()] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return parts;
}

std::string ZipPackage(const PackageParts& parts) {
  CZipBuffer zip;
  for (const auto& [name, bytes] : parts)
    zip.addFile(name, reinterpret_cast<const unsigned char*>(bytes.data()),
                static_cast<unsigned int>(bytes.size()));
  unsigned char* data = nullptr;
  unsigned int length = 0;
  EXPECT_TRUE(zip.save(data, length));
  // Takes over the array before the copy below, so it is released with delete[] on return, even if
  // building the string throws.
  std::unique_ptr<unsigned char[]> owner(data);
  return std::string(reinterpret_cast<const char*>(data), length);
}

PackageParts UnzipPackage(const std::string& zip) {
  CZipBuffer archive(reinterpret_cast<const unsigned char*>(zip.data()),
                     static_cast<unsigned int>(zip.size()));
  PackageParts parts;
  for (const std::string& name : archive.getPaths()) {
    unsigned char* data = nullptr;
    unsigned int length = 0;
    archive.getFile(name, data, length);
    // A null buffer becomes an empty part rather than being dropped, so the name still counts as
    // present in the archive.
    parts[name] = data ? std::string(reinterpret_cast<const char*>(data), length) : std::string();
  }
  return parts;
}

std::unique_ptr<IFolder> ZipFolder(const PackageParts& parts) {
  const std::string zip = ZipPackage(parts);
  return std::make_unique<CZipFolderMemory>(std::make_unique<CZipBuffer>(
      reinterpret_cast<const unsigned char*>(zip.data()), static_cast<unsigned int>(zip.size())));
}

PackageParts FinishedParts(IFolder& folder) {
  std::unique_ptr<IFolder::CBuffer> finished(folder.Finish());
  // A null result is recorded as a test failure, and the check after it returns an empty map
  // instead of dereferencing the pointer. The fatal ASSERT macros cannot be used in a function
  // that returns a value.
  EXPECT_NE(finished, nullptr);
  if (!finished) return {};
  return UnzipPackage(std::string(reinterpret_cast<const char*>(finished->data), finished->length));
}

// Manifests are ignored here because their references name package parts, which xmlsec1 cannot
// find from a lone signature file. The --id-attr options declare which Id attributes are
// identifiers, since without a DTD references such as "#id" would not resolve. The one certificate
// serves as both verification key and trust anchor.
std::string XmlsecRejects(const std::string& signature, const std::string& certPath) {
  ScratchFolder scratch;
  WriteFile(scratch.Path("sig.xml"), signature);
  const ToolResult verdict = RunTool(
      "xmlsec1",
      {"--verify", "--ignore-manifests", "--pubkey-cert-pem", certPath, "--trusted-pem", certPath,
       "--id-attr:Id", "http://www.w3.org/2000/09/xmldsig#:Object", "--id-attr:Id",
       "http://uri.etsi.org/01903/v1.3.2#:SignedProperties", scratch.Path("sig.xml")});
  return verdict.exitCode == 0 ? std::string() : "xmlsec1: " + verdict.output;
}

std::string XmlsecManifestMismatches(const std::string& folder, const std::string& signature) {
  // A detached signature over the same parts, by file URI, that xmlsec1 fills in.
  XmlUtils::CXmlNode root;
  if (!root.FromXmlStringA(signature)) return "the signature does not parse";
  std::string references;
  std::vector<std::pair<std::string, std::string>> expected;  // URI, digest
  XmlUtils::CXmlNodes objects = root.GetNodes(L"Object");
  for (int i = 0; i < objects.GetCount(); ++i) {
    XmlUtils::CXmlNodes manifest = objects[i].ReadNode(L"Manifest").GetNodes(L"Reference");
    for (int k = 0; k < manifest.GetCount(); ++k) {
      // Their digest covers the output of the transforms, not the stored bytes, so a plain file
      // digest would not match it.
      if (manifest[k].ReadNode(L"Transforms").IsValid()) continue;  // relationships parts
      const std::string uri = manifest[k].GetAttributeA("URI");
      const std::string method = manifest[k].ReadNode(L"DigestMethod").GetAttributeA("Algorithm");
      // Grows in step with the references text, so entry i here belongs to reference i in the
      // signed output.
      expected.emplace_back(uri, manifest[k].ReadNode(L"DigestValue").GetTextA());
      references += "<Reference URI=\"file://" + folder + uri.substr(0, uri.find('?')) +
                    "\"><DigestMethod Algorithm=\"" + method + "\"/><DigestValue/></Reference>";
    }
  }
  // With nothing to compare, the loop at the end would report no mismatches and pass for success.
  if (expected.empty()) return "no manifest references";
  ScratchFolder scratch;
  WriteFile(
      scratch.Path("template.xml"),
      "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
      "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
      "<SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\"/>" +
          references + "</SignedInfo><SignatureValue/></Signature>");
  const ToolResult signing = RunTool(
      "xmlsec1", {"--sign", "--privkey-pem", KeyFiles().Path("rsa.key"), "--enabled-reference-uris",
                  "local", "--output", scratch.Path("out.xml"), scratch.Path("template.xml")});
  if (signing.exitCode != 0) return "xmlsec1: " + signing.output;
  XmlUtils::CXmlNode out;
  if (!out.FromXmlStringA(ReadFile(scratch.Path("out.xml")))) return "xmlsec1 wrote no XML";
  XmlUtils::CXmlNodes digests = out.ReadNode(L"SignedInfo").GetNodes(L"Reference");
  std::string mismatches;
  for (size_t i = 0; i < expected.size(); ++i) {
    // A reference absent from the output counts as an empty digest, so it shows up as a mismatch
    // instead of being read out of range.
    const std::string judged =
        static_cast<int>(i) < digests.GetCount()
            ? digests[static_cast<int>(i)].ReadNode(L"DigestValue").GetTextA()
            : "";
    if (judged != expected[i].second)
      mismatches += expected[i].first + ": " + expected[i].second + ", xmlsec1 " + judged + "\n";
  }
  return mismatches;
}

// Unlike XmlsecManifestMismatches, this takes the archive's path and the name of the signature
// part inside it, not the signature's text. Only the exit code decides; appending it keeps the
// answer non-empty even when the script fails without printing anything.
std::string ManifestMismatches(const std::string& zipPath, const std::string& signature) {
  const ToolResult verdict =
      RunTool("/usr/bin/python3",
              {std::string(KEL_SOURCE_DIR) + "/sealkit/signing/tests/judge_package_signature.py",
               zipPath, signature});
  return verdict.exitCode == 0
             ? std::string()
             : verdict.output + " (exit code " + std::to_string(verdict.exitCode) + ")";
}

}  // namespace sealkit_testing
