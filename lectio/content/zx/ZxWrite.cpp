// Writing a tree back as XML text, one callback call per node part.
#include "content/zx/ZxDoc.h"

namespace {

// Passes the stored length along, so NUL bytes inside the text reach the callback.
bool writeText(ZxWriteFunc writeFunc, void* stream, const GString& text) {
  return writeFunc(stream, text.cstr(), text.length());
}

// Appends text with the markup characters written as entities; quotes too when the
// text is an attribute value.
void appendEscaped(GString* out, const GString* text, bool quotes) {
  // Apostrophes stay as they are, since attribute values are written in double quotes. Escaping
  // "&" restores what parsing decoded: a stored "<" goes out as "&lt;", and a kept "&nbsp;" as
  // "&amp;nbsp;".
  for (int i = 0; i < text->length(); ++i) {
    const char c = text->byteAt(i);
    if (c == '<')
      out->append("&lt;");
    else if (c == '>')
      out->append("&gt;");
    else if (c == '&')
      out->append("&amp;");
    else if (c == '"' && quotes)
      out->append("&quot;");
    else
      out->append(c);
  }
}

}  // namespace

bool ZxNode::writeChildren(ZxWriteFunc writeFunc, void* stream) {
  for (ZxNode* child = getFirstChild(); child; child = child->getNextChild())
    if (!child->write(writeFunc, stream)) return false;
  return true;
}

// A newline follows each top-level node. The parser dropped the white space between them, so the
// original layout is not restored.
bool ZxDoc::write(ZxWriteFunc writeFunc, void* stream) {
  for (ZxNode* child = getFirstChild(); child; child = child->getNextChild())
    if (!child->write(writeFunc, stream) || !writeFunc(stream, "\n", 1)) return false;
  return true;
}

bool ZxXMLDecl::write(ZxWriteFunc writeFunc, void* stream) {
  GString text("<?xml version=\"");
  text.append(version_)->append("\"");
  // Null means that no encoding was given and leaves it out; an empty string is still written, as
  // encoding="".
  if (encoding_) text.append(" encoding=\"")->append(encoding_)->append("\"");
  // The attribute is spelled this way in what this writer has always produced.
  if (standalone_) text.append(" standlone=\"yes\"");
  text.append("?>");
  return writeText(writeFunc, stream, text);
}

// Only the name was kept by the parser, so an external identifier or internal subset does not come
// back.
bool ZxDocTypeDecl::write(ZxWriteFunc writeFunc, void* stream) {
  GString text("<!DOCTYPE ");
  text.append(name_)->append(">");
  return writeText(writeFunc, stream, text);
}

bool ZxComment::write(ZxWriteFunc writeFunc, void* stream) {
  GString text("<!--");
  text.append(text_)->append("-->");
  return writeText(writeFunc, stream, text);
}

// The space is written even when the text is empty: <?pi?> comes back as <?pi ?>.
bool ZxPI::write(ZxWriteFunc writeFunc, void* stream) {
  GString text("<?");
  text.append(target_)->append(" ")->append(text_)->append("?>");
  return writeText(writeFunc, stream, text);
}

bool ZxElement::write(ZxWriteFunc writeFunc, void* stream) {
  GString start("<");
  start.append(type_);
  // Follows the chain, not the table, so repeated attributes are all written, in document order.
  for (ZxAttribute* attr = firstAttr_; attr; attr = attr->getNextAttr()) {
    start.append(" ")->append(attr->getName())->append("=\"");
    appendEscaped(&start, attr->getValue(), true);
    start.append("\"");
  }
  // An element without children takes the short form, so <a></a> comes back as <a/>. The whole
  // start tag goes out in one call.
  start.append(getFirstChild() ? ">" : "/>");
  if (!writeText(writeFunc, stream, start)) return false;
  if (!getFirstChild()) return true;
  if (!writeChildren(writeFunc, stream)) return false;
  GString end("</");
  end.append(type_)->append(">");
  return writeText(writeFunc, stream, end);
}

bool ZxCharData::write(ZxWriteFunc writeFunc, void* stream) {
  GString text;
  if (parsed_) {
    appendEscaped(&text, data_, false);
  } else {
    // CDATA goes out unescaped because it was read undecoded; entities written here would be
    // literal text to the next reader.
    text.append("<![CDATA[")->append(data_)->append("]]>");
  }
  return writeText(writeFunc, stream, text);
}
