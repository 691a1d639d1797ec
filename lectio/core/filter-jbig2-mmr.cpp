// MMR-coded generic regions: two-dimensional rows against the row above, read with the
// run-length and mode codes the CCITT fax decoder shares.
#include <algorithm>
#include <vector>

#include "core/ErrorReport.h"
#include "core/filter-ccitt_p.h"
#include "core/filter-jbig2_p.h"

namespace {

constexpr uint32_t kEndOfBlock = 0x001001;

class MmrDecoder {
 public:
  MmrDecoder(JBIG2Bytes* source, int errorPos) : source_(source), errorPos_(errorPos) {}

  uint32_t look(int n) {
    while (count_ < n) {
      bits_ = bits_ << 8 | static_cast<uint32_t>(source_->next());
      count_ += 8;
    }
    return static_cast<uint32_t>(bits_ >> (count_ - n)) & ((1u << n) - 1);
  }
  void eat(int n) { count_ -= n; }

  // A mode, or kCCITTEndOfLine for an unknown code.
  int get2DCode() {
    const CCITTCode code = ccittModeTable()[look(7)];
    if (code.bits == 0) {
      reportError(errSyntaxError, errorPos_, "Bad two dim code in JBIG2 MMR stream");
      return kCCITTEndOfLine;
    }
    eat(code.bits);
    return code.value;
  }

  // One run with its make-up codes summed.
  int64_t getRun(bool black) {
    int64_t total = 0;
    for (;;) {
      const CCITTCode code =
          black ? ccittBlackTable()[look(13)] : ccittWhiteTable()[look(12)];
      if (code.bits == 0 || code.value < 0) {
        reportError(errSyntaxError, errorPos_,
                    black ? "Bad black code in JBIG2 MMR stream" : "Bad white code in JBIG2 MMR stream");
        eat(1);
        return total + 1;
      }
      eat(code.bits);
      total = std::min<int64_t>(total + code.value, int64_t{1} << 40);
      if (code.value < 64) return total;
    }
  }

  // After the last row of data without a known length: consume the end-of-block code
  // and the bits to the byte boundary, and give back the bytes read ahead.
  void finishUnknownLength() {
    if (look(24) != kEndOfBlock) {
      reportError(errSyntaxError, errorPos_, "Missing EOFB in JBIG2 MMR bitmap data");
    } else {
      eat(24);
    }
    count_ -= count_ % 8;
    source_->pos -= static_cast<size_t>(count_ / 8);
    count_ = 0;
  }

 private:
  JBIG2Bytes* source_;
  int errorPos_;
  uint64_t bits_ = 0;
  int count_ = 0;
};

}  // namespace

void decodeMmrBitmap(JBIG2Coders& coders, JBIG2Bitmap& bitmap, JBIG2Bytes* data,
                     bool knownLength) {
  MmrDecoder mmr(data, coders.errorPos);
  const int64_t w = bitmap.width();
  // Changing elements; the reference row ends with sentinels at the width.
  std::vector<int64_t> ref{w, w, w}, cur;
  cur.reserve(static_cast<size_t>(w) + 3);
  const size_t maxChanges = static_cast<size_t>(w) + 2;
  for (int y = 0; y < bitmap.height(); ++y) {
    cur.clear();
    int64_t a0 = -1;
    int colour = 0;
    size_t b = 0;
    auto push = [&](int64_t a) {
      if (a > w) {
        reportError(errSyntaxError, coders.errorPos, "JBIG2 MMR row is wrong length ({0:d})",
                    static_cast<int>(std::min<int64_t>(a, 0x7fffffff)));
        a = w;
      }
      if (a < std::max<int64_t>(a0, 0)) a = std::max<int64_t>(a0, 0);
      cur.push_back(a);
      return a;
    };
    while (a0 < w && cur.size() < maxChanges) {
      while (b > 0 && ref[b - 1] > a0) --b;
      while (ref[b] <= a0 && b + 3 < ref.size()) ++b;
      if ((b & 1) != static_cast<size_t>(colour)) ++b;
      const int64_t b1 = ref[std::min(b, ref.size() - 1)];
      const int64_t b2 = ref[std::min(b + 1, ref.size() - 1)];
      const int mode = mmr.get2DCode();
      if (mode == ccittPass) {
        a0 = b2;
      } else if (mode == ccittHorizontal) {
        const int64_t run1 = mmr.getRun(colour != 0);
        const int64_t run2 = mmr.getRun(colour == 0);
        const int64_t a1 = push(std::max<int64_t>(a0, 0) + run1);
        a0 = push(a1 + run2);
      } else if (mode >= ccittVertical0 && mode <= ccittVerticalL3) {
        static const int kShift[] = {0, 1, -1, 2, -2, 3, -3};
        int64_t a1 = b1 + kShift[mode - ccittVertical0];
        if (a1 < 0) {
          reportError(errSyntaxError, coders.errorPos, "Invalid JBIG2 MMR code");
          a1 = 0;
        }
        a0 = push(a1);
        colour ^= 1;
      } else {
        reportError(errSyntaxError, coders.errorPos, "Illegal code in JBIG2 MMR bitmap data");
        if (cur.size() & 1) cur.push_back(std::max<int64_t>(a0, 0));  // the rest stays white
        break;
      }
    }
    uint8_t* row = bitmap.row(y);
    for (size_t i = 0; i < cur.size(); i += 2) {
      const int64_t end = i + 1 < cur.size() ? cur[i + 1] : w;
      for (int64_t x = cur[i]; x < end; ++x) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
    ref.assign(cur.begin(), cur.end());
    // An odd count means the row ended black; the reference then turns white at the width.
    ref.insert(ref.end(), {w, w, w});
  }
  if (!knownLength) mmr.finishUnknownLength();
}
