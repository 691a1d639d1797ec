// Hash table keyed by byte strings, with pointer or int values. Values are never
// freed by the table; keys are when the table owns them.
//
// Adding a key twice keeps both entries and lookups find the newer one.
// Thread: one thread at a time; the table must not change during an iteration.
#ifndef LECTIO_CORE_GHASHTABLE_H
#define LECTIO_CORE_GHASHTABLE_H

class GString;

struct GHashIterator;

class GHashTable {
 public:
  // ownsKeys: the table deletes keys it drops, replaces or still holds at the end.
  explicit GHashTable(bool ownsKeys = false);
  ~GHashTable();
  GHashTable(const GHashTable&) = delete;
  GHashTable& operator=(const GHashTable&) = delete;

  // The table takes the key.
  void add(GString* key, void* value);
  void addInt(GString* key, int value);
  // Sets the value of an existing equal key (deleting the passed key when the
  // table owns keys) or adds the pair.
  void replaceInt(GString* key, int value);

  void* lookup(const GString* key) const;
  void* lookup(const char* key) const;
  int lookupInt(const GString* key) const;
  int lookupInt(const char* key) const;

  // Removes the newest entry of the key and gives its value (null or 0 when absent).
  void* remove(const GString* key);
  int removeInt(const GString* key);
  int removeInt(const char* key);

  int getLength() const { return entryCount_; }
  int getBucketCount() const { return bucketCount_; }

  // Iteration in bucket and chain order. getNext frees the iterator and nulls the
  // pointer when it runs out; endIteration does so early.
  void startIteration(GHashIterator** iter) const;
  bool getNext(GHashIterator** iter, GString** key, void** value) const;
  bool getNext(GHashIterator** iter, GString** key, int* value) const;
  void endIteration(GHashIterator** iter) const;

 private:
  struct Entry;
  friend struct GHashIterator;

  Entry* find(const char* bytes, int length, int* bucket) const;
  Entry* findAndUnlink(const char* bytes, int length);
  void insert(GString* key, Entry* entry);
  void growIfFull();
  Entry* advance(GHashIterator* iter) const;
  // The iteration's next entry; null, with the iterator freed, at its end.
  const Entry* nextEntry(GHashIterator** iter) const;

  bool ownsKeys_;
  int bucketCount_ = 7;
  int entryCount_ = 0;
  Entry** buckets_;
};

#endif  // LECTIO_CORE_GHASHTABLE_H
