// Zx: the small non-validating XML parser of the XFA scanner, and a writer that
// hands a tree back as text.
//
// The parser keeps bytes as they are (XFA packets are UTF-8); it decodes only the
// five predefined entities (lt, gt, amp, apos, quot) and numeric character
// references. Other entity references stay as written and no DTD is read, so no
// input expands. It never reads past the buffer it is given and never fails on
// content it does not understand: a construct that does not end runs to the end of
// the input. Elements nested deeper than kZxMaxDepth end the parse there; the tree
// read so far is kept.
//
// Ownership: ZxDoc::fromBuffer hands the caller a new document; a node owns its
// children, an element its attributes. Thread: one thread at a time per tree.
// Failure: fromBuffer answers null only when no root element was found.
#ifndef LECTIO_CONTENT_ZX_ZXDOC_H
#define LECTIO_CONTENT_ZX_ZXDOC_H

#include "core/GHashTable.h"
#include "core/GString.h"

class ZxAttribute;
class ZxElement;

// Deepest element nesting the parser reads; also bounds every walk over a tree.
constexpr int kZxMaxDepth = 256;

// Receives the text of write(): (user data, bytes, length); false stops writing.
typedef bool (*ZxWriteFunc)(void* stream, const char* bytes, int length);

class ZxNode {
 public:
  ZxNode() = default;
  virtual ~ZxNode();
  ZxNode(const ZxNode&) = delete;
  ZxNode& operator=(const ZxNode&) = delete;

  virtual bool isDoc() { return false; }
  virtual bool isXMLDecl() { return false; }
  virtual bool isDocTypeDecl() { return false; }
  virtual bool isComment() { return false; }
  virtual bool isPI() { return false; }
  virtual bool isElement(const char* type) { (void)type; return false; }
  virtual bool isElement() { return false; }
  virtual bool isCharData() { return false; }
  virtual ZxNode* getFirstChild() { return firstChild_; }
  virtual ZxNode* getNextChild() { return next_; }
  // Appends the node as the last child; this node owns it from now on.
  virtual void addChild(ZxNode* child);
  virtual bool write(ZxWriteFunc writeFunc, void* stream) = 0;

  ZxNode* getParent() const { return parent_; }
  // The first child element of the given type, or null.
  ZxElement* findFirstChildElement(const char* type);
  // The first child element of any type, or null.
  ZxElement* findFirstElement();

 protected:
  // Writes each child in order; false as soon as one stops.
  bool writeChildren(ZxWriteFunc writeFunc, void* stream);

 private:
  ZxNode* next_ = nullptr;
  ZxNode* parent_ = nullptr;
  ZxNode* firstChild_ = nullptr;
  ZxNode* lastChild_ = nullptr;
};

class ZxXMLDecl : public ZxNode {
 public:
  // Takes version and encoding (encoding may be null).
  ZxXMLDecl(GString* version, GString* encoding, bool standalone);
  ~ZxXMLDecl() override;
  bool isXMLDecl() override { return true; }
  bool write(ZxWriteFunc writeFunc, void* stream) override;

  GString* getVersion() const { return version_; }
  GString* getEncoding() const { return encoding_; }
  bool isStandalone() const { return standalone_; }

 private:
  GString* version_;
  GString* encoding_;
  bool standalone_;
};

class ZxDocTypeDecl : public ZxNode {
 public:
  explicit ZxDocTypeDecl(GString* name);
  ~ZxDocTypeDecl() override;
  bool isDocTypeDecl() override { return true; }
  bool write(ZxWriteFunc writeFunc, void* stream) override;
  GString* getName() const { return name_; }

 private:
  GString* name_;
};

class ZxComment : public ZxNode {
 public:
  explicit ZxComment(GString* text);
  ~ZxComment() override;
  bool isComment() override { return true; }
  bool write(ZxWriteFunc writeFunc, void* stream) override;
  GString* getText() const { return text_; }

 private:
  GString* text_;
};

class ZxPI : public ZxNode {
 public:
  ZxPI(GString* target, GString* text);
  ~ZxPI() override;
  bool isPI() override { return true; }
  bool write(ZxWriteFunc writeFunc, void* stream) override;
  GString* getTarget() const { return target_; }
  GString* getText() const { return text_; }

 private:
  GString* target_;
  GString* text_;
};

class ZxAttribute {
 public:
  // Takes name and value.
  ZxAttribute(GString* name, GString* value);
  ~ZxAttribute();
  ZxAttribute(const ZxAttribute&) = delete;
  ZxAttribute& operator=(const ZxAttribute&) = delete;

  GString* getName() const { return name_; }
  GString* getValue() const { return value_; }
  ZxElement* getParent() const { return parent_; }
  ZxAttribute* getNextAttr() const { return next_; }

 private:
  friend class ZxElement;
  GString* name_;
  GString* value_;
  ZxElement* parent_ = nullptr;
  ZxAttribute* next_ = nullptr;
};

class ZxElement : public ZxNode {
 public:
  explicit ZxElement(GString* type);
  ~ZxElement() override;
  bool isElement(const char* type) override;
  bool isElement() override { return true; }
  bool write(ZxWriteFunc writeFunc, void* stream) override;

  GString* getType() const { return type_; }
  // The attribute of that name; for a name given twice, the last one.
  ZxAttribute* findAttr(const char* name) const;
  ZxAttribute* getFirstAttr() const { return firstAttr_; }
  // Appends the attribute in document order; the element owns it from now on.
  void addAttr(ZxAttribute* attr);

 private:
  GString* type_;
  GHashTable attrs_;  // name -> ZxAttribute; keys are the attributes' own names
  ZxAttribute* firstAttr_ = nullptr;
  ZxAttribute* lastAttr_ = nullptr;
};

class ZxCharData : public ZxNode {
 public:
  // parsed: read from text with entities decoded; false for a CDATA section.
  ZxCharData(GString* data, bool parsed);
  ~ZxCharData() override;
  bool isCharData() override { return true; }
  bool write(ZxWriteFunc writeFunc, void* stream) override;
  GString* getData() const { return data_; }
  bool isParsed() const { return parsed_; }

 private:
  GString* data_;
  bool parsed_;
};

class ZxDoc : public ZxNode {
 public:
  // A new document, or null when the bytes hold no root element. The bytes need not
  // end with NUL; nothing past length is read.
  static ZxDoc* fromBuffer(const char* bytes, int length);
  ZxDoc() = default;

  bool isDoc() override { return true; }
  // Also notes the first declaration, document type and element as such.
  void addChild(ZxNode* child) override;
  bool write(ZxWriteFunc writeFunc, void* stream) override;

  ZxXMLDecl* getXMLDecl() const { return xmlDecl_; }
  ZxDocTypeDecl* getDocTypeDecl() const { return docTypeDecl_; }
  ZxElement* getRoot() const { return root_; }

 private:
  ZxXMLDecl* xmlDecl_ = nullptr;
  ZxDocTypeDecl* docTypeDecl_ = nullptr;
  ZxElement* root_ = nullptr;
};

// Appends a code point as UTF-8 (up to six bytes, the old long forms above
// 0x10FFFF); a negative code appends nothing.
void appendUTF8(GString* out, int code);

#endif  // LECTIO_CONTENT_ZX_ZXDOC_H
