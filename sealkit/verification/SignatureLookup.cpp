/*
 * Walks the elements of a signature depth-first and cuts out single ones as text that keeps the
 * namespaces of their ancestors. Walk hands each element the declarations in scope above it, and
 * the functions that work by Id are visitors on that walk. The collected declarations go into the
 * start tag of the cut text, so that it can be canonicalised on its own.
 */
#include "SignatureLookup_p.h"

#include <tessel/File.h>
#include <tessel/StringUtils.h>

#include <set>
#include <vector>

namespace NSSignatureLookup {
namespace {

bool IsDeclaration(const std::wstring& name) {
  return name == L"xmlns" || name.compare(0, 6, L"xmlns:") == 0;
}

CDeclarations OwnDeclarations(const XmlUtils::CXmlNode& node) {
  std::vector<std::wstring> names;
  std::vector<std::wstring> values;
  node.ReadAllAttributes(names, values);
  CDeclarations own;
  for (size_t i = 0; i < names.size() && i < values.size(); ++i) {
    if (IsDeclaration(names[i])) own[names[i]] = values[i];
  }
  return own;
}

// Calls `visit` on every element in document order with the declarations in scope above it;
// stops when `visit` answers true.
bool Walk(const XmlUtils::CXmlNode& node, const CDeclarations& above, int depth,
          const std::function<bool(const XmlUtils::CXmlNode&, const CDeclarations&)>& visit) {
  if (depth >= kMaxDepth) return false;
  if (visit(node, above)) return true;
  CDeclarations inScope = above;
  // Each level changes its own copy, so a redeclared prefix holds for this subtree and not for
  // siblings.
  for (const auto& own : OwnDeclarations(node)) inScope[own.first] = own.second;
  XmlUtils::CXmlNodes children;
  node.GetChilds(children);
  for (int i = 0; i < children.GetCount(); ++i) {
    if (Walk(children[i], inScope, depth + 1, visit)) return true;
  }
  return false;
}

}  // namespace

std::string XmlWithDeclarations(const XmlUtils::CXmlNode& node, const CDeclarations& inherited) {
  std::wstring xml = node.GetXml();
  const CDeclarations own = OwnDeclarations(node);
  std::wstring added;
  for (const auto& declaration : inherited) {
    // With xmlns="u" inherited, <b xmlns:a="v"> becomes <b xmlns="u" xmlns:a="v">. Skipping
    // redeclared names also avoids a duplicate attribute, which would not be well-formed.
    if (own.count(declaration.first)) continue;
    added += L" " + declaration.first + L"=\"" +
             NSStringUtils::EncodeXmlAttribute(declaration.second) + L"\"";
  }
  const std::wstring start = L"<" + node.GetName();
  if (!added.empty() && xml.compare(0, start.size(), start) == 0 && xml.size() > start.size()) {
    // Makes sure that the whole element name matched and not just the beginning of a longer one.
    const wchar_t next = xml[start.size()];
    if (next == L' ' || next == L'>' || next == L'/') xml.insert(start.size(), added);
  }
  return NSFile::CUtf8Converter::GetUtf8StringFromUnicode(xml);
}

bool FindById(const XmlUtils::CXmlNode& root, const std::wstring& id, CFoundElement& found) {
  return Walk(root, {}, 0, [&](const XmlUtils::CXmlNode& node, const CDeclarations& above) {
    if (node.GetAttribute(L"Id") != id) return false;
    found.node = node;
    found.xml = XmlWithDeclarations(node, above);
    return true;
  });
}

bool FindOnlyChild(const XmlUtils::CXmlNode& root, const std::wstring& name, CFoundElement& found) {
  XmlUtils::CXmlNodes children = root.GetNodes(name);
  if (children.GetCount() != 1) return false;
  found.node = children[0];
  // Only the root's own declarations are added, as the root is taken to be the top of the
  // document.
  found.xml = XmlWithDeclarations(found.node, OwnDeclarations(root));
  return true;
}

int CountId(const XmlUtils::CXmlNode& root, const std::wstring& id) {
  int count = 0;
  Walk(root, {}, 0, [&](const XmlUtils::CXmlNode& node, const CDeclarations&) {
    if (node.GetAttribute(L"Id") == id) ++count;
    // Answering false keeps the walk going, so every match is counted.
    return false;
  });
  return count;
}

bool HasDuplicateIds(const XmlUtils::CXmlNode& root) {
  std::set<std::wstring> seen;
  return Walk(root, {}, 0, [&](const XmlUtils::CXmlNode& node, const CDeclarations&) {
    const std::wstring id = node.GetAttribute(L"Id");
    // The insertion fails on a repeat: for a, b, a the third one ends the walk with true. Elements
    // without an Id are passed over.
    return !id.empty() && !seen.insert(id).second;
  });
}

}  // namespace NSSignatureLookup
