#include "content/font/CidRangeIndex.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <queue>

// A sweep over the range ends in CID order: between two consecutive ends the set of ranges
// holding a CID does not change, and the earliest of them (the smallest index, kept in a heap
// whose entries leave it lazily) names the piece.
void CidRangeIndex::build(const std::vector<std::pair<unsigned, unsigned>>& ranges) {
  pieces_.clear();
  std::vector<int> starts, ends;
  for (int i = 0; i < static_cast<int>(ranges.size()); ++i) {
    if (ranges[size_t(i)].first > ranges[size_t(i)].second) continue;
    starts.push_back(i);
    ends.push_back(i);
  }
  auto startOf = [&](int i) { return uint64_t(ranges[size_t(i)].first); };
  auto endOf = [&](int i) { return uint64_t(ranges[size_t(i)].second) + 1; };  // just past it
  std::stable_sort(starts.begin(), starts.end(),
                   [&](int a, int b) { return startOf(a) < startOf(b); });
  std::stable_sort(ends.begin(), ends.end(), [&](int a, int b) { return endOf(a) < endOf(b); });

  std::priority_queue<int, std::vector<int>, std::greater<int>> open;
  std::vector<bool> closed(ranges.size(), false);
  size_t s = 0, e = 0;
  while (s < starts.size() || e < ends.size()) {
    uint64_t at = e < ends.size() ? endOf(ends[e]) : UINT64_MAX;
    if (s < starts.size()) at = std::min(at, startOf(starts[s]));
    for (; s < starts.size() && startOf(starts[s]) == at; ++s) open.push(starts[s]);
    for (; e < ends.size() && endOf(ends[e]) == at; ++e) closed[size_t(ends[e])] = true;
    while (!open.empty() && closed[size_t(open.top())]) open.pop();
    if (open.empty()) continue;
    // An open range still has its end ahead, so the next position exists.
    uint64_t next = endOf(ends[e]);
    if (s < starts.size()) next = std::min(next, startOf(starts[s]));
    const unsigned first = unsigned(at), last = unsigned(next - 1);
    if (!pieces_.empty() && pieces_.back().range == open.top() &&
        uint64_t(pieces_.back().last) + 1 == at)
      pieces_.back().last = last;
    else
      pieces_.push_back({first, last, open.top()});
  }
}

int CidRangeIndex::find(unsigned cid) const {
  auto after = std::upper_bound(pieces_.begin(), pieces_.end(), cid,
                                [](unsigned value, const Piece& p) { return value < p.first; });
  if (after == pieces_.begin()) return -1;
  const Piece& p = *(after - 1);
  return cid <= p.last ? p.range : -1;
}
