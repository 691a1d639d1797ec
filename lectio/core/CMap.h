// CMap: the rule of a composite font that cuts text bytes into character codes
// of one to four bytes and gives each its CID, as a byte-wise lookup tree.
// RecentCMaps: the settings' four most recently used predefined CMaps.
//
// Ownership: reference-counted; a new CMap carries one reference for its
// creator, decRefCount deletes it at zero. Thread: a CMap is built by one thread; once
// built it only answers lookups, and its atomic count lets readers on several threads share
// it through the settings' cache (whose lock guards RecentCMaps).
// Failure: bad entries are reported (Syntax Error) and skipped; a CMap that
// cannot be had is null after a report.
#ifndef LECTIO_CORE_CMAP_H
#define LECTIO_CORE_CMAP_H

#include <array>
#include <atomic>
#include <memory>
#include <vector>

#include "core/CMapTokenizer.h"

class GString;
class PdfObject;
class Stream;

class CMap {
 public:
  // The font's CMap from its Encoding entry: a name through the settings' cache,
  // or an embedded stream. Null (after a report) for anything else.
  static CMap* parse(const GString* collection, PdfObject* encoding);
  // A predefined CMap from the settings' CMap folders, or a built-in identity.
  static CMap* parseFile(const GString* collection, const GString* name);
  static CMap* parseStream(const GString* collection, Stream* stream);

  CMap(const CMap&) = delete;
  CMap& operator=(const CMap&) = delete;

  // The CID of the first code in bytes (len >= 1); code and bytes used come back.
  unsigned getCID(const char* bytes, int len, unsigned* code, int* used) const;

  void incRefCount() { ++refCount_; }
  void decRefCount();

  const GString* getCollection() const { return collection_.get(); }
  const GString* getCMapName() const { return cMapName_.get(); }
  bool match(const GString* collection, const GString* name) const;
  int getWMode() const { return wMode_; }
  bool isIdentity() const { return isIdent_; }

 private:
  struct Cell {
    bool isNode;
    unsigned value;  // the CID, or the index of the next node
  };
  using Node = std::array<Cell, 256>;

  CMap(const GString* collection, const GString* name);
  ~CMap();

  void parseBody(CMapTokenizer::ReadByte readByte, void* data);
  void parseCidChar(CMapTokenizer& tokens);
  void parseCidRange(CMapTokenizer& tokens);
  void useCMap(const GString* name);
  void takeOver(const CMap* other);
  // False when the tree would outgrow its budget.
  bool addCIDs(unsigned start, unsigned end, int bytes, unsigned firstCID);
  bool newNode(unsigned* index);
  void copyTree(unsigned destination, const CMap* source, unsigned from);

  std::unique_ptr<GString> collection_;
  std::unique_ptr<GString> cMapName_;
  bool isIdent_ = false;
  int wMode_ = 0;
  unsigned long long codesWritten_ = 0;  // by this map's own entries, against a bound
  std::vector<Node> nodes_;  // nodes_[0] is the root; empty: no tree
  std::atomic<int> refCount_{1};
};

class RecentCMaps {
 public:
  static constexpr int slotCount = 4;
  RecentCMaps() = default;
  ~RecentCMaps();
  RecentCMaps(const RecentCMaps&) = delete;
  RecentCMaps& operator=(const RecentCMaps&) = delete;

  // The CMap with this collection and name, from the cache or parsed into it;
  // one reference for the caller, null when it cannot be had.
  CMap* get(const GString* collection, const GString* name);

 private:
  std::array<CMap*, slotCount> slots_{};
};

#endif  // LECTIO_CORE_CMAP_H
