/*
 * Parses a CFF font program into its name, glyph count, charset and built-in encoding. make hands
 * out a parser only if parse succeeds; parse runs in a fixed order, as each INDEX is found from
 * the end of the one before and the Top DICT supplies the offsets of later tables. The glyph count
 * must be known before FDSelect and the charset are read, and the charset before the encoding.
 * Failures are recorded in ok_, which parse checks between stages. Positions are relative to data_
 * after any stray byte has been dropped.
 */
#include "content/font/FoFiType1C.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "content/BuiltinEncodings.h"
#include "content/font/FontNameTables.h"
#include "core/Memory.h"

namespace {

const int maxOperands = 48;      // operands kept before an operator
const int maxRealChars = 64;
const int maxStringBytes = 255;

// Integer value of an operand: truncated, and 0 for reals too large for an int.
int toInt(double x) {
  // Written as a negated range test so that NaN, which fails both comparisons, also gives 0;
  // converting such a value to int would be undefined.
  if (!(x >= -2e9 && x <= 2e9)) return 0;
  return static_cast<int>(x);
}

// Decimal text of a CFF real, converted without the C library's locale.
double parseReal(const std::string& text) {
  // Digits gather in mantissa while scale counts the decimal places: "-2.25E-3" gives mantissa
  // 225, scale 0.01 and exponent -3, hence -0.00225. Characters that do not fit are skipped.
  double mantissa = 0, scale = 1;
  bool negative = false, fraction = false;
  size_t i = 0;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  for (; i < text.size() && text[i] != 'E'; ++i) {
    if (text[i] == '.') {
      fraction = true;
    } else if (text[i] >= '0' && text[i] <= '9') {
      mantissa = mantissa * 10 + (text[i] - '0');
      if (fraction) scale /= 10;
    }
  }
  int exponent = 0;
  if (i < text.size()) {
    ++i;
    bool expNegative = false;
    if (i < text.size() && text[i] == '-') {
      expNegative = true;
      ++i;
    }
    // The clamp at 9999 keeps the int from overflowing. Such an exponent makes pow infinite or
    // zero, and toInt later turns an infinite or NaN result into 0.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
      exponent = std::min(exponent * 10 + (text[i] - '0'), 9999);
    if (expNegative) exponent = -exponent;
  }
  const double value = mantissa * scale * std::pow(10.0, exponent);
  return negative ? -value : value;
}

}  // namespace

FoFiType1C::FoFiType1C(const unsigned char* data, int length) : FoFiBase(data, length, false) {}

FoFiType1C::~FoFiType1C() = default;

FoFiType1C* FoFiType1C::make(const unsigned char* data, int length) {
  auto* parser = new FoFiType1C(data, length);
  if (!parser->parse()) {
    delete parser;
    return nullptr;
  }
  return parser;
}

bool FoFiType1C::parse() {
  // One stray byte before the header is tolerated.
  if (length_ > 0 && data_[0] != 1) {
    // Both members move together, so offsets stored in the font count from the header byte and the
    // bounds checks still end at the last byte.
    ++data_;
    --length_;
  }
  const int headerSize = readU8(2, &ok_);
  // Name, Top DICT, String and Global Subr INDEXes follow one another, so each dataEnd is the next
  // start position.
  readIndex(headerSize, &nameIndex_);
  readIndex(nameIndex_.dataEnd, &topDictIndex_);
  readIndex(topDictIndex_.dataEnd, &stringIndex_);
  readIndex(stringIndex_.dataEnd, &globalSubrIndex_);
  if (!ok_) return false;

  Entry entry;
  readIndexEntry(nameIndex_, 0, &entry);
  if (!ok_) return false;
  name_.assign(reinterpret_cast<const char*>(data_) + entry.pos, size_t(entry.length));

  readTopDict();
  if (!ok_) return false;

  // isCIDKeyed tests firstOp_, so it means nothing until readTopDict has run.
  if (isCIDKeyed()) {
    if (fdArrayOffset_ != 0) readFDArray();
  } else {
    walkPrivateDict(privateOffset_, privateSize_);
  }
  if (!ok_) return false;

  if (charStringsOffset_ <= 0) return false;
  readIndex(charStringsOffset_, &charStringsIndex_);
  if (!ok_) return false;
  // One charstring per glyph, so the INDEX count is the glyph count; readCharset may lower it
  // afterwards.
  glyphCount_ = charStringsIndex_.count;
  if (isCIDKeyed()) readFDSelect();
  if (!ok_) return false;

  readCharset();
  if (!ok_) return false;

  // CID-keyed and synthetic programs skip this step, which leaves encoding_ null.
  if (firstOp_ != rosOp && firstOp_ != syntheticBaseOp) buildEncoding();
  return ok_;
}

void FoFiType1C::readIndex(int pos, Index* index) {
  index->pos = pos;
  index->count = readU16(pos, &ok_);
  if (!ok_) return;
  // An empty INDEX is just its two count bytes, with no offset size or offsets, so the next
  // structure begins at pos + 2.
  if (index->count == 0) {
    index->offsetSize = 0;
    index->dataStart = index->dataEnd = pos + 2;
    return;
  }
  index->offsetSize = readU8(pos + 2, &ok_);
  if (!ok_ || index->offsetSize < 1 || index->offsetSize > 4) {
    ok_ = false;
    return;
  }
  // Stored offsets start at 1, so dataStart is one byte before the data. With pos 10, count 1 and
  // offset size 1, the offsets sit at 13 and 14, dataStart is 14, and offset 1 lands on 15. The
  // sum is made in long long so that a large pos cannot overflow.
  const long long dataStart = pos + 2LL + (index->count + 1LL) * index->offsetSize;
  if (dataStart >= length_) {
    ok_ = false;
    return;
  }
  index->dataStart = int(dataStart);
  // The last of the count + 1 offsets marks the end of the data, which becomes dataEnd, the first
  // position after the INDEX.
  const unsigned last =
      readUInt(pos + 3 + index->count * index->offsetSize, index->offsetSize, &ok_);
  if (!ok_ || dataStart + last > length_) {
    ok_ = false;
    return;
  }
  index->dataEnd = int(dataStart + last);
}

void FoFiType1C::readIndexEntry(const Index& index, int i, Entry* entry) {
  if (i < 0 || i >= index.count) {
    ok_ = false;
    return;
  }
  const int at = index.pos + 3 + i * index.offsetSize;
  // Entry i runs from offset i up to offset i + 1; the extra final offset makes this work for the
  // last entry too.
  const long long start = index.dataStart + (long long)readUInt(at, index.offsetSize, &ok_);
  const long long end =
      index.dataStart + (long long)readUInt(at + index.offsetSize, index.offsetSize, &ok_);
  // Later code reads entry bytes directly from data_, so an entry must lie inside its INDEX, in
  // rising order, before it is handed out.
  if (!ok_ || start < index.dataStart || start > end || end > index.dataEnd) {
    ok_ = false;
    return;
  }
  entry->pos = int(start);
  entry->length = int(end - start);
}

bool FoFiType1C::readDictItem(int* pos, int end, Operand* item) {
  if (*pos >= end) return false;
  const int b = readU8((*pos)++, &ok_);
  if (!ok_) return false;
  item->isOperator = false;
  // The first byte selects the form: 28 and 29 bring 2- and 4-byte integers, 30 a packed real, 32
  // to 246 a single-byte integer (139 is 0), and 247 to 254 a two-byte one. For example, 247 0 is
  // 108 and 251 0 is -108.
  if (b == 28) {
    const int x = readS16(*pos, &ok_);
    *pos += 2;
    item->number = x;
  } else if (b == 29) {
    const unsigned x = readU32(*pos, &ok_);
    *pos += 4;
    item->number = static_cast<int>(x);
  } else if (b == 30) {
    std::string text;
    bool done = false;
    while (!done) {
      const int nibbles = readU8((*pos)++, &ok_);
      if (!ok_) return false;
      // Each byte carries two characters, high nibble first: E2 A2 5F spells "-2.25" and then ends
      // on nibble 15.
      for (int shift = 4; shift >= 0 && !done; shift -= 4) {
        const int nibble = (nibbles >> shift) & 0x0f;
        if (nibble <= 9) text += char('0' + nibble);
        else if (nibble == 10) text += '.';
        else if (nibble == 11) text += 'E';
        else if (nibble == 12) text += "E-";
        else if (nibble == 14) text += '-';
        else if (nibble == 15 || nibble == 13) done = true;
        // Overlong text is cut, but reading goes on to the end nibble, so *pos still lands on the
        // next item.
        if (text.size() > size_t(maxRealChars)) text.resize(size_t(maxRealChars));
      }
    }
    item->number = parseReal(text);
  } else if (b >= 32 && b <= 246) {
    item->number = b - 139;
  } else if (b >= 247 && b <= 250) {
    item->number = (b - 247) * 256 + readU8((*pos)++, &ok_) + 108;
  } else if (b >= 251 && b <= 254) {
    item->number = -(b - 251) * 256 - readU8((*pos)++, &ok_) - 108;
  } else if (b == 12) {
    item->isOperator = true;
    // Two-byte operators are folded into one number: 12 30 becomes 0x0c1e, the value of rosOp.
    item->op = 0x0c00 + readU8((*pos)++, &ok_);
  } else {
    item->isOperator = true;
    item->op = b;
  }
  return ok_;
}

template <typename OnOperator>
void FoFiType1C::walkDict(int pos, int length, OnOperator onOperator) {
  if (!regionValid(pos, length)) {
    ok_ = false;
    return;
  }
  const int end = pos + length;
  std::vector<double> operands;
  Operand item;
  while (readDictItem(&pos, end, &item)) {
    if (!item.isOperator) {
      // Operands past the limit are dropped but still consumed, so the operator that follows is
      // read correctly.
      if (operands.size() < size_t(maxOperands)) operands.push_back(item.number);
      continue;
    }
    onOperator(item.op, operands);
    // Operands belong to the one operator after them; left in place, they would shift the
    // arguments of the next.
    operands.clear();
  }
}

void FoFiType1C::readTopDict() {
  Entry entry;
  readIndexEntry(topDictIndex_, 0, &entry);
  if (!ok_) return;
  walkDict(entry.pos, entry.length, [this](int op, const std::vector<double>& v) {
    // A missing operand reads as 0, which for most of these offsets is also the starting value.
    auto arg = [&v](size_t i) { return i < v.size() ? toInt(v[i]) : 0; };
    // Keeps the first operator met, whatever it is, because ROS or the synthetic base operator
    // marks the kind of font by coming first.
    if (firstOp_ < 0) firstOp_ = op;
    switch (op) {
      case 15: charsetOffset_ = arg(0); break;
      case 16: encodingOffset_ = arg(0); break;
      case 17: charStringsOffset_ = arg(0); break;
      // The operands of Private come as size first, then offset.
      case 18:
        privateSize_ = arg(0);
        privateOffset_ = arg(1);
        break;
      case rosOp:
        rosRegistry_ = arg(0);
        rosOrdering_ = arg(1);
        rosSupplement_ = arg(2);
        break;
      case 0x0c24: fdArrayOffset_ = arg(0); break;
      case 0x0c25: fdSelectOffset_ = arg(0); break;
      default: break;
    }
  });
}

// Nothing is stored: the walk checks that the dictionary lies within the data and that its items
// can be read, and a failure clears ok_ and so rejects the font. A zero size or offset counts as
// no dictionary.
void FoFiType1C::walkPrivateDict(int offset, int size) {
  if (size == 0 || offset == 0) return;
  walkDict(offset, size, [](int, const std::vector<double>&) {});
}

void FoFiType1C::readFDArray() {
  Index fdArray;
  readIndex(fdArrayOffset_, &fdArray);
  if (!ok_) return;
  // readFDSelect checks its values against this count, so the array has to be read first.
  fdCount_ = fdArray.count;
  for (int i = 0; i < fdArray.count && ok_; ++i) {
    Entry entry;
    readIndexEntry(fdArray, i, &entry);
    if (!ok_) return;
    int size = 0, offset = 0;
    walkDict(entry.pos, entry.length, [&](int op, const std::vector<double>& v) {
      if (op != 18) return;
      // Stricter than readTopDict: a Private operator with fewer than two operands fails the parse
      // instead of reading zeros.
      if (v.size() < 2) {
        ok_ = false;
        return;
      }
      size = toInt(v[0]);
      offset = toInt(v[1]);
    });
    if (ok_) walkPrivateDict(offset, size);
  }
}

void FoFiType1C::readFDSelect() {
  // Glyphs start on font dictionary 0, which is the result when there is no FDSelect table.
  fdSelect_.assign(size_t(glyphCount_), 0);
  if (fdSelectOffset_ == 0) return;
  const int format = readU8(fdSelectOffset_, &ok_);
  if (!ok_) return;
  if (format == 0) {
    if (!regionValid(fdSelectOffset_ + 1, glyphCount_)) {
      ok_ = false;
      return;
    }
    for (int g = 0; g < glyphCount_; ++g) {
      fdSelect_[size_t(g)] = data_[fdSelectOffset_ + 1 + g];
      if (fdSelect_[size_t(g)] >= fdCount_) {
        ok_ = false;
        return;
      }
    }
  } else if (format == 3) {
    // Format 3 holds a range count, the first glyph, then 3-byte records of dictionary number and
    // next range's first glyph. With first 0, a record (1, 10) gives glyphs 0 to 9 dictionary 1,
    // and the next range starts at 10.
    const int ranges = readU16(fdSelectOffset_ + 1, &ok_);
    int first = readU16(fdSelectOffset_ + 3, &ok_);
    int pos = fdSelectOffset_ + 5;
    for (int i = 0; i < ranges && ok_; ++i, pos += 3) {
      const int fd = readU8(pos, &ok_);
      const int next = readU16(pos + 1, &ok_);
      // Requiring first <= next <= glyphCount_ keeps the fill below inside fdSelect_.
      if (!ok_ || next < first || next > glyphCount_ || fd >= fdCount_) {
        ok_ = false;
        return;
      }
      std::fill(fdSelect_.begin() + first, fdSelect_.begin() + next, static_cast<unsigned char>(fd));
      first = next;
    }
  }
}

void FoFiType1C::readCharset() {
  if (charsetOffset_ >= 0 && charsetOffset_ <= 2) {
    const int limits[] = {cffISOAdobeCharsetCount, cffExpertCharsetCount,
                          cffExpertSubsetCharsetCount};
    // A predefined charset names a limited number of glyphs, so the count is lowered to keep the
    // table lookups in range; getGlyphCount reports the lowered value.
    glyphCount_ = std::min(glyphCount_, limits[charsetOffset_]);
    charset_.resize(size_t(glyphCount_));
    for (int g = 0; g < glyphCount_; ++g)
      charset_[size_t(g)] = charsetOffset_ == 0   ? static_cast<unsigned short>(g)
                            : charsetOffset_ == 1 ? cffExpertCharset[g]
                                                  : cffExpertSubsetCharset[g];
    return;
  }
  // Glyph 0 is not stored in the table and keeps 0, so the loops below begin at glyph 1.
  charset_.assign(size_t(glyphCount_), 0);
  const int format = readU8(charsetOffset_, &ok_);
  int pos = charsetOffset_ + 1;
  if (format == 0) {
    for (int g = 1; g < glyphCount_ && ok_; ++g, pos += 2)
      charset_[size_t(g)] = static_cast<unsigned short>(readU16(pos, &ok_));
  } else if (format == 1 || format == 2) {
    const int countSize = format == 1 ? 1 : 2;
    int g = 1;
    while (g < glyphCount_ && ok_) {
      int value = readU16(pos, &ok_);
      // left counts the glyphs after the first one: value 34 with left 2 covers 34, 35 and 36,
      // hence the j <= left test.
      const int left = countSize == 1 ? readU8(pos + 2, &ok_) : readU16(pos + 2, &ok_);
      pos += 2 + countSize;
      for (int j = 0; j <= left && g < glyphCount_ && ok_; ++j)
        charset_[size_t(g++)] = static_cast<unsigned short>(value++);
    }
  }
  if (!ok_) charset_.clear();
}

std::string FoFiType1C::stringForSID(int sid) {
  if (sid >= 0 && sid < cffStandardStringCount) return cffStandardStrings[sid];
  Entry entry;
  // Numbers past the standard strings index the font's own String INDEX from 0. One outside that
  // INDEX clears ok_, and since buildEncoding runs inside parse, the whole font is then refused.
  readIndexEntry(stringIndex_, sid - cffStandardStringCount, &entry);
  if (!ok_) return std::string();
  return std::string(reinterpret_cast<const char*>(data_) + entry.pos,
                     size_t(std::min(entry.length, maxStringBytes)));
}

// Needs both vectors already sized to 256. The pointer is taken after the assignment because a
// later call for the same code may move the text.
void FoFiType1C::setEncodingName(int code, const std::string& name) {
  if (code < 0 || code > 255) return;
  encodingNames_[size_t(code)] = name;
  encodingView_[size_t(code)] =
      encodingNames_[size_t(code)].empty() ? nullptr : encodingNames_[size_t(code)].c_str();
}

void FoFiType1C::buildEncoding() {
  if (encodingOffset_ == 0) {
    encoding_ = standardEncodingNames;
    return;
  }
  if (encodingOffset_ == 1) {
    encoding_ = cffExpertEncodingNames;
    return;
  }
  encodingNames_.assign(256, std::string());
  encodingView_.assign(256, nullptr);
  encoding_ = encodingView_.data();
  const int format = readU8(encodingOffset_, &ok_);
  if (!ok_) return;
  int pos = encodingOffset_ + 1;
  // The low seven bits select the layout; the top bit says that supplements follow, whichever
  // layout it is.
  if ((format & 0x7f) == 0) {
    const int stated = readU8(pos, &ok_);
    // The stated count leaves out glyph 0, hence the + 1. pos still points at the count byte, so
    // the code of glyph g lies at pos + g.
    const int codes = std::min(stated + 1, glyphCount_);
    for (int g = 1; g < codes && ok_; ++g) {
      const int code = readU8(pos + g, &ok_);
      if (ok_) setEncodingName(code, stringForSID(charset_[size_t(g)]));
    }
    // Steps over all stated codes, even those beyond the last glyph, so that supplements are read
    // from the right place.
    pos += 1 + stated;
  } else if ((format & 0x7f) == 1) {
    const int ranges = readU8(pos++, &ok_);
    // g runs on across ranges: a first range of code 65 with left 1 gives glyphs 1 and 2 the codes
    // 65 and 66, and the next range starts at glyph 3.
    int g = 1;
    for (int i = 0; i < ranges && ok_; ++i, pos += 2) {
      int code = readU8(pos, &ok_);
      const int left = readU8(pos + 1, &ok_);
      for (int j = 0; j <= left && g < glyphCount_ && ok_; ++j, ++code, ++g)
        if (code < 256) setEncodingName(code, stringForSID(charset_[size_t(g)]));
    }
  }
  if (format & 0x80) {
    const int supplements = readU8(pos++, &ok_);
    // Each supplement is a code byte and a 2-byte string number; it comes last, so it replaces a
    // name already set for that code.
    for (int i = 0; i < supplements && ok_; ++i, pos += 3) {
      const int code = readU8(pos, &ok_);
      const int sid = readU16(pos + 1, &ok_);
      if (ok_) setEncodingName(code, stringForSID(sid));
    }
  }
}

int* FoFiType1C::getCIDToGIDMap(int* count) const {
  *count = 0;
  if (!isCIDKeyed() || charset_.empty()) return nullptr;
  // In a CID-keyed font the charset holds CIDs, so the largest one sets the array length. Charset
  // 0, 5, 9 gives 10 entries with map[5] = 1 and map[9] = 2; the unused CIDs stay at glyph 0.
  const int size = *std::max_element(charset_.begin(), charset_.end()) + 1;
  int* map = static_cast<int*>(memAllocN(size, int(sizeof(int))));
  if (!map) return nullptr;
  std::fill(map, map + size, 0);
  // If two glyphs share a CID, the higher glyph number wins.
  for (size_t g = 0; g < charset_.size(); ++g) map[charset_[g]] = int(g);
  *count = size;
  return map;
}
