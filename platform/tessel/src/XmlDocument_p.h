// Not part of the interface: the one safe libxml2 parse that every XML reader of tessel uses.
#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace XmlUtils {
namespace Detail {

struct XmlDocDeleter {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDocPtr = std::unique_ptr<xmlDoc, XmlDocDeleter>;

struct XmlCharDeleter {
  void operator()(xmlChar* text) const { xmlFree(text); }
};
using XmlCharPtr = std::unique_ptr<xmlChar, XmlCharDeleter>;

// A parsed document with the attribute order of every start tag. libxml2 keeps namespace
// declarations apart from the other attributes, so the written order is recorded while
// parsing; each element's _private points at its list of qualified names.
struct ParsedDocument {
  XmlDocPtr doc;
  std::deque<std::vector<std::string>> attributeOrder;
  xmlNode* Root() const { return doc ? xmlDocGetRootElement(doc.get()) : nullptr; }
};

enum class InputEncoding {
  Detect,  // byte-order mark or declaration, else UTF-8
  Utf8,    // UTF-8 whatever the declaration says (text that came from a wide string)
};

// Parses a whole document without DTD, entities or network; a DOCTYPE is refused. Null when
// the input is not a well-formed document with a root element.
std::shared_ptr<ParsedDocument> ParseDocument(const char* data, size_t length,
                                              InputEncoding encoding, bool removeWhiteSpace);

// libxml2 strings as std::string (empty for null).
inline std::string ToString(const xmlChar* text) {
  return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

// "prefix:name" or "name".
std::string QualifiedName(const xmlNode* node);
std::string QualifiedName(const xmlAttr* attribute);

// An attribute or a namespace declaration ("xmlns", "xmlns:p") by its written name.
bool LookupAttribute(const xmlNode* element, const std::string& name, std::string& value);

// Every attribute and namespace declaration of the element as {name, value}, in the order of
// its start tag (declarations first when the order was not recorded).
std::vector<std::pair<std::string, std::string>> OrderedAttributes(const xmlNode* element);

// Text and CDATA of the element's own children, joined.
std::string OwnText(const xmlNode* element);

// The node written as XML, unformatted (the element with its subtree, or a text node escaped).
std::string DumpNode(const xmlDoc* doc, const xmlNode* node);

}  // namespace Detail
}  // namespace XmlUtils
