// The node classes of the XML tree: ownership, lookups and appending.
#include <cstring>

#include "content/zx/ZxDoc.h"

// Each child's link is read before the delete, because the child takes it along. Deleting a child
// deletes its own children in turn, so the recursion goes as deep as the tree, which the parser
// bounds with kZxMaxDepth.
ZxNode::~ZxNode() {
  ZxNode* child = firstChild_;
  while (child) {
    ZxNode* next = child->next_;
    delete child;
    child = next;
  }
}

// Keeping lastChild_ makes an append cost the same however many children there are. The child must
// not sit in another list: its links are overwritten here, and both parents would delete it.
void ZxNode::addChild(ZxNode* child) {
  if (lastChild_)
    lastChild_->next_ = child;
  else
    firstChild_ = child;
  lastChild_ = child;
  child->parent_ = this;
  child->next_ = nullptr;
}

// Looks at direct children only, in document order. The cast holds because ZxElement is the one
// class of the tree whose isElement can answer true.
ZxElement* ZxNode::findFirstChildElement(const char* type) {
  for (ZxNode* child = getFirstChild(); child; child = child->getNextChild())
    if (child->isElement(type)) return static_cast<ZxElement*>(child);
  return nullptr;
}

ZxElement* ZxNode::findFirstElement() {
  for (ZxNode* child = getFirstChild(); child; child = child->getNextChild())
    if (child->isElement()) return static_cast<ZxElement*>(child);
  return nullptr;
}

// The typed pointers are borrowed; the child list, appended to last, owns the nodes.
void ZxDoc::addChild(ZxNode* child) {
  if (child->isXMLDecl() && !xmlDecl_) xmlDecl_ = static_cast<ZxXMLDecl*>(child);
  if (child->isDocTypeDecl() && !docTypeDecl_) docTypeDecl_ = static_cast<ZxDocTypeDecl*>(child);
  if (child->isElement() && !root_) root_ = static_cast<ZxElement*>(child);
  ZxNode::addChild(child);
}

ZxXMLDecl::ZxXMLDecl(GString* version, GString* encoding, bool standalone)
    : version_(version), encoding_(encoding), standalone_(standalone) {}

ZxXMLDecl::~ZxXMLDecl() {
  delete version_;
  delete encoding_;
}

ZxDocTypeDecl::ZxDocTypeDecl(GString* name) : name_(name) {}

ZxDocTypeDecl::~ZxDocTypeDecl() { delete name_; }

ZxComment::ZxComment(GString* text) : text_(text) {}

ZxComment::~ZxComment() { delete text_; }

ZxPI::ZxPI(GString* target, GString* text) : target_(target), text_(text) {}

ZxPI::~ZxPI() {
  delete target_;
  delete text_;
}

ZxAttribute::ZxAttribute(GString* name, GString* value) : name_(name), value_(value) {}

ZxAttribute::~ZxAttribute() {
  delete name_;
  delete value_;
}

// The table's keys are strings that the attributes delete, so the table must not free them too.
ZxElement::ZxElement(GString* type) : type_(type), attrs_(false) {}

ZxElement::~ZxElement() {
  ZxAttribute* attr = firstAttr_;
  while (attr) {
    ZxAttribute* next = attr->next_;
    delete attr;
    attr = next;
  }
  delete type_;
}

bool ZxElement::isElement(const char* type) { return type_->compare(type) == 0; }

ZxAttribute* ZxElement::findAttr(const char* name) const {
  return static_cast<ZxAttribute*>(attrs_.lookup(name));
}

// A repeated name still gets its own link in the chain, which is what the destructor and the
// writer follow.
void ZxElement::addAttr(ZxAttribute* attr) {
  attrs_.add(attr->name_, attr);
  if (lastAttr_)
    lastAttr_->next_ = attr;
  else
    firstAttr_ = attr;
  lastAttr_ = attr;
  attr->parent_ = this;
  attr->next_ = nullptr;
}

ZxCharData::ZxCharData(GString* data, bool parsed) : data_(data), parsed_(parsed) {}

ZxCharData::~ZxCharData() { delete data_; }

void appendUTF8(GString* out, int code) {
  if (code < 0) return;
  const unsigned c = static_cast<unsigned>(code);
  if (c < 0x80) {
    out->append(static_cast<char>(c));
    return;
  }
  // Count of continuation bytes and the lead byte's marker for each length.
  int tail;
  unsigned lead;
  if (c < 0x800) {
    tail = 1, lead = 0xc0;
  } else if (c < 0x10000) {
    tail = 2, lead = 0xe0;
  } else if (c < 0x200000) {
    tail = 3, lead = 0xf0;
  } else if (c < 0x4000000) {
    tail = 4, lead = 0xf8;
  } else {
    tail = 5, lead = 0xfc;
  }
  // For 0x20ac, tail is 2: the lead byte is 0xe0 | 0x2 = 0xe2, then the lower six-bit groups 0x02
  // and 0x2c give 0x82 and 0xac.
  out->append(static_cast<char>(lead | (c >> (6 * tail))));
  for (int i = tail - 1; i >= 0; --i) out->append(static_cast<char>(0x80 | ((c >> (6 * i)) & 0x3f)));
}
