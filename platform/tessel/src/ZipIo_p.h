// Not part of the interface: minizip handles, in-memory archives and bounded entry reads
// shared by the zip classes of tessel.
#pragma once

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace NSZip {

// Entries larger than this (declared or real, uncompressed) are refused unless a caller sets
// its own cap: far above any document part, far below what would exhaust memory or disk.
constexpr uint64_t kDefaultMaxEntrySize = uint64_t(2) << 30;

struct UnzipDeleter {
  void operator()(void* file) const { unzClose(file); }
};
using UnzipHandle = std::unique_ptr<void, UnzipDeleter>;

// A read-only archive over bytes in memory, which must outlive its readers.
struct MemoryArchive {
  const uint8_t* data = nullptr;
  size_t size = 0;
};
// Opens the archive file at a UTF-8 path; null for an archive refused as ambiguous
// (ZipDirectory_p.h).
UnzipHandle OpenArchiveFile(const std::string& utf8Path);

// What the current entry of an open archive is.
struct EntryInfo {
  std::string name;  // as stored, UTF-8 when the archive says so
  uint64_t declaredSize = 0;
  unsigned long dosDate = 0;
  bool encrypted = false;
  bool symlink = false;  // a Unix symbolic-link entry
};
bool CurrentEntryInfo(unzFile file, EntryInfo& info);

// Reads the current entry whole, through `sink`, which gets each decoded chunk. False when the
// entry is encrypted, damaged (CRC included), larger than `maxSize` (declared or real) or the
// sink answers false.
template <typename Sink>
bool ReadCurrentEntry(unzFile file, uint64_t maxSize, Sink&& sink);
bool ReadCurrentEntry(unzFile file, uint64_t maxSize, std::vector<uint8_t>& out);
// Reads only the first `count` bytes of the current entry (fewer when it is shorter). No
// CRC is checked: the entry is not read whole. False when it is encrypted or damaged.
bool ReadCurrentEntryHead(unzFile file, size_t count, std::string& out);

// Visits every entry of the archive in order; `visit(info)` may read the current entry. Stops
// when the listing breaks off (damaged central directory) and answers false then.
template <typename Visitor>
bool ForEachEntry(unzFile file, Visitor&& visit);

struct ZipDeleter {
  void operator()(void* file) const { zipClose(file, nullptr); }
};
using ZipHandle = std::unique_ptr<void, ZipDeleter>;

// A growing output block of new[] bytes, handed over whole when done. Growth never zero-fills
// and reserving the expected size up front avoids every copy; untouched capacity costs no
// memory pages.
struct OutputBlock {
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0;
  size_t capacity = 0;
  // False when the capacity cannot be had.
  bool Reserve(size_t bytes);
};

// An archive written into `out`, which must outlive the handle. Finish it with CloseZip.
ZipHandle CreateMemoryZip(OutputBlock& out);
ZipHandle CreateZipFile(const std::string& utf8Path);
// Closes the archive, writing its central directory; false when that fails.
bool CloseZip(ZipHandle& zip);

struct NewEntry {
  std::string name;
  int method = 8;  // 8 deflate, 0 store
  int level = -1;  // zlib level, -1 default
  unsigned long dosDate = 0;
};
// Adds one entry with the given bytes; false when minizip fails.
bool AddEntry(zipFile zip, const NewEntry& entry, const uint8_t* data, size_t size);
// Adds an entry whose bytes `fill(write)` produces, `write(data, size)` answering false on
// failure; for content read piece by piece from a file.
bool BeginEntry(zipFile zip, const NewEntry& entry);
bool WriteEntryData(zipFile zip, const uint8_t* data, size_t size);
bool EndEntry(zipFile zip);

// Copies the current entry of `from` into `to` as it is stored (compressed bytes, CRC and
// sizes), without decoding it; `name` is the entry's name in `to`.
bool CopyRawEntry(unzFile from, zipFile to, const std::string& name);

// The DOS date and time of now, or of a time_t, in local time.
unsigned long DosDateNow();
unsigned long DosDateOf(long long unixTime);

}  // namespace NSZip

#include "ZipIo_impl_p.h"
