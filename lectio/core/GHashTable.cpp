/*
 * Implements a chained hash table whose entries hold either a pointer or an int, with nothing
 * recording which. A key's bucket comes from nameHash over its bytes, so those bytes must not
 * change while the key is stored. insert puts new entries at the head of their chain, and find and
 * findAndUnlink stop at the first match, which makes the newest of several equal keys the visible
 * one. growIfFull keeps that order when it moves entries into a larger bucket array.
 */
#include "core/GHashTable.h"

#include <cstring>
#include <vector>

#include "core/GString.h"
#include "core/NameHash.h"

// Only the caller knows which union member was stored: entries made by add are read as pointers,
// those made by addInt or replaceInt as ints.
struct GHashTable::Entry {
  GString* key;
  union {
    void* p;
    int i;
  } value;
  Entry* next;
};

// Bucket -1 with no entry means "before the first", so the first advance begins at bucket 0.
struct GHashIterator {
  int bucket = -1;
  GHashTable::Entry* entry = nullptr;
};

namespace {

// Lengths are compared first, so keys with embedded NUL bytes work and memcmp stays within both
// strings.
bool sameKey(const GString* key, const char* bytes, int length) {
  return key->length() == length && !std::memcmp(key->cstr(), bytes, static_cast<size_t>(length));
}

}  // namespace

// The 7 has to match the initial bucketCount_ in the class. The trailing () sets every chain head
// to null.
GHashTable::GHashTable(bool ownsKeys) : ownsKeys_(ownsKeys), buckets_(new Entry*[7]()) {}

GHashTable::~GHashTable() {
  for (int b = 0; b < bucketCount_; ++b) {
    for (Entry* e = buckets_[b]; e;) {
      Entry* next = e->next;
      if (ownsKeys_) delete e->key;
      delete e;
      e = next;
    }
  }
  delete[] buckets_;
}

GHashTable::Entry* GHashTable::find(const char* bytes, int length, int* bucket) const {
  *bucket = static_cast<int>(nameHash(bytes, length) % static_cast<unsigned>(bucketCount_));
  for (Entry* e = buckets_[*bucket]; e; e = e->next)
    if (sameKey(e->key, bytes, length)) return e;
  return nullptr;
}

void GHashTable::growIfFull() {
  // Grows once there are as many entries as buckets: the eighth insertion takes 7 buckets to 15,
  // and the sixteenth takes 15 to 31.
  if (entryCount_ < bucketCount_) return;
  const int oldCount = bucketCount_;
  Entry** old = buckets_;
  bucketCount_ = 2 * oldCount + 1;
  buckets_ = new Entry*[static_cast<size_t>(bucketCount_)]();
  // Appending at each new chain's tail keeps equal keys newest first.
  std::vector<Entry**> tails(static_cast<size_t>(bucketCount_));
  for (int b = 0; b < bucketCount_; ++b) tails[static_cast<size_t>(b)] = &buckets_[b];
  for (int b = 0; b < oldCount; ++b) {
    for (Entry* e = old[b]; e;) {
      // Saved first because the entry itself is relinked into its new chain, which overwrites
      // next. No entry is copied; only the old array is freed.
      Entry* next = e->next;
      const unsigned h =
          nameHash(e->key->cstr(), e->key->length()) % static_cast<unsigned>(bucketCount_);
      e->next = nullptr;
      *tails[h] = e;
      tails[h] = &e->next;
      e = next;
    }
  }
  delete[] old;
}

void GHashTable::insert(GString* key, Entry* entry) {
  // Has to run before the bucket is computed, since growing changes bucketCount_ and with it the
  // remainder.
  growIfFull();
  entry->key = key;
  const unsigned h = nameHash(key->cstr(), key->length()) % static_cast<unsigned>(bucketCount_);
  entry->next = buckets_[h];
  buckets_[h] = entry;
  ++entryCount_;
}

void GHashTable::add(GString* key, void* value) {
  Entry* e = new Entry;
  e->value.p = value;
  insert(key, e);
}

void GHashTable::addInt(GString* key, int value) {
  Entry* e = new Entry;
  e->value.p = nullptr;
  e->value.i = value;
  insert(key, e);
}

void GHashTable::replaceInt(GString* key, int value) {
  int bucket;
  // With duplicates only the newest entry changes. The stored key stays in place, which is why the
  // passed one is dropped.
  if (Entry* e = find(key->cstr(), key->length(), &bucket)) {
    e->value.i = value;
    if (ownsKeys_) delete key;
    return;
  }
  addInt(key, value);
}

// Null means either an absent key or a stored null; likewise the int lookups give 0 for both.
void* GHashTable::lookup(const GString* key) const {
  int bucket;
  const Entry* e = find(key->cstr(), key->length(), &bucket);
  return e ? e->value.p : nullptr;
}

void* GHashTable::lookup(const char* key) const {
  int bucket;
  const Entry* e = find(key, static_cast<int>(std::strlen(key)), &bucket);
  return e ? e->value.p : nullptr;
}

int GHashTable::lookupInt(const GString* key) const {
  int bucket;
  const Entry* e = find(key->cstr(), key->length(), &bucket);
  return e ? e->value.i : 0;
}

int GHashTable::lookupInt(const char* key) const {
  int bucket;
  const Entry* e = find(key, static_cast<int>(std::strlen(key)), &bucket);
  return e ? e->value.i : 0;
}

GHashTable::Entry* GHashTable::findAndUnlink(const char* bytes, int length) {
  const unsigned h = nameHash(bytes, length) % static_cast<unsigned>(bucketCount_);
  // link points at the pointer that leads to the entry, so the chain head and a middle link are
  // rewritten the same way.
  for (Entry** link = &buckets_[h]; *link; link = &(*link)->next) {
    Entry* e = *link;
    if (sameKey(e->key, bytes, length)) {
      *link = e->next;
      --entryCount_;
      if (ownsKeys_) delete e->key;
      // The entry is out of the chain but still allocated; the caller reads its value and deletes
      // it. After adding a key with 1 and then 2, removeInt gives 2 and a later lookupInt finds 1.
      return e;
    }
  }
  return nullptr;
}

void* GHashTable::remove(const GString* key) {
  Entry* e = findAndUnlink(key->cstr(), key->length());
  if (!e) return nullptr;
  void* value = e->value.p;
  delete e;
  return value;
}

int GHashTable::removeInt(const GString* key) {
  Entry* e = findAndUnlink(key->cstr(), key->length());
  if (!e) return 0;
  const int value = e->value.i;
  delete e;
  return value;
}

int GHashTable::removeInt(const char* key) {
  Entry* e = findAndUnlink(key, static_cast<int>(std::strlen(key)));
  if (!e) return 0;
  const int value = e->value.i;
  delete e;
  return value;
}

void GHashTable::startIteration(GHashIterator** iter) const {
  *iter = new GHashIterator;
}

GHashTable::Entry* GHashTable::advance(GHashIterator* iter) const {
  // Steps along the current chain first, then skips empty buckets. The iterator keeps a raw entry
  // pointer and a bucket number, so a removal or a growth in between would invalidate it.
  if (iter->entry) iter->entry = iter->entry->next;
  while (!iter->entry) {
    if (++iter->bucket >= bucketCount_) return nullptr;
    iter->entry = buckets_[iter->bucket];
  }
  return iter->entry;
}

const GHashTable::Entry* GHashTable::nextEntry(GHashIterator** iter) const {
  // A finished iteration has a null iterator, so calling getNext again just answers false.
  if (!*iter) return nullptr;
  const Entry* e = advance(*iter);
  if (!e) endIteration(iter);
  return e;
}

bool GHashTable::getNext(GHashIterator** iter, GString** key, void** value) const {
  const Entry* e = nextEntry(iter);
  if (!e) return false;
  *key = e->key;
  *value = e->value.p;
  return true;
}

bool GHashTable::getNext(GHashIterator** iter, GString** key, int* value) const {
  const Entry* e = nextEntry(iter);
  if (!e) return false;
  *key = e->key;
  *value = e->value.i;
  return true;
}

void GHashTable::endIteration(GHashIterator** iter) const {
  delete *iter;
  *iter = nullptr;
}
