// Code-to-glyph lookups in the cmap subtables of a TrueType or OpenType font.
#include "content/font/FoFiTrueType.h"

#include <climits>

int FoFiTrueType::mapCodeToGID(int i, int code) const {
  // Rejecting negative codes here lets the readers use code in offsets and cast it to unsigned
  // without checks of their own.
  if (i < 0 || size_t(i) >= cmaps_.size() || code < 0) return 0;
  const Cmap& cmap = cmaps_[size_t(i)];
  switch (cmap.format) {
    case 0:
      return glyphInByteTable(cmap, code);
    case 2:
      return glyphInHighByteTable(cmap, code);
    case 4:
      return glyphInSegments(cmap, code);
    case 6:
      return glyphInTrimmedTable(cmap, code);
    case 12:
      return glyphInGroups(cmap, code);
    default:
      return 0;
  }
}

int FoFiTrueType::glyphInByteTable(const Cmap& cmap, int code) const {
  // The glyph array starts after 6 bytes, so the last code is length - 7: a full table of 262
  // bytes ends at code 255.
  if (code > cmap.length - 7) return 0;
  bool ok = true;
  const int glyph = readU8(cmap.offset + 6 + code, &ok);
  return ok ? glyph : 0;
}

// Single-byte codes only, all in the first sub-header spanning 0..255.
int FoFiTrueType::glyphInHighByteTable(const Cmap& cmap, int code) const {
  if (code > 255) return 0;
  const int p = cmap.offset;
  bool ok = true;
  // The 256 keys end at byte 518, where the first sub-header begins. Key 0 must select it, and it
  // must start at 0, span 256 codes and have no delta; other layouts give 0.
  if (readU16(p + 6, &ok) != 0 || readU16(p + 518, &ok) != 0 || readU16(p + 520, &ok) != 256 ||
      readU16(p + 522, &ok) != 0 || !ok)
    return 0;
  // The range offset counts from its own position, p + 524; code 65 adds 130 bytes.
  const long long at = p + 524LL + readU16(p + 524, &ok) + 2LL * code;
  if (!ok || at > INT_MAX) return 0;
  const int glyph = readU16(int(at), &ok);
  return ok ? glyph : 0;
}

// Segments sorted by end code, each mapping by a delta or through the glyph array.
int FoFiTrueType::glyphInSegments(const Cmap& cmap, int code) const {
  const int p = cmap.offset;
  bool ok = true;
  const int segments = readU16(p + 6, &ok) / 2;
  // Tests the last segment's end code. Passing it establishes what the search relies on: the end
  // code at high is not below code.
  if (!ok || segments == 0 || readU16(p + 12 + 2 * segments, &ok) < code) return 0;
  // Here low is a position whose end code is below code, with -1 standing before the first
  // segment. The loop closes in on the first segment that ends at or after code; a single segment
  // needs no step.
  int low = -1, high = segments - 1;
  while (high - low > 1 && ok) {
    const int mid = (low + high) / 2;
    if (readU16(p + 14 + 2 * mid, &ok) >= code)
      high = mid;
    else
      low = mid;
  }
  const int s = high;
  const int startCode = readU16(p + 16 + 2 * segments + 2 * s, &ok);
  const int delta = readU16(p + 16 + 4 * segments + 2 * s, &ok);
  const int rangeOffsetAt = p + 16 + 6 * segments + 2 * s;
  const int rangeOffset = readU16(rangeOffsetAt, &ok);
  // The code falls in the gap before this segment.
  if (!ok || code < startCode) return 0;
  // The sum wraps at 16 bits, which is how a delta goes down: code 0x41 with delta 0xFFE0 gives
  // 0x21.
  if (rangeOffset == 0) return (code + delta) & 0xffff;
  // The offset is relative to the place where it is stored, hence rangeOffsetAt as the base.
  const long long at = rangeOffsetAt + (long long)rangeOffset + 2LL * (code - startCode);
  if (at > INT_MAX) return 0;
  const int v = readU16(int(at), &ok);
  // A 0 in the glyph array means no glyph, so the delta must not be added to it.
  return !ok || v == 0 ? 0 : (v + delta) & 0xffff;
}

int FoFiTrueType::glyphInTrimmedTable(const Cmap& cmap, int code) const {
  const int p = cmap.offset;
  bool ok = true;
  const int first = readU16(p + 6, &ok);
  const int count = readU16(p + 8, &ok);
  // With first 32 and count 95, codes 32 to 126 are covered.
  if (!ok || code < first || code >= first + count) return 0;
  const int glyph = readU16(p + 10 + 2 * (code - first), &ok);
  return ok ? glyph : 0;
}

// Groups of {first code, last code, first glyph}, sorted by code.
int FoFiTrueType::glyphInGroups(const Cmap& cmap, int code) const {
  const int p = cmap.offset;
  bool ok = true;
  const unsigned groups = readU32(p + 12, &ok);
  // The group limit keeps groups * 12 inside an int, and checking the whole array up front means
  // the reads in the search cannot fail.
  if (!ok || groups > unsigned(INT_MAX / 12) || !regionValid(p + 16, int(groups) * 12)) return 0;
  int low = 0, high = int(groups) - 1;
  while (low <= high) {
    const int mid = low + (high - low) / 2;
    const int at = p + 16 + 12 * mid;
    const unsigned firstCode = readU32(at, &ok), lastCode = readU32(at + 4, &ok);
    if (unsigned(code) < firstCode) {
      high = mid - 1;
    } else if (unsigned(code) > lastCode) {
      low = mid + 1;
    } else {
      // A group starting at code 0x4E00 with glyph 500 maps 0x4E10 to 516. Results above 0xffff
      // are refused because glyph numbers have 16 bits.
      const unsigned g = readU32(at + 8, &ok) + (unsigned(code) - firstCode);
      return ok && g <= 0xffff ? int(g) : 0;
    }
  }
  return 0;
}
