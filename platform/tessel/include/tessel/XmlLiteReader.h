// A pull reader over an XML document: the caller steps through its nodes in document order.
//
// The document is parsed whole when the reader opens, with the rules of CXmlNode (white space
// kept, no DTD, no entity expansion, no network, DOCTYPE refused); a text that does not parse
// leaves the reader unopened and every step answers false. One reader belongs to one thread at
// a time; nothing throws.
//
// Usage: after ReadNextNode has found the root element, take `int depth = GetDepth()` and call
// ReadNextSiblingNode(depth) in a loop to visit each child element of it; attributes of the
// current element are visited with MoveToFirstAttribute / MoveToNextAttribute, during which
// GetName and GetText give the attribute's name and value.
#pragma once

#include <memory>
#include <string>

namespace XmlUtils {

enum XmlNodeType {
  XmlNodeType_None = 0,
  XmlNodeType_Element = 1,
  XmlNodeType_Attribute = 2,
  XmlNodeType_Text = 3,
  XmlNodeType_CDATA = 4,
  XmlNodeType_ProcessingInstruction = 7,
  XmlNodeType_Comment = 8,
  XmlNodeType_Whitespace = 13,
  XmlNodeType_EndElement = 15,
};

class CXmlLiteReader {
 public:
  CXmlLiteReader();
  ~CXmlLiteReader();
  CXmlLiteReader(const CXmlLiteReader&) = delete;
  CXmlLiteReader& operator=(const CXmlLiteReader&) = delete;

  // Open over a file's bytes, a wide text or UTF-8 bytes; false when it does not parse. The
  // reader then stands before the first node.
  bool FromFile(const std::wstring& path);
  bool FromString(const std::wstring& text);
  bool FromStringA(const std::string& text);
  bool FromStringA(const char* data, size_t length);
  void Clear();
  bool IsValid() const;

  // One step to the next node of any kind; false at the end of the document.
  bool Read(XmlNodeType& type);
  // Steps to the next start of an element, wherever it is; false at the end.
  bool ReadNextNode();
  // Steps to the next child element of the element at `depth` that the reader is inside;
  // false (without passing that element's end) once there is none left.
  bool ReadNextSiblingNode(int depth);

  XmlNodeType GetNodeType() const;
  // 0 for the root element, one more per level; attributes count one below their element.
  int GetDepth() const;
  // True for an element without content (<a/> or <a></a>): no end element follows it.
  bool IsEmptyNode() const;
  bool IsEmptyElement() const { return IsEmptyNode(); }

  // Name as written: element, attribute, processing-instruction target; empty for text.
  std::wstring GetName() const;
  std::string GetNameA() const;
  std::wstring GetNameNoNS() const;
  // Value of the current node: an attribute's value, a text's or comment's characters; empty
  // for an element.
  std::wstring GetText() const;
  std::string GetTextA() const;
  // All text inside the current element, joined; the reader moves to the element's end.
  std::wstring GetText2();
  std::string GetText2A();
  // The element's content, or the element itself, as XML text. The reader does not move.
  std::wstring GetInnerXml() const;
  std::wstring GetOuterXml() const;

  int GetAttributesCount() const;
  // Attributes of the current element in the order written, declarations included.
  bool MoveToFirstAttribute();
  bool MoveToNextAttribute();
  // Back from an attribute to its element.
  bool MoveToElement();
  // An attribute of the current element by name, empty when absent.
  std::wstring GetAttribute(const std::wstring& name) const;

 private:
  class _Private;
  std::unique_ptr<_Private> m_internal;
};

}  // namespace XmlUtils
