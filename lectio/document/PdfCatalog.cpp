#include "document/PdfCatalog.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <utility>

#include "document/InteractiveForm.h"
#include "content/ScopedObject.h"
#include "core/ErrorReport.h"
#include "core/FileHelpers.h"
#include "core/GString.h"
#include "core/PdfArray.h"
#include "core/PdfDict.h"
#include "core/PdfTextString.h"
#include "core/XRefTable.h"
#include "document/KidsWalk.h"
#include "document/PdfDocument.h"
#include "document/PdfPage.h"

namespace {

// A "Count" above this is not trusted: the leaves are counted instead.
constexpr int kTrustedPageCount = 50000;
constexpr int kMaxInt = 2147483647;

bool sameRef(PdfRef a, PdfRef b) { return a.num == b.num && a.gen == b.gen; }

}  // namespace

struct PdfCatalog::PageTreeNode {
  PdfRef ref;
  int count;
  PageTreeNode* parent;
  int depth = 0;
  bool expanded = false;  // kids and attributes read
  // Its own "Count" equals its number of kids, each a reference to an object present: kid
  // i is taken as page i for as long as each kid reached claims one page.
  bool flat = false;
  std::vector<PdfRef> kids;  // "Kids" as stored, {-1, -1} where an element is no reference
  // The kids that hold pages, in order: their place in kids and where their pages end
  // (relative to this node's first page), read as far as the descents so far needed.
  std::vector<std::pair<int, long long>> ends;
  size_t nextKid = 0;        // the first kid not yet in ends
  bool lastEndOpen = false;  // the last kid was counted only as far as a page needed
  // Its "Count" is what its kids claim (trustedCount): their own counts can be taken.
  bool kidsBearCount = true;
  std::vector<std::unique_ptr<PageTreeNode>> children;  // by place in kids, made on the way down
  std::unique_ptr<PageAttributes> attributes;           // intermediate nodes only
};

EmbeddedFileEntry::EmbeddedFileEntry(PdfTextString* name, PdfRef stream)
    : name(name), streamRef(stream) {}

EmbeddedFileEntry::~EmbeddedFileEntry() { delete name; }

PageLabelRange::PageLabelRange(int first, PdfDict* labelDict)
    : firstPage(first), lastPage(-1), prefix(nullptr), start(1), style(0) {
  ScopedObject value;
  if (labelDict->lookup("P", value.out())->isString()) {
    prefix = new PdfTextString(value->getString());
  } else {
    prefix = new PdfTextString();
  }
  if (labelDict->lookup("S", value.out())->isName() && value->getName()[0] &&
      !value->getName()[1]) {
    style = static_cast<unsigned char>(value->getName()[0]);
  }
  if (labelDict->lookup("St", value.out())->isInt()) start = value->getInt();
}

PageLabelRange::~PageLabelRange() { delete prefix; }

PdfCatalog::PdfCatalog(PdfDocument* doc) : doc_(doc), xref_(doc->getXRef()) {
  dests_.initNull();
  destNameTree_.initNull();
  metadata_.initNull();
  structTreeRoot_.initNull();
  outlines_.initNull();
  acroForm_.initNull();
  ocProperties_.initNull();
  viewerPreferences_.initNull();

  ScopedObject catalog;
  xref_->fetch(xref_->getRootNumber(), xref_->getRootGeneration(), catalog.out());
  if (!catalog->isDict()) {
    reportError(errSyntaxError, -1, "Catalog object is wrong type ({0:s})",
                catalog->getTypeName());
    ok_ = false;
    return;
  }
  PdfDict* dict = catalog->getDict();
  if (!readPageTree(dict)) {
    ok_ = false;
    return;
  }
  dict->lookup("Dests", &dests_);
  ScopedObject names;
  if (dict->lookup("Names", names.out())->isDict()) {
    destNameTree_.free();
    names->getDict()->lookup("Dests", &destNameTree_);
  }
  readBaseURI(dict);
  dict->lookup("Metadata", &metadata_);
  dict->lookup("StructTreeRoot", &structTreeRoot_);
  dict->lookup("Outlines", &outlines_);
  dict->lookup("AcroForm", &acroForm_);
  ScopedObject flag;
  needsRendering_ = dict->lookup("NeedsRendering", flag.out())->isBool() && flag->getBool();
  dict->lookup("OCProperties", &ocProperties_);
  dict->lookupRaw("ViewerPreferences", &viewerPreferences_);
}

PdfCatalog::~PdfCatalog() {
  root_.reset();
  for (PdfPage* page : pages_) delete page;
  dests_.free();
  destNameTree_.free();
  delete baseURI_;
  metadata_.free();
  structTreeRoot_.free();
  outlines_.free();
  acroForm_.free();
  form_.reset();
  ocProperties_.free();
  embeddedFiles_.clear();
  pageLabels_.clear();
  viewerPreferences_.free();
}

void PdfCatalog::openForm() {
  if (formOpened_) return;
  formOpened_ = true;
  form_ = InteractiveForm::open(doc_, &acroForm_);
}

InteractiveForm* PdfCatalog::getForm() {
  if (!formLoaded_) {
    openForm();
    formLoaded_ = true;
    if (form_ && !form_->finish(this)) form_.reset();
  }
  return form_.get();
}

InteractiveForm* PdfCatalog::getFormThroughPage(int n) {
  // A page that lists no widget has none for a form to draw and none to leave to it, so
  // drawing it reads no form and no other page.
  if (!pageHasWidget(n)) return nullptr;
  openForm();
  if (formLoaded_ || !form_) return form_.get();
  form_->readPage(this, n);
  if (form_->getNumFields() > 0) return form_.get();
  // Until some page gives a field, a widget here is drawn as an annotation only if no
  // other page gives one either.
  return getForm();
}

bool PdfCatalog::pageHasWidget(int n) {
  PdfPage* page = getPage(n);
  ScopedObject annots;
  if (!page || !page->getAnnots(annots.out())->isArray()) return false;
  for (int i = 0; i < annots->getArray()->count(); ++i) {
    ScopedObject annot, subtype;
    if (annots->getArray()->get(i, annot.out())->isDict() &&
        annot->getDict()->lookup("Subtype", subtype.out())->isName("Widget")) {
      return true;
    }
  }
  return false;
}

void PdfCatalog::readOnce(bool* done, void (PdfCatalog::*reader)(PdfDict*)) {
  if (*done || !ok_) return;
  *done = true;
  ScopedObject catalog;
  if (xref_->fetch(xref_->getRootNumber(), xref_->getRootGeneration(), catalog.out())->isDict())
    (this->*reader)(catalog->getDict());
}

const std::vector<std::unique_ptr<EmbeddedFileEntry>>& PdfCatalog::getEmbeddedFiles() {
  readOnce(&embeddedFilesRead_, &PdfCatalog::readEmbeddedFiles);
  return embeddedFiles_;
}

const std::vector<std::unique_ptr<PageLabelRange>>& PdfCatalog::getPageLabels() {
  readOnce(&pageLabelsRead_, &PdfCatalog::readPageLabelRanges);
  return pageLabels_;
}

void PdfCatalog::readPageLabelRanges(PdfDict* catalogDict) {
  ScopedObject labels;
  if (!catalogDict->lookup("PageLabels", labels.out())->isDict()) return;
  KidsWalk walk;
  readPageLabels(labels.get(), 0, &walk);
  for (size_t i = 0; i < pageLabels_.size(); ++i) {
    pageLabels_[i]->lastPage =
        i + 1 < pageLabels_.size() ? pageLabels_[i + 1]->firstPage - 1 : getNumPages();
  }
}

bool PdfCatalog::readPageTree(PdfDict* catalogDict) {
  ScopedObject pagesRef;
  if (!catalogDict->lookupRaw("Pages", pagesRef.out())->isRef()) {
    reportError(errSyntaxError, -1, "Top-level pages reference is wrong type ({0:s})",
                pagesRef->getTypeName());
    return false;
  }
  ScopedObject pages;
  pagesRef->fetch(xref_, pages.out());
  if (!pages->isDict()) {
    reportError(errSyntaxError, -1, "Top-level pages object is wrong type ({0:s})",
                pages->getTypeName());
    return false;
  }
  // A "Count" that is missing or negative says nothing: the leaves are counted, as qpdf
  // lists them.
  ScopedObject count;
  long long numPages = 0;
  if (pages->getDict()->lookup("Count", count.out())->isInt()) numPages = count->getInt();
  if (numPages < 0) reportError(errSyntaxError, -1, "Invalid page count");
  countPending_ = numPages <= 0 || numPages > kTrustedPageCount;
  root_ = std::make_unique<PageTreeNode>();
  root_->ref = pagesRef->getRef();
  root_->parent = nullptr;
  if (countPending_) {
    // Any page the leaves reach lies inside the root.
    numPages_ = 0;
    root_->count = kMaxInt;
    return true;
  }
  // Every page is an object of the file: a count beyond the objects present
  // only names pages that cannot exist, so it never sizes the arrays.
  numPages_ = objectsPresent(static_cast<int>(std::min<long long>(numPages, kMaxInt)));
  root_->count = numPages_;
  sizePageSlots(numPages_);
  return true;
}

int PdfCatalog::objectsPresent(int limit) const {
  int present = 0;
  for (int i = 0; i < xref_->getEntryCount() && present < limit; ++i) {
    if (xref_->getEntry(i)->kind != 0) ++present;
  }
  return present;
}

void PdfCatalog::sizePageSlots(int pages) {
  if (pages <= static_cast<int>(pages_.size())) return;
  pages_.resize(static_cast<size_t>(pages), nullptr);
  pageRefs_.resize(static_cast<size_t>(pages), PdfRef{-1, -1});
}

// Counts the leaves up to `limit`; when the walk ends before the limit (or the limit is
// the largest count there is), the count is whole and no longer pending.
void PdfCatalog::makeCount(int limit) {
  ScopedObject pagesRef;
  pagesRef.out()->initRef(root_->ref.num, root_->ref.gen);
  const int leaves = countLeaves(pagesRef.get(), limit);
  const int pages = objectsPresent(leaves);
  numPages_ = std::max(numPages_, pages);
  if (leaves < limit || limit == kMaxInt) {
    countPending_ = false;
    root_->count = numPages_;
  }
  sizePageSlots(numPages_);
}

int PdfCatalog::getNumPages() {
  if (countPending_) makeCount(kMaxInt);
  return numPages_;
}

bool PdfCatalog::hasPage(int n) {
  if (n < 1) return false;
  if (n <= numPages_ || !countPending_) return n <= numPages_;
  // Asked page by page, the pages proven grow at least twofold each walk.
  const long long limit = std::max<long long>(n, 2LL * numPages_);
  makeCount(static_cast<int>(std::min<long long>(kMaxInt, limit)));
  return n <= numPages_;
}

// Counts the leaves under the page-tree root. A node reached again through
// shared "Kids" counts again, as a reader walking the tree would find it, but
// each node with kids is read once (memoised), and a node inside its own subtree
// counts 0. A node whose "Count" its kids bear out (see trustedCount) is taken at its
// word, so a sound tree costs its top nodes, not its leaves. The walk visits the nodes
// in the same order whatever the limit, so the leaves found before it stops are never
// more than the whole count. Whole counts are kept for later walks: the nodes without a
// count of their own are counted again at each level above them otherwise.
int PdfCatalog::countLeaves(PdfObject* rootRef, int limit) {
  // (number, generation) -> leaves, -1 while counting. Both numbers are the file's
  // own, so the pair is the key: any packing of them into one integer can collide.
  std::map<std::pair<int, int>, int> partial;
  std::map<std::pair<int, int>, int>& counted = limit == kMaxInt ? wholeCounts_ : partial;
  auto key = [](PdfRef r) { return std::make_pair(r.num, r.gen); };
  struct Counter {
    PdfCatalog* self;
    std::map<std::pair<int, int>, int>& counted;
    decltype(key)& keyOf;
    int limit;
    long long found = 0;  // leaves met so far, in walk order
    bool stopped() const { return found >= limit; }
    int met(int leaves) {
      found += leaves;
      return leaves;
    }
    int count(PdfObject* node, int depth) {
      if (stopped()) return 0;
      bool isRef = node->isRef();
      if (isRef) {
        auto known = counted.find(keyOf(node->getRef()));
        if (known != counted.end()) return known->second < 0 ? 0 : met(known->second);
        counted[keyOf(node->getRef())] = -1;
      }
      int total = 0;
      ScopedObject value;
      node->fetch(self->xref_, value.out());
      if (value->isDict() && depth < KidsWalk::kMaxDepth) {
        ScopedObject kids;
        if (!value->getDict()->lookup("Kids", kids.out())->isArray()) {
          // A leaf counts 1 wherever it is met: only nodes with kids are remembered, so
          // the memory does not grow with the pages.
          if (isRef) counted.erase(keyOf(node->getRef()));
          return met(1);
        }
        const PdfRef own = isRef ? node->getRef() : PdfRef{-1, -1};
        const int trusted = self->trustedCount(own, value->getDict(), kids->getArray());
        if (trusted >= 0) {
          if (isRef) counted[keyOf(own)] = trusted;
          return met(trusted);
        }
        for (int i = 0; i < kids->getArray()->count() && !stopped(); ++i) {
          ScopedObject kid;
          kids->getArray()->getRaw(i, kid.out());
          int kidCount = count(kid.get(), depth + 1);
          if (kidCount >= kMaxInt - total) {
            reportError(errSyntaxError, -1, "Page tree contains too many pages");
            total = kMaxInt;
          } else {
            total += kidCount;
          }
        }
      }
      // A node left part-way is not remembered; the walk is ending anyway.
      if (isRef && !stopped()) counted[keyOf(node->getRef())] = total;
      return total;
    }
  };
  Counter counter{this, counted, key, limit};
  const int total = counter.count(rootRef, 0);
  return counter.stopped() ? limit : total;
}

bool PdfCatalog::isPresent(PdfRef ref) const {
  const XRefEntry* entry = xref_->getEntry(ref.num);
  if (!entry) return false;
  if (entry->kind == 1) return entry->generation == ref.gen && entry->offset >= 0;
  return entry->kind == 2 && ref.gen == 0;
}

// The pages a node claims, or -1 when its kids do not bear the claim out: either its
// "Count" equals its number of kids and each is a reference to an object present (a flat
// list of pages, taken without reading them), or the counts its kids claim (each kid's
// "Count", else 1) add up to its own. Lies further down are met on the way to a page, as
// with any trusted count.
int PdfCatalog::trustedCount(PdfRef own, PdfDict* node, PdfArray* kids) {
  // Counting up to a growing limit meets the same nodes again: each is weighed once.
  const auto key = std::make_pair(own.num, own.gen);
  auto known = trustedCounts_.find(key);
  if (known != trustedCounts_.end()) return known->second;
  const int trusted = weighCount(own, node, kids);
  if (own.num >= 0) trustedCounts_[key] = trusted;
  return trusted;
}

int PdfCatalog::weighCount(PdfRef own, PdfDict* node, PdfArray* kids) {
  const int claimed = usableCount(node);
  if (claimed < 0) return -1;
  bool flat = claimed == kids->count();
  for (int i = 0; flat && i < kids->count(); ++i) {
    ScopedObject kid;
    flat = kids->getRaw(i, kid.out())->isRef() && isPresent(kid->getRef()) &&
           !sameRef(kid->getRef(), own);
  }
  if (flat) return claimed;
  long long sum = 0;
  for (int i = 0; i < kids->count() && sum <= claimed; ++i) {
    ScopedObject kid, value;
    if (!kids->getRaw(i, kid.out())->isRef()) continue;
    if (sameRef(kid->getRef(), own)) return -1;
    if (!kid->fetch(xref_, value.out())->isDict()) continue;
    // A node below claims nothing without a count of its own: only its leaves can tell.
    if (hasKids(value->getDict()) && usableCount(value->getDict()) < 0) return -1;
    sum += claimedPages(value->getDict());
  }
  return sum == claimed ? claimed : -1;
}

int PdfCatalog::usableCount(PdfDict* node) {
  ScopedObject count;
  if (!node->lookup("Count", count.out())->isInt()) return -1;
  return count->getInt() < 0 ? -1 : count->getInt();
}

bool PdfCatalog::hasKids(PdfDict* node) {
  ScopedObject kids;
  return node->lookup("Kids", kids.out())->isArray();
}

int PdfCatalog::claimedPages(PdfDict* node) {
  const int count = usableCount(node);
  return count < 0 ? 1 : count;
}

PdfPage* PdfCatalog::getPage(int n) {
  if (!hasPage(n)) return nullptr;
  if (!pages_[n - 1]) loadPage(n);
  return pages_[n - 1];
}

PdfRef PdfCatalog::getPageRef(int n) const {
  if (n < 1 || n > static_cast<int>(pageRefs_.size())) return PdfRef{-1, -1};
  return pageRefs_[n - 1];
}

int PdfCatalog::findPage(PdfRef ref) {
  for (int n = 1; hasPage(n); ++n) {
    getPage(n);
    if (sameRef(pageRefs_[n - 1], ref)) return n;
  }
  return 0;
}

PdfObject* PdfCatalog::findDest(const GString* name, PdfObject* out) {
  out->initNull();
  if (dests_.isDict()) {
    dests_.getDict()->lookup(name->cstr(), out);
    if (!out->isNull()) return out;
  }
  KidsWalk walk;
  if (destNameTree_.isDict()) findInNameTree(&destNameTree_, name, out, 0, &walk);
  return out;
}

bool PdfCatalog::findInNameTree(PdfObject* node, const GString* name, PdfObject* out, int depth,
                                KidsWalk* walk) {
  if (depth > KidsWalk::kMaxDepth || !node->isDict()) return false;
  ScopedObject names;
  if (node->getDict()->lookup("Names", names.out())->isArray()) {
    for (int i = 0; i + 1 < names->getArray()->count(); i += 2) {
      ScopedObject key;
      if (names->getArray()->get(i, key.out())->isString() && !key->getString()->compare(name)) {
        names->getArray()->get(i + 1, out);
        return true;
      }
    }
  }
  ScopedObject kids;
  if (node->getDict()->lookup("Kids", kids.out())->isArray()) {
    for (int i = 0; i < kids->getArray()->count(); ++i) {
      ScopedObject kid;
      if (walk->enter(kids->getArray(), i, kid.out()) &&
          findInNameTree(kid.get(), name, out, depth + 1, walk)) {
        return true;
      }
    }
  }
  return false;
}

void PdfCatalog::putBlankPage(int n) { pages_[n - 1] = new PdfPage(doc_, n); }

// One descent from the root: at each node the kid holding the page is found by its
// place (a flat node) or from where its kids' pages end (counted once a node), and only
// that kid is read.
void PdfCatalog::loadPage(int n) {
  PageTreeNode* node = root_.get();
  int r = n - 1;
  ScopedObject dict;  // the node's dictionary, when read on the way down
  for (;; ++pageTreeSteps_) {
    if (r >= node->count) {
      reportError(errSyntaxError, -1, "Internal error in page tree");
      putBlankPage(n);
      return;
    }
    if (!node->expanded && !expandNode(node, n, dict.get())) return;  // a leaf or a fault filled slot n
    dict.out();
    int place = node->flat ? flatKid(node, r, dict.out()) : -1;
    int kidCount = 1;
    if (place >= 0) {
      r = 0;
    } else {
      makeEnds(node, r);
      auto end = std::upper_bound(node->ends.begin(), node->ends.end(), static_cast<long long>(r),
                                  [](long long at, const std::pair<int, long long>& kid) {
                                    return at < kid.second;
                                  });
      if (end == node->ends.end() || node->depth >= KidsWalk::kMaxDepth) {
        reportError(errSyntaxError, -1, "Invalid page count in page tree");
        putBlankPage(n);
        return;
      }
      const long long start = end == node->ends.begin() ? 0 : std::prev(end)->second;
      place = end->first;
      kidCount = static_cast<int>(end->second - start);
      r -= static_cast<int>(start);
    }
    node = child(node, place, kidCount);
  }
}

// Kid r of a flat node when its dictionary (read into dict) claims one page; otherwise the
// node is no longer taken as flat and -1.
int PdfCatalog::flatKid(PageTreeNode* node, int r, PdfObject* dict) {
  if (node->depth < KidsWalk::kMaxDepth && r < static_cast<int>(node->kids.size())) {
    const PdfRef ref = node->kids[size_t(r)];
    if (xref_->fetch(ref.num, ref.gen, dict)->isDict() && claimedPages(dict->getDict()) == 1 &&
        (usableCount(dict->getDict()) == 1 || !hasKids(dict->getDict())))
      return r;
  }
  dict->free();
  dict->initNull();
  node->flat = false;
  return -1;
}

PdfCatalog::PageTreeNode* PdfCatalog::child(PageTreeNode* node, int place, int count) {
  std::unique_ptr<PageTreeNode>& slot = node->children[size_t(place)];
  if (!slot) {
    slot = std::make_unique<PageTreeNode>();
    slot->ref = node->kids[size_t(place)];
    slot->parent = node;
    slot->depth = node->depth + 1;
  }
  slot->count = count;  // a kid counted further since holds more
  return slot.get();
}

// Where the kids' pages end, as far as page r (from the node's first) needs, from each
// kid's dictionary ("Count", else 1 for a leaf). A kid with kids and no usable "Count", or
// any kid with kids of a node whose own "Count" the kids' claims do not bear out (one of
// them lies), is counted, only until it holds page r; a later page past it counts it again,
// at least twice as far, so that asking its pages in order stays linear. Kids that are no
// reference, or lead to no dictionary, hold no pages.
void PdfCatalog::makeEnds(PageTreeNode* node, int r) {
  long long counted = 0;  // what the open kid was counted to
  if (node->lastEndOpen && node->ends.back().second <= r) {
    const long long start = node->ends.size() > 1 ? node->ends[node->ends.size() - 2].second : 0;
    counted = node->ends.back().second - start;
    node->nextKid = size_t(node->ends.back().first);
    node->ends.pop_back();
    node->lastEndOpen = false;
  }
  long long end = node->ends.empty() ? 0 : node->ends.back().second;
  while (node->nextKid < node->kids.size() && end <= r && !node->lastEndOpen) {
    const size_t i = node->nextKid++;
    ++pageTreeSteps_;
    const PdfRef ref = node->kids[i];
    if (ref.num == -1 && ref.gen == -1) {  // no reference
      reportKid(node, i);
      continue;
    }
    // A kid naming its own node or an ancestor would claim that node's pages again and
    // shift every later kid's pages onto the loop.
    if (onPathTo(node, ref)) {
      reportError(errSyntaxError, -1, "Loop in Pages tree");
      continue;
    }
    ScopedObject kid;
    if (!xref_->fetch(ref.num, ref.gen, kid.out())->isDict()) {
      reportError(errSyntaxError, -1, "Page tree object is wrong type ({0:s})", kid->getTypeName());
      continue;
    }
    int pages = claimedPages(kid->getDict());
    if ((usableCount(kid->getDict()) < 0 || !node->kidsBearCount) && hasKids(kid->getDict())) {
      const int limit = int(std::min<long long>(std::max(r - end + 1, 2 * counted), kMaxInt));
      ScopedObject kidRef;
      kidRef.out()->initRef(ref.num, ref.gen);
      pages = countLeaves(kidRef.get(), limit);
      node->lastEndOpen = pages >= limit && limit < kMaxInt;
    }
    end += pages;
    node->ends.emplace_back(static_cast<int>(i), end);
  }
}

// An element of the node's "Kids" that is no reference.
void PdfCatalog::reportKid(PageTreeNode* node, size_t place) {
  ScopedObject dict, kids, element;
  xref_->fetch(node->ref.num, node->ref.gen, dict.out());
  if (dict->isDict() && dict->getDict()->lookup("Kids", kids.out())->isArray() &&
      static_cast<int>(place) < kids->getArray()->count()) {
    kids->getArray()->getRaw(static_cast<int>(place), element.out());
  }
  reportError(errSyntaxError, -1, "Page tree reference is wrong type ({0:s})",
              element->getTypeName());
}

// Reads node's dictionary (given when already read, else fetched). An intermediate node
// gets its kids and attributes and true; a leaf fills page slot n (and is not marked
// expanded, since each number it serves becomes a page of its own); false when slot n
// was filled.
bool PdfCatalog::onPathTo(const PageTreeNode* node, PdfRef ref) {
  for (const PageTreeNode* up = node; up; up = up->parent) {
    if (sameRef(up->ref, ref)) return true;
  }
  return false;
}

bool PdfCatalog::expandNode(PageTreeNode* node, int n, PdfObject* known) {
  if (node->parent && onPathTo(node->parent, node->ref)) {
    reportError(errSyntaxError, -1, "Loop in Pages tree");
    putBlankPage(n);
    return false;
  }
  ScopedObject fetched;
  PdfObject* dict =
      known && known->isDict() ? known : xref_->fetch(node->ref.num, node->ref.gen, fetched.out());
  if (!dict->isDict()) {
    reportError(errSyntaxError, -1, "Page tree object is wrong type ({0:s})",
                dict->getTypeName());
    putBlankPage(n);
    return false;
  }
  const PageAttributes* inherited = node->parent ? node->parent->attributes.get() : nullptr;
  auto attributes = std::make_unique<PageAttributes>(inherited, dict->getDict());
  ScopedObject kids;
  if (!dict->getDict()->lookup("Kids", kids.out())->isArray()) {
    pageRefs_[n - 1] = node->ref;
    auto* page = new PdfPage(doc_, n, dict->getDict(), attributes.release());
    if (!page->isOk()) {
      delete page;
      page = new PdfPage(doc_, n);
    }
    pages_[n - 1] = page;
    return false;
  }
  node->attributes = std::move(attributes);
  PdfArray* array = kids->getArray();
  // The node counts as expanded only once its kids and their slots are all there: an
  // allocation that fails on the way leaves it to be expanded again.
  node->kids.clear();
  node->kids.reserve(static_cast<size_t>(array->count()));
  for (int i = 0; i < array->count(); ++i) {
    ScopedObject kid;
    node->kids.push_back(array->getRaw(i, kid.out())->isRef() ? kid->getRef() : PdfRef{-1, -1});
  }
  node->children.resize(node->kids.size());
  node->expanded = true;
  ScopedObject count;
  node->flat = dict->getDict()->lookup("Count", count.out())->isInt() &&
               count->getInt() == array->count() &&
               std::all_of(node->kids.begin(), node->kids.end(),
                           [&](PdfRef kid) { return isPresent(kid) && !onPathTo(node, kid); });
  node->kidsBearCount = trustedCount(node->ref, dict->getDict(), array) >= 0;
  return true;
}

void PdfCatalog::readBaseURI(PdfDict* catalogDict) {
  ScopedObject uri;
  if (catalogDict->lookup("URI", uri.out())->isDict()) {
    ScopedObject base;
    if (uri->getDict()->lookup("Base", base.out())->isString()) {
      baseURI_ = base->getString()->copy();
    }
  }
  if (baseURI_ && baseURI_->length() > 0) return;
  delete baseURI_;
  GString* fileName = doc_->getFileName();
  if (!fileName) {
    baseURI_ = new GString("file://localhost/");
    return;
  }
  GString* dir = dirPart(fileName);
  fullPath(dir);
  baseURI_ = new GString(dir->length() > 0 && dir->byteAt(0) == '/' ? "file://localhost"
                                                                     : "file://localhost/");
  baseURI_->append(dir);
  delete dir;
}

void PdfCatalog::readEmbeddedFiles(PdfDict* catalogDict) {
  ScopedObject names;
  if (catalogDict->lookup("Names", names.out())->isDict()) {
    ScopedObject tree;
    if (names->getDict()->lookup("EmbeddedFiles", tree.out())->isDict()) {
      KidsWalk walk;
      readEmbeddedFileTree(tree.get(), 0, &walk);
    }
  }
  readPageAttachments(catalogDict);
}

void PdfCatalog::readEmbeddedFileTree(PdfObject* node, int depth, KidsWalk* walk) {
  if (depth > KidsWalk::kMaxDepth) return;
  PdfDict* dict = node->getDict();
  ScopedObject kids;
  if (dict->lookup("Kids", kids.out())->isArray()) {
    for (int i = 0; i < kids->getArray()->count(); ++i) {
      ScopedObject kid;
      if (walk->enter(kids->getArray(), i, kid.out()) && kid->isDict()) {
        readEmbeddedFileTree(kid.get(), depth + 1, walk);
      }
    }
    return;
  }
  ScopedObject names;
  if (dict->lookup("Names", names.out())->isArray() && names->getArray()->count() >= 2) {
    for (int i = 1; i < names->getArray()->count(); ++i) {
      ScopedObject name, spec;
      names->getArray()->get(i - 1, name.out());
      names->getArray()->get(i, spec.out());
      addEmbeddedFile(spec.get(), name.get());
    }
  }
}

// File attachment annotations of every page, by a walk of the page tree that
// visits each object once.
void PdfCatalog::readPageAttachments(PdfDict* catalogDict) {
  std::vector<bool> visited(static_cast<size_t>(xref_->getEntryCount()) + 1, false);
  struct Walker {
    PdfCatalog* self;
    std::vector<bool>& visited;
    void walk(PdfObject* node, int depth) {
      if (depth > KidsWalk::kMaxDepth) return;
      ScopedObject value;
      if (node->isRef()) {
        int num = node->getRefNum();
        if (num < 0 || num >= static_cast<int>(visited.size()) || visited[num]) return;
        visited[num] = true;
        node->fetch(self->xref_, value.out());
      } else {
        node->copy(value.out());
      }
      if (!value->isDict()) return;
      PdfDict* dict = value->getDict();
      ScopedObject kids;
      if (dict->lookup("Kids", kids.out())->isArray()) {
        for (int i = 0; i < kids->getArray()->count(); ++i) {
          ScopedObject kid;
          kids->getArray()->getRaw(i, kid.out());
          walk(kid.get(), depth + 1);
        }
        return;
      }
      ScopedObject annots;
      if (!dict->lookup("Annots", annots.out())->isArray()) return;
      for (int i = 0; i < annots->getArray()->count(); ++i) {
        ScopedObject annot, subtype;
        if (!annots->getArray()->get(i, annot.out())->isDict()) continue;
        if (!annot->getDict()->lookup("Subtype", subtype.out())->isName("FileAttachment")) continue;
        ScopedObject spec, contents;
        annot->getDict()->lookup("FS", spec.out());
        annot->getDict()->lookup("Contents", contents.out());
        self->addEmbeddedFile(spec.get(), contents.get());
      }
    }
  };
  ScopedObject pages;
  catalogDict->lookupRaw("Pages", pages.out());
  Walker{this, visited}.walk(pages.get(), 0);
}

void PdfCatalog::addEmbeddedFile(PdfObject* fileSpec, PdfObject* fallbackName) {
  if (!fileSpec->isDict()) return;
  PdfDict* spec = fileSpec->getDict();
  ScopedObject name;
  PdfTextString* text;
  if (spec->lookup("UF", name.out())->isString() || spec->lookup("F", name.out())->isString()) {
    text = new PdfTextString(name->getString());
  } else if (fallbackName->isString()) {
    text = new PdfTextString(fallbackName->getString());
  } else {
    GString unknown("?");
    text = new PdfTextString(&unknown);
  }
  ScopedObject ef, stream;
  if (spec->lookup("EF", ef.out())->isDict() && ef->getDict()->lookupRaw("F", stream.out())->isRef()) {
    embeddedFiles_.push_back(std::make_unique<EmbeddedFileEntry>(text, stream->getRef()));
  } else {
    delete text;
  }
}

void PdfCatalog::readPageLabels(PdfObject* node, int depth, KidsWalk* walk) {
  if (depth > KidsWalk::kMaxDepth) return;
  PdfDict* dict = node->getDict();
  ScopedObject nums;
  if (dict->lookup("Nums", nums.out())->isArray()) {
    PdfArray* array = nums->getArray();
    for (int i = 0; i < array->count() - 1; i += 2) {
      ScopedObject key, label;
      if (!array->get(i, key.out())->isInt()) continue;
      if (!array->get(i + 1, label.out())->isDict()) continue;
      // A key that does not fit a page number names no page.
      if (key->getInt() < 0 || key->getInt() >= getNumPages()) continue;
      pageLabels_.push_back(std::make_unique<PageLabelRange>(key->getInt() + 1, label->getDict()));
    }
  }
  ScopedObject kids;
  if (dict->lookup("Kids", kids.out())->isArray()) {
    for (int i = 0; i < kids->getArray()->count(); ++i) {
      ScopedObject kid;
      if (walk->enter(kids->getArray(), i, kid.out()) && kid->isDict()) {
        readPageLabels(kid.get(), depth + 1, walk);
      }
    }
  }
}
