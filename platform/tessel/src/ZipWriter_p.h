// Not part of the interface: writes a zip archive front to back, into a growing block in memory
// or into a file descriptor. Entries of a source archive are copied as they are stored (the
// compressed bytes, CRC and sizes; for files in the kernel, without passing through the
// process, and holes of a sparse source stay holes); new entries are compressed here. Offsets,
// sizes and entry counts beyond the 32- and 16-bit fields are written as zip64 fields. Used by
// CZipBuffer's save on its thread; nothing throws, failures answer false and leave the output
// unfinished.
#pragma once

#include "ZipEntryData_p.h"
#include "ZipIo_p.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace NSZip {

class ZipWriter {
 public:
  // Into `out` (from its start), which must outlive the writer.
  explicit ZipWriter(OutputBlock& out);
  // Into the open descriptor, from its current position; the caller keeps and closes it.
  explicit ZipWriter(int descriptor);
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // The located entry of `from`, under `name`, as it is stored there.
  bool AddStored(const std::string& name, const ArchiveBytes& from, const StoredEntry& entry);
  // New bytes, deflated (method 8, default level) or stored (method 0).
  bool AddNew(const std::string& name, const uint8_t* data, size_t size, int method,
              unsigned long dosDate);
  // Writes the central directory and flushes.
  bool Close();
  // Hands what is gathered so far to the descriptor.
  bool Flush();
  // Called on the writing thread each time a few megabytes more reached the descriptor, so
  // that the caller can have them written to disk early.
  void OnProgress(std::function<void()> hook) { m_onProgress = std::move(hook); }

 private:
  struct Record {
    std::string name;
    StoredEntry entry;  // headerOffset: where its local header is in this archive
  };

  bool BeginEntry(const std::string& name, StoredEntry entry);
  bool Write(const uint8_t* data, size_t size);
  bool CopyRange(const ArchiveBytes& from, uint64_t offset, uint64_t size);

  OutputBlock* m_block = nullptr;
  int m_descriptor = -1;
  std::vector<uint8_t> m_pending;  // small writes gathered before they reach the descriptor
  uint64_t m_offset = 0;
  std::vector<Record> m_records;
  bool m_failed = false;
  std::function<void()> m_onProgress;
};

}  // namespace NSZip
