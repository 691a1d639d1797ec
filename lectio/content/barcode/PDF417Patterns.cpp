// The codeword patterns of the three PDF417 clusters, from the generated table.
#include "content/barcode/PDF417.h"
#include "content/barcode/PDF417PatternTable.h"

bool pdf417StandardPattern(int cluster, int value, int widths[8]) {
  if (cluster < 0 || cluster > 2 || value < 0 || value > 928) return false;
  const unsigned packed = kPDF417Patterns[cluster][value];
  for (int i = 0; i < 8; ++i) widths[i] = static_cast<int>(packed >> (28 - 4 * i)) & 15;
  return true;
}
