// The two A4 pages at 300 dpi that the JBIG2 benchmarks decode, written by the tests' JBIG2
// writer: a scanned-page-like generic region, and a text region whose symbol dictionary comes
// in the globals. Made once per process; called from one thread.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "core/tests/jbig2_test_encoder.h"

namespace jbig2bench {

constexpr int kWidth = 2480, kHeight = 3508;  // A4 at 300 dpi

struct Data {
  std::string globals;
  std::string page;
};

inline const Data& genericData() {
  using namespace jbig2test;
  static const Data data{"", pageInfo(1, kWidth, kHeight) +
                                 genericRegion(2, 38, pageImage(kWidth, kHeight, 7),
                                               0, 0, nominalGeneric(0)) +
                                 endOfPage(3)};
  return data;
}

inline const Data& textData() {
  using namespace jbig2test;
  static const Data data = [] {
    std::mt19937 random(5);
    std::vector<Image> symbols;
    for (int i = 0; i < 120; ++i)
      symbols.push_back(glyph(14 + static_cast<int>(random() % 16), 24 + static_cast<int>(random() % 12), random));
    std::vector<Image> ordered;
    for (size_t i : dictionaryOrder(symbols)) ordered.push_back(symbols[i]);
    std::vector<Instance> instances;
    for (int y = 60; y + 40 < kHeight; y += 44)
      for (int x = 80; x + 32 < kWidth; x += 34)
        instances.push_back({random() % ordered.size(), x, y, nullptr});
    return Data{symbolDictionary(1, symbols, {}),
                pageInfo(2, kWidth, kHeight) +
                    textRegion(3, 6, {1}, kWidth, kHeight, ordered, instances, {}) + endOfPage(4)};
  }();
  return data;
}

// A page information segment alone: what a process costs that decodes (almost) nothing.
inline const Data& emptyPageData() {
  using namespace jbig2test;
  static const Data data{"", pageInfo(1, 8, 8) + endOfPage(2)};
  return data;
}

}  // namespace jbig2bench
