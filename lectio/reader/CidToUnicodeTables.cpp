/*
 * Clears both outputs, then reports failure whatever name is given.
 */
#include "reader/CidToUnicodeTables.h"

bool FindCidToUnicodeTable(const char*, const unsigned** table, int* count) {
  *table = nullptr;
  *count = 0;
  return false;
}
