/*
 * Builds code-to-Unicode maps from CMap text, plain tables or the identity, answers lookups, and
 * keeps recently used named maps. A lookup tries map_ first; a zero there sends it to multi_,
 * whose span points into multiUnits_. The recent list holds one reference per filled slot and
 * finds maps by source name, which fromCollection sets here.
 */
#include "core/ToUnicodeMap.h"

#include <algorithm>
#include <cstring>

#include "core/ErrorReport.h"
#include "core/GString.h"
#include "core/GStringText_p.h"
#include "core/CidToUnicodeTables.h"

namespace {

struct TextSource {
  const GString* text;
  int pos;
};

int readText(void* data) {
  TextSource* source = static_cast<TextSource*>(data);
  if (source->pos >= source->text->length()) return -1;
  // The cast keeps bytes from 0x80 up non-negative, so that none is mistaken for the -1 that marks
  // the end.
  return static_cast<unsigned char>(source->text->byteAt(source->pos++));
}

}  // namespace

ToUnicodeMap::ToUnicodeMap() = default;
ToUnicodeMap::~ToUnicodeMap() = default;

ToUnicodeMap* ToUnicodeMap::makeIdentity() {
  ToUnicodeMap* map = new ToUnicodeMap;
  map->identity_ = true;
  return map;
}

ToUnicodeMap* ToUnicodeMap::make8Bit(const unsigned* codePoints256) {
  ToUnicodeMap* map = new ToUnicodeMap;
  map->map_.assign(codePoints256, codePoints256 + 256);
  return map;
}

ToUnicodeMap* ToUnicodeMap::parseCMap(const GString* text, int codeBits) {
  ToUnicodeMap* map = new ToUnicodeMap;
  map->map_.assign(256, 0);
  TextSource source{text, 0};
  if (!map->parseBody(readText, &source, codeBits, 0)) {
    // Nobody else holds the new map yet, so it is deleted without going through the count.
    delete map;
    return nullptr;
  }
  return map;
}

void ToUnicodeMap::mergeCMap(const GString* text, int codeBits) {
  TextSource source{text, 0};
  parseBody(readText, &source, codeBits, 0);
}

ToUnicodeMap* ToUnicodeMap::fromCollection(const GString* collection) {
  const unsigned* table = nullptr;
  int count = 0;
  if (!FindCidToUnicodeTable(textOf(collection), &table, &count)) return nullptr;
  ToUnicodeMap* map = new ToUnicodeMap;
  map->sourceName_.reset(collection->copy());
  map->map_.assign(table, table + count);
  return map;
}

int ToUnicodeMap::mapToUnicode(unsigned code, unsigned* out, int outSize) const {
  if (identity_) {
    if (outSize < 1) return 0;
    out[0] = code;
    return 1;
  }
  if (code >= map_.size() || outSize < 1) return 0;
  if (map_[code]) {
    out[0] = map_[code];
    return 1;
  }
  const auto it = multi_.find(code);
  if (it == multi_.end()) return 0;
  const int n = std::min(outSize, it->second.count);
  std::copy_n(multiUnits_.begin() + it->second.start, n, out);
  return n;
}

void ToUnicodeMap::setMapping(unsigned code, const unsigned* units, int count) {
  if (identity_ || code >= map_.size() || count < 1) return;
  if (count == 1) {
    map_[code] = units[0];
    return;
  }
  // The direct entry must be zero, or mapToUnicode would return it and never look at the span.
  map_[code] = 0;
  count = std::min(count, maxUnits);
  const auto it = multi_.find(code);
  // A span that is long enough is overwritten in place: 2 units replace 3 and the count shrinks to
  // 2. Otherwise the old span is erased first, because addMulti keeps an existing entry.
  if (it != multi_.end() && it->second.count >= count) {
    std::copy_n(units, count, multiUnits_.begin() + it->second.start);
    it->second.count = count;
    return;
  }
  multi_.erase(code);
  addMulti(code, units, count);
}

void ToUnicodeMap::decRefCount() {
  // The decrement and the test are one atomic step, so just one thread sees zero and deletes.
  if (--refCount_ == 0) delete this;
}

RecentToUnicodeMaps::~RecentToUnicodeMaps() {
  for (ToUnicodeMap* map : slots_)
    if (map) map->decRefCount();
}

ToUnicodeMap* RecentToUnicodeMaps::get(const GString* name) {
  for (size_t i = 0; i < slots_.size(); ++i) {
    ToUnicodeMap* map = slots_[i];
    if (!map || !map->getSourceName() || map->getSourceName()->compare(name) != 0) continue;
    // Moves slot i to the front and shifts those before it back by one: A B C D with i = 2 becomes
    // C A B D.
    std::rotate(slots_.begin(), slots_.begin() + static_cast<long>(i),
                slots_.begin() + static_cast<long>(i) + 1);
    map->incRefCount();
    return map;
  }
  return nullptr;
}

void RecentToUnicodeMaps::add(ToUnicodeMap* map) {
  if (slots_.empty()) return;
  if (slots_.back()) slots_.back()->decRefCount();
  // Rotating right brings the released last slot to the front, where the new map overwrites it: A
  // B C becomes C A B, then N A B.
  std::rotate(slots_.rbegin(), slots_.rbegin() + 1, slots_.rend());
  slots_[0] = map;
  map->incRefCount();
}
