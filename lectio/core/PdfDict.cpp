/*
 * Keeps name/value entries in one insertion-ordered array and finds them by key through hash
 * buckets whose chains run through that same array. add looks for the key first, grows both blocks
 * when the entries are full, then appends and links the new entry. Since the chains hold pointers
 * into the entry array, grow rebuilds them whenever that array may have moved.
 */
#include "core/PdfDict.h"

#include <cstring>

#include "core/Memory.h"
#include "core/NameHash.h"

PdfDict::PdfDict(XRefTable* xref) : xref_(xref) {
  entries_ = static_cast<Entry*>(memAllocN(8, static_cast<int>(sizeof(Entry))));
  buckets_ = static_cast<Entry**>(memAllocN(15, static_cast<int>(sizeof(Entry*))));
  // capacity_ stays 0 unless both blocks were obtained. find then reports every key as absent and
  // grow refuses, so no bucket is touched.
  if (entries_ && buckets_) {
    capacity_ = 8;
    std::memset(buckets_, 0, 15 * sizeof(Entry*));
  }
}

PdfDict::~PdfDict() {
  for (int i = 0; i < count_; ++i) {
    memFree(entries_[i].key);
    entries_[i].value.free();
  }
  memFree(entries_);
  memFree(buckets_);
}

const PdfDict::Entry* PdfDict::find(const char* key) const {
  if (capacity_ == 0) return nullptr;
  for (const Entry* e = buckets_[nameHash(key) % static_cast<unsigned>(bucketCount())]; e;
       e = e->chainNext) {
    if (!std::strcmp(e->key, key)) return e;
  }
  return nullptr;
}

void PdfDict::link(Entry* entry) {
  Entry*& head = buckets_[nameHash(entry->key) % static_cast<unsigned>(bucketCount())];
  entry->chainNext = head;
  head = entry;
}

bool PdfDict::grow() {
  // The limit keeps the bucket count within int: 2^28 entries grow to 2^29, with 2^30 - 1 buckets.
  if (capacity_ == 0 || capacity_ > (1 << 28)) return false;
  const int newCapacity = 2 * capacity_;
  Entry* grownEntries =
      static_cast<Entry*>(memReallocN(entries_, newCapacity, static_cast<int>(sizeof(Entry))));
  if (!grownEntries) return false;
  entries_ = grownEntries;
  Entry** grownBuckets = static_cast<Entry**>(
      memReallocN(buckets_, 2 * newCapacity - 1, static_cast<int>(sizeof(Entry*))));
  if (!grownBuckets) {
    // The larger entry array is harmless; the chains still point into it.
    for (int i = 0; i < bucketCount(); ++i) buckets_[i] = nullptr;
    for (int i = 0; i < count_; ++i) link(&entries_[i]);
    return false;
  }
  buckets_ = grownBuckets;
  capacity_ = newCapacity;
  // The first growth takes the bucket count from 15 to 31, so a key's bucket can change and every
  // entry must be linked again.
  std::memset(buckets_, 0, static_cast<size_t>(bucketCount()) * sizeof(Entry*));
  for (int i = 0; i < count_; ++i) link(&entries_[i]);
  return true;
}

void PdfDict::add(char* key, PdfObject* value) {
  if (!key) {
    // The key's copy was refused by the allocator, which reported it.
    value->free();
    return;
  }
  // Only the value is replaced; the entry keeps its own key and its place in the chain.
  if (Entry* existing = const_cast<Entry*>(find(key))) {
    existing->value.free();
    existing->value = *value;
    memFree(key);
    return;
  }
  if (count_ == capacity_ && !grow()) {
    // Refused growth was reported by the allocator; the entry is dropped.
    memFree(key);
    value->free();
    return;
  }
  Entry* entry = &entries_[count_++];
  entry->key = key;
  entry->value = *value;
  link(entry);
}

PdfObject* PdfDict::lookup(const char* key, PdfObject* out, int recursion) const {
  const Entry* e = find(key);
  return e ? e->value.fetch(xref_, out, recursion) : out->initNull();
}

PdfObject* PdfDict::lookupRaw(const char* key, PdfObject* out) const {
  const Entry* e = find(key);
  return e ? e->value.copy(out) : out->initNull();
}

char* PdfDict::getKey(int index) const {
  return entries_[index].key;
}

PdfObject* PdfDict::getValue(int index, PdfObject* out) const {
  return entries_[index].value.fetch(xref_, out, 0);
}

PdfObject* PdfDict::getValueRaw(int index, PdfObject* out) const {
  return entries_[index].value.copy(out);
}

bool PdfDict::is(const char* type) const {
  const Entry* e = find("Type");
  return e && e->value.isName(type);
}
