/*
 * Prepares a package folder for one more signature and builds the XML that lists its signature
 * parts. Prepare sets the order: the old relationships are read before they are removed, since
 * they alone decide which signature parts stay. The parts kept are then renumbered without gaps,
 * and their count goes into the content types, which already allow for the signature to come. A
 * failed change ends the work at once, and nothing is rolled back here.
 */
#include "SignaturesFolder_p.h"

#include "../package/Folder_p.h"
#include "../package/PackagePath_p.h"
#include "../package/PartUri_p.h"
#include "SignatureIds_p.h"

#include <tessel/File.h>
#include <tessel/StringUtils.h>

#include <algorithm>
#include <set>
#include <vector>

namespace {

const std::wstring kFolder = L"/_xmlsignatures";
const std::wstring kRelsFolder = L"/_xmlsignatures/_rels";

std::wstring FileName(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"/\\");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The folder part is cut off first, so the dot in "/a.b/c" does not count and the answer is empty.
std::wstring Extension(const std::wstring& path) {
  const std::wstring name = FileName(path);
  const size_t dot = name.rfind(L'.');
  return dot == std::wstring::npos ? std::wstring() : name.substr(dot + 1);
}

std::string Utf8(const std::wstring& text) {
  return NSFile::CUtf8Converter::GetUtf8StringFromUnicode(text);
}

bool SameIgnoringAsciiCase(const std::wstring& a, const std::wstring& b) {
  // Only A to Z are folded, so the result does not depend on the locale. The sizes are compared
  // first because std::equal reads as many characters of b as a has.
  const auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [&](wchar_t x, wchar_t y) { return lower(x) == lower(y); });
}

// The file right inside the signatures folder that a relationship target names, empty for
// none. The target is a URI reference from that folder, so "sig%31.xml", "./sig1.xml" and
// "/_xmlsignatures/sig1.xml" name sig1.xml too, and part names match without regard to ASCII
// case: the signature of another tool is kept, not deleted as unnamed.
std::wstring NamedFile(const std::wstring& target, const std::vector<std::wstring>& files) {
  std::wstring decoded, name;
  if (target.empty() || !NSPartUri::Decode(target, decoded)) return {};
  // A leading slash counts from the package root, anything else from the signatures folder:
  // "sig1.xml" becomes "/_xmlsignatures/sig1.xml".
  const std::wstring path = decoded[0] == L'/' ? decoded : kFolder + L"/" + decoded;
  // The slash at the end keeps out a sibling such as "_xmlsignatures2/sig1.xml", which would match
  // the bare folder name.
  const std::wstring folder = kFolder.substr(1) + L"/";
  if (!NSPackagePath::ToPackageName(path, name) || !NSPackagePath::StartsWith(name, folder))
    return {};
  const std::wstring file = name.substr(folder.size());
  // A slash left after the prefix means a deeper file, such as "_rels/origin.sigs.rels".
  if (file.empty() || file.find(L'/') != std::wstring::npos) return {};
  // An exact match wins, so where "Sig1.xml" and "sig1.xml" both exist the target gets the one it
  // spells. The listed name is returned instead of the target's spelling, because
  // RenumberSignatures looks names up exactly.
  for (const std::wstring& listed : files)
    if (listed == file) return listed;
  for (const std::wstring& listed : files)
    if (SameIgnoringAsciiCase(listed, file)) return listed;
  return {};
}

// The signature parts that the origin relationships name and that exist; every relationships
// file read is removed. False when one could not be.
bool ReadNamedSignatures(IFolder& folder, std::set<std::wstring>& targets) {
  std::vector<std::wstring> files;
  for (const std::wstring& file : folder.GetFiles(kFolder, false)) files.push_back(FileName(file));
  for (const std::wstring& file : folder.GetFiles(kRelsFolder, false)) {
    const XmlUtils::CXmlNode root = folder.ReadXml(file);
    if (!root.IsValid()) continue;
    XmlUtils::CXmlNodes relationships;
    root.GetNodes(L"Relationship", relationships);
    for (int i = 0; i < relationships.GetCount(); ++i) {
      // The set counts a part once even if several relationships name it, as "sig1.xml" and
      // "./sig1.xml" do.
      const std::wstring named = NamedFile(relationships[i].GetAttribute(L"Target"), files);
      if (!named.empty()) targets.insert(named);
    }
    if (!folder.Remove(file)) return false;
  }
  return true;
}

// Renames the kept parts to sig1.xml .. sigK.xml in ordinal order of their names; the other
// ".xml" files of the folder are removed. False when a change failed.
bool RenumberSignatures(IFolder& folder, int& count) {
  std::set<std::wstring> targets;
  // The reading has to come first: the write replaces origin.sigs.rels, which names the parts to
  // keep. The extra 1 gives the coming signature its relationship.
  if (!ReadNamedSignatures(folder, targets) ||
      !folder.WriteTextA(kRelsFolder + L"/origin.sigs.rels",
                         NSSignaturesFolder::OriginRelationshipsXml(
                             static_cast<int>(targets.size()) + 1)))
    return false;

  std::vector<std::wstring> kept;
  for (const std::wstring& file : folder.GetFiles(kFolder, false)) {
    // Files with another extension, the origin part among them, are neither renamed nor removed.
    if (!SameIgnoringAsciiCase(Extension(file), L"xml")) continue;
    const std::wstring name = FileName(file);
    // An XML file that no relationship names has to go, or a leftover "sig2.xml" could hold a
    // number that is about to be given out.
    if (targets.count(name))
      kept.push_back(name);
    else if (!folder.Remove(file))
      return false;
  }
  // Ordinal order is not numeric order: "sig10.xml" comes before "sig2.xml", so of sig1, sig2 and
  // sig10 the last becomes sig2 and the old sig2 becomes sig3.
  std::sort(kept.begin(), kept.end(), NSPackagePath::OrdinalLess);
  // Two passes, so that no old name is overwritten by a new one.
  for (const std::wstring& name : kept)
    if (!folder.Move(kFolder + L"/" + name, kFolder + L"/vantor_" + name)) return false;
  // With "a.xml" and "sig1.xml" kept, moving the first straight to its new name would hit the
  // second, hence the prefixed names in between. k starts at 0, the part numbers at 1.
  for (size_t k = 0; k < kept.size(); ++k)
    if (!folder.Move(kFolder + L"/vantor_" + kept[k],
                     L"/" + NSSignaturesFolder::SignaturePartName(static_cast<int>(k) + 1)))
      return false;
  count = static_cast<int>(kept.size());
  return true;
}

}  // namespace

namespace NSSignaturesFolder {

// The name has no leading slash; callers that need a folder path or a PartName put one in front.
std::wstring SignaturePartName(int number) {
  return L"_xmlsignatures/sig" + std::to_wstring(number) + L".xml";
}

// The targets are bare file names because they resolve against the folder of the origin part. A
// count of 0 gives an element without relationships.
std::string OriginRelationshipsXml(int count) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
  xml += std::string("<Relationships xmlns=\"") + NSSignatureIds::kRelationshipsNamespace + "\">";
  for (int k = 1; k <= count; ++k) {
    const std::string number = std::to_string(k);
    xml += "<Relationship Id=\"rId" + number + "\" Type=\"" +
           NSSignatureIds::kSignatureRelationshipType + "\" Target=\"sig" + number + ".xml\"/>";
  }
  xml += "</Relationships>";
  return xml;
}

bool ContentTypesXml(IFolder& folder, int count, std::string& xml) {
  xml.clear();
  const XmlUtils::CXmlNode root = folder.ReadXml(L"/[Content_Types].xml");
  if (!root.IsValid()) return false;
  const std::string name = root.GetNameA();
  xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><" + name;
  std::vector<std::string> names, values;
  root.ReadAllAttributesA(names, values);
  for (size_t i = 0; i < names.size() && i < values.size(); ++i)
    xml += " " + names[i] + "=\"" + NSStringUtils::EncodeXmlAttributeA(values[i]) + "\"";
  xml += ">";

  XmlUtils::CXmlNodes children;
  root.GetChilds(children);
  for (int i = 0; i < children.GetCount(); ++i) {
    const XmlUtils::CXmlNode child = children[i];
    const std::wstring childName = child.GetName();
    // Entries of the two kinds written again below are left out of the copy, so that signing
    // repeatedly does not pile up duplicates. The other children are copied in their old order.
    if (childName == L"Default" && child.GetAttribute(L"Extension") == L"sigs") continue;
    if (childName == L"Override" &&
        Utf8(child.GetAttribute(L"ContentType")) == NSSignatureIds::kSignatureContentType)
      continue;
    xml += child.GetXmlA();
  }
  xml += std::string("<Default Extension=\"sigs\" ContentType=\"") +
         NSSignatureIds::kOriginContentType + "\"/>";
  for (int k = 1; k <= count; ++k)
    xml += "<Override PartName=\"/" + Utf8(SignaturePartName(k)) + "\" ContentType=\"" +
           NSSignatureIds::kSignatureContentType + "\"/>";
  xml += "</" + name + ">";
  return true;
}

bool Prepare(IFolder& folder, int& kept) {
  kept = 0;
  if (!folder.CreateDirectory(kFolder)) return false;
  // This runs before the check for origin.sigs, so that an old origin part with content is
  // replaced by an empty one.
  for (const std::wstring& file : folder.GetFiles(kFolder, false))
    if (Extension(file) == L"sigs" && !folder.Remove(file)) return false;
  // The length written is 0; the array is there only to supply a pointer that is not null.
  static const unsigned char kNoBytes[1] = {0};
  if (!folder.Exists(kFolder + L"/origin.sigs") &&
      !folder.Write(kFolder + L"/origin.sigs", kNoBytes, 0))
    return false;
  // The relationships folder must exist before RenumberSignatures writes origin.sigs.rels into it.
  if (!folder.CreateDirectory(kRelsFolder) || !RenumberSignatures(folder, kept)) return false;
  std::string contentTypes;
  // Without readable content types the answer is still true and the file stays as it is; only a
  // failed write gives false. With 2 signatures kept, the overrides run from sig1 to sig3.
  return !ContentTypesXml(folder, kept + 1, contentTypes) ||
         folder.WriteTextA(L"/[Content_Types].xml", contentTypes);
}

}  // namespace NSSignaturesFolder
