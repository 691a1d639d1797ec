// The root of an open document's structure: the catalog dictionary's entries,
// the page tree (expanded on demand), the embedded files and the page labels.
//
// Ownership: the document makes the catalog after the cross-reference table and
// deletes it with itself; the catalog owns its pages, page-tree nodes, form,
// embedded-file entries and label ranges. Thread: the document's thread.
// Failure: isOk is false when the catalog or the page-tree root is unusable; a
// page that cannot be loaded becomes a blank page, so getPage never gives null
// for a number in 1..getNumPages. A page costs one descent of the tree (a flat list of
// kids is read by place; other nodes keep where their kids' pages end). A root "Count" of
// 0 or above 50,000 is taken when its kids bear it out, else replaced by the leaves of the
// tree, counted only when the count is asked for: drawing an early page counts only as far
// as that page.
#ifndef LECTIO_DOCUMENT_PDFCATALOG_H
#define LECTIO_DOCUMENT_PDFCATALOG_H

#include <cstddef>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "core/PdfObject.h"

class GString;
class InteractiveForm;
class KidsWalk;
class PageAttributes;
class PdfArray;
class PdfDict;
class PdfDocument;
class PdfPage;
class PdfTextString;
class XRefTable;

struct EmbeddedFileEntry {
  EmbeddedFileEntry(PdfTextString* name, PdfRef stream);
  ~EmbeddedFileEntry();
  EmbeddedFileEntry(const EmbeddedFileEntry&) = delete;
  EmbeddedFileEntry& operator=(const EmbeddedFileEntry&) = delete;

  PdfTextString* name;  // owned
  PdfRef streamRef;     // the embedded-file stream
};

struct PageLabelRange {
  PageLabelRange(int first, PdfDict* labelDict);
  ~PageLabelRange();
  PageLabelRange(const PageLabelRange&) = delete;
  PageLabelRange& operator=(const PageLabelRange&) = delete;

  int firstPage;          // 1-based
  int lastPage;           // inclusive
  PdfTextString* prefix;  // owned, possibly empty
  int start;
  int style;  // 'D', 'R', 'r', 'A', 'a', or 0 for none
};

class PdfCatalog {
 public:
  explicit PdfCatalog(PdfDocument* doc);
  ~PdfCatalog();
  PdfCatalog(const PdfCatalog&) = delete;
  PdfCatalog& operator=(const PdfCatalog&) = delete;

  bool isOk() const { return ok_; }
  int getNumPages();
  // Whether n is in 1..getNumPages, counting the leaves only as far as n when the
  // count is still to be made.
  bool hasPage(int n);
  // 1-based. Null outside 1..getNumPages.
  PdfPage* getPage(int n);
  // The page's object reference, {-1, -1} until it is loaded or for a blank page.
  PdfRef getPageRef(int n) const;
  // The 1-based number of the page with that object reference (loading pages as
  // needed), or 0.
  int findPage(PdfRef ref);
  // A named destination (a name from "Dests" or a string from the name tree),
  // resolved into out; null when the name is unknown.
  PdfObject* findDest(const GString* name, PdfObject* out);

  // Page-tree nodes stepped through and kids weighed by the page lookups so far: tests
  // bound the work of a lookup by it.
  long long getPageTreeSteps() const { return pageTreeSteps_; }

  // The interactive form, or null when the document has none. Read on first
  // use: it visits every page's annotations.
  InteractiveForm* getForm();
  // The form as far as it decides the drawing of page n (1-based): null when page n lists
  // no widget annotation (nothing else is read then); else its field tree and the widgets
  // of page n, so drawing a page reads no other page while the form has a field (a widget
  // without a "P" naming its page reads the earlier pages' Annots to find where it first
  // appears). Null when the form read so far has no fields.
  InteractiveForm* getFormThroughPage(int n);
  bool getNeedsRendering() const { return needsRendering_; }
  PdfObject* getDests() { return &dests_; }
  PdfObject* getDestNameTree() { return &destNameTree_; }
  GString* getBaseURI() const { return baseURI_; }
  PdfObject* getMetadata() { return &metadata_; }
  PdfObject* getStructTreeRoot() { return &structTreeRoot_; }
  PdfObject* getOutlines() { return &outlines_; }
  PdfObject* getAcroForm() { return &acroForm_; }
  PdfObject* getOCProperties() { return &ocProperties_; }
  PdfObject* getViewerPreferences() { return &viewerPreferences_; }
  // Read on first use: the name tree, then every page's attachment annotations.
  const std::vector<std::unique_ptr<EmbeddedFileEntry>>& getEmbeddedFiles();
  // In the order of the label tree; empty when the document has no labels. Read on
  // first use.
  const std::vector<std::unique_ptr<PageLabelRange>>& getPageLabels();

 private:
  struct PageTreeNode;

  bool readPageTree(PdfDict* catalogDict);
  // The leaves under the root, or `limit` once that many are found (the walk stops).
  int countLeaves(PdfObject* node, int limit);
  // The objects present in the file, counted up to `limit`.
  int objectsPresent(int limit) const;
  void makeCount(int limit);
  void sizePageSlots(int pages);
  bool isPresent(PdfRef ref) const;
  int trustedCount(PdfRef own, PdfDict* node, PdfArray* kids);
  int weighCount(PdfRef own, PdfDict* node, PdfArray* kids);
  // A page-tree node's "Count" when it is an integer of at least 0, else -1.
  static int usableCount(PdfDict* node);
  static bool hasKids(PdfDict* node);
  // A page-tree node's usable "Count", else 1.
  static int claimedPages(PdfDict* node);
  void loadPage(int n);
  int flatKid(PageTreeNode* node, int r, PdfObject* dict);
  PageTreeNode* child(PageTreeNode* node, int place, int count);
  void makeEnds(PageTreeNode* node, int r);
  void reportKid(PageTreeNode* node, size_t place);
  bool expandNode(PageTreeNode* node, int n, PdfObject* known);
  // Whether ref names node or one of its ancestors.
  static bool onPathTo(const PageTreeNode* node, PdfRef ref);
  void putBlankPage(int n);
  void readBaseURI(PdfDict* catalogDict);
  void readEmbeddedFiles(PdfDict* catalogDict);
  void readEmbeddedFileTree(PdfObject* node, int depth, KidsWalk* walk);
  void readPageAttachments(PdfDict* catalogDict);
  void addEmbeddedFile(PdfObject* fileSpec, PdfObject* fallbackName);
  void readPageLabels(PdfObject* labelTree, int depth, KidsWalk* walk);
  void readPageLabelRanges(PdfDict* catalogDict);
  // An entry read on first use, from the catalog dictionary fetched again.
  void readOnce(bool* done, void (PdfCatalog::*reader)(PdfDict*));
  void openForm();
  bool pageHasWidget(int n);
  bool findInNameTree(PdfObject* node, const GString* name, PdfObject* out, int depth,
                      KidsWalk* walk);

  PdfDocument* doc_;
  XRefTable* xref_;
  std::unique_ptr<PageTreeNode> root_;
  std::vector<PdfPage*> pages_;
  std::vector<PdfRef> pageRefs_;
  long long pageTreeSteps_ = 0;
  // trustedCount's answer for each node weighed, by (number, generation).
  std::map<std::pair<int, int>, int> trustedCounts_;
  // The leaves under each node with kids that a whole count has walked.
  std::map<std::pair<int, int>, int> wholeCounts_;
  int numPages_ = 0;      // while countPending_: pages known to exist so far
  bool countPending_ = false;  // the leaves are to be counted
  PdfObject dests_;
  PdfObject destNameTree_;
  GString* baseURI_ = nullptr;
  PdfObject metadata_;
  PdfObject structTreeRoot_;
  PdfObject outlines_;
  PdfObject acroForm_;
  bool needsRendering_ = false;
  std::unique_ptr<InteractiveForm> form_;  // whole, or read through some pages
  bool formOpened_ = false;
  bool formLoaded_ = false;  // read whole; form_ is null when there is none
  PdfObject ocProperties_;
  std::vector<std::unique_ptr<EmbeddedFileEntry>> embeddedFiles_;
  bool embeddedFilesRead_ = false;
  std::vector<std::unique_ptr<PageLabelRange>> pageLabels_;
  bool pageLabelsRead_ = false;
  PdfObject viewerPreferences_;
  bool ok_ = true;
};

#endif  // LECTIO_DOCUMENT_PDFCATALOG_H
