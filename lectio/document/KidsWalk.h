// Walks the "Kids" of a tree of dictionaries (name trees, number trees) so that
// every node is read at most once: a kid reached again, through a loop or
// through "Kids" shared between nodes, is skipped. Without this a crafted file
// of a few hundred objects could make a walk take exponential time.
//
// Ownership: a plain value for the length of one walk. Thread: the walker's.
#ifndef LECTIO_DOCUMENT_KIDSWALK_H
#define LECTIO_DOCUMENT_KIDSWALK_H

#include <set>
#include <utility>

#include "core/PdfArray.h"
#include "core/PdfObject.h"

class KidsWalk {
 public:
  // Deeper trees are not followed.
  static constexpr int kMaxDepth = 256;

  // Element i of kids resolved into out (which the caller frees), unless it is
  // a reference already walked; false then, with out null.
  bool enter(PdfArray* kids, int i, PdfObject* out) {
    PdfObject stored;
    kids->getRaw(i, &stored);
    bool fresh = !stored.isRef() || visited_.insert({stored.getRefNum(), stored.getRefGen()}).second;
    stored.free();
    if (!fresh) {
      out->initNull();
      return false;
    }
    kids->get(i, out);
    return true;
  }

 private:
  std::set<std::pair<int, int>> visited_;
};

#endif  // LECTIO_DOCUMENT_KIDSWALK_H
