/*
 * Keeps pointers in one contiguous array that grows when an append finds it full and gives memory
 * back as items are removed. Slots 0 to count_ - 1 are in use, and count_ never passes capacity_.
 */
#include "core/GPtrList.h"

#include <cstring>

#include "core/Memory.h"

GPtrList::GPtrList(int capacity, int increment)
    : items_(nullptr), capacity_(capacity > 0 ? capacity : 8), increment_(increment) {
  items_ = static_cast<void**>(memAllocN(capacity_, static_cast<int>(sizeof(void*))));
  // Capacity 0 makes the next append call growTo, which then tries again from 8.
  if (!items_) capacity_ = 0;
}

GPtrList::~GPtrList() {
  memFree(items_);
}

bool GPtrList::growTo(int needed) {
  if (needed < 0) return false;
  int newCapacity = capacity_ > 0 ? capacity_ : 8;
  while (newCapacity < needed) {
    // From capacity 8, a need of 20 gives 16 and then 32 by doubling, or 13, 18 and 23 with
    // increment 5.
    const int grow = increment_ > 0 ? increment_ : newCapacity;
    if (newCapacity > 0x7fffffff - grow) return false;
    newCapacity += grow;
  }
  if (newCapacity == capacity_ && items_) return true;
  void* grown = memReallocN(items_, newCapacity, static_cast<int>(sizeof(void*)));
  if (!grown) return false;
  items_ = static_cast<void**>(grown);
  capacity_ = newCapacity;
  return true;
}

void GPtrList::append(void* item) {
  if (count_ >= capacity_ && !growTo(count_ + 1)) return;
  items_[count_++] = item;
}

void GPtrList::appendAll(const GPtrList* other) {
  const int n = other->count_;
  if (n == 0 || n > 0x7fffffff - count_) return;
  if (count_ + n > capacity_ && !growTo(count_ + n)) return;
  // other->items_ is read only after the growth, so a list can be appended to itself.
  std::memcpy(items_ + count_, other->items_, static_cast<size_t>(n) * sizeof(void*));
  count_ += n;
}

void* GPtrList::removeAt(int i) {
  void* item = items_[i];
  std::memmove(items_ + i, items_ + i + 1, static_cast<size_t>(count_ - i - 1) * sizeof(void*));
  --count_;
  const int shrink = increment_ > 0 ? increment_ : capacity_ / 2;
  // Shrinks only if the remaining items still fit: at capacity 16 with increment 0, dropping to 8
  // items reduces it to 8.
  if (shrink > 0 && capacity_ - count_ >= shrink && capacity_ - shrink > 0) {
    void* smaller = memReallocN(items_, capacity_ - shrink, static_cast<int>(sizeof(void*)));
    // A refused shrink keeps the larger array, which is still valid.
    if (smaller) {
      items_ = static_cast<void**>(smaller);
      capacity_ -= shrink;
    }
  }
  return item;
}
