/*
 * Reads the relationships of a .rels part and writes them in the forms a signature needs. The list
 * is filled once, by its constructor, optionally cut down to a set of Ids. GetXml and
 * GetTransforms then give the signed content and the transforms that describe it, while
 * AddOriginRelationship edits the part's own text so that it points to the signature origin. That
 * last step needs a list read without a filter, because it picks an Id that no relationship has.
 */
#include "PackageRelationship_p.h"

#include "../package/Folder_p.h"
#include "../package/PackagePath_p.h"
#include "SignatureIds_p.h"

#include <tessel/File.h>
#include <tessel/StringUtils.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

std::wstring Wide(const char* ascii) {
  return NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(std::string(ascii));
}

// The value is escaped here, so callers pass it raw; the name is written as it is.
void WriteAttribute(std::wstring& out, const wchar_t* name, const std::wstring& value) {
  out += L" ";
  out += name;
  out += L"=\"";
  out += NSStringUtils::EncodeXmlAttribute(value);
  out += L"\"";
}

// The number at the start of an Id's text from its fourth character on ("rId12" -> 12);
// false when there is none in the int range.
bool IdNumber(const std::wstring& id, long& number) {
  if (id.size() < 4) return false;
  // The first three characters are skipped unseen, so "abc7" gives 7 just as "rId7" does. Text
  // after the digits is ignored too: "rId12a" gives 12.
  const std::string digits = NSFile::CUtf8Converter::GetUtf8StringFromUnicode(id.substr(3));
  // strtol sets errno on overflow but does not clear it on success, so an older ERANGE would
  // otherwise refuse a good number.
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(digits.c_str(), &end, 10);
  // An unmoved end pointer means there were no digits. The int limits matter where long is wider
  // than int and strtol itself reports no overflow.
  if (end == digits.c_str() || errno == ERANGE || value > INT_MAX || value < INT_MIN) return false;
  number = value;
  return true;
}

}  // namespace

CPackageRelationship::CPackageRelationship(const XmlUtils::CXmlNode& node)
    : Id(node.GetAttribute(L"Id")),
      Type(node.GetAttribute(L"Type")),
      Target(node.GetAttribute(L"Target")),
      TargetMode(node.GetAttribute(L"TargetMode")) {
  CheckTargetMode();
}

// A TargetMode that is present is kept. A missing one is derived from how Target begins: "ftp"
// gives External, "word/document.xml" gives Internal. GetXml thus has a mode to write even when
// the source had none.
void CPackageRelationship::CheckTargetMode() {
  if (!TargetMode.empty()) return;
  const bool external = NSPackagePath::StartsWith(Target, L"http") ||
                        NSPackagePath::StartsWith(Target, L"www") ||
                        NSPackagePath::StartsWith(Target, L"ftp");
  TargetMode = external ? L"External" : L"Internal";
}

std::wstring CPackageRelationship::GetXml() const {
  std::wstring out = L"<Relationship";
  WriteAttribute(out, L"Id", Id);
  WriteAttribute(out, L"Type", Type);
  WriteAttribute(out, L"Target", Target);
  WriteAttribute(out, L"TargetMode", TargetMode);
  out += L" />";
  return out;
}

// A null folder or a part that is no readable XML leaves the list empty and reports no error.
CPackageRelationshipList::CPackageRelationshipList(const std::wstring& path, IFolder* folder,
                                                   const std::set<std::wstring>* filter)
    : m_folder(folder) {
  if (!m_folder) return;
  const XmlUtils::CXmlNode root = m_folder->ReadXml(path);
  if (root.IsValid()) ReadNodes(root, filter);
}

void CPackageRelationshipList::ReadNodes(const XmlUtils::CXmlNode& root,
                                         const std::set<std::wstring>* filter) {
  XmlUtils::CXmlNodes children;
  if (!root.GetNodes(L"Relationship", children)) return;
  for (int i = 0; i < children.GetCount(); ++i) {
    const XmlUtils::CXmlNode child = children[i];
    // A null filter keeps every relationship, whereas an empty set keeps none.
    if (filter && filter->count(child.GetAttribute(L"Id")) == 0) continue;
    m_relationships.emplace_back(child);
  }
}

// Sorts the list itself, not a copy, so a later GetTransforms names the relationships in this
// order too, while an earlier one names them in document order.
std::wstring CPackageRelationshipList::GetXml() {
  // Stable: relationships that share an Id keep document order, as other verifiers sort them.
  std::stable_sort(m_relationships.begin(), m_relationships.end(),
                   [](const CPackageRelationship& a, const CPackageRelationship& b) {
                     return NSPackagePath::OrdinalLess(a.Id, b.Id);
                   });
  std::wstring out =
      L"<Relationships xmlns=\"" + Wide(NSSignatureIds::kRelationshipsNamespace) + L"\">";
  for (const CPackageRelationship& relationship : m_relationships) out += relationship.GetXml();
  out += L"</Relationships>";
  return out;
}

// The relationship transform names each listed relationship by its Id, and canonicalization
// follows as the second transform, since transforms are applied in the order written.
std::wstring CPackageRelationshipList::GetTransforms() const {
  std::wstring out = L"<Transforms><Transform Algorithm=\"" +
                     Wide(NSSignatureIds::kRelationshipTransform) + L"\">";
  const std::wstring packageNamespace = Wide(NSSignatureIds::kPackageSignatureNamespace);
  for (const CPackageRelationship& relationship : m_relationships) {
    out += L"<mdssi:RelationshipReference xmlns:mdssi=\"" + packageNamespace + L"\"";
    WriteAttribute(out, L"SourceId", relationship.Id);
    out += L" />";
  }
  out +=
      L"</Transform><Transform Algorithm=\"" + Wide(NSSignatureIds::kC14N10) + L"\"/></Transforms>";
  return out;
}

// Gaps are not filled at first: with rId1 and rId3 taken and 3 as the largest, the result is rId4.
// The fallback counts up from 1 and ends because the set of taken Ids is finite.
std::string CPackageRelationshipList::FreeId(long largest) const {
  std::set<std::wstring> taken;
  for (const CPackageRelationship& relationship : m_relationships) taken.insert(relationship.Id);
  const auto free = [&](long number) { return taken.count(L"rId" + std::to_wstring(number)) == 0; };
  // The next number while it stays in the int range that Ids are read in and no Id has it
  // (an Id past that range is no number, but it is taken); else the smallest free one.
  long number = largest + 1;
  if (number > INT_MAX || !free(number))
    for (number = 1; !free(number);) ++number;
  return "rId" + std::to_string(number);
}

// Gives the part's new text in one of two ways: a new relationship when none points into the
// signatures folder, or a new target for the first one that does. False means that there is no
// text to write, as when the target is already right.
bool CPackageRelationshipList::MakeOriginRelationshipText(const std::wstring& path,
                                                          std::string& text) const {
  text.clear();
  if (!m_folder) return false;
  const std::wstring signaturesFolder = L"_xmlsignatures/";
  const std::string originTarget = "_xmlsignatures/origin.sigs";
  long largest = 0;
  const CPackageRelationship* signature = nullptr;
  for (const CPackageRelationship& relationship : m_relationships) {
    if (NSPackagePath::StartsWith(relationship.Target, signaturesFolder)) {
      signature = &relationship;
      // Leaving early makes the largest number incomplete, which does no harm: it is used only
      // when no such relationship was found.
      break;
    }
    long number = 0;
    if (IdNumber(relationship.Id, number) && number > largest) largest = number;
  }

  if (!signature) {
    const std::string old = m_folder->ReadText(path);
    const std::string closing = "</Relationships>";
    const size_t at = old.rfind(closing);
    if (at == std::string::npos) return false;
    // The new element goes in front of the last closing tag and the rest of the text is kept byte
    // for byte, which writing the list out through GetXml would not do.
    text = old.substr(0, at) + "<Relationship Id=\"" + FreeId(largest) + "\" Type=\"" +
           NSSignatureIds::kOriginRelationshipType + "\" Target=\"" + originTarget + "\"/>" +
           closing;
    return true;
  }

  const std::string oldTarget = NSFile::CUtf8Converter::GetUtf8StringFromUnicode(signature->Target);
  if (oldTarget == originTarget) return false;
  text = m_folder->ReadText(path);
  NSStringUtils::string_replaceA(text, oldTarget, originTarget);
  return true;
}

// A target that is already right needs no write and counts as success; a failed write gives false.
bool CPackageRelationshipList::AddOriginRelationship(const std::wstring& path) const {
  std::string text;
  return !MakeOriginRelationshipText(path, text) || m_folder->WriteTextA(path, text);
}
