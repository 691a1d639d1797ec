// Arrays zeroed by calloc: for a large buffer the system hands over pages that are only
// touched where written, where a vector would write every zero first.
//
// Ownership: the array owns its memory and frees it. Any thread. Failure: MakeZeroedArray
// answers null when the memory cannot be had; nothing throws.
#ifndef LECTIO_CORE_ZEROED_ARRAY_H
#define LECTIO_CORE_ZEROED_ARRAY_H

#include <cstddef>
#include <cstdlib>
#include <memory>

struct FreeZeroedArray {
  void operator()(void* memory) const { std::free(memory); }
};

template <typename T>
using ZeroedArray = std::unique_ptr<T[], FreeZeroedArray>;

// `count` zeroed elements of a trivial type, or null.
template <typename T>
ZeroedArray<T> MakeZeroedArray(size_t count) {
  return ZeroedArray<T>(static_cast<T*>(std::calloc(count, sizeof(T))));
}

#endif  // LECTIO_CORE_ZEROED_ARRAY_H
