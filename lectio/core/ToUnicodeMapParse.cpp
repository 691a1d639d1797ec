// ToUnicodeMap: reading ToUnicode CMap text (bfchar, bfrange, cidchar, cidrange
// blocks and usecmap) and unicodeToUnicode files.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/CMapToken_p.h"
#include "core/ErrorReport.h"
#include "core/FileHelpers.h"
#include "core/GString.h"
#include "core/GStringText_p.h"
#include "core/GlobalSettings.h"
#include "core/ToUnicodeMap.h"

namespace {

// Fills a map from character codes to Unicode, either out of CMap text or out of a line-based
// remap file. parseBody walks the tokens and hands each block to its parser; usecmap leads back
// into parseBody on another file. The block parsers end in addMapping or addMappingValue, which
// keep a single code point in map_. A longer sequence goes to multi_ and multiUnits_, with 0 left
// in map_. A damaged entry is reported and the parse goes on. parseRemapFile is the other way in
// and builds a new map through a working table.
constexpr unsigned maxTableCode = 0xFFFFFF;
constexpr int maxUseCMapDepth = 8;
// Codes one map's range entries may walk in all: the whole table twice. Each entry
// costs its width, so without a bound a few lines of text spanning the table cost
// minutes.
constexpr unsigned long long maxRangeCodes = 2ULL * (maxTableCode + 1ULL);
// Highest code point a unicodeToUnicode line may name: beyond Unicode a line
// could make the working table grow to gigabytes.
constexpr unsigned maxRemapCode = 0x10FFFF;

// Adapts fgetc to the tokenizer's ReadByte form, so parseUseCMap can feed an open file to
// parseBody.
int readFile(void* data) { return std::fgetc(static_cast<FILE*>(data)); }

// Strips the first and last character before reading the digits: "<0041>" has length 6 and four
// digits from text + 1. The bracket test must come first, and code stays unset when it fails.
bool bracketedCode(const CMapToken& token, unsigned* code) {
  return token.bracketed() && hexNumber(token.text + 1, token.length - 2, code);
}

// Groups of four hex digits as UTF-16 units, surrogate pairs combined; at most
// eight code points kept. False for an empty text or a non-hex character.
bool parseUnicodeHex(const char* hex, int length, unsigned* units, int* count) {
  *count = 0;
  if (length <= 0) return false;
  // The last group may be short: "00410" gives 0x0041 and then 0x0.
  for (int start = 0; start < length; start += 4) {
    const int end = std::min(start + 4, length);
    unsigned unit = 0;
    for (int i = start; i < end; ++i) {
      const int digit = hexDigitValue(hex[i]);
      if (digit < 0) return false;
      unit = unit << 4 | static_cast<unsigned>(digit);
    }
    // A low surrogate joins the high one just stored: D83D DE00 gives 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600. Once a unit was dropped, count is maxUnits + 1; the upper test then keeps
    // the index inside units and stops a later low surrogate from joining a unit it did not
    // follow.
    if (unit >= 0xDC00 && unit <= 0xDFFF && *count > 0 && *count <= ToUnicodeMap::maxUnits &&
        units[*count - 1] >= 0xD800 && units[*count - 1] <= 0xDBFF) {
      units[*count - 1] = 0x10000 + ((units[*count - 1] - 0xD800) << 10) + (unit - 0xDC00);
    } else if (*count < ToUnicodeMap::maxUnits) {
      units[(*count)++] = unit;
    } else {
      *count = ToUnicodeMap::maxUnits + 1;  // read and dropped
    }
  }
  *count = std::min(*count, ToUnicodeMap::maxUnits);
  return true;
}

unsigned largestCode(int codeBits) {
  return codeBits == 8 ? 0xFF : codeBits == 16 ? 0xFFFF : 0xFFFFFFFF;
}

// The end word and the warnings of a range block.
struct RangeBlock {
  const char* end;
  // Reported for an entry cut off by the end word, or one whose codes are not bracketed hex.
  const char* illegal;
  // Reported for a code wider than the code size allows; the entry is still read.
  const char* invalid;
};
const RangeBlock bfRangeBlock = {"endbfrange", "Illegal entry in bfrange block in ToUnicode CMap",
                                 "Invalid entry in bfrange block in ToUnicode CMap"};
const RangeBlock cidRangeBlock = {"endcidrange",
                                  "Illegal entry in cidrange block in ToUnicode CMap",
                                  "Invalid entry in cidrange block in ToUnicode CMap"};

enum class RangeEntry { end, skip, read };

// One entry of a range block: its low and high codes (high brought within the codes the
// map holds) and the token after them. end: the block is over (a cut-off entry is
// reported); skip: an entry whose codes are not bracketed (reported).
RangeEntry readRangeEntry(CMapTokenizer& tokens, const RangeBlock& block, unsigned maxCode,
                          unsigned* low, unsigned* high, CMapToken* third) {
  CMapToken lowToken, highToken;
  // Running out of tokens here ends the block like its end word, without a report.
  if (!lowToken.read(tokens) || lowToken.is(block.end)) return RangeEntry::end;
  if (!highToken.read(tokens) || highToken.is(block.end) || !third->read(tokens) ||
      third->is(block.end)) {
    reportError(errSyntaxWarning, -1, block.illegal);
    return RangeEntry::end;
  }
  // Tested only after all three tokens are read, so a skipped entry leaves the tokenizer at the
  // start of the next one.
  if (!bracketedCode(lowToken, low) || !bracketedCode(highToken, high)) {
    reportError(errSyntaxWarning, -1, block.illegal);
    return RangeEntry::skip;
  }
  // With 8-bit codes, <00> <FFFF> is cut to 0 to 0xFF. A low code that is itself too large ends
  // above high, which makes the range empty.
  if (*low > maxCode || *high > maxCode) {
    reportError(errSyntaxWarning, -1, block.invalid);
    *high = maxCode;
  }
  // Codes beyond the table are dropped anyway; never walk four billion of them.
  *high = std::min(*high, maxTableCode);
  return RangeEntry::read;
}

}  // namespace

// Works on a pair of tokens, since an operand stands before its operator: tok2 is tested as the
// operator and tok1 is what came before it. The result tells whether this text, with the files it
// names, filled anything.
bool ToUnicodeMap::parseBody(CMapTokenizer::ReadByte readByte, void* data, int codeBits,
                             int depth) {
  // filled_ is shared with nested calls, so it is cleared to measure this text alone and joined
  // with the old value at the end.
  const bool filledBefore = filled_;
  filled_ = false;
  const unsigned maxCode = largestCode(codeBits);
  CMapTokenizer tokens(readByte, data);
  CMapToken tok1, tok2;
  bool have1 = tok1.read(tokens);
  while (have1 && tok2.read(tokens)) {
    if (tok2.is("usecmap")) {
      // The operand must be a name; its slash is not part of the file's name.
      if (tok1.text[0] == '/' && parseUseCMap(tok1.text + 1, codeBits, depth)) filled_ = true;
    } else if (tok2.is("beginbfchar")) {
      parseBfChar(tokens, maxCode);
    } else if (tok2.is("beginbfrange")) {
      parseBfRange(tokens, maxCode);
    } else if (tok2.is("begincidchar")) {
      parseCidChar(tokens, maxCode);
    } else if (tok2.is("begincidrange")) {
      parseCidRange(tokens, maxCode);
    } else {
      // No known operator: the pair slides on by one token, so tok2 may be the operand of the
      // next.
      tok1 = tok2;
      continue;
    }
    // The block parser has moved the tokenizer past its block, so the pair starts afresh.
    have1 = tok1.read(tokens);
  }
  const bool filled = filled_;
  filled_ = filledBefore || filled;
  return filled;
}

bool ToUnicodeMap::parseUseCMap(const char* name, int codeBits, int depth) {
  // A CMap that names itself would recurse without end; depth grows by one with each nested file
  // and stops it.
  if (depth >= maxUseCMapDepth) {
    reportError(errSyntaxError, -1, "Too deep usecmap nesting in ToUnicode CMap '{0:s}'", name);
    return false;
  }
  GString cmapName(name);
  FILE* file = globalSettings ? globalSettings->findToUnicodeFile(&cmapName) : nullptr;
  if (!file) {
    reportError(errSyntaxError, -1, "Couldn't find ToUnicode CMap file for '{0:t}'", &cmapName);
    return false;
  }
  const bool filled = parseBody(readFile, file, codeBits, depth + 1);
  std::fclose(file);
  return filled;
}

void ToUnicodeMap::parseBfChar(CMapTokenizer& tokens, unsigned maxCode) {
  CMapToken source, target;
  while (source.read(tokens) && !source.is("endbfchar")) {
    // The end word in the target's place means a source without a target. The block is over, so
    // the loop must not read on into the following text.
    if (!target.read(tokens) || target.is("endbfchar")) {
      reportError(errSyntaxWarning, -1, "Illegal entry in bfchar block in ToUnicode CMap");
      return;
    }
    unsigned code = 0;
    if (!target.bracketed() || !bracketedCode(source, &code)) {
      reportError(errSyntaxWarning, -1, "Illegal entry in bfchar block in ToUnicode CMap");
      continue;
    }
    // Only a warning: the code is still mapped, and addMapping drops it only above maxTableCode.
    if (code > maxCode)
      reportError(errSyntaxWarning, -1, "Invalid entry in bfchar block in ToUnicode CMap");
    addMapping(code, target.text + 1, target.length - 2, 0);
  }
}

void ToUnicodeMap::parseBfRange(CMapTokenizer& tokens, unsigned maxCode) {
  const char* const illegal = bfRangeBlock.illegal;
  CMapToken target;
  unsigned low = 0, high = 0;
  for (;;) {
    const RangeEntry entry = readRangeEntry(tokens, bfRangeBlock, maxCode, &low, &high, &target);
    if (entry == RangeEntry::end) return;
    if (entry == RangeEntry::skip) continue;
    // The array form gives each code its own target: <05> <07> [<0041> <0042> <0043>] maps 5 to
    // 0x41, 6 to 0x42 and 7 to 0x43. Items beyond high are read and ignored, so that the tokenizer
    // ends up after the bracket.
    if (target.is("[")) {
      unsigned code = low;
      CMapToken item;
      while (item.read(tokens) && !item.is("]")) {
        // A bad item still uses up its code, which keeps the items after it in step.
        if (!item.bracketed())
          reportError(errSyntaxWarning, -1, illegal);
        else if (code <= high)
          addMapping(code, item.text + 1, item.length - 2, 0);
        // Stopping just past the table keeps a large code from wrapping to 0 and matching the
        // range again.
        if (code <= maxTableCode) ++code;
      }
    } else if (target.bracketed()) {
      // One target for the whole range, counted up: <20> <22> <0041> maps 0x20 to 0x41, 0x21 to
      // 0x42 and 0x22 to 0x43.
      if (!spendRangeCodes(low, high)) continue;
      for (unsigned code = low; code <= high; ++code)
        addMapping(code, target.text + 1, target.length - 2, code - low);
    } else {
      reportError(errSyntaxWarning, -1, illegal);
    }
  }
}

bool ToUnicodeMap::spendRangeCodes(unsigned low, unsigned high) {
  // An empty range costs nothing, and high - low would wrap below.
  if (low > high) return true;
  // Both ends count: <0000> <FFFF> costs 65536 codes.
  const unsigned long long codes = static_cast<unsigned long long>(high - low) + 1;
  if (codes <= maxRangeCodes - rangeCodesSpent_) {
    rangeCodesSpent_ += codes;
    return true;
  }
  if (rangeCodesSpent_ <= maxRangeCodes) {
    reportError(errSyntaxWarning, -1, "Too many range codes in ToUnicode CMap");
    rangeCodesSpent_ = maxRangeCodes + 1;  // reported once
  }
  return false;
}

// The operator is reported once per block, but its entries are used all the same, each number
// taken as the Unicode value.
void ToUnicodeMap::parseCidChar(CMapTokenizer& tokens, unsigned maxCode) {
  reportError(errSyntaxWarning, -1, "Invalid 'begincidchar' operator in ToUnicode CMap");
  CMapToken codeToken, number;
  while (codeToken.read(tokens) && !codeToken.is("endcidchar")) {
    if (!number.read(tokens) || number.is("endcidchar")) {
      reportError(errSyntaxWarning, -1, "Illegal entry in cidchar block in ToUnicode CMap");
      return;
    }
    unsigned code = 0;
    if (!bracketedCode(codeToken, &code)) {
      reportError(errSyntaxWarning, -1, "Illegal entry in cidchar block in ToUnicode CMap");
      continue;
    }
    if (code > maxCode)
      reportError(errSyntaxWarning, -1, "Invalid entry in cidchar block in ToUnicode CMap");
    // atoi gives 0 for a token that is not a number.
    addMappingValue(code, static_cast<unsigned>(std::atoi(number.text)));
  }
}

void ToUnicodeMap::parseCidRange(CMapTokenizer& tokens, unsigned maxCode) {
  reportError(errSyntaxWarning, -1, "Invalid 'begincidrange' operator in ToUnicode CMap");
  CMapToken number;
  unsigned low = 0, high = 0;
  for (;;) {
    const RangeEntry entry = readRangeEntry(tokens, cidRangeBlock, maxCode, &low, &high, &number);
    if (entry == RangeEntry::end) return;
    if (entry == RangeEntry::skip) continue;
    const unsigned first = static_cast<unsigned>(std::atoi(number.text));
    if (!spendRangeCodes(low, high)) continue;
    // <10> <12> 65 maps 0x10 to 65, 0x11 to 66 and 0x12 to 67. high is at most maxTableCode, so
    // code cannot wrap and the loop ends.
    for (unsigned code = low; code <= high; ++code) addMappingValue(code, first + (code - low));
  }
}

// Null only when the file cannot be opened; otherwise the caller gets a new map, even from a file
// without a usable line.
ToUnicodeMap* ToUnicodeMap::parseRemapFile(const GString* fileName) {
  FILE* file = openFileUtf8(textOf(fileName), "r");
  if (!file) {
    reportError(errSyntaxError, -1, "Couldn't open unicodeToUnicode file '{0:t}'", fileName);
    return nullptr;
  }
  ToUnicodeMap* map = new ToUnicodeMap;
  map->sourceName_.reset(fileName->copy());
  // The start size must not be 0, because readRemapLines grows the table by doubling: code 0x1F600
  // takes it from 4096 to 131072.
  std::vector<unsigned> table(4096, 0);
  map->readRemapLines(file, fileName, &table);
  std::fclose(file);
  if (map->map_.empty()) {
    // No usable line: every code point stays as it is.
    map->identity_ = true;
  }
  return map;
}

// Fills table and multi_; map_ ends as the first entries up to the largest code.
void ToUnicodeMap::readRemapLines(FILE* file, const GString* fileName,
                                  std::vector<unsigned>* table) {
  char line[256];
  size_t length = 0;
  for (int lineNumber = 1; readLine(line, sizeof(line), file); ++lineNumber) {
    const char* separators = " \t\r\n";
    char* save = nullptr;
    const char* first = strtok_r(line, separators, &save);
    unsigned code = 0;
    if (!first || !hexNumber(first, static_cast<int>(std::strlen(first)), &code) ||
        code > maxRemapCode) {
      reportError(errSyntaxWarning, -1, "Bad line ({0:d}) in unicodeToUnicode file '{1:t}'",
                  lineNumber, fileName);
      continue;
    }
    unsigned units[maxUnits];
    int count = 0;
    while (count < maxUnits) {
      const char* token = strtok_r(nullptr, separators, &save);
      if (!token) break;
      if (!hexNumber(token, static_cast<int>(std::strlen(token)), &units[count])) {
        reportError(errSyntaxWarning, -1, "Bad line ({0:d}) in unicodeToUnicode file '{1:t}'",
                    lineNumber, fileName);
        // Units read before the bad token still count: "0041 0061 zz" is reported and maps 0x41 to
        // 0x61.
        break;
      }
      ++count;
    }
    if (count == 0) {
      reportError(errSyntaxWarning, -1, "Bad line ({0:d}) in unicodeToUnicode file '{1:t}'",
                  lineNumber, fileName);
      continue;
    }
    while (code >= table->size()) table->resize(table->size() * 2, 0);
    if (count == 1) {
      (*table)[code] = units[0];
    } else {
      (*table)[code] = 0;
      addMulti(code, units, count);
    }
    length = std::max(length, static_cast<size_t>(code) + 1);
  }
  // Cuts off the unused tail left by doubling; without a usable line length is 0 and map_ stays
  // empty, which parseRemapFile tests.
  map_.assign(table->begin(), table->begin() + static_cast<long>(length));
}

bool ToUnicodeMap::growFor(unsigned code) {
  if (code > maxTableCode) return false;
  if (code < map_.size()) return true;
  size_t length = map_.empty() ? 256 : map_.size() * 2;
  // Where doubling is not enough, the size goes to a multiple of 256 above code: for 0x1234 (4660)
  // it is 4864.
  if (length <= code) length = (static_cast<size_t>(code) + 256) & ~static_cast<size_t>(255);
  map_.resize(length, 0);
  return true;
}

void ToUnicodeMap::addMulti(unsigned code, const unsigned* units, int count) {
  const MultiSpan span{static_cast<uint32_t>(multiUnits_.size()), std::min(count, maxUnits)};
  // The first sequence for a code stays; returning here also keeps unused units out of
  // multiUnits_.
  if (!multi_.emplace(code, span).second) return;
  multiUnits_.insert(multiUnits_.end(), units, units + span.count);
}

void ToUnicodeMap::addMapping(unsigned code, const char* hex, int hexLength, unsigned offset) {
  // Set before any test, so a CMap whose entries are all dropped still counts as filled.
  filled_ = true;
  if (code > maxTableCode) return;
  unsigned units[maxUnits];
  int count = 0;
  if (!parseUnicodeHex(hex, hexLength, units, &count)) {
    reportError(errSyntaxWarning, -1, "Illegal entry in ToUnicode CMap");
    return;
  }
  // Cannot fail here, as code was checked above.
  growFor(code);
  if (count == 1) {
    map_[code] = units[0] + offset;
    return;
  }
  map_[code] = 0;
  // In a range only the last code point counts up: <00660069> at offset 1 gives 0x66 0x6A.
  units[count - 1] += offset;
  addMulti(code, units, count);
}

void ToUnicodeMap::addMappingValue(unsigned code, unsigned value) {
  filled_ = true;
  if (!growFor(code)) return;
  map_[code] = value;
}

