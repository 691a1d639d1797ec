// ToUnicodeMap: character codes (or CIDs) of a font to one or more Unicode code
// points, reference-counted. RecentToUnicodeMaps: a small most-recently-used list
// of named maps, as the reader settings keep them.
//
// Ownership: a new map carries one reference for its creator; decRefCount deletes
// it at zero. Thread: a map is built and changed by one thread; a map the settings' cache
// shares (under the settings' lock, which guards RecentToUnicodeMaps) is only read, and its
// atomic count lets readers on several threads hold it. Failure: bad entries are
// reported (Syntax Warning/Error) and skipped; a text that adds nothing gives null.
#ifndef LECTIO_CORE_TOUNICODEMAP_H
#define LECTIO_CORE_TOUNICODEMAP_H

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/CMapTokenizer.h"

class GString;

class ToUnicodeMap {
 public:
  static constexpr int maxUnits = 8;

  static ToUnicodeMap* makeIdentity();
  static ToUnicodeMap* make8Bit(const unsigned* codePoints256);
  // A ToUnicode CMap text; codeBits 8 or 16 bound the codes accepted without a
  // warning. Null when the text adds no entry.
  static ToUnicodeMap* parseCMap(const GString* text, int codeBits);
  // A copy of the reader front's table of the collection; null when it has none.
  static ToUnicodeMap* fromCollection(const GString* collection);
  // A unicodeToUnicode file (hex code, then up to 8 hex code points, a line
  // each); null when it does not open.
  static ToUnicodeMap* parseRemapFile(const GString* fileName);

  ToUnicodeMap(const ToUnicodeMap&) = delete;
  ToUnicodeMap& operator=(const ToUnicodeMap&) = delete;

  // Code points written to out (at most outSize), 0 when the code has none.
  int mapToUnicode(unsigned code, unsigned* out, int outSize) const;
  // Replaces the entry of a code below getLength(); no effect on the identity.
  void setMapping(unsigned code, const unsigned* units, int count);
  // Adds the entries of another ToUnicode CMap text.
  void mergeCMap(const GString* text, int codeBits);

  void incRefCount() { ++refCount_; }
  void decRefCount();

  // Null for maps made from a stream, a table or as the identity.
  const GString* getSourceName() const { return sourceName_.get(); }
  unsigned getLength() const { return static_cast<unsigned>(map_.size()); }
  bool isIdentity() const { return identity_; }

 private:
  ToUnicodeMap();
  ~ToUnicodeMap();

  // Reads CMap text from the byte source into this map; true when an entry was
  // passed on. depth counts the usecmap files being read.
  bool parseBody(CMapTokenizer::ReadByte readByte, void* data, int codeBits, int depth);
  bool parseUseCMap(const char* name, int codeBits, int depth);
  void parseBfChar(CMapTokenizer& tokens, unsigned maxCode);
  void parseBfRange(CMapTokenizer& tokens, unsigned maxCode);
  void parseCidChar(CMapTokenizer& tokens, unsigned maxCode);
  void parseCidRange(CMapTokenizer& tokens, unsigned maxCode);
  // Counts a range entry's codes against the map's bound; false (reported once) past it.
  bool spendRangeCodes(unsigned low, unsigned high);
  void addMapping(unsigned code, const char* hex, int hexLength, unsigned offset);
  void addMappingValue(unsigned code, unsigned value);
  bool growFor(unsigned code);
  // Keeps the first code points given for a code: later ones for it are dropped.
  void addMulti(unsigned code, const unsigned* units, int count);
  void readRemapLines(FILE* file, const GString* fileName, std::vector<unsigned>* table);

  std::unique_ptr<GString> sourceName_;
  // Where a code's several code points lie in multiUnits_.
  struct MultiSpan {
    uint32_t start;
    int count;
  };

  std::vector<unsigned> map_;
  // Codes that map to several code points (their map_ entry is 0): one span per
  // code, so that repeated entries cost nothing and a lookup is one hash probe.
  std::unordered_map<unsigned, MultiSpan> multi_;
  std::vector<unsigned> multiUnits_;
  bool identity_ = false;
  std::atomic<int> refCount_{1};
  bool filled_ = false;  // an entry was passed on by the current parse
  unsigned long long rangeCodesSpent_ = 0;
};

class RecentToUnicodeMaps {
 public:
  explicit RecentToUnicodeMaps(int slots) : slots_(static_cast<size_t>(slots), nullptr) {}
  ~RecentToUnicodeMaps();
  RecentToUnicodeMaps(const RecentToUnicodeMaps&) = delete;
  RecentToUnicodeMaps& operator=(const RecentToUnicodeMaps&) = delete;

  // The map whose source name equals name, moved to the front, with a reference
  // for the caller; null when absent.
  ToUnicodeMap* get(const GString* name);
  // Puts the map in front (taking a reference); the last one drops out.
  void add(ToUnicodeMap* map);

 private:
  std::vector<ToUnicodeMap*> slots_;
};

#endif  // LECTIO_CORE_TOUNICODEMAP_H
