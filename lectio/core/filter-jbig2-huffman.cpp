// The Huffman bit reader, table building and the fifteen standard tables.
#include <algorithm>
#include <limits>

#include "core/filter-jbig2_p.h"

// Bits come out most significant first. A byte is fetched only when the previous one is used up,
// so the unread bits of byte_ carry over to the next call.
int HuffDecoder::readBit() {
  if (bitsLeft_ == 0) {
    byte_ = static_cast<uint32_t>(source_->next());
    bitsLeft_ = 8;
  }
  --bitsLeft_;
  return static_cast<int>(byte_ >> bitsLeft_ & 1);
}

// The first bit read ends up highest. With n = 0 nothing is consumed and the result is 0, which is
// how a table line with no range bits yields exactly its base value. Past n = 32 the earliest bits
// would be shifted out.
uint32_t HuffDecoder::readBits(int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 1 | static_cast<uint32_t>(readBit());
  return v;
}

// Walks a table prepared by buildHuffTable, lengthening the code as the lines' prefixes grow.
// False means either the out-of-band line or no matching line, and *value is left untouched in
// both cases.
bool HuffDecoder::decodeInt(int32_t* value, const std::vector<HuffTableEntry>& table) {
  uint32_t code = 0;
  int length = 0;
  for (const HuffTableEntry& e : table) {
    if (e.rangeLen == kHuffTableEnd) break;
    // Lines are in ascending prefix length, so bits already read stay valid and lines of equal
    // length are compared without reading more.
    while (length < e.prefixLen) {
      code = code << 1 | static_cast<uint32_t>(readBit());
      ++length;
    }
    if (code != e.prefix) continue;
    int64_t v;
    if (e.rangeLen == kHuffOob) return false;
    // The lower range counts downward from its base: in standard table 3, an offset of 0 gives
    // -257 and an offset of 5 gives -262.
    if (e.rangeLen == kHuffLowerRange)
      v = static_cast<int64_t>(e.value) - readBits(32);
    else
      v = static_cast<int64_t>(e.value) + readBits(std::min(e.rangeLen, 32));
    *value = static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                      std::numeric_limits<int32_t>::max()));
    return true;
  }
  return false;
}

// Assigns canonical prefix codes from the lengths alone and replaces the caller's entries with the
// usable lines, sorted and terminated. Lengths 1, 2, 3, 3 get the codes 0, 10, 110 and 111.
void buildHuffTable(std::vector<HuffTableEntry>& entries) {
  std::vector<HuffTableEntry> lines;
  for (const HuffTableEntry& e : entries) {
    // A length of 0 marks a line without a code; lengths above 32 would run past the arrays below.
    if (e.rangeLen != kHuffTableEnd && e.prefixLen > 0 && e.prefixLen <= 32) lines.push_back(e);
  }
  // Stability matters: lines of equal length take consecutive codes in their listed order.
  std::stable_sort(lines.begin(), lines.end(),
                   [](const HuffTableEntry& a, const HuffTableEntry& b) {
                     return a.prefixLen < b.prefixLen;
                   });
  uint64_t count[33] = {};
  for (const HuffTableEntry& e : lines) ++count[e.prefixLen];
  uint64_t first[33] = {};
  // The first code of a length follows the last one of the length before, with a zero bit
  // appended: for lengths 1, 2, 3, 3 the starts are 0, 2 and 6.
  for (int len = 1; len <= 32; ++len) first[len] = (first[len - 1] + count[len - 1]) << 1;
  uint64_t next[33];
  std::copy(first, first + 33, next);
  for (HuffTableEntry& e : lines) {
    const uint64_t mask = (uint64_t{1} << e.prefixLen) - 1;
    // Too many lines of one length would carry into a higher bit; the mask keeps the code within
    // its length.
    e.prefix = static_cast<uint32_t>(next[e.prefixLen]++ & mask);
  }
  // Added after sorting, since its length of 0 would otherwise put it first and end every lookup
  // at once.
  lines.push_back({0, 0, kHuffTableEnd, 0});
  entries.swap(lines);
}

namespace {

constexpr int kLow = kHuffLowerRange;
constexpr int kOob = kHuffOob;

struct Line {
  int32_t value;
  int prefixLen;
  int rangeLen;
};

std::vector<HuffTableEntry> table(std::initializer_list<Line> lines) {
  std::vector<HuffTableEntry> entries;
  for (const Line& l : lines) entries.push_back({l.value, l.prefixLen, l.rangeLen, 0});
  buildHuffTable(entries);
  return entries;
}

// Index 0 stays empty so that table numbers serve directly as indices. The order of lines within a
// table is significant, because it decides the codes among equal lengths.
std::vector<std::vector<HuffTableEntry>> standardTables() {
  std::vector<std::vector<HuffTableEntry>> t(16);
  // For example, prefix 10 followed by eight bits covers 16 to 271.
  t[1] = table({{0, 1, 4}, {16, 2, 8}, {272, 3, 16}, {65808, 3, 32}});
  t[2] = table({{0, 1, 0}, {1, 2, 0}, {2, 3, 0}, {3, 4, 3}, {11, 5, 6}, {75, 6, 32}, {0, 6, kOob}});
  t[3] = table({{-256, 8, 8}, {0, 1, 0}, {1, 2, 0}, {2, 3, 0}, {3, 4, 3}, {11, 5, 6},
                {-257, 8, kLow}, {75, 7, 32}, {0, 6, kOob}});
  t[4] = table({{1, 1, 0}, {2, 2, 0}, {3, 3, 0}, {4, 4, 3}, {12, 5, 6}, {76, 5, 32}});
  t[5] = table({{-255, 7, 8}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}, {4, 4, 3}, {12, 5, 6},
                {-256, 7, kLow}, {76, 6, 32}});
  t[6] = table({{-2048, 5, 10}, {-1024, 4, 9}, {-512, 4, 8}, {-256, 4, 7}, {-128, 5, 6},
                {-64, 5, 5}, {-32, 4, 5}, {0, 2, 7}, {128, 3, 7}, {256, 3, 8}, {512, 4, 9},
                {1024, 4, 10}, {-2049, 6, kLow}, {2048, 6, 32}});
  t[7] = table({{-1024, 4, 9}, {-512, 3, 8}, {-256, 4, 7}, {-128, 5, 6}, {-64, 5, 5},
                {-32, 4, 5}, {0, 4, 5}, {32, 5, 5}, {64, 5, 6}, {128, 4, 7}, {256, 3, 8},
                {512, 3, 9}, {1024, 3, 10}, {-1025, 5, kLow}, {2048, 5, 32}});
  t[8] = table({{-15, 8, 3}, {-7, 9, 1}, {-5, 8, 1}, {-3, 9, 0}, {-2, 7, 0}, {-1, 4, 0},
                {0, 2, 1}, {2, 5, 0}, {3, 6, 0}, {4, 3, 4}, {20, 6, 1}, {22, 4, 4}, {38, 4, 5},
                {70, 5, 6}, {134, 5, 7}, {262, 6, 7}, {390, 7, 8}, {646, 6, 10},
                {-16, 9, kLow}, {1670, 9, 32}, {0, 2, kOob}});
  t[9] = table({{-31, 8, 4}, {-15, 9, 2}, {-11, 8, 2}, {-7, 9, 1}, {-5, 7, 1}, {-3, 4, 1},
                {-1, 3, 1}, {1, 3, 1}, {3, 5, 1}, {5, 6, 1}, {7, 3, 5}, {39, 6, 2},
                {43, 4, 5}, {75, 4, 6}, {139, 5, 7}, {267, 5, 8}, {523, 6, 8}, {779, 7, 9},
                {1291, 6, 11}, {-32, 9, kLow}, {3339, 9, 32}, {0, 2, kOob}});
  t[10] = table({{-21, 7, 4}, {-5, 8, 0}, {-4, 7, 0}, {-3, 5, 0}, {-2, 2, 2}, {2, 5, 0},
                 {3, 6, 0}, {4, 7, 0}, {5, 8, 0}, {6, 2, 6}, {70, 5, 5}, {102, 6, 5},
                 {134, 6, 6}, {198, 6, 7}, {326, 6, 8}, {582, 6, 9}, {1094, 6, 10},
                 {2118, 7, 11}, {-22, 8, kLow}, {4166, 8, 32}, {0, 2, kOob}});
  t[11] = table({{1, 1, 0}, {2, 2, 1}, {4, 4, 0}, {5, 4, 1}, {7, 5, 1}, {9, 5, 2}, {13, 6, 2},
                 {17, 7, 2}, {21, 7, 3}, {29, 7, 4}, {45, 7, 5}, {77, 7, 6}, {141, 7, 32}});
  t[12] = table({{1, 1, 0}, {2, 2, 0}, {3, 3, 1}, {5, 5, 0}, {6, 5, 1}, {8, 6, 1}, {10, 7, 0},
                 {11, 7, 1}, {13, 7, 2}, {17, 7, 3}, {25, 7, 4}, {41, 8, 5}, {73, 8, 32}});
  t[13] = table({{1, 1, 0}, {2, 3, 0}, {3, 4, 0}, {4, 5, 0}, {5, 4, 1}, {7, 3, 3}, {15, 6, 1},
                 {17, 6, 2}, {21, 6, 3}, {29, 6, 4}, {45, 6, 5}, {77, 7, 6}, {141, 7, 32}});
  t[14] = table({{-2, 3, 0}, {-1, 3, 0}, {0, 1, 0}, {1, 3, 0}, {2, 3, 0}});
  t[15] = table({{-24, 7, 4}, {-8, 6, 2}, {-4, 5, 1}, {-2, 4, 0}, {-1, 3, 0}, {0, 1, 0},
                 {1, 3, 0}, {2, 4, 0}, {3, 5, 1}, {5, 6, 2}, {9, 7, 4}, {-25, 7, kLow},
                 {25, 7, 32}});
  return t;
}

}  // namespace

// Built on first use and kept for the rest of the program, so the reference stays valid. Numbers
// outside 1 to 15 get the nearest table.
const std::vector<HuffTableEntry>& standardHuffTable(int number) {
  static const std::vector<std::vector<HuffTableEntry>> tables = standardTables();
  return tables[static_cast<size_t>(std::clamp(number, 1, 15))];
}
