/*
 * Wraps the C heap with int sizes, turning bad sizes and heap failures into a report and a null
 * result. The counted versions check the product before multiplying, then pass it to the plain
 * ones. A zero size is no failure and goes unreported.
 */
#include "core/Memory.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/ErrorReport.h"

namespace {

// A count or size beyond these bounds is a damaged file asking for the
// impossible; refusing keeps the process alive and lets the read fail.
bool countFits(int count, int size) {
  // Testing size first avoids a division by zero, and dividing avoids overflow in the product. The
  // bound is strict: for size 4 the quotient is 536870911, so a count of 536870910 passes and
  // 536870911 is refused.
  return size > 0 && count >= 0 && count < INT_MAX / size;
}

void* refused(const char* message) {
  reportError(errInternal, -1, message);
  return nullptr;
}

}  // namespace

void* memAlloc(int size) {
  if (size == 0) return nullptr;
  if (size < 0) return refused("Invalid memory allocation size");
  void* p = std::malloc(static_cast<size_t>(size));
  return p ? p : refused("Out of memory");
}

void* memAllocN(int count, int size) {
  if (count == 0) return nullptr;
  if (!countFits(count, size)) return refused("Bogus memory allocation size");
  return memAlloc(count * size);
}

void* memRealloc(void* p, int size) {
  if (size == 0) {
    std::free(p);
    return nullptr;
  }
  if (size < 0) return refused("Invalid memory allocation size");
  void* q = std::realloc(p, static_cast<size_t>(size));
  return q ? q : refused("Out of memory");
}

void* memReallocN(void* p, int count, int size) {
  if (count == 0) {
    std::free(p);
    return nullptr;
  }
  if (!countFits(count, size)) return refused("Bogus memory allocation size");
  return memRealloc(p, count * size);
}

void memFree(void* p) {
  std::free(p);
}

char* copyCString(const char* s) {
  const size_t n = std::strlen(s) + 1;
  // Checked as size_t, before the cast to int could change the value.
  if (n > static_cast<size_t>(INT_MAX))
    return static_cast<char*>(refused("Bogus memory allocation size"));
  char* copy = static_cast<char*>(memAlloc(static_cast<int>(n)));
  if (copy) std::memcpy(copy, s, n);
  return copy;
}
