// Rebuilding the cross-reference table of a damaged file by scanning every
// byte for object headers, trailers and stream ends.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>

#include "core/ErrorReport.h"
#include "core/Lexer.h"
#include "core/Memory.h"
#include "core/Parser.h"
#include "core/PdfDict.h"
#include "core/Stream.h"
#include "core/XRefTable.h"
#include <tessel/LocaleFreeText.h>

namespace {

constexpr int kWindow = 4096;
constexpr int kRefillBelow = 256;
constexpr int kMaxObjectStreamObjects = 1000000;

bool isHeaderSpace(char c) {
  return c == '\t' || c == '\f' || c == ' ';
}

// A run of digits at p (at most up to end), read until the value reaches 10^8.
const char* readHeaderNumber(const char* p, const char* end, int* value) {
  if (p >= end || *p < '0' || *p > '9') return nullptr;
  int v = 0;
  while (p < end && *p >= '0' && *p <= '9' && v < 100000000) v = v * 10 + (*p++ - '0');
  *value = v;
  return p;
}

const char* skipHeaderSpace(const char* p, const char* end) {
  if (p >= end || !isHeaderSpace(*p)) return nullptr;
  while (p < end && isHeaderSpace(*p)) ++p;
  return p;
}

// "num gen obj" at p: true with the two numbers.
bool parseObjectHeader(const char* p, const char* end, int* num, int* gen) {
  p = readHeaderNumber(p, end, num);
  if (p) p = skipHeaderSpace(p, end);
  if (p) p = readHeaderNumber(p, end, gen);
  if (p) p = skipHeaderSpace(p, end);
  return p && end - p >= 3 && !memcmp(p, "obj", 3);
}

bool startsWith(const char* p, const char* end, const char* word) {
  const size_t n = strlen(word);
  return static_cast<size_t>(end - p) >= n && !memcmp(p, word, n);
}

const char* skipWhiteSpace(const char* p, const char* end) {
  while (p < end && (*p == '\t' || *p == '\n' || *p == '\f' || *p == '\r' || *p == ' ')) ++p;
  return p;
}

// The name /Catalog as a whole token at p.
bool isCatalogName(const char* p, const char* end) {
  if (!startsWith(p, end, "/Catalog")) return false;
  return end - p == 8 || !(NSLocaleFree::AsciiAlnum(static_cast<unsigned char>(p[8])) || p[8] == '_');
}

// The file read through a window that slides forward, keeping at least kRefillBelow
// bytes ahead of the scan position while the file has them.
class ScanWindow {
 public:
  explicit ScanWindow(BaseStream* base) : base_(base) {}
  void refill() {
    if (length_ - at_ >= kRefillBelow || atEnd_) return;
    memmove(buffer_, buffer_ + at_, length_ - at_);
    bufferPos_ += at_;
    length_ -= at_;
    at_ = 0;
    const int want = kWindow - length_;
    const int got = base_->readBlock(buffer_ + length_, want);
    if (got < want) atEnd_ = true;
    if (got > 0) length_ += got;
  }
  bool done() const { return at_ >= length_; }
  const char* here() const { return buffer_ + at_; }
  const char* end() const { return buffer_ + length_; }
  int position() const { return bufferPos_ + at_; }
  void step() { ++at_; }

 private:
  BaseStream* base_;
  char buffer_[kWindow];
  int length_ = 0, at_ = 0, bufferPos_ = 0;
  bool atEnd_ = false;
};

// What the scan learns of the objects it passes, each time of the last header seen.
struct ObjectMarks {
  int lastSeen = -1;
  // Objects whose dictionary is followed by "stream".
  std::vector<int> streamObjects;
  // Objects that hold the name /Catalog, in file order: the catalog when no
  // trailer names one (a file cut before its end).
  std::vector<int> catalogCandidates;

  void note(const char* p, const char* end) {
    if (lastSeen < 0) return;
    if (p[0] == '/' && isCatalogName(p, end) &&
        (catalogCandidates.empty() || catalogCandidates.back() != lastSeen))
      catalogCandidates.push_back(lastSeen);
    if (p[0] == '>' && end - p >= 2 && p[1] == '>' &&
        startsWith(skipWhiteSpace(p + 2, end), end, "stream"))
      streamObjects.push_back(lastSeen);
  }
};

}  // namespace

void XRefTable::repairEntry(int num, int offset, int generation, int kind) {
  if (num < 0 || num > kMaxObjectNumber) return;
  const long long need = (static_cast<long long>(num) + 256) / 256 * 256;
  if (need > getEntryCount()) entries_.resize(static_cast<size_t>(need), XRefEntry{-1, 0, 0});
  XRefEntry& entry = entries_[num];
  if (entry.kind != 0 && entry.offset != -1 && entry.generation > generation) return;
  entry = {offset, generation, kind};
  lastObjectNumber_ = std::max(lastObjectNumber_, num);
}

bool XRefTable::constructXRef() {
  scanned_ = true;
  rootNumber_ = -1;
  streamEnds_.clear();
  ObjectMarks marks;
  base_->reset();
  ScanWindow window(base_);
  bool lineStart = true;
  for (window.refill(); !window.done(); window.refill()) {
    const char* p = window.here();
    const char* end = window.end();
    if (lineStart) scanLineStart(p, end, window.position(), &marks.lastSeen);
    marks.note(p, end);
    lineStart = *p == '\r' || *p == '\n';
    window.step();
  }
  return finishRepairScan(std::move(marks.streamObjects), marks.catalogCandidates);
}

// What a line may start with: a trailer, the end of a stream or an object header.
void XRefTable::scanLineStart(const char* p, const char* end, int pos, int* lastSeen) {
  if (startsWith(p, end, "trailer")) {
    readRepairTrailer(pos + 7);
  } else if (startsWith(p, end, "endstream")) {
    streamEnds_.push_back(static_cast<int>(fileStart_) + pos);
  } else if (*p >= '0' && *p <= '9') {
    int num = 0, gen = 0;
    if (parseObjectHeader(p, end, &num, &gen)) {
      repairEntry(num, pos, gen, 1);
      *lastSeen = num;
    }
  }
}

// The dictionary after "trailer" becomes the trailer when it names a root.
void XRefTable::readRepairTrailer(int pos) {
  PdfObject noDict;
  noDict.initNull();
  BaseStream* sub =
      base_->makeSubStream(fileStart_ + static_cast<unsigned>(pos), false, 0, &noDict);
  if (!sub) return;
  PdfParser parser(nullptr, new PdfLexer(nullptr, sub), false);
  PdfObject trailer, root;
  parser.parseObject(&trailer);
  if (trailer.isDict()) trailer.getDict()->lookupRaw("Root", &root);
  if (root.isRef()) {
    rootNumber_ = root.getRefNum();
    rootGeneration_ = root.getRefGen();
    trailerDict_.free();
    trailerDict_ = trailer;
  } else {
    trailer.free();
  }
  root.free();
}

// Reads the object streams the scan saw and settles the root.
bool XRefTable::finishRepairScan(std::vector<int> streamObjects,
                                 const std::vector<int>& catalogCandidates) {
  std::sort(streamEnds_.begin(), streamEnds_.end());
  streamObjects.erase(std::unique(streamObjects.begin(), streamObjects.end()), streamObjects.end());
  for (int num : streamObjects) scanObjectStream(num, false);
  scannedStreams_ = std::move(streamObjects);
  if (rootNumber_ < 0 && findCatalog(catalogCandidates))
    reportError(errSyntaxWarning, -1, "No trailer dictionary; using catalog object {0:d}",
                rootNumber_);
  if (rootNumber_ < 0) {
    reportError(errSyntaxError, -1, "Couldn't find trailer dictionary");
    return false;
  }
  return true;
}

bool XRefTable::findCatalog(const std::vector<int>& candidates) {
  auto isCatalog = [this](int num, int gen) {
    PdfObject object;
    fetch(num, gen, &object);
    const bool found = object.isDict("Catalog");
    object.free();
    if (found) {
      rootNumber_ = num;
      rootGeneration_ = gen;
    }
    return found;
  };
  for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
    const XRefEntry* entry = getEntry(*it);
    if (entry && entry->kind == 1 && isCatalog(*it, entry->generation)) break;
  }
  // Inside object streams the name may be compressed: the highest numbered
  // catalog. An object stream that cannot be read is tried once, not per object.
  std::set<int> unreadable;
  for (int num = lastObjectNumber_; rootNumber_ < 0 && num >= 0; --num) {
    const int streamNum = entries_[num].offset;
    if (entries_[num].kind != 2 || unreadable.count(streamNum)) continue;
    if (getObjectStream(streamNum))
      isCatalog(num, 0);
    else
      unreadable.insert(streamNum);
  }
  if (rootNumber_ < 0) return false;
  if (!trailerDict_.isDict()) trailerDict_.initDict(static_cast<XRefTable*>(nullptr));
  PdfObject root;
  root.initRef(rootNumber_, rootGeneration_);
  trailerDict_.getDict()->add(copyCString("Root"), &root);
  return true;
}

// A section gave an offset where object num is not: the scan runs once and
// corrects the entries it finds, keeping the trailer and the rest of the table.
bool XRefTable::repairMisplacedObject(int num) {
  if (scanned_) return false;
  reportError(errSyntaxError, -1,
              "Object {0:d} is not at its cross-reference offset; scanning the file", num);
  const int rootNumber = rootNumber_;
  const int rootGeneration = rootGeneration_;
  PdfObject trailer = trailerDict_;
  trailerDict_ = PdfObject();
  constructXRef();
  trailerDict_.free();
  trailerDict_ = trailer;
  rootNumber_ = rootNumber;
  rootGeneration_ = rootGeneration;
  // Lengths stay those of the stream dictionaries, as in the rest of this file.
  streamEnds_.clear();
  return true;
}

void XRefTable::scanObjectStream(int num, bool objectStreamsOnly) {
  const XRefEntry* entry = getEntry(num);
  if (!entry || entry->kind != 1) return;
  PdfObject object;
  fetch(num, entry->generation, &object);
  if (!object.isStream()) {
    object.free();
    return;
  }
  PdfDict* dict = object.getStream()->getDict();
  if (dict->is("XRef") && !objectStreamsOnly) {
    plainStreamOffsets_.push_back(entry->offset);
    PdfObject root;
    dict->lookupRaw("Root", &root);
    if (root.isRef() && root.getRefNum() <= lastObjectNumber_) {
      rootNumber_ = root.getRefNum();
      rootGeneration_ = root.getRefGen();
      trailerDict_.free();
      trailerDict_.initDict(dict);
    }
    root.free();
  } else if (dict->is("ObjStm")) {
    PdfObject count;
    dict->lookup("N", &count);
    if (count.isInt() && count.getInt() >= 1 && count.getInt() <= kMaxObjectStreamObjects) {
      PdfObject header;
      object.copy(&header);
      PdfParser parser(nullptr, new PdfLexer(nullptr, header.getStream()), false);
      for (int i = 0; i < count.getInt(); ++i) {
        PdfObject objectNumber, offset;
        parser.parseObject(&objectNumber, true);
        parser.parseObject(&offset, true);
        const bool pair = objectNumber.isInt() && offset.isInt();
        if (pair && objectNumber.getInt() >= 0 && objectNumber.getInt() <= kMaxObjectNumber)
          repairEntry(objectNumber.getInt(), num, i, 2);
        objectNumber.free();
        offset.free();
        if (!pair) break;
      }
    }
    count.free();
  }
  object.free();
}
