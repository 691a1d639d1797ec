// The XML parser: declarations, elements, attributes, text, CDATA, comments and
// processing instructions, read in one pass without copying the input first.
#include <cstring>

#include "content/zx/ZxParser_p.h"
#include "core/HexDigit.h"

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Bytes from 0x80 up count as name bytes, so UTF-8 names pass without being decoded. The parameter
// must be unsigned: as a signed char such a byte would be negative and fail the last test.
bool isNameStart(unsigned char c) {
  return c == ':' || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') || c >= 0x80;
}

bool isNameByte(unsigned char c) {
  return isNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9');
}

// A NUL byte in the input is data, never the end of the stop list.
bool isStop(char c, const char* stops) { return c != '\0' && std::strchr(stops, c) != nullptr; }

// The character of a predefined entity, or 0 for any other name.
char predefinedEntity(const char* name, int length) {
  static const struct {
    const char* name;
    char c;
  } kEntities[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}};
  // The length is compared first because the name is a slice of the input without a NUL; memcmp
  // then stays inside both strings.
  for (const auto& entity : kEntities)
    if (static_cast<int>(std::strlen(entity.name)) == length &&
        std::memcmp(entity.name, name, length) == 0)
      return entity.c;
  return 0;
}

}  // namespace

// A negative length is read as empty input. A document that got only a declaration, comments or
// the like is deleted again, so the caller never sees a tree without a root.
ZxDoc* ZxDoc::fromBuffer(const char* bytes, int length) {
  ZxDoc* doc = new ZxDoc();
  ZxParser parser(bytes, length < 0 ? 0 : length);
  parser.parseDocument(doc);
  if (!doc->getRoot()) {
    delete doc;
    return nullptr;
  }
  return doc;
}

// Each step before the root is optional and leaves the cursor alone when its construct is not
// there. parseMisc stops at the first byte it does not know, so plain text in front of the root
// means that no element is read.
void ZxParser::parseDocument(ZxDoc* doc) {
  skipSpace();
  parseXMLDecl(doc);
  parseMisc(doc);
  parseDocTypeDecl(doc);
  parseMisc(doc);
  if (at("<")) parseElement(doc, 1);
  parseMisc(doc);
}

// The remaining length is tested before the bytes, which keeps memcmp inside the buffer and makes
// every lookahead near the end simply answer false.
bool ZxParser::at(const char* text) const {
  const size_t n = std::strlen(text);
  return static_cast<size_t>(end_ - cur_) >= n && std::memcmp(cur_, text, n) == 0;
}

bool ZxParser::atNameStart() const {
  return cur_ < end_ && isNameStart(static_cast<unsigned char>(*cur_));
}

void ZxParser::skipSpace() {
  while (cur_ < end_ && isSpace(*cur_)) ++cur_;
}

// Does nothing when the text is not next, so callers may skip a terminator that the input never
// reached.
void ZxParser::skip(const char* text) {
  if (at(text)) cur_ += std::strlen(text);
}

// Without a name start the cursor stays put and the result is an empty string, not null. The
// caller owns it.
GString* ZxParser::parseName() {
  const char* start = cur_;
  if (atNameStart()) {
    ++cur_;
    while (cur_ < end_ && isNameByte(static_cast<unsigned char>(*cur_))) ++cur_;
  }
  return new GString(start, static_cast<int>(cur_ - start));
}

// Takes the bytes raw, with no references decoded. Without an opening quote the result is empty
// and nothing is consumed; without a closing one the value runs to the end.
GString* ZxParser::parseQuotedString() {
  if (cur_ >= end_ || (*cur_ != '"' && *cur_ != '\'')) return new GString();
  const char quote = *cur_++;
  const char* start = cur_;
  while (cur_ < end_ && *cur_ != quote) ++cur_;
  GString* value = new GString(start, static_cast<int>(cur_ - start));
  if (cur_ < end_) ++cur_;
  return value;
}

GString* ZxParser::takeUntil(const char* terminator) {
  const char* start = cur_;
  while (cur_ < end_ && !at(terminator)) ++cur_;
  GString* text = new GString(start, static_cast<int>(cur_ - start));
  skip(terminator);
  return text;
}

GString* ZxParser::parseDeclValue(const char* name, const char* fallback) {
  if (!at(name)) return nullptr;
  skip(name);
  skipSpace();
  if (!at("=")) return new GString(fallback);
  skip("=");
  skipSpace();
  return parseQuotedString();
}

void ZxParser::parseXMLDecl(ZxNode* parent) {
  if (!at("<?xml")) return;
  skip("<?xml");
  skipSpace();
  // The pseudo-attributes are looked for in this fixed order. Version always ends up non-null,
  // which the writer relies on, while encoding stays null when it is absent.
  GString* version = parseDeclValue("version", "1.0");
  if (!version) version = new GString("1.0");
  skipSpace();
  GString* encoding = parseDeclValue("encoding", "");
  skipSpace();
  GString* standalone = parseDeclValue("standalone", "");
  const bool isStandalone = standalone && standalone->compare("yes") == 0;
  delete standalone;
  skipSpace();
  skip("?>");
  parent->addChild(new ZxXMLDecl(version, encoding, isStandalone));
}

void ZxParser::parseDocTypeDecl(ZxNode* parent) {
  if (!at("<!DOCTYPE")) return;
  skip("<!DOCTYPE");
  skipSpace();
  GString* name = parseName();
  skipSpace();
  // Quotes and an internal subset in brackets are skipped whole, whatever they hold.
  int state = 0;
  // States: 0 is outside, 1 in quotes, 2 in the bracketed subset, 3 in quotes within the subset.
  // Only a ">" in state 0 ends the declaration, so in "a>b" [<!ENTITY x "]>">]> the final one is
  // taken.
  char quote = 0;
  while (cur_ < end_) {
    const char c = *cur_++;
    if (state == 0) {
      if (c == '>') break;
      if (c == '"' || c == '\'') state = 1, quote = c;
      else if (c == '[') state = 2;
    } else if (state == 1) {
      if (c == quote) state = 0;
    } else if (state == 2) {
      if (c == '"' || c == '\'') state = 3, quote = c;
      else if (c == ']') state = 0;
    } else if (c == quote) {
      state = 2;
    }
  }
  parent->addChild(new ZxDocTypeDecl(name));
}

// Every branch that loops consumes at least one byte, so the loop ends. Anything else is left
// unread for the caller.
void ZxParser::parseMisc(ZxNode* parent) {
  while (cur_ < end_) {
    if (at("<!--"))
      parseComment(parent);
    else if (at("<?"))
      parsePI(parent);
    else if (isSpace(*cur_))
      ++cur_;
    else
      break;
  }
}

// The root has depth 1. At depth 257 the cursor jumps to the end, so the content loops of the 256
// open elements stop and each element is still attached on the way out.
void ZxParser::parseElement(ZxNode* parent, int depth) {
  if (depth > kZxMaxDepth) {
    // Deeper nesting ends the parse: the tree read so far stays.
    cur_ = end_;
    return;
  }
  skip("<");
  ZxElement* element = new ZxElement(parseName());
  skipSpace();
  while (ZxAttribute* attr = parseAttr()) {
    element->addAttr(attr);
    skipSpace();
  }
  if (at("/>")) {
    skip("/>");
  } else if (at(">")) {
    skip(">");
    parseContent(element, depth);
  }
  // Attached only now, after its content, and also when the tag or content was cut short. Until
  // here the element has no parent.
  parent->addChild(element);
}

// Null ends the attribute list. A name without a quoted value has been consumed by then: in <r a>
// the "a" is gone and ">" is left for parseElement.
ZxAttribute* ZxParser::parseAttr() {
  GString* name = parseName();
  skipSpace();
  if (!at("=")) {
    delete name;
    return nullptr;
  }
  skip("=");
  skipSpace();
  if (cur_ >= end_ || (*cur_ != '"' && *cur_ != '\'')) {
    delete name;
    return nullptr;
  }
  const char quote = *cur_++;
  // The quote is a stop, so a reference that lacks its ";" cannot run out of the value: '&amp'
  // still gives "&". The final NUL ends the list for strchr.
  const char stops[] = {';', quote, '&', '\0'};
  GString* value = new GString();
  while (cur_ < end_ && *cur_ != quote) {
    if (*cur_ == '&')
      parseReference(value, stops);
    else
      value->append(*cur_++);
  }
  if (cur_ < end_) ++cur_;
  return new ZxAttribute(name, value);
}

// On false the cursor has not moved, so parseReference can keep the bytes as written, as it does
// for "&#x;".
bool ZxParser::parseNumericReference(GString* out) {
  const bool hex = at("&#x");
  const char* p = cur_ + (hex ? 3 : 2);
  const char* digits = p;
  long long code = 0;
  bool tooLarge = false;
  for (; p < end_; ++p) {
    const int digit = hex ? hexDigitValue(*p) : (*p >= '0' && *p <= '9' ? *p - '0' : -1);
    if (digit < 0) break;
    // Clamping after each digit keeps the product small: at most 0x7fffffff * 16 + 15, which fits
    // long long however many digits follow. tooLarge stays set, so a clamped code is never
    // mistaken for a real 0x7fffffff.
    code = code * (hex ? 16 : 10) + digit;
    // Codes past the six-byte form have no UTF-8 writing; they are dropped.
    if (code > 0x7fffffff) tooLarge = true, code = 0x7fffffff;
  }
  if (p == digits) return false;
  cur_ = p;
  if (cur_ < end_ && *cur_ == ';') ++cur_;
  if (!tooLarge) appendUTF8(out, static_cast<int>(code));
  return true;
}

// Always moves past the "&", so the loops that call it make progress. "&lt;" appends "<", while
// "&nbsp;" is copied whole, including its ";".
void ZxParser::parseReference(GString* out, const char* stops) {
  if (at("&#") && parseNumericReference(out)) return;
  const char* start = cur_++;
  const char* name = cur_;
  while (cur_ < end_ && !isStop(*cur_, stops)) ++cur_;
  const char c = predefinedEntity(name, static_cast<int>(cur_ - name));
  if (cur_ < end_ && *cur_ == ';') ++cur_;
  // Other entities are never expanded: their bytes stay as written.
  if (c)
    out->append(c);
  else
    out->append(start, static_cast<int>(cur_ - start));
}

void ZxParser::parseContent(ZxElement* element, int depth) {
  GString closing("</");
  closing.append(element->getType());
  while (cur_ < end_) {
    // The closing tag is tested first and the bare "<" last, because all the markup forms begin
    // with "<". The match is by prefix, and the end of the input closes the element as well.
    if (at(closing.cstr())) {
      cur_ += closing.length();
      skipSpace();
      skip(">");
      return;
    }
    if (at("<?"))
      parsePI(element);
    else if (at("<![CDATA["))
      parseCDATA(element);
    else if (at("<!--"))
      parseComment(element);
    else if (at("<"))
      parseElement(element, depth + 1);
    else
      parseCharData(element);
  }
}

// Called at a byte other than "<", so it consumes something each time. Text made only of white
// space becomes a node too.
void ZxParser::parseCharData(ZxElement* parent) {
  static const char kStops[] = ";<&";
  GString* data = new GString();
  while (cur_ < end_ && *cur_ != '<') {
    if (*cur_ == '&')
      parseReference(data, kStops);
    else
      data->append(*cur_++);
  }
  parent->addChild(new ZxCharData(data, true));
}

void ZxParser::parseCDATA(ZxNode* parent) {
  skip("<![CDATA[");
  parent->addChild(new ZxCharData(takeUntil("]]>"), false));
}

void ZxParser::parseComment(ZxNode* parent) {
  skip("<!--");
  const char* start = cur_;
  while (cur_ < end_ && !at("-->")) ++cur_;
  // No node is made in this case, unlike CDATA and processing instructions, whose text up to the
  // end is kept.
  if (cur_ >= end_) return;  // unterminated: the rest of the input is consumed
  parent->addChild(new ZxComment(new GString(start, static_cast<int>(cur_ - start))));
  skip("-->");
}

void ZxParser::parsePI(ZxNode* parent) {
  skip("<?");
  GString* target = parseName();
  // The space between target and text is dropped here; the writer puts a single one back.
  skipSpace();
  parent->addChild(new ZxPI(target, takeUntil("?>")));
}
