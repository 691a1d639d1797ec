/*
 * Looks a collection name up in a short fixed list and hands out a pointer to its constant table
 * with the entry count.
 */
#include "core/CidToUnicodeTables.h"

#include <cstring>

#include "core/CidToUnicodeData_p.h"

namespace {

struct Collection {
  const char* name;
  const unsigned* table;
  int count;
};

// N is deduced from the array itself, so the count always fits the table, as 30284 for Adobe-GB1.
template <int N>
constexpr Collection collection(const char* name, const unsigned (&table)[N]) {
  return {name, table, N};
}

const Collection collections[] = {
    collection("Adobe-GB1", cidToUnicodeAdobeGB1),
    collection("Adobe-Korea1", cidToUnicodeAdobeKorea1),
    collection("Adobe-Japan1", cidToUnicodeAdobeJapan1),
};

}  // namespace

bool FindCidToUnicodeTable(const char* collectionName, const unsigned** table, int* count) {
  for (const Collection& c : collections) {
    if (collectionName && !std::strcmp(c.name, collectionName)) {
      *table = c.table;
      *count = c.count;
      return true;
    }
  }
  *table = nullptr;
  *count = 0;
  return false;
}
