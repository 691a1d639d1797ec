// A large block of memory that is filled soon after it is made (a page drawn into pixels):
// mapped on its own, aligned to 2 MiB and offered to the system for 2 MiB pages, so that
// filling it costs a page fault every 2 MiB instead of every 4 KiB where the system has such
// pages (Linux's transparent huge pages in "madvise" or "always" mode); elsewhere it is plain
// zeroed memory.
//
// Owner: the object; the memory goes with it. Thread: any, one at a time. Failure: Data() is
// null (and Size() 0) when the memory could not be had.
#pragma once

#include <cstddef>
#include <cstdint>

namespace NSMemory {

class CLargeBuffer {
 public:
  // The alignment and the grain the system's large pages have.
  static constexpr size_t kLargePage = size_t(2) << 20;

  // `size` zero bytes; none for 0.
  explicit CLargeBuffer(size_t size);
  ~CLargeBuffer();
  CLargeBuffer(const CLargeBuffer&) = delete;
  CLargeBuffer& operator=(const CLargeBuffer&) = delete;

  uint8_t* Data() const { return m_data; }
  size_t Size() const { return m_size; }

 private:
  uint8_t* m_data = nullptr;
  size_t m_size = 0;
  size_t m_mapped = 0;  // whole large pages
};

}  // namespace NSMemory
