/*
 * Tells the kind of a font from its first bytes and, for CFF data, from the start of its Top DICT.
 * The identify functions wrap a file, a memory block or a byte callback in a Reader and hand it to
 * identifyFontReader. The checks read through byteAt, uintAt and matchesAt, which ask the virtual
 * fill to bring the wanted bytes into window_. A stream cannot go back past its window, so the
 * checks work from low positions to high ones. Bytes that cannot be read make a test fail rather
 * than stop the program.
 */
#include "content/font/FontFileIdentify.h"

#include <algorithm>

#include <cstring>

#include "core/FileHelpers.h"
#include "core/Stream.h"

Reader::~Reader() = default;

int Reader::byteAt(int pos) {
  // The position limit stays 1024 below the largest int, so pos + len in fill cannot overflow for
  // short reads. The answer -1 for a missing byte never equals a real byte, so callers can compare
  // directly.
  if (pos < 0 || pos > 0x7ffffbff || !fill(pos, 1)) return -1;
  return window_[pos - windowStart_];
}

bool Reader::uintAt(int pos, int size, unsigned* value) {
  if (size < 1 || size > 4 || pos < 0 || pos > 0x7ffffbff || !fill(pos, size)) return false;
  unsigned x = 0;
  // Big-endian: bytes 01 02 give 0x0102. On failure the function returns earlier and leaves *value
  // untouched.
  for (int i = 0; i < size; ++i) x = (x << 8) | window_[pos - windowStart_ + i];
  *value = x;
  return true;
}

bool Reader::u16At(int pos, int* value) {
  unsigned x;
  if (!uintAt(pos, 2, &x)) return false;
  *value = static_cast<int>(x);
  return true;
}

bool Reader::u32At(int pos, unsigned* value) { return uintAt(pos, 4, value); }

// Little-endian counterpart of u32At, needed for the segment lengths of binary Type 1 files.
bool Reader::u32LEAt(int pos, unsigned* value) {
  if (pos < 0 || pos > 0x7ffffbff || !fill(pos, 4)) return false;
  const unsigned char* p = window_ + (pos - windowStart_);
  *value = (unsigned(p[3]) << 24) | (unsigned(p[2]) << 16) | (unsigned(p[1]) << 8) | p[0];
  return true;
}

bool Reader::matchesAt(int pos, const char* text) {
  const size_t len = std::strlen(text);
  // Text longer than the window could never be held at once, so it counts as no match.
  if (len > size_t(windowSize) || pos < 0 || pos > 0x7ffffbff || !fill(pos, int(len)))
    return false;
  return std::memcmp(window_ + (pos - windowStart_), text, len) == 0;
}

FileReader* FileReader::open(const char* path) {
  FILE* file = openFileUtf8(path, "rb");
  return file ? new FileReader(file) : nullptr;
}

// The reader owns the FILE that open gave it, so deleting the reader closes the file.
FileReader::~FileReader() { std::fclose(file_); }

bool FileReader::fill(int pos, int len) {
  if (pos >= windowStart_ && pos + len <= windowStart_ + windowLength_) return true;
  if (std::fseek(file_, pos, SEEK_SET) != 0) return false;
  windowStart_ = pos;
  windowLength_ = static_cast<int>(std::fread(window_, 1, windowSize, file_));
  // A short read near the end of the file is fine as long as the requested bytes arrived.
  return windowLength_ >= len;
}

bool StreamReader::fill(int pos, int len) {
  // Bytes before the window have been consumed from the callback and cannot be fetched again.
  if (pos < windowStart_) return false;
  if (pos + len <= windowStart_ + windowLength_) return true;
  // The window slides only when the request would not fit its capacity. With a full window of 1000
  // bytes at 0, asking for 4 bytes at 998 keeps the last 2 and reads 2 more.
  if (pos + len > windowStart_ + windowSize) {
    const int bufferedEnd = windowStart_ + windowLength_;
    if (pos < bufferedEnd) {
      // Source and destination may overlap, so memmove is required.
      std::memmove(window_, window_ + (pos - windowStart_), size_t(bufferedEnd - pos));
      windowLength_ = bufferedEnd - pos;
    } else {
      // A stream has no seek, so the gap up to pos is read and thrown away.
      for (int skip = bufferedEnd; skip < pos; ++skip)
        if (nextByte_(arg_) < 0) return false;
      windowLength_ = 0;
    }
    windowStart_ = pos;
  }
  // Reads no further than the request needs, so the callback is not drained beyond the bytes
  // examined.
  while (windowStart_ + windowLength_ < pos + len) {
    const int c = nextByte_(arg_);
    if (c < 0) return false;
    window_[windowLength_++] = static_cast<unsigned char>(c);
  }
  return true;
}

namespace {

// Positions are added up in long long and compared with this limit before they are cast to the int
// that Reader takes.
constexpr long long kMaxPosition = 0x7fffffff;

// Moves p from the start of the Name INDEX to just past it.
bool skipNameIndex(Reader* r, long long* p) {
  int count;
  if (!r->u16At(int(*p), &count)) return false;
  if (count != 0) {
    const int o = r->byteAt(int(*p) + 2);
    if (o < 1 || o > 4) return false;
    unsigned last;
    // The last offset follows the 2-byte count, the size byte and count earlier offsets. With
    // count 1, offset size 1 and offsets 1 and 5, p advances 2 + 5 + 2 = 9 bytes: 5 of header and
    // offsets, 4 of name.
    const long long lastPos = *p + 3 + (long long)o * count;
    if (lastPos > kMaxPosition || !r->uintAt(int(lastPos), o, &last) || last > kMaxPosition)
      return false;
    *p += (long long)(count + 1) * o + last;
  }
  *p += 2;
  return *p <= kMaxPosition;
}

// The span of the first dictionary of the Top DICT INDEX at p.
bool firstTopDictSpan(Reader* r, long long p, long long* dictStart, long long* dictEnd) {
  int count;
  if (!r->u16At(int(p), &count) || count < 1) return false;
  const int o = r->byteAt(int(p) + 2);
  if (o < 1 || o > 4) return false;
  unsigned first, second;
  if (p + 3 + 2LL * o > kMaxPosition || !r->uintAt(int(p) + 3, o, &first) ||
      !r->uintAt(int(p) + 3 + o, o, &second) || first > kMaxPosition || second > kMaxPosition ||
      first > second)
    return false;
  // Offsets count from 1, so this base lies one byte before the data, and the second offset marks
  // the end of the first dictionary.
  const long long dataStart = p + 2 + (long long)(count + 1) * o;
  *dictStart = dataStart + first;
  *dictEnd = dataStart + second;
  return *dictStart >= 0 && *dictEnd <= kMaxPosition;
}

// A CID-keyed font's Top DICT starts with the ROS operator (12 30).
bool startsWithROS(Reader* r, long long dictStart, long long dictEnd) {
  long long q = dictStart;
  // Steps over integer operands by their encoded length; another byte, or the -1 for missing data,
  // ends the loop. For 28 1 135 140 139 12 30, q moves by 3, 1 and 1 and stops on the 12.
  while (q < dictEnd) {
    const int b = r->byteAt(int(q));
    if (b == 28) q += 3;
    else if (b == 29) q += 5;
    else if (b >= 247 && b <= 254) q += 2;
    else if (b >= 32 && b <= 246) q += 1;
    else break;
  }
  return q + 2 <= dictEnd && r->byteAt(int(q)) == 12 && r->byteAt(int(q) + 1) == 30;
}

// 2 for an 8-bit CFF program at start, 3 for a CID-keyed one, 9 otherwise.
FontFileKind checkCFF(Reader* r, int start) {
  if (r->byteAt(start) != 1 || r->byteAt(start + 1) != 0) return fontFileUnknown;
  const int headerSize = r->byteAt(start + 2);
  const int offsetSize = r->byteAt(start + 3);
  if (headerSize < 0 || offsetSize < 1 || offsetSize > 4) return fontFileUnknown;
  // The INDEX positions follow from start, so the same check serves bare CFF data and a table
  // inside an OpenType file.
  long long p = start + headerSize;
  long long dictStart, dictEnd;
  if (!skipNameIndex(r, &p) || !firstTopDictSpan(r, p, &dictStart, &dictEnd))
    return fontFileUnknown;
  return startsWithROS(r, dictStart, dictEnd) ? fontFileCFFCID : fontFileCFF8Bit;
}

FontFileKind checkOpenType(Reader* r) {
  int tableCount;
  if (!r->u16At(4, &tableCount)) return fontFileUnknown;
  for (int i = 0; i < tableCount; ++i) {
    // Table records are 16 bytes each after a 12-byte header; the tag comes first and the table's
    // offset 8 bytes in.
    const int record = 12 + 16 * i;
    if (record > 0x7ffffbff - 16) return fontFileUnknown;
    if (!r->matchesAt(record, "CFF ")) {
      // Separates a different tag from the end of the data, so a table count larger than the file
      // ends the loop early.
      if (r->byteAt(record) < 0) return fontFileUnknown;
      continue;
    }
    unsigned offset;
    if (!r->u32At(record + 8, &offset) || offset >= 0x7fffffff) return fontFileUnknown;
    switch (checkCFF(r, int(offset))) {
      case fontFileCFF8Bit: return fontFileOpenTypeCFF8Bit;
      case fontFileCFFCID: return fontFileOpenTypeCFFCID;
      default: return fontFileUnknown;
    }
  }
  return fontFileUnknown;
}

}  // namespace

FontFileKind identifyFontReader(Reader* r) {
  if (r->matchesAt(0, "%!PS-AdobeFont-1") || r->matchesAt(0, "%!FontType1"))
    return fontFileType1Text;
  unsigned segmentLength;
  if (r->byteAt(0) == 0x80 && r->byteAt(1) == 1 && r->u32LEAt(2, &segmentLength)) {
    // The first segment must be long enough to hold the signature, 16 or 11 characters, besides
    // matching it.
    if ((segmentLength >= 16 && r->matchesAt(6, "%!PS-AdobeFont-1")) ||
        (segmentLength >= 11 && r->matchesAt(6, "%!FontType1")))
      return fontFileType1Segmented;
  }
  // This test must come before the one for a stray leading byte: 00 01 00 00 also has 1 and 0 at
  // positions 1 and 2 and would be taken for CFF.
  const bool trueTypeVersion =
      r->byteAt(0) == 0 && r->byteAt(1) == 1 && r->byteAt(2) == 0 && r->byteAt(3) == 0;
  if (trueTypeVersion || r->matchesAt(0, "true"))
    return fontFileTrueType;
  if (r->matchesAt(0, "ttcf")) return fontFileTrueTypeCollection;
  if (r->matchesAt(0, "OTTO")) return checkOpenType(r);
  if (r->byteAt(0) == 1 && r->byteAt(1) == 0) return checkCFF(r, 0);
  // Allows one stray byte before the CFF header, as FoFiType1C::parse does.
  if (r->byteAt(1) == 1 && r->byteAt(2) == 0) return checkCFF(r, 1);
  return fontFileUnknown;
}

FontFileKind identifyFontFile(const char* path) {
  FileReader* reader = FileReader::open(path);
  if (!reader) return fontFileUnreadable;
  FontFileKind kind = identifyFontReader(reader);
  delete reader;
  const size_t len = std::strlen(path);
  // The name is consulted only when the content gave no answer, and the comparison is
  // case-sensitive. The length test keeps path + len - 6 inside the string.
  if (kind == fontFileUnknown && len > 5 && std::strcmp(path + len - 6, ".dfont") == 0)
    kind = fontFileResourceFork;
  return kind;
}

namespace {

// Bytes in memory, read through the window as a file is.
class MemoryReader : public Reader {
 public:
  // The bytes are borrowed, so they must outlive the reader.
  MemoryReader(const unsigned char* bytes, size_t length) : bytes_(bytes), length_(length) {}

 protected:
  bool fill(int pos, int len) override {
    if (pos >= windowStart_ && pos + len <= windowStart_ + windowLength_) return true;
    if (pos < 0) return false;
    windowStart_ = pos;
    const size_t from = size_t(pos);
    // A position at or past the end gives an empty window, so the request fails without touching
    // bytes_.
    const size_t n = from < length_ ? std::min(length_ - from, size_t(windowSize)) : 0;
    if (n > 0) std::memcpy(window_, bytes_ + from, n);
    windowLength_ = int(n);
    return windowLength_ >= len;
  }

 private:
  const unsigned char* bytes_;
  size_t length_;
};

}  // namespace

FontFileKind identifyFontBytes(const unsigned char* bytes, size_t length) {
  MemoryReader reader(bytes, length);
  return identifyFontReader(&reader);
}

// nextByte answers the next byte, or a negative value at the end. The bytes examined are consumed,
// so the caller's stream is left further on.
FontFileKind identifyFontStream(int (*nextByte)(void* arg), void* arg) {
  StreamReader reader(nextByte, arg);
  return identifyFontReader(&reader);
}

// Has the signature identifyFontStream expects for nextByte; the arg passed with it must be a
// Stream pointer, because the cast cannot check it.
int getCharFromStream(void* stream) { return static_cast<Stream*>(stream)->getChar(); }
