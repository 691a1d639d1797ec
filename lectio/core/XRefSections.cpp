// Reading the cross-reference sections of XRefTable: classic tables with their
// trailers, xref streams, and the chain between them.
#include <algorithm>
#include <climits>
#include <cstring>

#include "core/ErrorReport.h"
#include "core/Lexer.h"
#include "core/Parser.h"
#include "core/PdfArray.h"
#include "core/PdfDict.h"
#include "core/Stream.h"
#include "core/XRefTable.h"

namespace {

bool isPdfSpace(int c) {
  return PdfLexer::isSpace(c);
}

// A decimal number of the classic table starting with the digit first; a
// white-space byte must end it. Values beyond INT_MAX read as INT_MAX, which no
// offset, generation or object number of a usable table reaches.
bool readTableNumber(Stream* s, int first, long long* value) {
  if (first < '0' || first > '9') return false;
  long long v = first - '0';
  int c;
  while ((c = s->getChar()) >= '0' && c <= '9')
    v = std::min<long long>(v * 10 + (c - '0'), INT_MAX);
  *value = v;
  return isPdfSpace(c);
}

int skipSpace(Stream* s) {
  int c;
  do {
    c = s->getChar();
  } while (c != EOF && isPdfSpace(c));
  return c;
}

PdfParser* parserAt(XRefTable* xref, BaseStream* base, unsigned pos, bool allowStreams) {
  PdfObject noDict;
  noDict.initNull();
  BaseStream* sub = base->makeSubStream(pos, false, 0, &noDict);
  if (!sub) return nullptr;
  return new PdfParser(xref, new PdfLexer(xref, sub), allowStreams);
}

}  // namespace

bool XRefTable::readXRef(int* pos, XRefPosSet* seen, bool hybrid) {
  if (seen->contains(*pos)) {
    reportError(errSyntaxWarning, -1, "Infinite loop in xref table");
    return false;
  }
  seen->add(*pos);
  const unsigned at = fileStart_ + static_cast<unsigned>(*pos);
  base_->setPos(at);
  char head[100];
  int got = 0;
  int c;
  while (got < 100 && (c = base_->getChar()) != EOF) head[got++] = static_cast<char>(c);
  int skip = 0;
  while (skip < got && isPdfSpace(static_cast<unsigned char>(head[skip]))) ++skip;
  if (!hybrid && got - skip >= 5 && !memcmp(head + skip, "xref", 4) &&
      isPdfSpace(static_cast<unsigned char>(head[skip + 4]))) {
    base_->setPos(at + static_cast<unsigned>(skip + 5));
    return readClassicTable(pos, seen);
  }

  PdfParser* parser = parserAt(nullptr, base_, at, true);
  if (!parser) {
    ok_ = false;
    return false;
  }
  PdfObject n1, n2, keyword, stream;
  parser->parseObject(&n1, true);
  parser->parseObject(&n2, true);
  parser->parseObject(&keyword, true);
  bool more = false;
  if (n1.isInt() && n2.isInt() && keyword.isCmd("obj")) {
    parser->parseObject(&stream);
    if (stream.isStream()) {
      // The section's offset, and where its object begins when spaces come first.
      plainStreamOffsets_.push_back(*pos);
      if (skip > 0) plainStreamOffsets_.push_back(*pos + skip);
      more = readXRefStream(&stream, pos);
    } else
      ok_ = false;
  } else {
    ok_ = false;
  }
  n1.free();
  n2.free();
  keyword.free();
  stream.free();
  delete parser;
  return ok_ && more;
}

bool XRefTable::readClassicTable(int* pos, XRefPosSet* seen) {
  for (;;) {
    const int c = skipSpace(base_);
    if (c == 't') {
      char word[7] = {};
      for (int k = 0; k < 6; ++k) word[k] = static_cast<char>(base_->getChar());
      if (strcmp(word, "railer")) break;
      PdfParser* parser = parserAt(nullptr, base_, static_cast<unsigned>(base_->getPos()), true);
      if (!parser) break;
      PdfObject trailer;
      parser->parseObject(&trailer);
      delete parser;
      if (!trailer.isDict()) {
        trailer.free();
        break;
      }
      PdfObject prev, xrefStm;
      trailer.getDict()->lookupRaw("Prev", &prev);
      trailer.getDict()->lookupRaw("XRefStm", &xrefStm);
      bool more = false;
      if (prev.isInt()) {
        *pos = prev.getInt();
        more = true;
      } else if (prev.isRef()) {
        *pos = prev.getRefNum();
        more = true;
      }
      prev.free();
      takeTrailer(&trailer);
      if (xrefStm.isInt()) {
        int streamPos = xrefStm.getInt();
        readXRef(&streamPos, seen, true);
      }
      xrefStm.free();
      return ok_ && more;
    }
    if (c < '0' || c > '9') break;
    long long first = 0, count = 0;
    if (!readTableNumber(base_, c, &first)) break;
    const int next = skipSpace(base_);
    if (next == EOF || !readTableNumber(base_, next, &count)) break;
    if (first + count > INT_MAX ||
        !readClassicSubsection(static_cast<int>(first), static_cast<int>(count)))
      break;
  }
  ok_ = false;
  return false;
}

// Entries of the usual 20-byte form are read in blocks (readStandardEntries); from the
// first entry of any other form on, the rest is read a character at a time.
bool XRefTable::readClassicSubsection(int first, int count) {
  if (!withinObjectLimit(static_cast<long long>(first) + count)) return false;
  const int standard = readStandardEntries(&first, count);
  if (standard < 0) return false;
  for (int i = standard; i < count; ++i) {
    long long offset = 0, generation = 0;
    int c = skipSpace(base_);
    if (c == EOF || !readTableNumber(base_, c, &offset)) return false;
    c = skipSpace(base_);
    if (c == EOF || !readTableNumber(base_, c, &generation)) return false;
    const int kindByte = skipSpace(base_);
    if ((kindByte != 'n' && kindByte != 'f') || !isPdfSpace(base_->getChar())) return false;
    if (!storeClassicEntry(&first, i, offset, generation, kindByte)) return false;
  }
  return true;
}

// The leading entries that have the form "oooooooooo ggggg k" and two white-space
// bytes, read 512 at a time and stored; the stream is left after the last one taken.
// Answers the number of the first entry not taken (count when all were), -1 when the
// table cannot grow to hold an entry.
int XRefTable::readStandardEntries(int* first, int count) {
  constexpr int kEntry = 20, kBlockEntries = 512;
  char block[kEntry * kBlockEntries];
  int i = 0;
  while (i < count) {
    while (base_->lookChar() != EOF && isPdfSpace(base_->lookChar())) base_->getChar();
    const int pos = base_->getPos();
    const int want = std::min(count - i, kBlockEntries);
    const int got = base_->readBlock(block, want * kEntry) / kEntry;
    int taken = 0;
    for (; taken < got; ++taken) {
      const char* e = block + taken * kEntry;
      long long offset = 0, generation = 0;
      bool standard = e[10] == ' ' && e[16] == ' ' && (e[17] == 'n' || e[17] == 'f') &&
                      isPdfSpace(static_cast<unsigned char>(e[18])) &&
                      isPdfSpace(static_cast<unsigned char>(e[19]));
      for (int k = 0; standard && k < 10; ++k) {
        standard = e[k] >= '0' && e[k] <= '9';
        offset = offset * 10 + (e[k] - '0');
      }
      for (int k = 11; standard && k < 16; ++k) {
        standard = e[k] >= '0' && e[k] <= '9';
        generation = generation * 10 + (e[k] - '0');
      }
      if (!standard) break;
      if (!storeClassicEntry(first, i, std::min<long long>(offset, INT_MAX), generation, e[17]))
        return -1;
      ++i;
    }
    if (taken < want) {
      base_->setPos(static_cast<unsigned>(pos + taken * kEntry));
      break;
    }
  }
  return i;
}

// Entry i of a subsection; false when the table cannot grow to hold it.
bool XRefTable::storeClassicEntry(int* first, int i, long long offset, long long generation,
                                  int kindByte) {
  const int num = *first + i;
  // Entries grow with what the file holds, not with what its header claims.
  if (!growEntries(static_cast<long long>(num) + 1)) return false;
  if (entries_[num].offset != -1) return true;
  entries_[num] = {static_cast<int>(offset), static_cast<int>(generation),
                   kindByte == 'n' ? 1 : 0};
  // Some writers number a table's first entry 1 although it is the free head 0.
  if (i == 0 && *first == 1 && offset == 0 && generation == 65535 && kindByte == 'f') {
    entries_[0] = entries_[1];
    entries_[1] = {-1, 0, 0};
    *first = 0;
    lastObjectNumber_ = std::max(lastObjectNumber_, 0);
    return true;
  }
  lastObjectNumber_ = std::max(lastObjectNumber_, num);
  return true;
}

bool XRefTable::readXRefStream(PdfObject* streamObject, int* pos) {
  PdfDict* dict = streamObject->getStream()->getDict();
  PdfObject size, widthsObject, index, prev;
  dict->lookupRaw("Size", &size);
  dict->lookupRaw("W", &widthsObject);
  bool good = size.isInt() && size.getInt() >= 0 && widthsObject.isArray() &&
              widthsObject.getArray()->count() >= 3;
  int widths[3] = {};
  for (int k = 0; good && k < 3; ++k) {
    PdfObject w;
    widthsObject.getArray()->get(k, &w);
    good = w.isInt() && w.getInt() >= 0 && w.getInt() <= 8;
    if (good) widths[k] = w.getInt();
    w.free();
  }
  // Fields of no bytes at all would define entries without reading anything.
  if (good && widths[0] + widths[1] + widths[2] == 0) good = false;
  if (good && size.getInt() > getEntryCount()) {
    if (withinObjectLimit(size.getInt()))
      entries_.resize(static_cast<size_t>(size.getInt()), XRefEntry{-1, 0, 0});
    else
      good = false;
  }
  Stream* data = streamObject->getStream();
  if (good) {
    data->reset();
    dict->lookupRaw("Index", &index);
    if (index.isArray()) {
      PdfArray* pairs = index.getArray();
      for (int k = 0; good && k + 1 < pairs->count(); k += 2) {
        PdfObject first, count;
        pairs->get(k, &first);
        pairs->get(k + 1, &count);
        good = first.isInt() && first.getInt() >= 0 && count.isInt() && count.getInt() >= 0 &&
               readXRefStreamSection(data, first.getInt(), count.getInt(), widths);
        first.free();
        count.free();
      }
    } else {
      good = readXRefStreamSection(data, 0, size.getInt(), widths);
    }
    data->close();
  }
  bool more = false;
  if (good) {
    dict->lookupRaw("Prev", &prev);
    if (prev.isInt()) {
      *pos = prev.getInt();
      more = true;
    }
    if (trailerDict_.isNone()) trailerDict_.initDict(dict);
  } else {
    ok_ = false;
  }
  size.free();
  widthsObject.free();
  index.free();
  prev.free();
  return more;
}

bool XRefTable::readXRefStreamSection(Stream* data, int first, int count, const int* widths) {
  if (!withinObjectLimit(static_cast<long long>(first) + count)) return false;
  for (int i = 0; i < count; ++i) {
    long long fields[3] = {1, 0, 0};
    for (int f = 0; f < 3; ++f) {
      if (widths[f] == 0) continue;
      long long v = 0;
      for (int b = 0; b < widths[f]; ++b) {
        const int c = data->getChar();
        if (c == EOF) return false;
        v = (v << 8) | c;
        if (v > INT_MAX) return false;
      }
      fields[f] = v;
    }
    const int num = first + i;
    if (!growEntries(static_cast<long long>(num) + 1)) return false;
    if (entries_[num].offset != -1) continue;
    if (fields[0] > 2) return false;
    entries_[num] = {static_cast<int>(fields[1]), static_cast<int>(fields[2]),
                     static_cast<int>(fields[0])};
    lastObjectNumber_ = std::max(lastObjectNumber_, num);
  }
  return true;
}
