// Cross-reference table of one open PDF file: maps object numbers to where each
// object lives, reads classic tables, xref streams and hybrid files along the
// Prev/XRefStm chain, parses object streams, caches recent objects, rebuilds
// the table of a damaged file by scanning it, and keeps the decryption data.
//
// Ownership: owned by its document; the base stream is borrowed and must outlive
// the table. Objects handed out are the caller's. Thread: one thread at a time
// (the caches change on every fetch). Failure: isOk() false with error code 3
// when no table could be built; fetches that fail give null; an object missing
// from the offset its section gives is reported and the file is scanned once to
// find it (the table is kept where the scan finds nothing); loops in the file
// (a Length that refers to its own object, an object stream holding its own
// length, Prev chains) end with null, never with unbounded recursion.
#ifndef LECTIO_CORE_XREFTABLE_H
#define LECTIO_CORE_XREFTABLE_H

#include <cstddef>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/Decrypt.h"
#include "core/DictionarySkim.h"
#include "core/PdfObject.h"

class BaseStream;
class ObjectStream;
class XRefPosSet;

struct XRefEntry {
  int offset;      // byte offset, or the object stream number of a compressed object; -1 undefined
  int generation;  // or the index inside the object stream
  int kind;        // 0 free, 1 uncompressed, 2 compressed
};

class XRefTable {
 public:
  static constexpr int kObjectCacheSize = 16;
  // Object streams are kept as their decoded bytes and the index of their
  // objects; each fetch parses only the object asked for. The streams kept, most
  // recently used first, hold at most this many bytes together (the one stream
  // just read is kept whatever its size), so passes over a large file read each
  // stream once while memory stays bounded: at most this plus one stream's
  // ObjectStream::kMaxDecodedBytes (96 MiB together) and the streams' object offsets.
  static constexpr std::size_t kObjectStreamCacheBytes = 32u << 20;
  // Nested fetches (a stream Length inside a stream Length ...) beyond this give null.
  static constexpr int kMaxFetchDepth = 64;
  // Object numbers above this are refused (sections) or skipped (repair): the
  // entries are one array, so this bounds its memory whatever the file claims.
  static constexpr int kMaxObjectNumber = 8388607;

  // An empty table that resolves nothing (for objects built outside a file).
  XRefTable();
  // Builds the table of base; repair: scan the whole file instead of reading
  // the cross-reference sections.
  XRefTable(BaseStream* base, bool repair);
  ~XRefTable();
  XRefTable(const XRefTable&) = delete;
  XRefTable& operator=(const XRefTable&) = delete;

  // The object num/gen, or null. recursion: the parser depth of its contents. Returns out.
  PdfObject* fetch(int num, int gen, PdfObject* out, int recursion = 0);
  // What fetch would give for the wanted keys of object num/gen, read quickly from the
  // file's bytes or an object stream's decoded bytes (DictionarySkim.h), without parsing
  // the object: true with entries filled when the object is written plainly, else false
  // (fetch it). The file is read kSkimWindowBytes at a time, so a walk over neighbouring
  // objects reads it in few reads.
  bool skim(int num, int gen, const char* const* wanted, int wantedCount, SkimmedEntry* entries);
  static constexpr std::size_t kSkimWindowBytes = 64u << 10;
  // The trailer's "Info", fetched. Returns out.
  PdfObject* getDocInfo(PdfObject* out);

  bool okToPrint(bool ignoreOwnerPassword = false) const;
  bool okToChange(bool ignoreOwnerPassword = false) const;
  bool okToCopy(bool ignoreOwnerPassword = false) const;

  void setEncryption(int permissions, bool ownerPasswordOk, const unsigned char* key, int keyLength,
                     int version, CipherKind cipher);
  bool getEncryption(int* permissions, bool* ownerPasswordOk, int* keyLength, int* version,
                     CipherKind* cipher) const;

  // The first "endstream" found by the repair at or after pos.
  bool getStreamEnd(int pos, int* end) const;
  // The first "endstream" keyword anywhere in the file at or after pos, for a stream
  // whose stated length is unusable; the file is scanned for them once, on first use.
  bool findEndstreamKeyword(int pos, int* end);

  bool isOk() const { return ok_; }
  int getErrorCode() const { return errorCode_; }
  bool isEncrypted() const { return encrypted_; }
  // False when the encryption dictionary leaves the metadata streams unencrypted.
  bool encryptsMetadata() const { return encryptMetadata_; }
  int getEntryCount() const { return static_cast<int>(entries_.size()); }
  // Null outside 0..getEntryCount()-1.
  const XRefEntry* getEntry(int num) const;
  int getLastObjectNumber() const { return lastObjectNumber_; }
  // Objects parsed so far (fetches the object cache did not answer): tests bound work by it.
  long long getObjectsParsed() const { return objectsParsed_; }
  int getRootNumber() const { return rootNumber_; }
  int getRootGeneration() const { return rootGeneration_; }
  // Borrowed; none until a trailer was read.
  PdfObject* getTrailerDict() { return &trailerDict_; }
  int getLastXRefPosition() const { return lastXRefPosition_; }

 private:
  friend class ObjectStream;
  struct CachedObject {
    int number = -1;
    int generation = 0;
    PdfObject object;
  };

  // Reading (XRefTable.cpp, XRefSections.cpp).
  int findStartXRef();
  bool readXRef(int* pos, XRefPosSet* seen, bool hybrid);
  bool readClassicTable(int* pos, XRefPosSet* seen);
  bool readClassicSubsection(int first, int count);
  int readStandardEntries(int* first, int count);
  bool storeClassicEntry(int* first, int i, long long offset, long long generation, int kindByte);
  bool readXRefStream(PdfObject* stream, int* pos);
  bool readXRefStreamSection(Stream* data, int first, int count, const int* widths);
  bool growEntries(long long need);
  void takeTrailer(PdfObject* dict);
  static bool withinObjectLimit(long long count);

  // Repair (XRefRepair.cpp).
  bool constructXRef();
  void scanLineStart(const char* p, const char* end, int pos, int* lastSeen);
  void readRepairTrailer(int pos);
  bool finishRepairScan(std::vector<int> streamObjects, const std::vector<int>& catalogCandidates);
  void repairEntry(int num, int offset, int generation, int kind);
  void scanObjectStream(int num, bool objectStreamsOnly);
  bool findCatalog(const std::vector<int>& candidates);
  bool repairMisplacedObject(int num);

  // Fetching.
  bool skimStored(int num, int gen, const char* const* wanted, int wantedCount,
                  SkimmedEntry* entries);
  void fillSkimWindow(unsigned start);
  PdfObject* fetchUncached(int num, int gen, PdfObject* out, int recursion);
  PdfObject* fetchFromObjectStream(int streamNum, int index, int num, PdfObject* out);
  ObjectStream* getObjectStream(int streamNum);
  void cacheObject(int num, int gen, PdfObject* obj);
  bool isPlainObject(int num, int offset) const;

  BaseStream* base_ = nullptr;
  unsigned fileStart_ = 0;
  std::vector<char> skimWindow_;  // the file's bytes from skimWindowStart_
  unsigned skimWindowStart_ = 0;
  std::vector<XRefEntry> entries_;
  int lastObjectNumber_ = -1;
  long long objectsParsed_ = 0;
  int rootNumber_ = -1;
  int rootGeneration_ = 0;
  bool ok_ = true;
  int errorCode_ = 0;
  PdfObject trailerDict_;
  int lastXRefPosition_ = 0;
  std::vector<int> streamEnds_;
  // Every "endstream" keyword of the file, once findEndstreamKeyword has scanned it.
  std::vector<int> endstreamKeywords_;
  bool keywordsScanned_ = false;
  // Set once the file was scanned; it is never scanned twice.
  bool scanned_ = false;
  // The stream objects the scan found: object streams are read again once the
  // file key is known, since they could not be decrypted before.
  std::vector<int> scannedStreams_;

  using ObjectStreamList = std::list<std::unique_ptr<ObjectStream>>;
  void dropObjectStreams();
  ObjectStreamList objectStreams_;
  std::unordered_map<int, ObjectStreamList::iterator> objectStreamIndex_;
  std::size_t objectStreamBytes_ = 0;

  bool encrypted_ = false;
  int permissionFlags_ = 0xfffc;
  bool ownerPasswordOk_ = false;
  unsigned char fileKey_[32] = {};
  int keyLength_ = 0;
  int encryptionVersion_ = 0;
  CipherKind encryptionAlgorithm_ = cipherRC4;
  bool encryptMetadata_ = true;
  // Stored unencrypted, so never decrypted when fetched: the encryption dictionary (by
  // number) and the xref streams (by where they lie: a later update may give an xref
  // stream's number to an ordinary, encrypted object).
  std::vector<int> plainObjects_;
  std::vector<int> plainStreamOffsets_;

  CachedObject objectCache_[kObjectCacheSize];
  // Objects being fetched right now, innermost last: a fetch of one of them again
  // is a loop in the file and gives null.
  std::vector<PdfRef> inProgress_;
};

// Positions of cross-reference sections already read, kept sorted.
class XRefPosSet {
 public:
  XRefPosSet();
  ~XRefPosSet();
  XRefPosSet(const XRefPosSet&) = delete;
  XRefPosSet& operator=(const XRefPosSet&) = delete;

  void add(int pos);
  bool contains(int pos) const;

 private:
  int find(int pos) const;  // index of the first element >= pos
  int* positions_;
  int count_ = 0;
  int capacity_ = 16;
};

// One object stream: its decoded bytes and where each object starts in them.
// Objects are parsed when asked for. The decoded bytes are read up to
// kMaxDecodedBytes, or as far as they inflate; objects past that are null, and so
// is an object whose header entry is damaged (the others are still read).
class ObjectStream {
 public:
  static constexpr std::size_t kMaxDecodedBytes = 64u << 20;

  // xref is borrowed and must outlive the stream.
  ObjectStream(XRefTable* xref, int streamNumber);
  ~ObjectStream();
  ObjectStream(const ObjectStream&) = delete;
  ObjectStream& operator=(const ObjectStream&) = delete;

  bool isOk() const { return ok_; }
  int getStreamNumber() const { return streamNumber_; }
  // The object at index when its recorded number is num, else null. Returns out.
  PdfObject* getObject(int index, int num, PdfObject* out) const;
  // The bytes getObject parses for the same arguments (borrowed, valid while the stream
  // lives); false when it would give null without parsing.
  bool view(int index, int num, const char** bytes, std::size_t* length) const;
  // Bytes held: the decoded data and the index.
  std::size_t memoryUse() const;

 private:
  bool parse(PdfObject* streamObject);
  bool readHeader(int count, unsigned first);

  XRefTable* xref_;
  int streamNumber_;
  std::vector<char> data_;
  std::vector<int> objectNumbers_;
  std::vector<unsigned> starts_;  // into data_, in the header's order
  std::vector<unsigned> ends_;    // where the header's next usable entry starts
  bool ok_ = false;
};

#endif  // LECTIO_CORE_XREFTABLE_H
