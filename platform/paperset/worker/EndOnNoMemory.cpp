// The worker's allocation functions: those of the C library, except that an allocation
// the memory bound refuses ends the worker. libgxps and cairo quietly leave out what they
// cannot allocate (a picture declaring 20,000 x 20,000 pixels draws as nothing), so the
// reader could not tell such a page from a whole one; a worker that ends makes the page
// damaged. Under AddressSanitizer its allocator ends the process on no memory instead
// (ThreadSanitizer's too, whose allocator these would bypass).
// Thread: any.
#include <unistd.h>

#include <cstddef>

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

// The allocations libgxps, glib, cairo and pixman make go through these three.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);

namespace {

// The exit status the reader sees as a dead worker, like any other.
constexpr int kNoMemoryStatus = 3;

void* Kept(void* block, size_t size) {
  if (!block && size > 0) _exit(kNoMemoryStatus);
  return block;
}

}  // namespace

void* malloc(size_t size) { return Kept(__libc_malloc(size), size); }
void* calloc(size_t count, size_t size) { return Kept(__libc_calloc(count, size), count * size); }
void* realloc(void* block, size_t size) { return Kept(__libc_realloc(block, size), size); }
}

#endif
