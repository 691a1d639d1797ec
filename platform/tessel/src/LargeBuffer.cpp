#include "tessel/LargeBuffer.h"

#include <sys/mman.h>

namespace NSMemory {

CLargeBuffer::CLargeBuffer(size_t size) {
  if (size == 0 || size > SIZE_MAX - 2 * kLargePage) return;
  const size_t mapped = (size + kLargePage - 1) / kLargePage * kLargePage;
  // One large page more than needed, so that an aligned start lies inside; the ends beyond
  // it go back at once.
  const size_t reserved = mapped + kLargePage;
  void* raw = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return;
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kLargePage - 1) / kLargePage * kLargePage;
  const size_t head = aligned - start, tail = reserved - head - mapped;
  if (head) munmap(raw, head);
  if (tail) munmap(reinterpret_cast<void*>(aligned + mapped), tail);
  m_data = reinterpret_cast<uint8_t*>(aligned);
  m_size = size;
  m_mapped = mapped;
  // Only advice: a system without large pages, or out of them, fills the block page by page.
  madvise(m_data, m_mapped, MADV_HUGEPAGE);
}

CLargeBuffer::~CLargeBuffer() {
  if (m_data) munmap(m_data, m_mapped);
}

}  // namespace NSMemory
