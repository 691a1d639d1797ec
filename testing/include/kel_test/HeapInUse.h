// Bytes the process's heap holds right now, for tests that bound what a step keeps:
// measure before and after and compare. Under AddressSanitizer its allocator answers,
// since malloc's own statistics do not see its blocks.
#pragma once

#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KEL_TEST_ASAN_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KEL_TEST_ASAN_HEAP 1
#endif

#ifdef KEL_TEST_ASAN_HEAP
// The sanitizer runtime's own count; gcc ships no header for it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace kel_test {

inline size_t HeapInUse() {
#ifdef KEL_TEST_ASAN_HEAP
  return __sanitizer_get_current_allocated_bytes();
#else
  // Large blocks are mapped apart from the arena and counted apart.
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

}  // namespace kel_test
