// The codeword patterns of the three PDF417 clusters.
//
// The standard's table (929 bar-space patterns for each of clusters 0, 3 and 6) is
// not in this tree yet: no source of it that this project may use has been found
// (Debian ships it only inside other barcode encoders). Until it is added here every
// lookup fails, so symbols are encoded but not drawn.
#include "content/barcode/PDF417.h"

bool pdf417StandardPattern(int cluster, int value, int widths[8]) {
  (void)cluster;
  (void)value;
  (void)widths;
  return false;
}
