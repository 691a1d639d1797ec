#include "ZipDirectory_p.h"

#include "ZipFormat_p.h"

#include <cstring>

namespace NSZip {
namespace {

constexpr size_t kEndSize = 22;
constexpr size_t kLocatorSize = 20;
constexpr size_t kZip64EndSize = 56;
constexpr size_t kCentralSize = 46;
constexpr size_t kLocalSize = 30;
constexpr size_t kMaxComment = 0xFFFF;
// Read in one block: far above the directory of any real package.
constexpr uint64_t kMaxDirectory = uint64_t(512) << 20;

uint16_t Get16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t Get32(const uint8_t* p) {
  return Get16(p) | (static_cast<uint32_t>(Get16(p + 2)) << 16);
}
uint64_t Get64(const uint8_t* p) {
  return Get32(p) | (static_cast<uint64_t>(Get32(p + 4)) << 32);
}

// Where the directory is, and how many bytes precede the archive (a self-extractor's program).
struct DirectoryPlace {
  uint64_t offset = 0;
  uint64_t size = 0;
  uint64_t entries = 0;
  uint64_t base = 0;
};

// The end record nearest the end of the bytes, within the reach of its comment.
bool FindEnd(const ArchiveBytes& bytes, uint64_t& endAt) {
  const uint64_t size = bytes.Size();
  if (size < kEndSize) return false;
  const uint64_t from = size > kEndSize + kMaxComment ? size - kEndSize - kMaxComment : 0;
  std::vector<uint8_t> tail(static_cast<size_t>(size - from));
  if (!bytes.Read(from, tail.data(), tail.size())) return false;
  for (size_t i = tail.size() - kEndSize + 1; i-- > 0;) {
    if (Get32(&tail[i]) == kEndSignature) {
      endAt = from + i;
      return true;
    }
  }
  return false;
}

bool Locate(const ArchiveBytes& bytes, DirectoryPlace& place) {
  uint64_t endAt = 0;
  uint8_t end[kEndSize];
  if (!FindEnd(bytes, endAt) || !bytes.Read(endAt, end, kEndSize)) return false;
  place.entries = Get16(end + 10);
  place.size = Get32(end + 12);
  place.offset = Get32(end + 16);
  uint64_t directoryEnd = endAt;
  // A zip64 locator just before the end record names the zip64 end record, whose counts
  // and offsets replace the 16- and 32-bit ones.
  uint8_t locator[kLocatorSize];
  if (endAt >= kLocatorSize && bytes.Read(endAt - kLocatorSize, locator, kLocatorSize) &&
      Get32(locator) == kZip64LocatorSignature) {
    const uint64_t recordAt = Get64(locator + 8);
    uint8_t record[kZip64EndSize];
    if (recordAt > endAt || !bytes.Read(recordAt, record, kZip64EndSize) ||
        Get32(record) != kZip64EndSignature)
      return false;
    place.entries = Get64(record + 32);
    place.size = Get64(record + 40);
    place.offset = Get64(record + 48);
    directoryEnd = recordAt;
  }
  if (place.offset > directoryEnd || place.size > directoryEnd - place.offset) return false;
  place.base = directoryEnd - place.offset - place.size;
  return place.size <= kMaxDirectory;
}

// The zip64 extra field holds, in this order, the values of the fields marked 0xFFFFFFFF.
// Without one the fields keep their 32-bit values; false when it lacks a marked value.
bool ApplyZip64(const uint8_t* extra, size_t length, bool sizeMarked, bool compressedMarked,
                bool offsetMarked, StoredEntry& entry) {
  for (size_t at = 0; length - at >= 4;) {
    const size_t blockSize = Get16(extra + at + 2);
    if (blockSize > length - at - 4) return false;
    if (Get16(extra + at) == kZip64ExtraId) {
      const uint8_t* value = extra + at + 4;
      size_t left = blockSize;
      const auto take = [&](uint64_t& field) {
        if (left < 8) return false;
        field = Get64(value);
        value += 8;
        left -= 8;
        return true;
      };
      return (!sizeMarked || take(entry.size)) &&
             (!compressedMarked || take(entry.compressedSize)) &&
             (!offsetMarked || take(entry.headerOffset));
    }
    at += 4 + blockSize;
  }
  return true;
}

// One central record at `p`; `used` gets its length. False at anything but a whole record.
bool ReadRecord(const uint8_t* p, size_t left, DirectoryEntry& out, size_t& used) {
  if (left < kCentralSize || Get32(p) != kCentralSignature) return false;
  const size_t nameLength = Get16(p + 28);
  const size_t extraLength = Get16(p + 30);
  used = kCentralSize + nameLength + extraLength + Get16(p + 32);
  if (used > left || nameLength == 0) return false;
  const char* name = reinterpret_cast<const char*>(p + kCentralSize);
  out.name.assign(name, strnlen(name, nameLength));
  StoredEntry& entry = out.stored;
  entry.flags = Get16(p + 8);
  entry.method = Get16(p + 10);
  entry.dosDate = Get32(p + 12);  // time in the low half, date in the high half
  entry.crc = Get32(p + 16);
  entry.compressedSize = Get32(p + 20);
  entry.size = Get32(p + 24);
  entry.headerOffset = Get32(p + 42);
  out.encrypted = (entry.flags & 1) != 0;
  out.symlink = IsUnixSymlink(Get16(p + 4), Get32(p + 38));
  out.located = ApplyZip64(p + kCentralSize + nameLength, extraLength, entry.size == kZip64Mark,
                           entry.compressedSize == kZip64Mark, entry.headerOffset == kZip64Mark,
                           entry);
  return true;
}

// The entry's data start after its local header, which must be there with the same method.
bool LocateData(const ArchiveBytes& bytes, uint64_t base, StoredEntry& entry) {
  if (base > bytes.Size() || entry.headerOffset > bytes.Size() - base) return false;
  const uint64_t at = base + entry.headerOffset;
  uint8_t local[kLocalSize];
  if (!bytes.Read(at, local, kLocalSize) || Get32(local) != kLocalSignature ||
      Get16(local + 8) != entry.method)
    return false;
  const uint64_t data = at + kLocalSize + Get16(local + 26) + Get16(local + 28);
  if (data > bytes.Size() || entry.compressedSize > bytes.Size() - data) return false;
  entry.dataOffset = data;
  return true;
}

}  // namespace

bool ReadDirectory(const ArchiveBytes& bytes, std::vector<DirectoryEntry>& entries) {
  entries.clear();
  DirectoryPlace place;
  if (!Locate(bytes, place)) return false;
  std::vector<uint8_t> directory(static_cast<size_t>(place.size));
  if (!bytes.Read(place.base + place.offset, directory.data(), directory.size())) return false;
  if (directory.empty()) return true;
  size_t at = 0;
  for (uint64_t i = 0; i < place.entries; ++i) {
    DirectoryEntry entry;
    size_t used = 0;
    if (!ReadRecord(directory.data() + at, directory.size() - at, entry, used)) break;
    at += used;
    entry.located = entry.located && LocateData(bytes, place.base, entry.stored);
    entries.push_back(std::move(entry));
  }
  return true;
}

}  // namespace NSZip
