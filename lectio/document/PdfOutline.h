// The document outline's top-level items with their titles and actions.
//
// Ownership: the document builds the outline after the catalog and deletes it
// with itself; the outline owns its items, an item its title and action.
// Thread: the document's thread. Failure: a loop in the sibling chain is
// reported and ends the list; items read before it stay.
#ifndef LECTIO_DOCUMENT_PDFOUTLINE_H
#define LECTIO_DOCUMENT_PDFOUTLINE_H

#include <memory>
#include <vector>

#include "core/PdfObject.h"

class LinkAction;
class PdfDict;
class PdfTextString;
class XRefTable;

class PdfOutlineItem {
 public:
  PdfOutlineItem(PdfObject* itemRef, PdfDict* dict, PdfOutlineItem* parent, XRefTable* xref);
  ~PdfOutlineItem();
  PdfOutlineItem(const PdfOutlineItem&) = delete;
  PdfOutlineItem& operator=(const PdfOutlineItem&) = delete;

  // Null when the item has no "Title" string.
  const PdfTextString* getTitle() const { return title_; }
  LinkAction* getAction() const { return action_; }
  PdfObject* getItemRef() { return &itemRef_; }
  PdfObject* getFirstRef() { return &firstRef_; }
  PdfObject* getLastRef() { return &lastRef_; }
  PdfObject* getNextRef() { return &nextRef_; }
  bool isOpen() const { return startsOpen_; }
  int getPageNum() const { return pageNum_; }
  PdfOutlineItem* getParent() const { return parent_; }
  // Children are not read: only the top level is.
  const std::vector<std::unique_ptr<PdfOutlineItem>>& getKids() const { return kids_; }

  // The siblings from first to last (both as stored) under parent.
  static std::vector<std::unique_ptr<PdfOutlineItem>> readSiblings(PdfObject* first,
                                                                   PdfObject* last,
                                                                   PdfOutlineItem* parent,
                                                                   XRefTable* xref);

 private:
  XRefTable* xref_;
  PdfTextString* title_ = nullptr;
  LinkAction* action_ = nullptr;
  PdfObject itemRef_;
  PdfObject firstRef_;
  PdfObject lastRef_;
  PdfObject nextRef_;
  bool startsOpen_ = false;
  int pageNum_ = -1;
  std::vector<std::unique_ptr<PdfOutlineItem>> kids_;
  PdfOutlineItem* parent_;
};

class PdfOutline {
 public:
  // outlineRoot is the catalog's resolved "Outlines" entry.
  PdfOutline(PdfObject* outlineRoot, XRefTable* xref);
  ~PdfOutline();
  PdfOutline(const PdfOutline&) = delete;
  PdfOutline& operator=(const PdfOutline&) = delete;

  const std::vector<std::unique_ptr<PdfOutlineItem>>& getItems() const { return items_; }

 private:
  std::vector<std::unique_ptr<PdfOutlineItem>> items_;
};

#endif  // LECTIO_DOCUMENT_PDFOUTLINE_H
