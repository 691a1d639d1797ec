// The first of a list of CID ranges (kept in the order a font gives them) that holds a
// CID, found by binary search: a font's width arrays may hold 100,000 ranges and its text
// as many characters, and a scan per character made that a quadratic amount of work.
//
// Ownership: a plain value, built once from the font's ranges. Thread: the font's.
// Failure: none; a range whose first CID lies above its last holds nothing.
#ifndef LECTIO_CONTENT_FONT_CIDRANGEINDEX_H
#define LECTIO_CONTENT_FONT_CIDRANGEINDEX_H

#include <utility>
#include <vector>

class CidRangeIndex {
 public:
  // ranges[i] = (first, last) of range i; the earliest range wins where they overlap.
  void build(const std::vector<std::pair<unsigned, unsigned>>& ranges);

  // Index of the first range holding cid, or -1 when none does.
  int find(unsigned cid) const;

  template <class Range>
  void buildOver(const std::vector<Range>& ranges) {
    std::vector<std::pair<unsigned, unsigned>> bounds;
    bounds.reserve(ranges.size());
    for (const Range& r : ranges) bounds.emplace_back(r.first, r.last);
    build(bounds);
  }

 private:
  // Disjoint, ascending, each naming the range that holds every CID in it.
  struct Piece {
    unsigned first, last;
    int range;
  };
  std::vector<Piece> pieces_;
};

#endif  // LECTIO_CONTENT_FONT_CIDRANGEINDEX_H
