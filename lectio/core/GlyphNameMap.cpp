#include "core/GlyphNameMap.h"

#include <cstring>

#include "core/Memory.h"
#include "core/NameHash.h"

GlyphNameMap::GlyphNameMap() : slots_(31, Slot{nullptr, 0, false}) {}

GlyphNameMap::~GlyphNameMap() {
  for (Slot& s : slots_)
    if (s.owned) memFree(const_cast<char*>(s.name));
}

// The slot holding name, or the empty slot where it would go.
size_t GlyphNameMap::probe(const char* name) const {
  size_t i = nameHash(name) % slots_.size();
  while (slots_[i].name && std::strcmp(slots_[i].name, name)) i = (i + 1) % slots_.size();
  return i;
}

void GlyphNameMap::rehash(size_t slots) {
  std::vector<Slot> old(slots, Slot{nullptr, 0, false});
  old.swap(slots_);
  for (const Slot& s : old)
    if (s.name) slots_[probe(s.name)] = s;
}

void GlyphNameMap::reserve(int names) {
  size_t slots = slots_.size();
  while (count_ + names >= static_cast<int>(slots) / 2) slots = 2 * slots + 1;
  if (slots != slots_.size()) rehash(slots);
}

void GlyphNameMap::add(const char* name, int code) {
  put(name, code, true);
}

void GlyphNameMap::addStatic(const char* name, int code) {
  put(name, code, false);
}

void GlyphNameMap::put(const char* name, int code, bool copy) {
  // The count grows on every add, also for a name already present, so the
  // table keeps at least half its slots empty and probes always end.
  if (count_ >= static_cast<int>(slots_.size()) / 2) rehash(2 * slots_.size() + 1);
  Slot& slot = slots_[probe(name)];
  if (!slot.name) {
    slot.name = copy ? copyCString(name) : name;
    if (!slot.name) return;
    slot.owned = copy;
  }
  slot.code = code;
  ++count_;
}

int GlyphNameMap::lookup(const char* name) const {
  const Slot& slot = slots_[probe(name)];
  return slot.name ? slot.code : 0;
}
