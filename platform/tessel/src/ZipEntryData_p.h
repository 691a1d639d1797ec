// Not part of the interface: the bytes of an archive (in memory or in a file read in place) and
// the data of its entries (located by ZipDirectory_p.h), decoded (stored or deflated)
// with their sizes and CRC checked. Used by CZipBuffer, whose thread owns these objects;
// nothing throws, every failure answers false.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace NSZip {

// An archive's bytes: a block in memory (not owned) or a file opened for reading.
class ArchiveBytes {
 public:
  ArchiveBytes() = default;
  ~ArchiveBytes();
  ArchiveBytes(const ArchiveBytes&) = delete;
  ArchiveBytes& operator=(const ArchiveBytes&) = delete;

  void OverMemory(const uint8_t* data, size_t size);
  // False when the file cannot be opened as a regular file.
  bool OpenFile(const std::string& utf8Path);
  void Reset();

  uint64_t Size() const { return m_size; }
  // The file's descriptor, or -1 for bytes in memory.
  int Descriptor() const { return m_descriptor; }
  // In memory: the bytes at `offset` in place; null for a file or past the end.
  const uint8_t* InPlace(uint64_t offset, uint64_t size) const;
  // Copies `size` bytes at `offset`; false past the end or when the file cannot be read.
  bool Read(uint64_t offset, uint8_t* out, size_t size) const;

 private:
  const uint8_t* m_data = nullptr;
  int m_descriptor = -1;
  uint64_t m_size = 0;
};

// An entry as the central directory describes it, and where its data start.
struct StoredEntry {
  uint64_t headerOffset = 0;  // in an archive being written: where its local header is
  uint64_t dataOffset = 0;
  uint64_t compressedSize = 0;
  uint64_t size = 0;
  uint32_t crc = 0;
  int method = 0;
  unsigned flags = 0;
  unsigned long dosDate = 0;
};

// Decodes an entry and hands it to `sink` piece by piece. False when the entry is
// encrypted, of another method than store or deflate, larger than `maxSize` (declared or
// real), damaged (size or CRC), or the sink answered false.
using ChunkSink = std::function<bool(const uint8_t*, size_t)>;
bool ReadEntry(const ArchiveBytes& bytes, const StoredEntry& entry, uint64_t maxSize,
               const ChunkSink& sink);

}  // namespace NSZip
