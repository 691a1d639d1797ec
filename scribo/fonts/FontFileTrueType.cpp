/*
 * Reads one face of an sfnt font held in memory and writes it out as a font program of its own:
 * unchanged, tidied, or cut down to the used glyphs. Loading parses the table directory and the
 * basic metrics, and hands out an object only when that succeeds, so the writers use the required
 * tables without testing for them. A face with a CFF table is written whole; a TrueType face is
 * first planned, then its glyf is rebuilt if needed, and loca, head, hhea, hmtx and maxp are
 * derived from that result. Both ways end in WriteFont, which fixes offsets and checksums before
 * it writes the first byte.
 */
#include "fonts/FontFileTrueType.h"

#include <algorithm>
#include <array>
#include <numeric>

#include <tessel/File.h>

#include "objects/Stream.h"

namespace Scribo {

namespace {

// Packs the four characters big-endian, so a tag compares equal to what U32 reads from the file:
// "head" is 0x68656164. The array size of 5 counts the closing NUL, so a name of another length
// does not compile; shorter tags carry a space, as "CFF " does.
constexpr uint32_t Tag(const char (&name)[5]) {
  return (uint32_t(uint8_t(name[0])) << 24) | (uint32_t(uint8_t(name[1])) << 16) |
         (uint32_t(uint8_t(name[2])) << 8) | uint32_t(uint8_t(name[3]));
}

constexpr uint32_t TAG_TTCF = Tag("ttcf");
constexpr uint32_t TAG_OTTO = Tag("OTTO");
constexpr uint32_t TAG_CFF = Tag("CFF ");
constexpr uint32_t TAG_CMAP = Tag("cmap");
constexpr uint32_t TAG_GLYF = Tag("glyf");
constexpr uint32_t TAG_HEAD = Tag("head");
constexpr uint32_t TAG_HHEA = Tag("hhea");
constexpr uint32_t TAG_HMTX = Tag("hmtx");
constexpr uint32_t TAG_LOCA = Tag("loca");
constexpr uint32_t TAG_NAME = Tag("name");
constexpr uint32_t TAG_OS2 = Tag("OS/2");
constexpr uint32_t TAG_POST = Tag("post");
constexpr uint32_t TAG_MAXP = Tag("maxp");

// The tables a PDF viewer needs to draw TrueType glyphs; the writer drops every other one.
constexpr std::array<uint32_t, 13> KEPT_TABLES = {
    TAG_CMAP, TAG_GLYF, TAG_HEAD,    TAG_HHEA,    TAG_HMTX, TAG_LOCA,   TAG_NAME,
    TAG_OS2,  TAG_POST, Tag("cvt "), Tag("fpgm"), TAG_MAXP, Tag("prep")};

// 5 gives 8 and 8 stays 8. The sum is 64-bit, so a length close to the 32-bit limit does not wrap
// to 0.
uint64_t RoundUp4(uint64_t value) {
  return (value + 3) & ~uint64_t(3);
}

void PutU16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(uint8_t(value >> 8));
  out.push_back(uint8_t(value));
}

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  PutU16(out, value >> 16);
  PutU16(out, value & 0xFFFF);
}

// A position past the end is ignored, so a table too short to have the field is left as it is.
void SetU16(std::vector<uint8_t>& out, size_t pos, uint32_t value) {
  if (pos + 2 > out.size()) return;
  out[pos] = uint8_t(value >> 8);
  out[pos + 1] = uint8_t(value);
}

// Sum of big-endian 32-bit words modulo 2^32, the last one filled up with zeros. The bytes 01 02
// 03 04 05 give 0x01020304 + 0x05000000 = 0x06020304, the same as with the padding written out.
uint32_t BytesChecksum(const std::vector<uint8_t>& bytes) {
  uint32_t sum = 0;
  for (size_t i = 0; i < bytes.size(); i += 4) {
    uint32_t word = 0;
    for (size_t k = 0; k < 4; ++k) word = (word << 8) | (i + k < bytes.size() ? bytes[i + k] : 0);
    sum += word;
  }
  return sum;
}

// The fixed tables given to a font that lacks them.
std::vector<uint8_t> FixedCmap() {
  // The 12-byte header is followed by one format 4 subtable of 24 bytes. Its single segment runs
  // from 0 to 0xFFFF with delta 0 and range offset 0, so a code maps to the glyph of the same
  // number.
  std::vector<uint8_t> out;
  for (uint32_t v : {0u, 1u, 1u, 0u}) PutU16(out, v);  // version, count, platform, encoding
  PutU32(out, 12);
  for (uint32_t v : {4u, 24u, 0u, 2u, 2u, 0u, 0u, 0xFFFFu, 0u, 0u, 0u, 0u}) PutU16(out, v);
  return out;
}

// Format 0 with no name records; the string storage offset of 6 points just past the header.
std::vector<uint8_t> FixedName() {
  return {0, 0, 0, 0, 0, 6, 0, 0};
}

std::vector<uint8_t> FixedPost() {
  // 32 bytes is the fixed part of the table, and the byte set here makes the version 0x00010000.
  // SubsetPost starts from these bytes too and then changes the version.
  std::vector<uint8_t> out(32, 0);
  out[1] = 1;
  return out;
}

std::vector<uint8_t> FixedOS2() {
  // 86 bytes is the length of a version 1 table, so the size and the version set below must change
  // together.
  std::vector<uint8_t> out(86, 0);
  out[1] = 1;  // version 1
  out[3] = 1;  // xAvgCharWidth 1
  return out;
}

// One format 4 subtable under (3, 0) that maps the codes 0..n-1 to their glyphs through its
// glyph array; viewers and sanitizers that read only the common subtables accept it.
std::vector<uint8_t> SubsetCmap(const std::vector<uint16_t>& codeToGID) {
  // Codes past the limit get no cmap entry. The subtable's length is a 16-bit field, so the array
  // cannot grow freely. With no codes left, just the closing 0xFFFF segment that format 4 requires
  // is written.
  const size_t n = std::min(codeToGID.size(), CFontFileTrueType::MAX_CMAP_CODES);
  const uint32_t segments = n ? 2 : 1;
  std::vector<uint8_t> out;
  out.reserve(12 + 32 + 2 * n);
  for (uint32_t v : {0u, 1u, 3u, 0u}) PutU16(out, v);  // version, count, platform, encoding
  PutU32(out, 12);
  // Search fields for a binary search over the segments: two segments give range 4, selector 1 and
  // shift 0; one gives 2, 0 and 0. The length below is 16 fixed bytes, 8 per segment and 2 per
  // code, so three codes make 16 + 16 + 6 = 38.
  const uint32_t selector = segments == 2 ? 1 : 0;
  const uint32_t range = 2u << selector;
  for (uint32_t v : {4u, uint32_t(16 + 8 * segments + 2 * n), 0u, 2 * segments, range, selector,
                     2 * segments - range}) {
    PutU16(out, v);
  }
  if (n) PutU16(out, uint32_t(n - 1));  // end codes
  PutU16(out, 0xFFFF);
  PutU16(out, 0);         // reserved
  if (n) PutU16(out, 0);  // start codes
  PutU16(out, 0xFFFF);
  if (n) PutU16(out, 0);  // deltas: the last segment maps 0xFFFF to glyph 0
  // Deltas add modulo 65536, so 0xFFFF + 1 is 0.
  PutU16(out, 1);
  // A range offset counts from its own position. The two offsets take 4 bytes, so 4 leads from the
  // first one to the start of the glyph array, and code i reads entry i.
  if (n) PutU16(out, 4);  // range offsets: the first segment reads the array
  PutU16(out, 0);
  for (size_t i = 0; i < n; ++i) PutU16(out, codeToGID[i]);
  return out;
}

// The subset's codes mapped to the glyph numbers written: renumbered, or as they were.
std::vector<uint16_t> SubsetCodes(const TFontSubset& subset, const std::vector<uint16_t>& numbers) {
  // An empty list means the glyphs keep their numbers. Otherwise a glyph outside the list goes to
  // glyph 0, and so does one that was dropped, because its entry is 0.
  if (numbers.empty()) return subset.codeToGID;
  std::vector<uint16_t> codes;
  codes.reserve(subset.codeToGID.size());
  for (uint16_t gid : subset.codeToGID) codes.push_back(gid < numbers.size() ? numbers[gid] : 0);
  return codes;
}

}  // namespace

// A table of the written font: either a run of the input file, or bytes built in memory.
struct CFontFileTrueType::TOutTable {
  uint32_t tag = 0;
  // For tables other than a rebuilt glyf, WriteFont fills this in. RebuildGlyf sums its glyphs
  // while it lays them out.
  uint32_t checksum = 0;
  uint64_t length = 0;
  uint64_t filePos = 0;
  // When false, the content is in bytes and WriteFont takes the length from there. When true, the
  // content is the run at filePos, unless rebuiltGlyf is set: then it is the glyph list.
  bool fromFile = true;
  std::vector<uint8_t> bytes;
  // glyf rebuilt: the kept glyphs in slot order, each padded to 4 bytes; the checksum is the
  // sum of theirs.
  struct TGlyph {
    uint32_t start = 0;  // inside the input glyf
    uint32_t length = 0;
    std::vector<uint8_t> bytes;  // renumbered composite glyphs: written in place of the input
  };
  bool rebuiltGlyf = false;
  std::vector<TGlyph> glyphs;
  // Position of the input glyf in the file; a glyph's start is added to it when its bytes are
  // copied.
  uint64_t glyfPos = 0;
  // Position in the written font, set by WriteFont after sorting.
  uint64_t offset = 0;
};

std::unique_ptr<CFontFileTrueType> CFontFileTrueType::LoadFromFile(const std::wstring& path,
                                                                   int faceIndex) {
  std::vector<uint8_t> bytes;
  if (!NSFile::CFileBinary::ReadAllBytes(path, bytes)) return nullptr;
  return LoadFromBytes(std::move(bytes), faceIndex);
}

// Takes over the bytes and gives null when Parse refuses them. Later methods depend on this: they
// dereference Find for head, hhea, maxp and hmtx without a test.
std::unique_ptr<CFontFileTrueType> CFontFileTrueType::LoadFromBytes(std::vector<uint8_t> bytes,
                                                                    int faceIndex) {
  std::unique_ptr<CFontFileTrueType> font(new CFontFileTrueType(std::move(bytes), faceIndex));
  if (!font->Parse()) return nullptr;
  return font;
}

// This and the two readers below give 0 for a position outside the file, so the parsing code can
// follow damaged offsets without a test at each read.
uint32_t CFontFileTrueType::U8(uint64_t pos) const {
  if (!Inside(pos, 1)) return 0;
  return m_vFile[pos];
}

uint32_t CFontFileTrueType::U16(uint64_t pos) const {
  if (!Inside(pos, 2)) return 0;
  return (uint32_t(m_vFile[pos]) << 8) | m_vFile[pos + 1];
}

uint32_t CFontFileTrueType::U32(uint64_t pos) const {
  if (!Inside(pos, 4)) return 0;
  return (uint32_t(m_vFile[pos]) << 24) | (uint32_t(m_vFile[pos + 1]) << 16) |
         (uint32_t(m_vFile[pos + 2]) << 8) | m_vFile[pos + 3];
}

// The first record with the tag wins. The writers likewise keep the first of several tables with
// one tag.
const CFontFileTrueType::TTable* CFontFileTrueType::Find(uint32_t tag) const {
  for (const TTable& table : m_vTables) {
    if (table.tag == tag) return &table;
  }
  return nullptr;
}

// Bytes past the end of the file count as zeros, which is what WriteFileBytes writes for them, so
// the checksum matches the output.
uint32_t CFontFileTrueType::Checksum(uint64_t pos, uint64_t length) const {
  uint32_t sum = 0;
  uint64_t i = 0;
  // Whole words inside the file first, then the rest byte by byte.
  if (Inside(pos, 0)) {
    // Rounded down to whole words: a length of 10 takes 8 bytes in the fast loop, and the loop
    // after it builds one more word from the last 2 bytes and two zeros. Bytes following the table
    // do not enter the sum.
    const uint64_t inside = std::min<uint64_t>(length, m_vFile.size() - pos) & ~uint64_t(3);
    const uint8_t* p = m_vFile.data() + pos;
    for (; i < inside; i += 4) {
      sum += (uint32_t(p[i]) << 24) | (uint32_t(p[i + 1]) << 16) | (uint32_t(p[i + 2]) << 8) |
             p[i + 3];
    }
  }
  for (; i < length; i += 4) {
    uint32_t word = 0;
    for (uint64_t k = 0; k < 4; ++k) word = (word << 8) | (i + k < length ? U8(pos + i + k) : 0);
    sum += word;
  }
  return sum;
}

// The order matters: the directory sets m_bCFF, which decides the tables HasRequiredTables asks
// for, and ReadHead supplies the glyph count and loca format that CheckLoca works with.
bool CFontFileTrueType::Parse() {
  if (m_vFile.size() < 4) return false;
  uint64_t start = 0;
  if (U32(0) == TAG_TTCF) {
    if (m_vFile.size() < 12) return false;
    m_bCollection = true;
    const uint32_t count = U32(8);
    // An index the collection does not have selects the first face instead of failing.
    if (m_nFaceIndex < 0 || uint32_t(m_nFaceIndex) >= count) m_nFaceIndex = 0;
    // The face offsets start at byte 12, 4 bytes each, so face 2 is read at byte 20.
    start = U32(12 + 4 * uint64_t(m_nFaceIndex));
  }
  if (!ReadTableDirectory(start) || !HasRequiredTables()) return false;
  ReadHead();
  if (!m_bCFF && !CheckLoca()) return false;
  ReadOS2();
  return true;
}

bool CFontFileTrueType::ReadTableDirectory(uint64_t start) {
  m_bCFF = U32(start) == TAG_OTTO;
  const uint32_t count = U16(start + 4);
  // The whole directory must lie in the file before a record is read: 12 header bytes, then 16 per
  // table.
  if (!Inside(start + 12, uint64_t(count) * 16)) return false;
  m_vTables.resize(count);
  bool inside = true;
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t record = start + 12 + 16 * uint64_t(i);
    TTable& table = m_vTables[i];
    table.tag = U32(record);
    table.checksum = U32(record + 4);
    table.offset = U32(record + 8);
    table.length = U32(record + 12);
    // One table reaching outside the file makes the load fail. The code that later copies offset
    // to offset + length straight out of m_vFile relies on this.
    if (!Inside(table.offset, table.length)) inside = false;
  }
  return inside;
}

// After this returns true, Find gives no null for the listed tags, nor for CFF or for loca and
// glyf, depending on the outlines.
bool CFontFileTrueType::HasRequiredTables() const {
  for (uint32_t tag : {TAG_HEAD, TAG_HHEA, TAG_MAXP, TAG_HMTX}) {
    if (!Find(tag)) return false;
  }
  return m_bCFF ? Find(TAG_CFF) != nullptr : Find(TAG_LOCA) && Find(TAG_GLYF);
}

// The glyph count, units per em, bounding box and "loca" format.
void CFontFileTrueType::ReadHead() {
  m_nGlyphs = int(U16(Find(TAG_MAXP)->offset + 4));
  const uint64_t head = Find(TAG_HEAD)->offset;
  m_nUnitsPerEm = int(U16(head + 18));
  for (int i = 0; i < 4; ++i) m_arrBBox[i] = int16_t(S16(head + 36 + 2 * i));
  // 0 means 16-bit loca entries holding half the offset; another value means 32-bit entries
  // holding the offset itself.
  m_nLocaFormat = S16(head + 50);
}

// Cuts the glyph count to the entries "loca" has; false when one points past the file.
bool CFontFileTrueType::CheckLoca() {
  const TTable* loca = Find(TAG_LOCA);
  const uint64_t entry = m_nLocaFormat ? 4 : 2;
  // loca has one entry more than there are glyphs, the last being the end of the final glyph. With
  // 100 glyphs in the short format and 150 bytes there are 75 entries, so the count becomes 74. An
  // empty loca gives 0, not -1.
  if (loca->length < (uint64_t(m_nGlyphs) + 1) * entry) {
    m_nGlyphs = int(std::max<int64_t>(int64_t(loca->length / entry) - 1, 0));
  }
  for (int i = 0; i <= m_nGlyphs; ++i) {
    const uint64_t value =
        m_nLocaFormat ? U32(loca->offset + 4 * uint64_t(i)) : U16(loca->offset + 2 * uint64_t(i));
    if (value > m_vFile.size()) return false;
  }
  return true;
}

// Fields an older OS/2 version lacks keep their defaults (sCapHeight came with version 2).
void CFontFileTrueType::ReadOS2() {
  // Each length test covers the end of the field read after it: the weight ends at byte 6, fsType
  // at 10, the ascender and descender at 72, the cap height at 90. A font without the table keeps
  // the defaults of all these fields.
  const TTable* os2 = Find(TAG_OS2);
  if (!os2) return;
  const uint64_t at = os2->offset;
  const uint64_t length = os2->length;
  if (length >= 6) m_nWeight = int(U16(at + 4));
  if (length >= 10) m_unFsType = uint16_t(U16(at + 8));
  if (length >= 72) {
    m_nAscent = S16(at + 68);
    m_nDescent = S16(at + 70);
  }
  // The version is tested as well as the length, so a long table marked with an older version does
  // not supply a cap height.
  if (length >= 90 && U16(at) >= 2) {
    m_nCapHeight = S16(at + 88);
    m_bCapHeight = true;
  }
}

// Gives m_nGlyphs + 1 byte offsets into glyf, with short entries doubled, so callers need not know
// the format. Without loca they are all 0.
std::vector<uint32_t> CFontFileTrueType::ReadLoca() const {
  std::vector<uint32_t> starts(size_t(m_nGlyphs) + 1, 0);
  const TTable* loca = Find(TAG_LOCA);
  if (!loca) return starts;
  for (size_t i = 0; i < starts.size(); ++i) {
    starts[i] = m_nLocaFormat ? U32(loca->offset + 4 * uint64_t(i))
                              : 2 * U16(loca->offset + 2 * uint64_t(i));
  }
  return starts;
}

// A glyph's length is the distance to the next higher start, not to the next entry, so it also
// works when loca is out of order. Starts 0, 40, 20, 60 sort as glyphs 0, 2, 1 and the end, and
// each glyph gets 20 bytes.
std::vector<uint32_t> CFontFileTrueType::GlyphLengths(const std::vector<uint32_t>& starts) const {
  std::vector<uint32_t> order(starts.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    // Among equal starts the lower index comes first and gets length 0, and the highest index gets
    // the bytes. That is how loca marks an empty glyph: starts 0, 0, 30 make glyph 0 empty and
    // glyph 1 30 bytes long.
    return starts[a] != starts[b] ? starts[a] < starts[b] : a < b;
  });
  std::vector<uint32_t> lengths(starts.size(), 0);
  for (size_t i = 0; i + 1 < order.size(); ++i) {
    lengths[order[i]] = starts[order[i + 1]] - starts[order[i]];
  }
  return lengths;
}

// Gives the file position of each component's glyph index together with the index, so a caller can
// follow or overwrite it. A simple glyph has a contour count of 0 or more and gives an empty list,
// which RebuildGlyf uses as its test for a composite.
std::vector<std::pair<uint64_t, uint32_t>> CFontFileTrueType::Components(uint64_t begin,
                                                                       uint32_t length) const {
  std::vector<std::pair<uint64_t, uint32_t>> components;
  const uint64_t end = begin + length;
  if (length < 10 || S16(begin) >= 0) return components;
  uint64_t pos = begin + 10;
  for (;;) {
    // A record cut off by the end of the glyph ends the walk. Every position returned therefore
    // has its two index bytes inside the glyph.
    if (pos + 4 > end) break;
    const uint32_t flags = U16(pos);
    components.emplace_back(pos + 2, U16(pos + 2));
    // Flags and index take 4 bytes, the two arguments 4 as words or 2 as bytes. A scale adds 2
    // bytes, separate x and y scales 4, a full matrix 8. Flags 0x0023 mean word arguments and a
    // further record, which starts 8 bytes on.
    pos += 4 + ((flags & 0x0001) ? 4 : 2);
    if (flags & 0x0008) {
      pos += 2;
    } else if (flags & 0x0040) {
      pos += 4;
    } else if (flags & 0x0080) {
      pos += 8;
    }
    // 0x0020 says another component follows.
    if (!(flags & 0x0020)) break;
  }
  return components;
}

void CFontFileTrueType::AddComponents(const std::vector<uint32_t>& starts,
                                      const std::vector<uint32_t>& lengths,
                                      std::vector<uint8_t>& used) const {
  // Extends the used set to the parts composites are built from, directly or through other
  // composites; without them a kept glyph would lose pieces of its outline. Just the value 1
  // counts as used.
  const TTable* glyf = Find(TAG_GLYF);
  if (!glyf) return;
  std::vector<uint32_t> pending;
  for (size_t g = 0; g < used.size(); ++g) {
    if (used[g] == 1) pending.push_back(uint32_t(g));
  }
  // Each glyph enters the list once, so nesting depth and cycles cannot make this loop long.
  while (!pending.empty()) {
    const uint32_t g = pending.back();
    pending.pop_back();
    for (const auto& [pos, component] :
         Components(glyf->offset + uint64_t(starts[g]), lengths[g])) {
      // An index past the last glyph is skipped here; RenumberedComposite turns such a reference
      // into glyph 0.
      if (component < used.size() && used[component] != 1) {
        used[component] = 1;
        pending.push_back(component);
      }
    }
  }
}

// Numbers the kept glyphs in their old order: used flags 1, 0, 1, 0, 1 give 0, 0, 1, 0, 2. A
// dropped glyph has 0 as well, so tell it apart by the used flags. An empty input gives an empty
// result, which the callers read as not renumbered.
std::vector<uint16_t> CFontFileTrueType::Renumbering(std::vector<uint8_t>& used) {
  if (!used.empty()) used[0] = 1;  // .notdef stays glyph 0
  std::vector<uint16_t> numbers(used.size(), 0);
  uint32_t next = 0;
  for (size_t g = 0; g < used.size(); ++g)
    if (used[g] == 1) numbers[g] = uint16_t(next++);
  return numbers;
}

// Copies the glyph and overwrites its component indices in place. An index is 2 bytes before and
// after, so the length and the positions of everything else in the glyph do not change.
std::vector<uint8_t> CFontFileTrueType::RenumberedComposite(
    uint64_t begin, uint32_t length, const std::vector<uint16_t>& numbers) const {
  std::vector<uint8_t> bytes(length);
  for (uint32_t i = 0; i < length; ++i) bytes[i] = uint8_t(U8(begin + i));
  for (const auto& [pos, component] : Components(begin, length))
    SetU16(bytes, size_t(pos - begin), component < numbers.size() ? numbers[component] : 0);
  return bytes;
}

// Writes a full 4-byte metric for each kept glyph, so the long metric count in hhea must be the
// number of kept glyphs; PlannedHhea sets it so.
std::vector<uint8_t> CFontFileTrueType::RenumberedMetrics(const std::vector<uint8_t>& used,
                                                          uint32_t metrics) const {
  const uint64_t base = Find(TAG_HMTX)->offset;
  std::vector<uint8_t> hmtx;
  for (uint32_t g = 0; g < used.size(); ++g) {
    if (used[g] != 1) continue;
    // Glyphs past the long metrics share the last long advance and have just a bearing in the
    // array behind. With 3 long metrics, glyph 5 takes the advance of entry 2 and the bearing at
    // byte 12 + 2 * 2 = 16.
    PutU16(hmtx, metrics ? U16(base + 4 * uint64_t(std::min(g, metrics - 1))) : 0);
    PutU16(hmtx, g < metrics ? U16(base + 4 * uint64_t(g) + 2)
                             : U16(base + 4 * uint64_t(metrics) + 2 * uint64_t(g - metrics)));
  }
  return hmtx;
}

// Changes the glyph count alone. The other maxima stay those of the whole face.
std::vector<uint8_t> CFontFileTrueType::RenumberedMaxp(const TTable& input,
                                                       uint32_t glyphs) const {
  std::vector<uint8_t> maxp(m_vFile.begin() + input.offset,
                            m_vFile.begin() + input.offset + input.length);
  if (maxp.size() >= 6) SetU16(maxp, 4, glyphs);
  return maxp;
}

// Writes exactly the length asked for, with zeros for what lies past the end of the file, so the
// output agrees with the offsets and lengths already put in the directory.
void CFontFileTrueType::WriteFileBytes(CStream* stream, uint64_t pos, uint64_t length) const {
  if (length == 0) return;
  uint64_t inside = 0;
  if (pos < m_vFile.size()) inside = std::min<uint64_t>(length, m_vFile.size() - pos);
  if (inside) stream->Write(m_vFile.data() + pos, size_t(inside));
  static const uint8_t zeros[256] = {};
  for (uint64_t rest = length - inside; rest > 0;) {
    const size_t chunk = size_t(std::min<uint64_t>(rest, sizeof(zeros)));
    stream->Write(zeros, chunk);
    rest -= chunk;
  }
}

// Returns the new number of each old glyph, or an empty list when the glyphs keep their numbers. A
// CFF face ignores the subset and keeps its numbers.
std::vector<uint16_t> CFontFileTrueType::WriteTTF(CStream* stream,
                                                  const TFontSubset* subset) const {
  if (Find(TAG_CFF)) {
    // A single font goes out as it is; a face of a collection as a font of its own.
    if (m_bCollection) {
      WriteOpenTypeFace(stream);
    } else {
      WriteFileBytes(stream, 0, m_vFile.size());
    }
    return {};
  }
  return WriteTrueType(stream, subset);
}

void CFontFileTrueType::WriteOpenTypeFace(CStream* stream) const {
  std::vector<TOutTable> tables;
  for (const TTable& input : m_vTables) {
    if (input.length == 0) continue;
    const bool seen = std::any_of(tables.begin(), tables.end(),
                                  [&](const TOutTable& t) { return t.tag == input.tag; });
    if (seen) continue;
    TOutTable table;
    table.tag = input.tag;
    // head is copied into memory because WriteFont stores the font's checksum adjustment in it,
    // and does that just for a head held in bytes.
    if (input.tag == TAG_HEAD) {
      table.fromFile = false;
      table.bytes.assign(m_vFile.begin() + input.offset,
                         m_vFile.begin() + input.offset + input.length);
    } else {
      table.filePos = input.offset;
      table.length = input.length;
    }
    tables.push_back(std::move(table));
  }
  WriteFont(stream, TAG_OTTO, tables);
}

// Metrics for a subset that keeps its glyph numbers: unused glyphs get zeros, and the long metrics
// are cut as short as the used advances allow. The count goes out through longMetrics and must be
// written to hhea, or readers would split the table at the wrong place.
std::vector<uint8_t> CFontFileTrueType::SubsetMetrics(const std::vector<uint8_t>& used,
                                                      uint32_t metrics,
                                                      uint32_t* longMetrics) const {
  const uint64_t base = Find(TAG_HMTX)->offset;
  const uint32_t glyphs = uint32_t(m_nGlyphs);
  auto advance = [&](uint32_t g) {
    return metrics ? U16(base + 4 * uint64_t(std::min(g, metrics - 1))) : 0;
  };
  auto bearing = [&](uint32_t g) {
    return g < metrics ? U16(base + 4 * uint64_t(g) + 2)
                       : U16(base + 4 * uint64_t(metrics) + 2 * uint64_t(g - metrics));
  };
  auto isUsed = [&](uint32_t g) { return g < used.size() && used[g] == 1; };
  // Glyphs past the long metrics take the last long advance: it is the advance of the
  // last used glyph, and the long metrics end just past the last used glyph with another.
  uint32_t last = 0;
  for (uint32_t g = 0; g < glyphs; ++g)
    if (isUsed(g)) last = g;
  const uint32_t trailing = advance(last);
  // Say glyphs 3, 7 and 9 of 100 are used with advances 500, 600 and 600. The last advance is 600,
  // glyph 3 is the last to differ, so the count is 5 and the table takes 4 * 5 + 2 * 95 = 210
  // bytes. When all used advances are equal, one long metric is enough.
  uint32_t count = 1;
  for (uint32_t g = 0; g < last; ++g)
    if (isUsed(g) && advance(g) != trailing) count = g + 2;
  count = std::min(count, std::max(glyphs, 1u));
  std::vector<uint8_t> hmtx;
  hmtx.reserve(4 * size_t(count) + 2 * size_t(glyphs - std::min(glyphs, count)));
  for (uint32_t g = 0; g < glyphs; ++g) {
    // The last long metric must hold the trailing advance even if its glyph is unused, since all
    // later glyphs take theirs from it. In the example above that is glyph 4.
    if (g < count) PutU16(hmtx, isUsed(g) ? advance(g) : g + 1 == count ? trailing : 0);
    PutU16(hmtx, isUsed(g) ? bearing(g) : 0);
  }
  *longMetrics = count;
  return hmtx;
}

// Keeps bytes 4 to 31 of the input, such as the italic angle and underline values, and sets
// version 3.0. That version has no glyph names, so the name list behind the header can go.
std::vector<uint8_t> CFontFileTrueType::SubsetPost() const {
  std::vector<uint8_t> post = FixedPost();
  if (const TTable* input = Find(TAG_POST))
    for (uint64_t i = 4; i < std::min<uint64_t>(input->length, post.size()); ++i)
      post[i] = uint8_t(U8(input->offset + i));
  SetU16(post, 0, 3);
  SetU16(post, 2, 0);
  return post;
}

namespace {

// Glyph slots: a glyph of 1 to 11 bytes cannot hold an outline and becomes empty.
// True when the slots were out of order or such a glyph was found.
bool DropTinyGlyphs(std::vector<uint32_t>& starts) {
  // The tiny glyph's start is moved up to the next one. Starts 0, 20, 28, 60 become 0, 28, 28, 60:
  // glyph 1 is now empty, and GlyphLengths counts its 8 bytes to glyph 0. The result also tells
  // the planner that loca and glyf have to be rebuilt.
  bool unsorted = false;
  for (size_t i = 1; i < starts.size(); ++i) {
    if (starts[i] < starts[i - 1]) {
      unsorted = true;
    } else if (starts[i] - starts[i - 1] >= 1 && starts[i] - starts[i - 1] <= 11) {
      starts[i - 1] = starts[i];
      unsorted = true;
    }
  }
  return unsorted;
}

std::vector<uint8_t> LocaBytes(const std::vector<uint32_t>& starts, bool longLoca) {
  std::vector<uint8_t> loca;
  loca.reserve(starts.size() * (longLoca ? 4 : 2));
  for (uint32_t start : starts) {
    if (longLoca) {
      PutU32(loca, start);
    } else {
      // The short form stores half the offset and so needs even starts; RebuildGlyf aligns them to
      // 4.
      PutU16(loca, start / 2);
    }
  }
  return loca;
}

}  // namespace

// What WriteTrueType found and decided before writing.
struct CFontFileTrueType::TTrueTypePlan {
  bool missingCmap, missingName, missingPost, missingOS2;
  std::vector<uint32_t> starts;
  bool unsorted = false;
  // The directory has a record of length 0, which the rewritten font leaves out.
  bool emptyRecord = false;
  uint64_t cmapNeeded = 0;
  bool cmapShort = false;
  // The input's long metric count from hhea, not the count written; longMetrics has that for a
  // subset that keeps its numbers.
  uint32_t metrics = 0;
  bool rebuildMetrics = false;
  bool rebuildGlyf = false;
  TOutTable newGlyf;
  // One start per written glyph and the end of the last one, so the size less 1 is the written
  // glyph count.
  std::vector<uint32_t> newStarts;
  // Empty when all glyphs are kept; otherwise one flag per input glyph, with components included.
  std::vector<uint8_t> used;
  std::vector<uint16_t> numbers;  // renumbered subset: each old glyph's new number
  bool compactSubset = false;
  bool longLoca = false;
  uint32_t longMetrics = 0;
  std::vector<uint8_t> subsetHmtx;

  // Whether the file can be written as it stands.
  bool Unchanged(bool collection, const TFontSubset* subset) const {
    return !subset && !collection && !missingCmap && !missingName && !missingPost && !missingOS2 &&
           !unsorted && !cmapShort && !rebuildMetrics && !emptyRecord;
  }
};

// A character map whose subtables reach past its end is extended over the file: the
// length its subtables need, at most up to the end of the file.
uint64_t CFontFileTrueType::CmapExtent(const TTable& cmap) const {
  uint64_t needed = 0;
  const uint32_t subtables = U16(cmap.offset + 2);
  for (uint32_t i = 0; i < subtables; ++i) {
    const uint64_t at = cmap.offset + uint64_t(U32(cmap.offset + 4 + 8 * uint64_t(i) + 4));
    const uint32_t format = U16(at);
    // Formats 8, 10, 12 and 13 have a 32-bit length at byte 4, formats below 8 a 16-bit one at
    // byte 2. A subtable at 80 with length 60 needs 140 bytes, so a cmap recorded as 100 long is
    // extended.
    const uint64_t length = format >= 8 && format != 14 ? U32(at + 4) : U16(at + 2);
    needed = std::max(needed, at + length - cmap.offset);
  }
  return std::min<uint64_t>(needed, m_vFile.size() - cmap.offset);
}

CFontFileTrueType::TTrueTypePlan CFontFileTrueType::PlanTrueType() const {
  TTrueTypePlan plan;
  const TTable* cmap = Find(TAG_CMAP);
  plan.missingCmap = !cmap;
  plan.missingName = !Find(TAG_NAME);
  plan.missingPost = !Find(TAG_POST);
  plan.missingOS2 = !Find(TAG_OS2);
  plan.starts = ReadLoca();
  // Changes the plan's starts, not the file, so the lengths RebuildGlyf works out already treat
  // tiny glyphs as empty.
  plan.unsorted = DropTinyGlyphs(plan.starts);
  plan.emptyRecord = std::any_of(m_vTables.begin(), m_vTables.end(),
                                 [](const TTable& t) { return t.length == 0; });
  if (cmap) {
    plan.cmapNeeded = CmapExtent(*cmap);
    plan.cmapShort = plan.cmapNeeded > cmap->length;
  }
  plan.metrics = U16(Find(TAG_HHEA)->offset + 34);
  // True when some glyphs have no long metric; the font is then rewritten with a larger hmtx, or
  // with a subset's own.
  plan.rebuildMetrics = plan.metrics < uint32_t(m_nGlyphs);
  return plan;
}

// The glyphs kept (all, or the used ones with their components), each padded to 4
// bytes, and their new slot starts.
CFontFileTrueType::TOutTable CFontFileTrueType::RebuildGlyf(TTrueTypePlan& plan,
                                                            const TFontSubset* subset) const {
  const std::vector<uint32_t>& starts = plan.starts;
  const std::vector<uint32_t> lengths = GlyphLengths(starts);
  std::vector<uint8_t>& used = plan.used;
  // Flags that do not match the glyph count are not used: used stays empty and all glyphs are
  // kept.
  if (subset && subset->usedGlyphs.size() == size_t(m_nGlyphs)) {
    used = subset->usedGlyphs;
    AddComponents(starts, lengths, used);
    // Must follow AddComponents: a component marked later would have no number of its own, and
    // composites would point to glyph 0 in its place.
    if (subset->renumber) plan.numbers = Renumbering(used);
  }
  const bool renumbered = !plan.numbers.empty();
  const TTable* glyf = Find(TAG_GLYF);
  TOutTable newGlyf;
  newGlyf.tag = TAG_GLYF;
  newGlyf.rebuiltGlyf = true;
  newGlyf.glyfPos = glyf->offset;
  uint64_t offset = 0;
  plan.newStarts.reserve(starts.size());
  for (int g = 0; g < m_nGlyphs; ++g) {
    const bool keep = used.empty() || used[g] == 1;
    // Renumbered, a glyph not kept has no slot at all; otherwise an empty one.
    if (renumbered && !keep) continue;
    // The start is recorded before empty glyphs are skipped, so such a glyph shares its start with
    // the next slot and reads as empty.
    plan.newStarts.push_back(uint32_t(offset));
    if (!keep || lengths[g] == 0) continue;
    TOutTable::TGlyph glyph{starts[g], lengths[g], {}};
    const uint64_t begin = glyf->offset + uint64_t(starts[g]);
    if (renumbered && !Components(begin, lengths[g]).empty()) {
      glyph.bytes = RenumberedComposite(begin, lengths[g], plan.numbers);
      // Padded for the sum, then cut back, because WriteFont writes the padding after each glyph
      // itself.
      glyph.bytes.resize(size_t(RoundUp4(lengths[g])), 0);
      newGlyf.checksum += BytesChecksum(glyph.bytes);
      glyph.bytes.resize(lengths[g]);
    } else {
      // Glyph sums can simply be added because each glyph begins on a word boundary: lengths 30
      // and 50 take 32 and 52 bytes, giving starts 0, 32 and 84.
      newGlyf.checksum += Checksum(begin, lengths[g]);
    }
    newGlyf.glyphs.push_back(std::move(glyph));
    offset += RoundUp4(lengths[g]);
  }
  plan.newStarts.push_back(uint32_t(offset));
  newGlyf.length = offset;
  return newGlyf;
}

// hmtx with a long metric for every glyph: the last advance repeated over the short ones.
std::vector<uint8_t> CFontFileTrueType::ExtendedHmtx(const TTable& input, uint32_t metrics) const {
  // Three glyphs with one long metric take 4 + 2 + 2 = 8 bytes in the input and 12 here. hhea must
  // then count m_nGlyphs long metrics, which is the last case in PlannedHhea.
  std::vector<uint8_t> hmtx;
  hmtx.reserve(4 * size_t(m_nGlyphs));
  const uint64_t base = input.offset;
  const uint32_t lastAdvance = metrics ? U16(base + 4 * uint64_t(metrics - 1)) : 0;
  for (uint32_t g = 0; g < uint32_t(m_nGlyphs); ++g) {
    if (g < metrics) {
      PutU32(hmtx, U32(base + 4 * uint64_t(g)));
    } else {
      PutU16(hmtx, lastAdvance);
      PutU16(hmtx, U16(base + 4 * uint64_t(metrics) + 2 * uint64_t(g - metrics)));
    }
  }
  return hmtx;
}

// head with the loca format of a rebuilt glyf.
std::vector<uint8_t> CFontFileTrueType::PlannedHead(const TTable& input,
                                                    const TTrueTypePlan& plan) const {
  std::vector<uint8_t> head(m_vFile.begin() + input.offset,
                            m_vFile.begin() + input.offset + input.length);
  // If glyf is not rebuilt, loca is copied as it is and the format must stay with it.
  if (plan.rebuildGlyf) SetU16(head, 50, plan.longLoca ? 1 : 0);
  return head;
}

// hhea with the count of long metrics the written hmtx has.
std::vector<uint8_t> CFontFileTrueType::PlannedHhea(const TTable& input,
                                                    const TTrueTypePlan& plan) const {
  std::vector<uint8_t> hhea;
  for (uint64_t i = 0; i < 36; ++i) hhea.push_back(uint8_t(U8(input.offset + i)));
  // This wraps when glyf was not rebuilt, as there are no starts then. It is used just for a
  // renumbered subset, whose numbers come from the rebuild.
  const uint32_t kept = uint32_t(plan.newStarts.size()) - 1;
  // The three cases belong to the three hmtx builders: RenumberedMetrics, SubsetMetrics and
  // ExtendedHmtx. A change to which one is chosen in AddTrueTypeTable has to be made here too.
  SetU16(hhea, 34, !plan.numbers.empty() ? kept
                   : plan.compactSubset  ? plan.longMetrics
                                         : uint32_t(m_nGlyphs));
  return hhea;
}

// One kept input table: rebuilt in memory where the plan changes it, else copied from
// the file (cmap over its needed extent).
void CFontFileTrueType::AddTrueTypeTable(const TTable& input, TTrueTypePlan& plan,
                                         const TFontSubset* subset,
                                         std::vector<TOutTable>& tables) const {
  auto memoryTable = [&](uint32_t tag, std::vector<uint8_t> bytes) {
    TOutTable table;
    table.tag = tag;
    table.fromFile = false;
    table.bytes = std::move(bytes);
    tables.push_back(std::move(table));
  };
  auto fileTable = [&](uint64_t length) {
    TOutTable table;
    table.tag = input.tag;
    table.filePos = input.offset;
    table.length = length;
    tables.push_back(std::move(table));
  };
  // The order of the tests below matters. A renumbered subset is also a compact one, but its
  // subsetHmtx is empty, so the renumbered hmtx case has to come first; in the same way a subset's
  // own cmap comes before the extension of a short one.
  const bool renumbered = !plan.numbers.empty();
  if (input.tag == TAG_HEAD) {
    memoryTable(TAG_HEAD, PlannedHead(input, plan));
  } else if (input.tag == TAG_CMAP && subset) {
    memoryTable(TAG_CMAP, SubsetCmap(SubsetCodes(*subset, plan.numbers)));
  } else if (input.tag == TAG_MAXP && renumbered) {
    memoryTable(TAG_MAXP, RenumberedMaxp(input, uint32_t(plan.newStarts.size() - 1)));
  } else if (input.tag == TAG_CMAP && plan.cmapShort) {
    fileTable(plan.cmapNeeded);
  } else if (input.tag == TAG_LOCA && plan.rebuildGlyf) {
    memoryTable(TAG_LOCA, LocaBytes(plan.newStarts, plan.longLoca));
  } else if (input.tag == TAG_GLYF && plan.rebuildGlyf) {
    // Moves the glyph list out of the plan, so this may run once per font; the caller's check for
    // repeated tags ensures that.
    tables.push_back(std::move(plan.newGlyf));
  } else if (input.tag == TAG_HHEA && (plan.rebuildMetrics || plan.compactSubset)) {
    memoryTable(TAG_HHEA, PlannedHhea(input, plan));
  } else if (input.tag == TAG_HMTX && renumbered) {
    memoryTable(TAG_HMTX, RenumberedMetrics(plan.used, plan.metrics));
  } else if (input.tag == TAG_HMTX && plan.compactSubset) {
    memoryTable(TAG_HMTX, std::move(plan.subsetHmtx));
  } else if (input.tag == TAG_POST && plan.compactSubset) {
    memoryTable(TAG_POST, SubsetPost());
  } else if (input.tag == TAG_HMTX && plan.rebuildMetrics) {
    memoryTable(TAG_HMTX, ExtendedHmtx(input, plan.metrics));
  } else {
    fileTable(input.length);
  }
}

std::vector<uint16_t> CFontFileTrueType::WriteTrueType(CStream* stream,
                                                       const TFontSubset* subset) const {
  TTrueTypePlan plan = PlanTrueType();
  if (plan.Unchanged(m_bCollection, subset)) {
    WriteFileBytes(stream, 0, m_vFile.size());
    return {};
  }
  // A collection's face is rebuilt even with its glyphs in order and no subset asked for.
  plan.rebuildGlyf = plan.unsorted || subset || m_bCollection;
  if (plan.rebuildGlyf) plan.newGlyf = RebuildGlyf(plan, subset);
  // Short offsets reach 0x1FFFE; a glyf that grew past it needs the long form. A subset
  // takes the short form whenever its glyf allows, as most of its slots are empty.
  plan.compactSubset = subset && !plan.used.empty();
  // Settled before the tables are built, because head and loca both depend on it and must agree.
  // An entry holds at most 0xFFFF, and twice that is 0x1FFFE.
  plan.longLoca = plan.rebuildGlyf && plan.newGlyf.length > 0x1FFFE ? true
                  : plan.compactSubset                              ? false
                                                                    : m_nLocaFormat != 0;
  // A renumbered subset gets its metrics from RenumberedMetrics instead.
  if (plan.compactSubset && plan.numbers.empty())
    plan.subsetHmtx = SubsetMetrics(plan.used, plan.metrics, &plan.longMetrics);

  std::vector<TOutTable> tables;
  for (const TTable& input : m_vTables) {
    if (input.length == 0) continue;
    if (std::find(KEPT_TABLES.begin(), KEPT_TABLES.end(), input.tag) == KEPT_TABLES.end()) continue;
    const bool seen = std::any_of(tables.begin(), tables.end(),
                                  [&](const TOutTable& t) { return t.tag == input.tag; });
    if (!seen) AddTrueTypeTable(input, plan, subset, tables);
  }
  auto addMissing = [&](uint32_t tag, std::vector<uint8_t> bytes) {
    TOutTable table;
    table.tag = tag;
    table.fromFile = false;
    table.bytes = std::move(bytes);
    tables.push_back(std::move(table));
  };
  // The tables added here come last in the list; WriteFont sorts it, so their order does not
  // matter.
  if (plan.missingCmap)
    addMissing(TAG_CMAP, subset ? SubsetCmap(SubsetCodes(*subset, plan.numbers)) : FixedCmap());
  if (plan.missingName) addMissing(TAG_NAME, FixedName());
  if (plan.missingPost) addMissing(TAG_POST, FixedPost());
  if (plan.missingOS2) addMissing(TAG_OS2, FixedOS2());
  WriteFont(stream, 0x00010000, tables);
  return plan.numbers;
}

void CFontFileTrueType::WriteFont(CStream* stream, uint32_t sfntVersion,
                                  std::vector<TOutTable>& tables) const {
  // The directory must be in tag order, since readers may search it by halves. Sorting comes first
  // because the offsets follow this order and head keeps a pointer into the list.
  std::sort(tables.begin(), tables.end(),
            [](const TOutTable& a, const TOutTable& b) { return a.tag < b.tag; });
  const uint32_t count = uint32_t(tables.size());
  uint64_t offset = 12 + 16 * uint64_t(count);
  uint32_t sum = 0;
  TOutTable* head = nullptr;
  for (TOutTable& table : tables) {
    if (!table.fromFile) {
      if (table.tag == TAG_HEAD && table.bytes.size() >= 12) {
        // The adjustment field counts as 0 both in head's own checksum and in the sum over the
        // font, so an old value must be cleared before either is taken.
        std::fill(table.bytes.begin() + 8, table.bytes.begin() + 12, 0);
        head = &table;
      }
      table.length = table.bytes.size();
      table.checksum = BytesChecksum(table.bytes);
    } else if (!table.rebuiltGlyf) {
      table.checksum = Checksum(table.filePos, table.length);
    }
    // Offsets advance by the padded length while the directory records the real one: a table of 54
    // bytes at 300 puts the next at 356.
    table.offset = offset;
    offset += RoundUp4(table.length);
    sum += table.checksum;
  }

  std::vector<uint8_t> directory;
  directory.reserve(12 + 16 * count);
  PutU32(directory, sfntVersion);
  PutU16(directory, count);
  // Becomes the largest power of two within the table count: 13 tables give selector 3, range 128
  // and shift 208 - 128 = 80.
  uint32_t selector = 0;
  while (count >> (selector + 1)) ++selector;
  const uint32_t range = count ? 16u << selector : 0;
  PutU16(directory, range);
  PutU16(directory, count ? selector : 0);
  PutU16(directory, 16 * count - range);
  for (const TOutTable& table : tables) {
    PutU32(directory, table.tag);
    PutU32(directory, table.checksum);
    PutU32(directory, uint32_t(table.offset));
    PutU32(directory, uint32_t(table.length));
  }
  sum += BytesChecksum(directory);
  if (head) {
    // Chosen so that the 32-bit sum over the finished font is 0xB1B0AFBA. Table sums and the
    // directory's sum add up to the whole because each part starts on a word boundary. head's
    // checksum in the directory stays the one taken with the field at 0.
    const uint32_t adjustment = 0xB1B0AFBAu - sum;
    for (int i = 0; i < 4; ++i) head->bytes[8 + i] = uint8_t(adjustment >> (24 - 8 * i));
  }

  stream->Write(directory.data(), directory.size());
  static const uint8_t pad[4] = {};
  for (const TOutTable& table : tables) {
    if (!table.fromFile) {
      stream->Write(table.bytes.data(), table.bytes.size());
    } else if (table.rebuiltGlyf) {
      for (const TOutTable::TGlyph& glyph : table.glyphs) {
        // Just renumbered composites have bytes of their own; other glyphs are copied from the
        // input glyf.
        if (glyph.bytes.empty())
          WriteFileBytes(stream, table.glyfPos + glyph.start, glyph.length);
        else
          stream->Write(glyph.bytes.data(), glyph.bytes.size());
        stream->Write(pad, size_t(RoundUp4(glyph.length) - glyph.length));
      }
    } else {
      WriteFileBytes(stream, table.filePos, table.length);
    }
    // Adds 0 to 3 zeros to reach the next table's offset. A rebuilt glyf is already a multiple of
    // 4 long and gets none here.
    stream->Write(pad, size_t(RoundUp4(table.length) - table.length));
  }
}

}  // namespace Scribo
