// XML nodes: a parsed document seen through handles to its elements.
//
// A CXmlNode is a cheap handle: copies share the parsed document, which lives as long as any
// handle into it. Parsing keeps white space, loads no DTD, expands no entities, reaches no
// network and refuses any document with a DOCTYPE; a text that does not parse leaves the node
// invalid (IsValid false). Nothing here throws. Handles into one document may be read from
// several threads at once; parsing into a handle changes only that handle.
//
// Element and attribute names are the names as written ("w:p"); lookups compare them exactly,
// so a prefixed name does not match an unprefixed one (use ReadNodeNoNS for local names).
// Namespace declarations count as attributes ("xmlns", "xmlns:w").
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace XmlUtils {

class CXmlNodes;

class CXmlNode {
 public:
  CXmlNode();
  CXmlNode(const CXmlNode& other);
  CXmlNode& operator=(const CXmlNode& other);
  ~CXmlNode();

  // Parse a whole document; the node becomes its root element. False (and an invalid node) when
  // the input cannot be read or is not well-formed. `removeWhiteSpace` drops white-space-only
  // text between elements; the callers pass false, which keeps every character.
  bool FromXmlFile(const std::wstring& path, bool removeWhiteSpace = false);
  // Wide text: the characters are parsed as they are, whatever encoding a declaration names.
  bool FromXmlString(const std::wstring& text);
  // Bytes of a file or UTF-8 text; a byte-order mark or an encoding declaration is honoured.
  bool FromXmlStringA(const std::string& text);
  bool FromXmlStringA(const char* data, size_t length);

  bool IsValid() const;
  void Clear();

  // The element name as written, with its prefix; empty for an invalid node.
  std::wstring GetName() const;
  std::string GetNameA() const;
  // The name without its prefix.
  std::wstring GetNameNoNS() const;

  // Text and CDATA of the element's own children, joined.
  std::wstring GetText() const;
  std::string GetTextA() const;
  // Text and CDATA of the whole subtree, joined in document order.
  std::wstring GetTextExt() const;

  // The element as XML text, unformatted, starting with its start tag. It carries the
  // namespace declarations written on the element and its descendants only, not the ones it
  // inherits.
  std::wstring GetXml() const;
  std::string GetXmlA() const;

  // Child elements in document order. By name, "*" selects all. False when none was found.
  bool GetChilds(CXmlNodes& out) const;
  bool GetNodes(const std::wstring& name, CXmlNodes& out) const;
  CXmlNodes GetNodes(const std::wstring& name) const;
  // The first child element of the name (exact) or of the local name (any prefix); an invalid
  // node when there is none.
  CXmlNode ReadNode(const std::wstring& name) const;
  CXmlNode ReadNodeNoNS(const std::wstring& localName) const;
  bool GetNode(const std::wstring& name, CXmlNode& out) const;

  // The text of the first child element of the name (GetText), or the default.
  std::wstring ReadNodeText(const std::wstring& name) const;
  std::wstring ReadValueString(const std::wstring& name, const std::wstring& def = L"") const;
  int ReadValueInt(const std::wstring& name, int def = 0) const;

  // Attribute value by name, or the default when absent.
  std::wstring GetAttribute(const std::wstring& name, const std::wstring& def = L"") const;
  std::string GetAttributeA(const std::string& name, const std::string& def = "") const;
  bool HasAttribute(const std::wstring& name) const;
  // Decimal value of the attribute; the default when absent or not a number.
  int ReadAttributeInt(const std::wstring& name, int def = 0) const;
  int GetAttributeInt(const std::wstring& name, int def = 0) const;
  // "true"/"1" and "false"/"0"; the default otherwise.
  bool GetAttributeBool(const std::wstring& name, bool def = false) const;
  double GetAttributeDouble(const std::wstring& name, double def = 0.0) const;
  // Every attribute, namespace declarations included, in the order written in the start tag.
  bool ReadAllAttributes(std::vector<std::wstring>& names, std::vector<std::wstring>& values) const;
  bool ReadAllAttributesA(std::vector<std::string>& names, std::vector<std::string>& values) const;

 private:
  class _Private;
  explicit CXmlNode(std::shared_ptr<const _Private> state);
  std::shared_ptr<const _Private> m_internal;
  friend class CXmlNodes;
};

// A list of element handles, as the lookups of CXmlNode give them.
class CXmlNodes {
 public:
  CXmlNodes();
  ~CXmlNodes();
  CXmlNodes(const CXmlNodes& other);
  CXmlNodes& operator=(const CXmlNodes& other);

  int GetCount() const;
  bool IsValid() const { return GetCount() > 0; }
  // False (and `out` cleared) for an index out of range.
  bool GetAt(int index, CXmlNode& out) const;
  CXmlNode operator[](int index) const;

  void Add(const CXmlNode& node);
  void Clear();

 private:
  std::vector<CXmlNode> m_nodes;
};

// A file's bytes as UTF-8 text: a UTF-8 byte-order mark is dropped, UTF-16 with a byte-order
// mark (either order) is converted; anything else is taken as UTF-8 already.
std::string GetUtf8FromFileContent(const unsigned char* data, unsigned long length);

}  // namespace XmlUtils
