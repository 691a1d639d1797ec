// Finding elements of a signature together with the namespaces they inherit; not part of
// the interface.
//
// An element cut out of a signature for canonicalisation keeps the namespace declarations
// of the elements above it; its own declaration of a prefix wins over an inherited one.
// Walks stop below kMaxDepth levels, so deep hostile nesting cannot exhaust the stack.
#pragma once

#include <tessel/Xml.h>

#include <functional>
#include <map>
#include <string>

namespace NSSignatureLookup {

constexpr int kMaxDepth = 64;

// A found element and its XML text (UTF-8) with the inherited declarations in its start tag.
struct CFoundElement {
  XmlUtils::CXmlNode node;
  std::string xml;
};

// Declarations in scope: attribute name ("xmlns" or "xmlns:p") to value.
using CDeclarations = std::map<std::wstring, std::wstring>;

// The first element in document order, the root first, whose Id attribute is `id`.
bool FindById(const XmlUtils::CXmlNode& root, const std::wstring& id, CFoundElement& found);
// The root's only child element named `name`; false when there is none or more than one.
bool FindOnlyChild(const XmlUtils::CXmlNode& root, const std::wstring& name, CFoundElement& found);
// The number of elements whose Id attribute is `id`.
int CountId(const XmlUtils::CXmlNode& root, const std::wstring& id);
// True when two elements carry the same non-empty Id.
bool HasDuplicateIds(const XmlUtils::CXmlNode& root);

// The element's XML text with the inherited declarations that it does not redeclare itself
// put into its start tag, in UTF-8.
std::string XmlWithDeclarations(const XmlUtils::CXmlNode& node, const CDeclarations& inherited);

}  // namespace NSSignatureLookup
