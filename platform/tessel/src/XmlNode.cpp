/*
 * Provides a read-only handle on an element of a parsed document, and a list of such handles.
 * Loading parses the input and points the handle at the root; lookups compare the direct children
 * and return new handles that share the same document, so a child stays usable after its root is
 * cleared or reloaded. The state behind a handle is replaced, not changed, which lets copies share
 * it. An empty handle is a normal value: getters answer it with empty text, false or the caller's
 * default, so lookups can be chained without a check at each step.
 */
#include "tessel/Xml.h"

#include <charconv>

#include "XmlDocument_p.h"
#include "tessel/File.h"
#include "tessel/DecimalNumber.h"
#include "tessel/StringExt.h"

namespace XmlUtils {

using Detail::LookupAttribute;
using Detail::OwnText;
using Detail::ParsedDocument;
using Detail::QualifiedName;
using Detail::ToString;
using Detail::XmlCharPtr;

class CXmlNode::_Private {
 public:
  // The parameters hide the members of the same name, so the `document` being moved is the
  // argument.
  _Private(std::shared_ptr<const ParsedDocument> document, const xmlNode* node)
      : document(std::move(document)), node(node) {}
  std::shared_ptr<const ParsedDocument> document;  // keeps `node` alive
  const xmlNode* node;
};

namespace {

std::wstring Wide(const std::string& utf8) {
  return NSStringExt::Utf8ToWide(utf8);
}
std::string Utf8(const std::wstring& text) {
  return NSStringExt::WideToUtf8(text);
}

// The C locale's white space only: a host's locale would add U+2003 and the like.
template <typename Char>
bool IsBlank(Char c) {
  // The range covers tab, line feed, vertical tab, form feed and carriage return, codes 9 to 13.
  return c == Char(' ') || (c >= Char('\t') && c <= Char('\r'));
}

// All-blank text gives an empty string: for two spaces `begin` reaches 2, the second loop does not
// run, and substr(2, 0) is valid.
template <typename Char>
std::basic_string<Char> Trimmed(const std::basic_string<Char>& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// Whole-text conversion in the C locale; false for anything that is not just a number.
template <typename Number>
bool ParseNumber(const std::wstring& text, Number& out) {
  // from_chars takes neither leading white space nor a plus sign, so both are passed over first.
  const std::string digits = Utf8(Trimmed(text));
  const char* first = digits.c_str();
  if (!digits.empty() && digits[0] == '+') ++first;
  const char* last = digits.c_str() + digits.size();
  auto result = std::from_chars(first, last, out);
  // The whole text must be used up: 12px stops at the p and fails, as does 1.5 for an int. A value
  // out of range sets `ec`, and empty text or a lone plus leaves `first` equal to `last`.
  return first != last && result.ec == std::errc() && result.ptr == last;
}

// Doubles as plain decimals: from_chars would take "nan", "inf" and "infinity".
bool ParseNumber(const std::wstring& text, double& out) {
  return NSLocaleFree::ReadDecimalNumber(Utf8(Trimmed(text)), &out);
}

}  // namespace

CXmlNode::CXmlNode() = default;
CXmlNode::CXmlNode(const CXmlNode& other) = default;
CXmlNode& CXmlNode::operator=(const CXmlNode& other) = default;
CXmlNode::~CXmlNode() = default;
CXmlNode::CXmlNode(std::shared_ptr<const _Private> state) : m_internal(std::move(state)) {}

bool CXmlNode::FromXmlFile(const std::wstring& path, bool removeWhiteSpace) {
  // Dropping the old state first leaves the handle invalid when reading or parsing fails.
  m_internal.reset();
  std::vector<uint8_t> bytes;
  if (!NSFile::CFileBinary::ReadAllBytes(path, bytes)) return false;
  auto document = Detail::ParseDocument(reinterpret_cast<const char*>(bytes.data()), bytes.size(),
                                        Detail::InputEncoding::Detect, removeWhiteSpace);
  if (!document) return false;
  // ParseDocument gives null for input without a root element, so Root() is not null here, and the
  // other methods use `node` without testing it.
  m_internal = std::make_shared<_Private>(document, document->Root());
  return true;
}

bool CXmlNode::FromXmlString(const std::wstring& text) {
  m_internal.reset();
  const std::string utf8 = Utf8(text);
  auto document =
      Detail::ParseDocument(utf8.data(), utf8.size(), Detail::InputEncoding::Utf8, false);
  if (!document) return false;
  m_internal = std::make_shared<_Private>(document, document->Root());
  return true;
}

bool CXmlNode::FromXmlStringA(const std::string& text) {
  return FromXmlStringA(text.data(), text.size());
}

bool CXmlNode::FromXmlStringA(const char* data, size_t length) {
  m_internal.reset();
  auto document = Detail::ParseDocument(data, length, Detail::InputEncoding::Detect, false);
  if (!document) return false;
  m_internal = std::make_shared<_Private>(document, document->Root());
  return true;
}

bool CXmlNode::IsValid() const {
  return m_internal != nullptr;
}
void CXmlNode::Clear() {
  m_internal.reset();
}

std::string CXmlNode::GetNameA() const {
  return m_internal ? QualifiedName(m_internal->node) : std::string();
}
std::wstring CXmlNode::GetName() const {
  return Wide(GetNameA());
}
std::wstring CXmlNode::GetNameNoNS() const {
  // libxml2 keeps the prefix apart from `name`, so there is no colon to cut at.
  return m_internal ? Wide(ToString(m_internal->node->name)) : std::wstring();
}

std::string CXmlNode::GetTextA() const {
  return m_internal ? OwnText(m_internal->node) : std::string();
}
std::wstring CXmlNode::GetText() const {
  return Wide(GetTextA());
}

// Takes in the text of all descendants: with x directly inside the element and y in a child
// element, GetText gives x and this gives xy.
std::wstring CXmlNode::GetTextExt() const {
  if (!m_internal) return std::wstring();
  // xmlNodeGetContent returns an allocated copy that the caller must free, which XmlCharPtr does.
  XmlCharPtr text(xmlNodeGetContent(m_internal->node));
  return Wide(ToString(text.get()));
}

std::string CXmlNode::GetXmlA() const {
  if (!m_internal) return std::string();
  return Detail::DumpNode(m_internal->document->doc.get(), m_internal->node);
}
std::wstring CXmlNode::GetXml() const {
  return Wide(GetXmlA());
}

bool CXmlNode::GetChilds(CXmlNodes& out) const {
  return GetNodes(L"*", out);
}

// Names are compared with their prefix as written, not by namespace URI, so w:p does not find an
// element written as plain p. `out` is emptied even when this handle is invalid, and true means
// that at least one child was found.
bool CXmlNode::GetNodes(const std::wstring& name, CXmlNodes& out) const {
  out.Clear();
  if (!m_internal) return false;
  const bool all = name == L"*";
  const std::string wanted = Utf8(name);
  for (const xmlNode* child = m_internal->node->children; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    if (all || QualifiedName(child) == wanted)
      out.Add(CXmlNode(std::make_shared<_Private>(m_internal->document, child)));
  }
  return out.GetCount() > 0;
}

CXmlNodes CXmlNode::GetNodes(const std::wstring& name) const {
  CXmlNodes nodes;
  GetNodes(name, nodes);
  return nodes;
}

CXmlNode CXmlNode::ReadNode(const std::wstring& name) const {
  CXmlNode found;
  GetNode(name, found);
  return found;
}

// `out` must not be this same handle: it is cleared before the children are read, and nothing
// would be found. To replace a handle by its child, assign the result of ReadNode. The first match
// in document order wins, and an asterisk has no special meaning here.
bool CXmlNode::GetNode(const std::wstring& name, CXmlNode& out) const {
  out.Clear();
  if (!m_internal) return false;
  const std::string wanted = Utf8(name);
  for (const xmlNode* child = m_internal->node->children; child; child = child->next) {
    if (child->type == XML_ELEMENT_NODE && QualifiedName(child) == wanted) {
      out = CXmlNode(std::make_shared<_Private>(m_internal->document, child));
      return true;
    }
  }
  return false;
}

// The prefix is ignored: a:item and b:item both match item, and the first of them is returned.
CXmlNode CXmlNode::ReadNodeNoNS(const std::wstring& localName) const {
  if (!m_internal) return CXmlNode();
  const std::string wanted = Utf8(localName);
  for (const xmlNode* child = m_internal->node->children; child; child = child->next) {
    if (child->type == XML_ELEMENT_NODE && ToString(child->name) == wanted)
      return CXmlNode(std::make_shared<_Private>(m_internal->document, child));
  }
  return CXmlNode();
}

std::wstring CXmlNode::ReadNodeText(const std::wstring& name) const {
  return ReadNode(name).GetText();
}

std::wstring CXmlNode::ReadValueString(const std::wstring& name, const std::wstring& def) const {
  CXmlNode child = ReadNode(name);
  // The default stands in only for a missing child; a child that is present without text gives an
  // empty string.
  return child.IsValid() ? child.GetText() : def;
}

int CXmlNode::ReadValueInt(const std::wstring& name, int def) const {
  int value = 0;
  CXmlNode child = ReadNode(name);
  // A missing child, text that is not a whole number and a number too large for int all give
  // `def`.
  return child.IsValid() && ParseNumber(child.GetText(), value) ? value : def;
}

std::string CXmlNode::GetAttributeA(const std::string& name, const std::string& def) const {
  std::string value;
  if (m_internal && LookupAttribute(m_internal->node, name, value)) return value;
  return def;
}

std::wstring CXmlNode::GetAttribute(const std::wstring& name, const std::wstring& def) const {
  std::string value;
  if (m_internal && LookupAttribute(m_internal->node, Utf8(name), value)) return Wide(value);
  return def;
}

bool CXmlNode::HasAttribute(const std::wstring& name) const {
  std::string value;
  return m_internal && LookupAttribute(m_internal->node, Utf8(name), value);
}

int CXmlNode::ReadAttributeInt(const std::wstring& name, int def) const {
  int value = 0;
  return HasAttribute(name) && ParseNumber(GetAttribute(name), value) ? value : def;
}

int CXmlNode::GetAttributeInt(const std::wstring& name, int def) const {
  return ReadAttributeInt(name, def);
}

// Compared exactly after trimming, so True or yes gives `def`, not false.
bool CXmlNode::GetAttributeBool(const std::wstring& name, bool def) const {
  const std::wstring value = Trimmed(GetAttribute(name));
  if (value == L"true" || value == L"1") return true;
  if (value == L"false" || value == L"0") return false;
  return def;
}

double CXmlNode::GetAttributeDouble(const std::wstring& name, double def) const {
  double value = 0;
  return HasAttribute(name) && ParseNumber(GetAttribute(name), value) ? value : def;
}

// The two lists run in parallel: names[i] belongs to values[i]. An element without attributes
// gives false, like an invalid handle.
bool CXmlNode::ReadAllAttributesA(std::vector<std::string>& names,
                                  std::vector<std::string>& values) const {
  names.clear();
  values.clear();
  if (!m_internal) return false;
  // The list is a temporary that lives for this loop only, so its strings can be moved out.
  for (auto& attribute : Detail::OrderedAttributes(m_internal->node)) {
    names.push_back(std::move(attribute.first));
    values.push_back(std::move(attribute.second));
  }
  return !names.empty();
}

bool CXmlNode::ReadAllAttributes(std::vector<std::wstring>& names,
                                 std::vector<std::wstring>& values) const {
  std::vector<std::string> narrowNames, narrowValues;
  const bool any = ReadAllAttributesA(narrowNames, narrowValues);
  names.clear();
  values.clear();
  for (size_t i = 0; i < narrowNames.size(); ++i) {
    names.push_back(Wide(narrowNames[i]));
    values.push_back(Wide(narrowValues[i]));
  }
  return any;
}

CXmlNodes::CXmlNodes() = default;
CXmlNodes::~CXmlNodes() = default;
CXmlNodes::CXmlNodes(const CXmlNodes& other) = default;
CXmlNodes& CXmlNodes::operator=(const CXmlNodes& other) = default;

int CXmlNodes::GetCount() const {
  return static_cast<int>(m_nodes.size());
}

bool CXmlNodes::GetAt(int index, CXmlNode& out) const {
  if (index < 0 || index >= GetCount()) {
    // Cleared so that a caller who ignores the result does not go on with the node `out` held
    // before.
    out.Clear();
    return false;
  }
  out = m_nodes[static_cast<size_t>(index)];
  return true;
}

// A bad index gives an invalid handle, so nodes[5].GetText() on a shorter list is an empty string.
CXmlNode CXmlNodes::operator[](int index) const {
  CXmlNode node;
  GetAt(index, node);
  return node;
}

void CXmlNodes::Add(const CXmlNode& node) {
  m_nodes.push_back(node);
}
void CXmlNodes::Clear() {
  m_nodes.clear();
}

}  // namespace XmlUtils
