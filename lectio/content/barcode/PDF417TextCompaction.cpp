// The text compaction sub-mode table of PDF417.
#include <cstring>

#include "content/barcode/PDF417TextCompaction_p.h"

namespace {

// Characters of each sub-mode in value order; '\x01' marks a value that codes a
// latch or shift, never a byte.
const char kMixed[] = "0123456789&\r\t,:#-.$/+%*=^\x01 ";
const char kPunct[] = ";<>@[\\]_`~!\r\t,:\n-.$/\"|*()?{}'";

int indexIn(const char* set, unsigned char byte) {
  if (byte == 0 || byte == 1) return 30;
  const char* at = std::strchr(set, static_cast<char>(byte));
  return at ? static_cast<int>(at - set) : 30;
}

}  // namespace

int pdf417SubModeValue(int subMode, unsigned char byte) {
  switch (subMode) {
    case kPDF417Alpha:
      if (byte >= 'A' && byte <= 'Z') return byte - 'A';
      return byte == ' ' ? 26 : 30;
    case kPDF417Lower:
      if (byte >= 'a' && byte <= 'z') return byte - 'a';
      return byte == ' ' ? 26 : 30;
    case kPDF417Mixed:
      return indexIn(kMixed, byte);
    default:
      return indexIn(kPunct, byte);
  }
}

bool pdf417IsText(unsigned char byte) {
  if (byte >= 128) return false;
  for (int mode = kPDF417Alpha; mode <= kPDF417Punct; ++mode)
    if (pdf417SubModeValue(mode, byte) < 30) return true;
  return false;
}
