// Growable array of untyped pointers; the items are never freed by the list.
// Indexes are not tested: callers keep them within 0..count-1.
// Failure: a growth the heap refuses drops the new items (reported by the
// allocator). Thread: one thread at a time.
#ifndef LECTIO_CORE_GPTRLIST_H
#define LECTIO_CORE_GPTRLIST_H

class GPtrList {
 public:
  // increment 0 doubles the capacity on each growth.
  explicit GPtrList(int capacity = 8, int increment = 0);
  ~GPtrList();
  GPtrList(const GPtrList&) = delete;
  GPtrList& operator=(const GPtrList&) = delete;

  void append(void* item);
  void appendAll(const GPtrList* other);
  // Shifts the following items down and gives the removed one.
  void* removeAt(int i);
  void* get(int i) const { return items_[i]; }
  int count() const { return count_; }
  int capacity() const { return capacity_; }

 private:
  bool growTo(int needed);
  int step() const { return increment_ > 0 ? increment_ : capacity_; }

  void** items_;
  int capacity_;
  int count_ = 0;
  int increment_;
};

#endif  // LECTIO_CORE_GPTRLIST_H
