/*
 * Finds the newest cross-reference section of a PDF file, follows the chain of sections into one
 * entry array, and turns object numbers into parsed objects. A fetch tries a small cache first,
 * then parses at the entry's byte offset or asks the object stream that holds the object. A skim
 * answers from raw bytes and skips the parser. The cache, the list of fetches in progress and the
 * decoded streams are shared by these paths, so a nested fetch may change them under its caller.
 * Setting the encryption data discards what was read before the key was known.
 */
#include "core/XRefTable.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "core/ErrorReport.h"
#include "core/Lexer.h"
#include "core/Memory.h"
#include "core/Parser.h"
#include "core/PdfDict.h"
#include "core/Stream.h"

namespace {

// Marks (num, gen) as being fetched for the lifetime of the guard.
class FetchGuard {
 public:
  FetchGuard(std::vector<PdfRef>* inProgress, int num, int gen) : inProgress_(inProgress) {
    inProgress_->push_back({num, gen});
  }
  // Popping the last element is right only because guards nest strictly: the fetch that began last
  // ends first.
  ~FetchGuard() { inProgress_->pop_back(); }
  FetchGuard(const FetchGuard&) = delete;
  FetchGuard& operator=(const FetchGuard&) = delete;

 private:
  std::vector<PdfRef>* inProgress_;
};

}  // namespace

XRefTable::XRefTable() = default;

// With repair set the sections are not read at all. Otherwise the chain is walked from the last
// section, and a scan follows only if the sections read well but gave no Root reference.
XRefTable::XRefTable(BaseStream* base, bool repair) : base_(base) {
  fileStart_ = base_->getStart();
  if (repair) {
    ok_ = constructXRef();
    if (!ok_) errorCode_ = 3;
  } else {
    int pos = findStartXRef();
    lastXRefPosition_ = pos;
    // Zero stands for both a missing keyword and a keyword without a number.
    if (pos <= 0) {
      ok_ = false;
    } else {
      XRefPosSet seen;
      // Each call replaces pos with the Prev position and answers whether there is one. Newer
      // sections come first, and an entry already defined is not overwritten, so the latest update
      // of an object wins.
      while (readXRef(&pos, &seen, false)) {
      }
    }
    // The loop above ends the same way at the end of the chain and on a failure; ok_ tells them
    // apart. A position met twice only ends the chain and leaves ok_ true.
    if (!ok_) {
      errorCode_ = 3;
      return;
    }
    PdfObject root;
    if (trailerDict_.isDict()) trailerDict_.getDict()->lookupRaw("Root", &root);
    if (root.isRef()) {
      rootNumber_ = root.getRefNum();
      rootGeneration_ = root.getRefGen();
    } else {
      ok_ = constructXRef();
      if (!ok_) errorCode_ = 3;
    }
    root.free();
    if (!ok_) return;
  }
  // Section trailers are parsed with a null table, so the dictionary gets this one here for
  // lookups that must resolve references, such as Info.
  if (trailerDict_.isDict()) trailerDict_.getDict()->setXRef(this);
}

XRefTable::~XRefTable() {
  for (CachedObject& slot : objectCache_) slot.object.free();
  trailerDict_.free();
  dropObjectStreams();
}

// The index holds iterators into the list and the byte count is the sum over it, so the three are
// always reset together.
void XRefTable::dropObjectStreams() {
  objectStreamIndex_.clear();
  objectStreams_.clear();
  objectStreamBytes_ = 0;
}

// Searches the last 1024 bytes backwards, so the last keyword wins when updates have left several.
// Gives 0 when there is none.
int XRefTable::findStartXRef() {
  char buffer[1025];
  base_->setPos(1024, -1);
  int got = 0;
  while (got < 1024) {
    const int n = base_->readBlock(buffer + got, 1024 - got);
    if (n <= 0) break;
    got += n;
  }
  // The terminator stops the white-space and digit loops below when the keyword ends the file; the
  // buffer has one byte more than is read for it.
  buffer[got] = '\0';
  for (int i = got - 9; i >= 0; --i) {
    if (memcmp(buffer + i, "startxref", 9)) continue;
    const char* p = buffer + i + 9;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    long long value = 0;
    // A digit that would take the value past INT_MAX ends the number before it is added, so the
    // cast below cannot overflow.
    while (*p >= '0' && *p <= '9' && value * 10 + (*p - '0') <= INT_MAX)
      value = value * 10 + (*p++ - '0');
    return static_cast<int>(value);
  }
  return 0;
}

// The argument is a number of entries, not an object number: 8388608 entries hold the objects 0 to
// 8388607, hence the one added.
bool XRefTable::withinObjectLimit(long long count) {
  return count >= 0 && count <= static_cast<long long>(kMaxObjectNumber) + 1;
}

// Makes room for need entries by doubling, so storing entries one by one stays cheap. From an
// empty table, a need of 3000 goes 1024, 2048, 4096.
bool XRefTable::growEntries(long long need) {
  if (need <= static_cast<long long>(entries_.size())) return true;
  if (!withinObjectLimit(need)) return false;
  long long size = entries_.empty() ? 1024 : static_cast<long long>(entries_.size());
  while (size < need) size *= 2;
  // An xref stream's Size can set any length, so doubling may pass the limit while need does not:
  // 5000000 entries would become 10000000. Then exactly need is used.
  if (!withinObjectLimit(size)) size = need;
  // Offset -1 marks an entry as undefined, which the section readers test before they store one.
  entries_.resize(static_cast<size_t>(size), XRefEntry{-1, 0, 0});
  return true;
}

// Takes over the dictionary in both cases, so the caller must not free it afterwards. The first
// trailer kept is the newest, as the chain runs backwards in time.
void XRefTable::takeTrailer(PdfObject* dict) {
  if (trailerDict_.isNone())
    trailerDict_ = *dict;
  else
    dict->free();
}

bool XRefTable::isPlainObject(int num, int offset) const {
  return std::find(plainObjects_.begin(), plainObjects_.end(), num) != plainObjects_.end() ||
         std::find(plainStreamOffsets_.begin(), plainStreamOffsets_.end(), offset) !=
             plainStreamOffsets_.end();
}

// The pointer goes into a vector, so it is valid only until the entries grow.
const XRefEntry* XRefTable::getEntry(int num) const {
  if (num < 0 || num >= getEntryCount()) return nullptr;
  return &entries_[num];
}

PdfObject* XRefTable::getDocInfo(PdfObject* out) {
  if (!trailerDict_.isDict()) return out->initNull();
  return trailerDict_.getDict()->lookup("Info", out);
}

// The owner password grants the right unless the caller asks to ignore it. The initial flags
// 0xfffc include the bits 4, 8 and 16 tested here and below, so a file without encryption allows
// all three.
bool XRefTable::okToPrint(bool ignoreOwnerPassword) const {
  return (!ignoreOwnerPassword && ownerPasswordOk_) || (permissionFlags_ & 4);
}

bool XRefTable::okToChange(bool ignoreOwnerPassword) const {
  return (!ignoreOwnerPassword && ownerPasswordOk_) || (permissionFlags_ & 8);
}

bool XRefTable::okToCopy(bool ignoreOwnerPassword) const {
  return (!ignoreOwnerPassword && ownerPasswordOk_) || (permissionFlags_ & 16);
}

// The order matters: the key is stored first, then everything read without it is dropped, and only
// then are objects fetched again.
void XRefTable::setEncryption(int permissions, bool ownerPasswordOk, const unsigned char* key,
                              int keyLength, int version, CipherKind cipher) {
  encrypted_ = true;
  permissionFlags_ = permissions;
  ownerPasswordOk_ = ownerPasswordOk;
  // Clamped to the 32 bytes of fileKey_, so a length of 40 copies 32 and a negative one copies
  // none.
  keyLength_ = std::max(0, std::min(keyLength, 32));
  memcpy(fileKey_, key, keyLength_);
  encryptionVersion_ = version;
  encryptionAlgorithm_ = cipher;
  // Objects cached so far were read without the key; the encryption dictionary
  // itself stays plain whenever it is read again.
  for (CachedObject& slot : objectCache_) {
    slot.object.free();
    // No fetch can match -1, since negative numbers are refused before the cache is searched.
    slot.number = -1;
  }
  dropObjectStreams();
  PdfObject encrypt;
  if (trailerDict_.isDict()) trailerDict_.getDict()->lookupRaw("Encrypt", &encrypt);
  // Must come before the fetch below, which would otherwise decrypt the encryption dictionary with
  // the key it describes.
  if (encrypt.isRef()) plainObjects_.push_back(encrypt.getRefNum());
  PdfObject dict, dictVersion, metadata;
  if (encrypt.isRef())
    fetch(encrypt.getRefNum(), encrypt.getRefGen(), &dict);
  else
    encrypt.copy(&dict);
  if (dict.isDict()) {
    dict.getDict()->lookup("V", &dictVersion);
    dict.getDict()->lookup("EncryptMetadata", &metadata);
    // Metadata counts as encrypted unless V is at least 4 and EncryptMetadata is an actual false;
    // a missing or mistyped value leaves it true.
    encryptMetadata_ = !(dictVersion.isInt() && dictVersion.getInt() >= 4 && metadata.isBool() &&
                         !metadata.getBool());
  }
  dictVersion.free();
  metadata.free();
  dict.free();
  encrypt.free();
  // The scan could not read encrypted object streams without the key.
  for (int num : scannedStreams_) scanObjectStream(num, true);
}

bool XRefTable::getEncryption(int* permissions, bool* ownerPasswordOk, int* keyLength, int* version,
                              CipherKind* cipher) const {
  // The outputs are left untouched when the file is not encrypted.
  if (!encrypted_) return false;
  *permissions = permissionFlags_;
  *ownerPasswordOk = ownerPasswordOk_;
  *keyLength = keyLength_;
  *version = encryptionVersion_;
  *cipher = encryptionAlgorithm_;
  return true;
}

bool XRefTable::getStreamEnd(int pos, int* end) const {
  // The binary search relies on streamEnds_ being in ascending order.
  auto it = std::lower_bound(streamEnds_.begin(), streamEnds_.end(), pos);
  if (it == streamEnds_.end()) return false;
  *end = *it;
  return true;
}

bool XRefTable::findEndstreamKeyword(int pos, int* end) {
  if (!keywordsScanned_) {
    keywordsScanned_ = true;
    static const char kKeyword[] = "endstream";
    // The keyword has 9 letters and the array 10 bytes, so this is 8: enough to complete a split
    // keyword, too few to find a whole one twice.
    constexpr int kKeep = sizeof kKeyword - 2;
    // A block read after the last kKeep bytes of the one before, so that a keyword
    // across two blocks is found.
    char block[kKeep + 65536];
    int kept = 0;
    long long blockPos = fileStart_;
    base_->setPos(fileStart_);
    // With fileStart_ 0 and full reads, a keyword at 65530 shows only 6 bytes in the first block.
    // The next block starts at 65528 and finds it at index 2, again 65530. Positions are found in
    // ascending order, as the search below needs.
    for (int got; (got = base_->readBlock(block + kept, sizeof block - kKeep)) > 0;) {
      const int filled = kept + got;
      for (const char* p = block;
           (p = static_cast<const char*>(memchr(p, 'e', block + filled - p))) != nullptr; ++p) {
        if (block + filled - p >= kKeep + 1 && !memcmp(p, kKeyword, kKeep + 1))
          endstreamKeywords_.push_back(static_cast<int>(blockPos + (p - block)));
      }
      kept = std::min(kKeep, filled);
      memmove(block, block + filled - kept, static_cast<size_t>(kept));
      blockPos += filled - kept;
    }
  }
  auto it = std::lower_bound(endstreamKeywords_.begin(), endstreamKeywords_.end(), pos);
  if (it == endstreamKeywords_.end()) return false;
  *end = *it;
  return true;
}

// Passes the cache, the loop check and the depth limit in that order, so a cached object is
// answered even deep inside other fetches.
PdfObject* XRefTable::fetch(int num, int gen, PdfObject* out, int recursion) {
  if (num < 0 || num >= getEntryCount()) return out->initNull();
  for (int i = 0; i < kObjectCacheSize; ++i) {
    CachedObject& slot = objectCache_[i];
    if (slot.number != num || slot.generation != gen) continue;
    // Moves the hit to the front so that the last slot is the least recently used: a hit on c in a
    // b c d gives c a b d.
    if (i > 0) {
      CachedObject hit = slot;
      for (int k = i; k > 0; --k) objectCache_[k] = objectCache_[k - 1];
      objectCache_[0] = hit;
    }
    return objectCache_[0].object.copy(out);
  }
  for (const PdfRef& ref : inProgress_)
    if (ref.num == num && ref.gen == gen) return out->initNull();
  if (static_cast<int>(inProgress_.size()) >= kMaxFetchDepth) return out->initNull();
  FetchGuard guard(&inProgress_, num, gen);
  ++objectsParsed_;
  fetchUncached(num, gen, out, recursion);
  // A null is remembered only for a compressed entry; a null from any other entry is looked up
  // anew each time. The entry is read after the fetch because a repair may have changed it.
  if (!out->isNull() || entries_[num].kind == 2) cacheObject(num, gen, out);
  return out;
}

// Drops the last slot and shifts the others back by one. Error objects are not kept, so the next
// fetch tries again.
void XRefTable::cacheObject(int num, int gen, PdfObject* obj) {
  if (obj->isError()) return;
  objectCache_[kObjectCacheSize - 1].object.free();
  for (int k = kObjectCacheSize - 1; k > 0; --k) objectCache_[k] = objectCache_[k - 1];
  // The first slot owns nothing until its copy is made: a copy that throws (memory ran
  // out) leaves an empty slot, not a second owner of the next slot's object.
  objectCache_[0].object.initNull();
  objectCache_[0].number = -1;
  obj->copy(&objectCache_[0].object);
  objectCache_[0].number = num;
  objectCache_[0].generation = gen;
}

bool XRefTable::skim(int num, int gen, const char* const* wanted, int wantedCount,
                     SkimmedEntry* entries) {
  if (!base_ || num < 0 || num >= getEntryCount()) return false;
  const XRefEntry entry = entries_[num];
  if (entry.kind == 2) return skimStored(num, gen, wanted, wantedCount, entries);
  if (entry.kind != 1 || entry.generation != gen || entry.offset < 0) return false;
  const unsigned start = fileStart_ + static_cast<unsigned>(entry.offset);
  // The sum is unsigned, so a result below fileStart_ means that it wrapped around.
  if (start < fileStart_) return false;
  // A window that ends inside the object is read again from the object's start, once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (start >= skimWindowStart_ && start - skimWindowStart_ < skimWindow_.size()) {
      const size_t at = start - skimWindowStart_;
      const SkimResult result = skimDictionary(skimWindow_.data() + at, skimWindow_.size() - at,
                                               num, gen, wanted, wantedCount, entries);
      // With a window from 100000 and an object at 165000, at is 65000 and 536 bytes remain; if
      // those are too few, the window is refilled from 165000. When at is 0 the object already had
      // the whole window, so reading again would not help.
      if (result != SkimResult::truncated || at == 0) return result == SkimResult::answered;
    }
    fillSkimWindow(start);
  }
  // Reached when no bytes could be read at the object's start.
  return false;
}

// A member of an object stream, read from the stream's decoded bytes as fetch reads it
// (the generation is not compared there either), under the same guard against loops.
bool XRefTable::skimStored(int num, int gen, const char* const* wanted, int wantedCount,
                           SkimmedEntry* entries) {
  const XRefEntry entry = entries_[num];
  const int streamNum = entry.offset;
  // For a compressed entry, offset is the number of the containing stream and generation the index
  // in it. That stream must itself be uncompressed, so containers cannot nest.
  if (streamNum < 0 || streamNum >= getEntryCount() || entries_[streamNum].kind != 1) return false;
  for (const PdfRef& ref : inProgress_) {
    if (ref.num == num && ref.gen == gen) return false;
  }
  if (static_cast<int>(inProgress_.size()) >= kMaxFetchDepth) return false;
  // Set before the stream is obtained, because building it may fetch other objects that lead back
  // to this one.
  FetchGuard guard(&inProgress_, num, gen);
  ObjectStream* stream = getObjectStream(streamNum);
  const char* bytes = nullptr;
  size_t length = 0;
  if (!stream || !stream->view(entry.generation, num, &bytes, &length)) return false;
  return skimStoredDictionary(bytes, length, wanted, wantedCount, entries) == SkimResult::answered;
}

void XRefTable::fillSkimWindow(unsigned start) {
  skimWindow_.resize(kSkimWindowBytes);
  skimWindowStart_ = start;
  PdfObject noDict;
  noDict.initNull();
  std::unique_ptr<BaseStream> sub(base_->makeSubStream(start, true, kSkimWindowBytes, &noDict));
  int got = 0;
  if (sub) {
    sub->reset();
    got = sub->readBlock(skimWindow_.data(), static_cast<int>(kSkimWindowBytes));
  }
  // Cut to what was really read, so near the end of the file the skimmer sees no stale bytes. An
  // empty window matches no position.
  skimWindow_.resize(size_t(std::max(got, 0)));
}

PdfObject* XRefTable::fetchUncached(int num, int gen, PdfObject* out, int recursion) {
  // A copy, since a repair or a nested fetch may change entries_. After a repair the call below
  // starts over and reads the new entry.
  const XRefEntry entry = entries_[num];
  if (entry.kind == 1 && entry.generation == gen && entry.offset >= 0) {
    PdfObject noDict;
    noDict.initNull();
    BaseStream* sub =
        base_->makeSubStream(fileStart_ + static_cast<unsigned>(entry.offset), false, 0, &noDict);
    if (!sub) return out->initNull();
    PdfParser parser(this, new PdfLexer(this, sub), true);
    PdfObject n1, n2, keyword;
    parser.parseObject(&n1, true);
    parser.parseObject(&n2, true);
    parser.parseObject(&keyword, true);
    // The bytes at the offset must read "num gen obj" with the very numbers asked for; otherwise
    // the offset is taken as wrong and the object is searched for.
    const bool header = n1.isInt() && n1.getInt() == num && n2.isInt() && n2.getInt() == gen &&
                        keyword.isCmd("obj");
    n1.free();
    n2.free();
    keyword.free();
    if (!header) {
      if (!repairMisplacedObject(num)) return out->initNull();
      return fetchUncached(num, gen, out, recursion);
    }
    const bool plain = !encrypted_ || isPlainObject(num, entry.offset);
    return parser.parseObject(out, false, plain ? nullptr : fileKey_, encryptionAlgorithm_,
                              keyLength_, num, gen, recursion);
  }
  if (entry.kind == 2) {
    const int streamNum = entry.offset;
    if (streamNum < 0 || streamNum >= getEntryCount() || entries_[streamNum].kind != 1) {
      reportError(errSyntaxError, -1, "Invalid object stream");
      return out->initNull();
    }
    return fetchFromObjectStream(streamNum, entry.generation, num, out);
  }
  return out->initNull();
}

// Gives the decoded stream from the cache or builds it; null when it cannot be read. The pointer
// is borrowed and may go stale at the next call, which can evict the stream.
ObjectStream* XRefTable::getObjectStream(int streamNum) {
  auto found = objectStreamIndex_.find(streamNum);
  if (found != objectStreamIndex_.end()) {
    // Splicing moves the node without invalidating iterators, so the index needs no update.
    objectStreams_.splice(objectStreams_.begin(), objectStreams_, found->second);
    return objectStreams_.front().get();
  }
  auto stream = std::make_unique<ObjectStream>(this, streamNum);
  if (!stream->isOk()) return nullptr;
  // Nested fetches during the construction may have changed the cache.
  found = objectStreamIndex_.find(streamNum);
  // A nested fetch has already cached this stream. That one is used and the new one discarded, or
  // the list would hold it twice and the index only once.
  if (found != objectStreamIndex_.end()) return found->second->get();
  objectStreamBytes_ += stream->memoryUse();
  objectStreams_.push_front(std::move(stream));
  objectStreamIndex_[streamNum] = objectStreams_.begin();
  // Evicts from the least recently used end: streams of 30 and 10 MiB exceed the 32 MiB allowed,
  // so the older goes. The size test keeps the stream just added, however large.
  while (objectStreamBytes_ > kObjectStreamCacheBytes && objectStreams_.size() > 1) {
    objectStreamBytes_ -= objectStreams_.back()->memoryUse();
    // The number is read from the stream itself, so the index entry has to go before the stream
    // does.
    objectStreamIndex_.erase(objectStreams_.back()->getStreamNumber());
    objectStreams_.pop_back();
  }
  return objectStreams_.front().get();
}

PdfObject* XRefTable::fetchFromObjectStream(int streamNum, int index, int num, PdfObject* out) {
  ObjectStream* stream = getObjectStream(streamNum);
  if (!stream) return out->initNull();
  return stream->getObject(index, num, out);
}

// The 16 must match the initial value of capacity_, which add trusts when it decides whether to
// grow.
XRefPosSet::XRefPosSet() : positions_(static_cast<int*>(memAllocN(16, sizeof(int)))) {}

XRefPosSet::~XRefPosSet() {
  memFree(positions_);
}

// Binary search for where pos is or belongs. In 100, 300, 500, the value 300 gives 1, and 600
// gives 3, which equals count_ and is no valid index; callers test for that.
int XRefPosSet::find(int pos) const {
  int lo = 0, hi = count_;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (positions_[mid] < pos)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

bool XRefPosSet::contains(int pos) const {
  const int i = find(pos);
  return i < count_ && positions_[i] == pos;
}

void XRefPosSet::add(int pos) {
  const int i = find(pos);
  if (i < count_ && positions_[i] == pos) return;
  if (count_ == capacity_) {
    // Doubling a capacity of 1 << 30 or more would overflow int.
    if (capacity_ > (1 << 30) - 1) {
      fprintf(stderr, "Integer overflow in XRefPosSet::add()\n");
      exit(1);
    }
    int* grown = static_cast<int*>(memReallocN(positions_, capacity_ * 2, sizeof(int)));
    if (!grown) return;
    positions_ = grown;
    capacity_ *= 2;
  }
  // Opens a gap at i to keep the order find depends on: adding 300 to 100, 500 moves 500 up one
  // place. At the end of the list nothing is moved.
  memmove(positions_ + i + 1, positions_ + i, (count_ - i) * sizeof(int));
  positions_[i] = pos;
  ++count_;
}
