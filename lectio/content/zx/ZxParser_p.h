// Not part of the interface: the parser behind ZxDoc::fromBuffer, one pass over
// [cur, end) that never looks past end.
#ifndef LECTIO_CONTENT_ZX_ZXPARSER_P_H
#define LECTIO_CONTENT_ZX_ZXPARSER_P_H

#include "content/zx/ZxDoc.h"

class ZxParser {
 public:
  ZxParser(const char* bytes, int length) : cur_(bytes), end_(bytes + length) {}

  // Reads the whole input into doc.
  void parseDocument(ZxDoc* doc);

 private:
  void parseXMLDecl(ZxNode* parent);
  void parseDocTypeDecl(ZxNode* parent);
  void parseMisc(ZxNode* parent);
  void parseElement(ZxNode* parent, int depth);
  ZxAttribute* parseAttr();
  void parseContent(ZxElement* element, int depth);
  void parseCharData(ZxElement* parent);
  void parseCDATA(ZxNode* parent);
  void parseComment(ZxNode* parent);
  void parsePI(ZxNode* parent);

  // A declaration's pseudo-attribute "name = 'value'"; null when the name is absent,
  // fallback when the name has no "=".
  GString* parseDeclValue(const char* name, const char* fallback);
  GString* parseName();
  GString* parseQuotedString();
  // The text up to the terminator (or the end), which is then skipped.
  GString* takeUntil(const char* terminator);
  // An entity or character reference at "&", decoded into out; stop bytes end a
  // named reference that has no ";".
  void parseReference(GString* out, const char* stops);
  bool parseNumericReference(GString* out);

  bool at(const char* text) const;
  bool atNameStart() const;
  void skipSpace();
  void skip(const char* text);

  const char* cur_;
  const char* end_;
};

#endif  // LECTIO_CONTENT_ZX_ZXPARSER_P_H
