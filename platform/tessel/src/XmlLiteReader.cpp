/*
 * Gives forward, pull-style reading over a document that has already been parsed whole into a
 * libxml2 tree. Loading replaces the cursor's state, and the reading methods then move it in
 * document order, through one stepping routine that enters an element's children, goes on to
 * siblings and climbs back to the parent. The getters look at the node under the cursor without
 * moving it, except for the joined-text pair, which reads ahead to the end tag. Attributes are a
 * side position on a start tag, and stepping on drops it.
 */
#include "tessel/XmlLiteReader.h"

#include <utility>
#include <vector>

#include "XmlDocument_p.h"
#include "tessel/File.h"
#include "tessel/StringExt.h"

namespace XmlUtils {

using Detail::ToString;

// A cursor over the parsed tree. An element with children is met twice: at its start and,
// with `atEnd` set, at its end.
class CXmlLiteReader::_Private {
 public:
  // Owns the tree that `node` points into, so the two are replaced together.
  std::shared_ptr<Detail::ParsedDocument> document;
  const xmlNode* node = nullptr;
  // Tells a null `node` before the first step from a null one after the last, so a finished reader
  // does not start over.
  bool started = false;
  bool atEnd = false;
  int depth = 0;
  // Attributes of the current element while visiting them; index -1 means on the element.
  std::vector<std::pair<std::string, std::string>> attributes;
  int attributeIndex = -1;

  bool OnAttribute() const { return attributeIndex >= 0; }
  bool OnStartElement() const {
    return node && !atEnd && !OnAttribute() && node->type == XML_ELEMENT_NODE;
  }

  bool Step();
  bool StepToReportedNode();
};

namespace {

bool IsReported(const xmlNode* node) {
  switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
      return true;
    default:
      return false;
  }
}

// Null or empty content counts as blank too.
bool IsBlank(const xmlNode* node) {
  for (const xmlChar* c = node->content; c && *c; ++c)
    if (*c != ' ' && *c != '\t' && *c != '\r' && *c != '\n') return false;
  return true;
}

}  // namespace

// Moves one position in document order, over nodes of any type. For a root a that holds only an
// empty b, the stops are a at depth 0, b at depth 1, a again at depth 0 with `atEnd` set, and then
// false.
bool CXmlLiteReader::_Private::Step() {
  attributeIndex = -1;
  attributes.clear();
  if (!document) return false;
  if (!started) {
    started = true;
    node = document->doc->children;
    depth = 0;
    return node != nullptr;
  }
  if (!node) return false;
  // Without the `atEnd` test the walk would enter the same children again and never finish. An
  // element without children is met only once and has no end stop.
  if (!atEnd && node->type == XML_ELEMENT_NODE && node->children) {
    node = node->children;
    ++depth;
    return true;
  }
  if (node->next) {
    node = node->next;
    atEnd = false;
    return true;
  }
  const xmlNode* parent = node->parent;
  // The parent of a top-level node is the document, not an element, so the walk is over. `node`
  // becomes null and later steps return false.
  if (!parent || parent->type != XML_ELEMENT_NODE) {
    node = nullptr;
    return false;
  }
  node = parent;
  --depth;
  atEnd = true;
  return true;
}

// Passes over the node types that GetNodeType would call None.
bool CXmlLiteReader::_Private::StepToReportedNode() {
  while (Step())
    if (IsReported(node)) return true;
  return false;
}

CXmlLiteReader::CXmlLiteReader() : m_internal(std::make_unique<_Private>()) {}
CXmlLiteReader::~CXmlLiteReader() = default;

bool CXmlLiteReader::FromFile(const std::wstring& path) {
  // Clearing first means that a failed read leaves an invalid reader, not the earlier document.
  Clear();
  std::vector<uint8_t> bytes;
  if (!NSFile::CFileBinary::ReadAllBytes(path, bytes)) return false;
  return FromStringA(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

bool CXmlLiteReader::FromString(const std::wstring& text) {
  Clear();
  const std::string utf8 = NSStringExt::WideToUtf8(text);
  // The bytes were just made as UTF-8, so an encoding named in the declaration no longer describes
  // them.
  m_internal->document =
      Detail::ParseDocument(utf8.data(), utf8.size(), Detail::InputEncoding::Utf8, false);
  return IsValid();
}

bool CXmlLiteReader::FromStringA(const std::string& text) {
  return FromStringA(text.data(), text.size());
}

bool CXmlLiteReader::FromStringA(const char* data, size_t length) {
  Clear();
  m_internal->document = Detail::ParseDocument(data, length, Detail::InputEncoding::Detect, false);
  return IsValid();
}

void CXmlLiteReader::Clear() {
  m_internal = std::make_unique<_Private>();
}
bool CXmlLiteReader::IsValid() const {
  return m_internal->document != nullptr;
}

bool CXmlLiteReader::Read(XmlNodeType& type) {
  const bool moved = m_internal->StepToReportedNode();
  // Set on failure as well: past the last node the type is None.
  type = GetNodeType();
  return moved;
}

bool CXmlLiteReader::ReadNextNode() {
  while (m_internal->StepToReportedNode())
    if (m_internal->OnStartElement()) return true;
  return false;
}

// Call it repeatedly with the parent's depth to visit the parent's child elements. With depth 0
// and a root holding b, which holds c, and then d, the calls stop on b, pass c at depth 2 and the
// end of b, stop on d, and return false on the root's end.
bool CXmlLiteReader::ReadNextSiblingNode(int depth) {
  // OnStartElement is false while an attribute is visited, so without this the test for an empty
  // element would be missed.
  MoveToElement();
  // An empty element at `depth` has no children and no end to read up to.
  if (m_internal->OnStartElement() && m_internal->depth == depth && !m_internal->node->children)
    return false;
  while (m_internal->StepToReportedNode()) {
    const bool isElement = m_internal->node->type == XML_ELEMENT_NODE;
    // The parent's end, or an element no deeper than the parent, closes the run; text and comments
    // at that level are passed over.
    if (m_internal->depth <= depth && (isElement || m_internal->atEnd)) return false;
    if (isElement && !m_internal->atEnd && m_internal->depth == depth + 1) return true;
  }
  return false;
}

XmlNodeType CXmlLiteReader::GetNodeType() const {
  const _Private& p = *m_internal;
  if (!p.node) return XmlNodeType_None;
  if (p.OnAttribute()) return XmlNodeType_Attribute;
  switch (p.node->type) {
    case XML_ELEMENT_NODE:
      return p.atEnd ? XmlNodeType_EndElement : XmlNodeType_Element;
    case XML_TEXT_NODE:
      return IsBlank(p.node) ? XmlNodeType_Whitespace : XmlNodeType_Text;
    case XML_CDATA_SECTION_NODE:
      return XmlNodeType_CDATA;
    case XML_COMMENT_NODE:
      return XmlNodeType_Comment;
    case XML_PI_NODE:
      return XmlNodeType_ProcessingInstruction;
    default:
      return XmlNodeType_None;
  }
}

int CXmlLiteReader::GetDepth() const {
  // An attribute counts as one level below its element.
  return m_internal->depth + (m_internal->OnAttribute() ? 1 : 0);
}

bool CXmlLiteReader::IsEmptyNode() const {
  return m_internal->OnStartElement() && !m_internal->node->children;
}

std::string CXmlLiteReader::GetNameA() const {
  const _Private& p = *m_internal;
  if (!p.node) return std::string();
  if (p.OnAttribute()) return p.attributes[static_cast<size_t>(p.attributeIndex)].first;
  if (p.node->type == XML_ELEMENT_NODE) return Detail::QualifiedName(p.node);
  if (p.node->type == XML_PI_NODE) return ToString(p.node->name);
  return std::string();
}

std::wstring CXmlLiteReader::GetName() const {
  return NSStringExt::Utf8ToWide(GetNameA());
}

std::wstring CXmlLiteReader::GetNameNoNS() const {
  const std::wstring name = GetName();
  // Cuts at the first colon: w:p gives p, and the declaration xmlns:w gives w.
  const size_t colon = name.find(L':');
  return colon == std::wstring::npos ? name : name.substr(colon + 1);
}

std::string CXmlLiteReader::GetTextA() const {
  const _Private& p = *m_internal;
  if (!p.node) return std::string();
  if (p.OnAttribute()) return p.attributes[static_cast<size_t>(p.attributeIndex)].second;
  if (p.node->type == XML_ELEMENT_NODE) return std::string();
  return ToString(p.node->content);
}

std::wstring CXmlLiteReader::GetText() const {
  return NSStringExt::Utf8ToWide(GetTextA());
}

// Joins text and CDATA from every level below the element and leaves the cursor on its end tag, so
// the next read goes on after it. An element without children returns at once and the cursor stays
// there.
std::string CXmlLiteReader::GetText2A() {
  MoveToElement();
  if (!m_internal->OnStartElement() || !m_internal->node->children) return std::string();
  const int depth = m_internal->depth;
  std::string text;
  while (m_internal->StepToReportedNode()) {
    const xmlNode* node = m_internal->node;
    // The depth test keeps a nested element's end from stopping the loop: x, then y inside a
    // child, then z gives xyz.
    if (node->type == XML_ELEMENT_NODE && m_internal->atEnd && m_internal->depth == depth) break;
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE)
      text += ToString(node->content);
  }
  return text;
}

std::wstring CXmlLiteReader::GetText2() {
  return NSStringExt::Utf8ToWide(GetText2A());
}

// Works at the start or the end of an element, since both stops share one node.
std::wstring CXmlLiteReader::GetInnerXml() const {
  const _Private& p = *m_internal;
  if (!p.node || p.OnAttribute() || p.node->type != XML_ELEMENT_NODE) return std::wstring();
  std::string xml;
  for (const xmlNode* child = p.node->children; child; child = child->next)
    xml += Detail::DumpNode(p.document->doc.get(), child);
  return NSStringExt::Utf8ToWide(xml);
}

std::wstring CXmlLiteReader::GetOuterXml() const {
  const _Private& p = *m_internal;
  if (!p.node || p.OnAttribute()) return std::wstring();
  return NSStringExt::Utf8ToWide(Detail::DumpNode(p.document->doc.get(), p.node));
}

// Namespace declarations are counted too, as OrderedAttributes lists them.
int CXmlLiteReader::GetAttributesCount() const {
  const _Private& p = *m_internal;
  if (!p.node || p.node->type != XML_ELEMENT_NODE || p.atEnd) return 0;
  return static_cast<int>(Detail::OrderedAttributes(p.node).size());
}

bool CXmlLiteReader::MoveToFirstAttribute() {
  _Private& p = *m_internal;
  if (!p.node || p.node->type != XML_ELEMENT_NODE || p.atEnd) return false;
  // The list is kept so that MoveToNextAttribute can go by index. A second call returns to the
  // first attribute.
  p.attributes = Detail::OrderedAttributes(p.node);
  p.attributeIndex = p.attributes.empty() ? -1 : 0;
  return p.OnAttribute();
}

bool CXmlLiteReader::MoveToNextAttribute() {
  _Private& p = *m_internal;
  if (!p.OnAttribute()) return false;
  // After the last attribute the cursor stays on it.
  if (static_cast<size_t>(p.attributeIndex) + 1 >= p.attributes.size()) return false;
  ++p.attributeIndex;
  return true;
}

bool CXmlLiteReader::MoveToElement() {
  _Private& p = *m_internal;
  if (!p.OnAttribute()) return false;
  p.attributeIndex = -1;
  p.attributes.clear();
  return true;
}

std::wstring CXmlLiteReader::GetAttribute(const std::wstring& name) const {
  const _Private& p = *m_internal;
  std::string value;
  if (!p.node || p.node->type != XML_ELEMENT_NODE || p.atEnd) return std::wstring();
  // The lookup's result is dropped, so the caller is not told whether the attribute exists.
  Detail::LookupAttribute(p.node, NSStringExt::WideToUtf8(name), value);
  return NSStringExt::Utf8ToWide(value);
}

}  // namespace XmlUtils
