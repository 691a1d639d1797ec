#include "XmlDocument_p.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>

#include <climits>
#include <mutex>
#include <new>

namespace XmlUtils {
namespace Detail {
namespace {

struct ParserCtxtDeleter {
  void operator()(xmlParserCtxt* ctxt) const { xmlFreeParserCtxt(ctxt); }
};
using ParserCtxtPtr = std::unique_ptr<xmlParserCtxt, ParserCtxtDeleter>;

// What the hooks below learn during one parse. libxml2 resets the context's own user fields
// when a parse starts, so the state of the parse running on this thread is kept here.
struct ParseState {
  bool sawDoctype = false;
  bool noMemory = false;
  ParsedDocument* target = nullptr;
};
thread_local ParseState* tCurrentParse = nullptr;

ParseState* StateOf(void*) {
  return tCurrentParse;
}

// A DOCTYPE is refused at its name, before any declaration of its internal subset is read, so
// no entity is ever defined and none can expand.
void RefuseDoctype(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
  StateOf(ctx)->sawDoctype = true;
  xmlStopParser(static_cast<xmlParserCtxt*>(ctx));
}

void KeepAttributeOrder(xmlParserCtxt* ctxt, ParseState* state, const xmlChar** attributes) {
  std::vector<std::string> order;
  for (size_t i = 0; attributes[i]; i += 2) order.push_back(ToString(attributes[i]));
  state->target->attributeOrder.push_back(std::move(order));
  ctxt->node->_private = &state->target->attributeOrder.back();
}

// The SAX1 start-tag event still lists the attributes in the order written, namespace
// declarations among them; the tree builder does the rest. libxml2 calls it through C frames,
// which no exception may cross: memory running out stops the parser, which frees its tree.
void RecordStartElement(void* ctx, const xmlChar* name, const xmlChar** attributes) {
  xmlSAX2StartElement(ctx, name, attributes);
  auto* ctxt = static_cast<xmlParserCtxt*>(ctx);
  ParseState* state = StateOf(ctx);
  if (!state || !ctxt->node || ctxt->node->type != XML_ELEMENT_NODE || !attributes ||
      !attributes[0])
    return;
  try {
    KeepAttributeOrder(ctxt, state, attributes);
  } catch (const std::bad_alloc&) {
    state->noMemory = true;
  }
  if (state->noMemory) xmlStopParser(ctxt);
}

void InitLibxmlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

}  // namespace

std::shared_ptr<ParsedDocument> ParseDocument(const char* data, size_t length,
                                              InputEncoding encoding, bool removeWhiteSpace) {
  if (!data || length == 0 || length > static_cast<size_t>(INT_MAX)) return nullptr;
  InitLibxmlOnce();
  ParserCtxtPtr ctxt(xmlNewParserCtxt());
  if (!ctxt || !ctxt->sax) return nullptr;

  auto result = std::make_shared<ParsedDocument>();
  ParseState state;
  state.target = result.get();
  tCurrentParse = &state;

  // No XML_PARSE_NOENT, XML_PARSE_DTDLOAD, XML_PARSE_DTDATTR or XML_PARSE_HUGE: entities stay
  // unexpanded, no DTD is fetched and libxml2's size limits hold.
  int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_SAX1 |
                XML_PARSE_NOXINCNODE;
  if (removeWhiteSpace) options |= XML_PARSE_NOBLANKS;
  const char* forcedEncoding = nullptr;
  if (encoding == InputEncoding::Utf8) {
    options |= XML_PARSE_IGNORE_ENC;
    forcedEncoding = "UTF-8";
  }
  xmlCtxtUseOptions(ctxt.get(), options);
  ctxt->sax->internalSubset = RefuseDoctype;
  ctxt->sax->externalSubset = RefuseDoctype;
  ctxt->sax->startElement = RecordStartElement;

  result->doc.reset(xmlCtxtReadMemory(ctxt.get(), data, static_cast<int>(length), nullptr,
                                      forcedEncoding, options));
  const bool ok = result->doc && ctxt->wellFormed && !state.sawDoctype && result->Root();
  tCurrentParse = nullptr;
  // Out of libxml2's frames, memory running out is what it is for any other step here.
  if (state.noMemory) throw std::bad_alloc();
  if (!ok) return nullptr;
  return result;
}

std::string QualifiedName(const xmlNode* node) {
  std::string name = ToString(node->name);
  if (node->ns && node->ns->prefix) return ToString(node->ns->prefix) + ":" + name;
  return name;
}

std::string QualifiedName(const xmlAttr* attribute) {
  std::string name = ToString(attribute->name);
  if (attribute->ns && attribute->ns->prefix) return ToString(attribute->ns->prefix) + ":" + name;
  return name;
}

namespace {

bool IsDeclarationName(const std::string& name) {
  return name == "xmlns" || name.compare(0, 6, "xmlns:") == 0;
}

const xmlNs* FindDeclaration(const xmlNode* element, const std::string& name) {
  const bool isDefault = name == "xmlns";
  for (const xmlNs* ns = element->nsDef; ns; ns = ns->next) {
    if (isDefault ? ns->prefix == nullptr : ns->prefix && name.substr(6) == ToString(ns->prefix))
      return ns;
  }
  return nullptr;
}

const xmlAttr* FindAttribute(const xmlNode* element, const std::string& name) {
  for (const xmlAttr* attribute = element->properties; attribute; attribute = attribute->next)
    if (QualifiedName(attribute) == name) return attribute;
  return nullptr;
}

// Names in the order of the start tag: as recorded by the parser, else declarations first.
std::vector<std::string> AttributeNamesInOrder(const xmlNode* element) {
  if (element->_private) return *static_cast<const std::vector<std::string>*>(element->_private);
  std::vector<std::string> names;
  for (const xmlNs* ns = element->nsDef; ns; ns = ns->next)
    names.push_back(ns->prefix ? "xmlns:" + ToString(ns->prefix) : "xmlns");
  for (const xmlAttr* attribute = element->properties; attribute; attribute = attribute->next)
    names.push_back(QualifiedName(attribute));
  return names;
}

}  // namespace

bool LookupAttribute(const xmlNode* element, const std::string& name, std::string& value) {
  if (IsDeclarationName(name)) {
    const xmlNs* ns = FindDeclaration(element, name);
    if (!ns) return false;
    value = ToString(ns->href);
    return true;
  }
  const xmlAttr* attribute = FindAttribute(element, name);
  if (!attribute) return false;
  XmlCharPtr content(xmlNodeGetContent(reinterpret_cast<const xmlNode*>(attribute)));
  value = ToString(content.get());
  return true;
}

std::vector<std::pair<std::string, std::string>> OrderedAttributes(const xmlNode* element) {
  std::vector<std::pair<std::string, std::string>> attributes;
  for (const std::string& name : AttributeNamesInOrder(element)) {
    std::string value;
    if (LookupAttribute(element, name, value)) attributes.emplace_back(name, value);
  }
  return attributes;
}

std::string OwnText(const xmlNode* element) {
  std::string text;
  for (const xmlNode* child = element->children; child; child = child->next)
    if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) && child->content)
      text += ToString(child->content);
  return text;
}

std::string DumpNode(const xmlDoc* doc, const xmlNode* node) {
  struct BufferDeleter {
    void operator()(xmlBuffer* buffer) const { xmlBufferFree(buffer); }
  };
  std::unique_ptr<xmlBuffer, BufferDeleter> buffer(xmlBufferCreate());
  if (!buffer) return std::string();
  // xmlNodeDump writes the declarations the element and its subtree carry, never inherited ones.
  if (xmlNodeDump(buffer.get(), const_cast<xmlDoc*>(doc), const_cast<xmlNode*>(node), 0, 0) < 0)
    return std::string();
  return std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                     static_cast<size_t>(xmlBufferLength(buffer.get())));
}

}  // namespace Detail
}  // namespace XmlUtils
