#include "ZipDirectory_p.h"

#include "ZipFormat_p.h"

#include <tessel/StringExt.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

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

// The 64-bit compressed size of a local header's zip64 field, which holds both sizes.
bool LocalZip64CompressedSize(const uint8_t* extra, size_t length, uint64_t& compressedSize) {
  for (size_t at = 0; length - at >= 4;) {
    const size_t blockSize = Get16(extra + at + 2);
    if (blockSize > length - at - 4) return false;
    if (Get16(extra + at) == kZip64ExtraId) {
      if (blockSize < 16) return false;
      compressedSize = Get64(extra + at + 4 + 8);
      return true;
    }
    at += 4 + blockSize;
  }
  return false;
}

enum class LocalHeader { Located, Damaged, Differs };

// The entry's data start after its local header, which must be there with the same method
// (else the entry is damaged). A header that names another entry, or gives another stored
// size where it gives one, would show a reader reading forward other bytes: Differs.
LocalHeader LocateData(const ArchiveBytes& bytes, uint64_t base, const std::string& centralName,
                       StoredEntry& entry) {
  if (base > bytes.Size() || entry.headerOffset > bytes.Size() - base) return LocalHeader::Damaged;
  const uint64_t at = base + entry.headerOffset;
  uint8_t local[kLocalSize];
  if (!bytes.Read(at, local, kLocalSize) || Get32(local) != kLocalSignature ||
      Get16(local + 8) != entry.method)
    return LocalHeader::Damaged;
  const size_t nameLength = Get16(local + 26);
  const size_t extraLength = Get16(local + 28);
  std::vector<uint8_t> variable(nameLength + extraLength);
  if (!bytes.Read(at + kLocalSize, variable.data(), variable.size())) return LocalHeader::Damaged;
  if (centralName.size() != nameLength ||
      std::memcmp(centralName.data(), variable.data(), nameLength) != 0)
    return LocalHeader::Differs;
  // With a data descriptor (flag bit 3) the sizes follow the data instead.
  if (!(Get16(local + 6) & 8)) {
    uint64_t compressedSize = Get32(local + 18);
    if (compressedSize == kZip64Mark &&
        !LocalZip64CompressedSize(variable.data() + nameLength, extraLength, compressedSize))
      return LocalHeader::Differs;
    if (compressedSize != entry.compressedSize) return LocalHeader::Differs;
  }
  const uint64_t data = at + kLocalSize + nameLength + extraLength;
  if (data > bytes.Size() || entry.compressedSize > bytes.Size() - data)
    return LocalHeader::Damaged;
  entry.dataOffset = data;
  return LocalHeader::Located;
}

// Whether the bytes [from, to) hold a local entry signature.
bool HoldsLocalSignature(const ArchiveBytes& bytes, uint64_t from, uint64_t to) {
  constexpr size_t kStep = 64 * 1024;
  std::vector<uint8_t> chunk;
  for (uint64_t at = from; to - at >= 4;) {
    // Each chunk overlaps the next by three bytes, so no signature falls between them.
    const size_t size = static_cast<size_t>(std::min<uint64_t>(to - at, kStep));
    chunk.resize(size);
    if (!bytes.Read(at, chunk.data(), size)) return true;  // unreadable: cannot be cleared
    for (size_t i = 0; i + 4 <= size; ++i)
      if (Get32(&chunk[i]) == kLocalSignature) return true;
    if (at + size == to) break;
    at += size - 3;
  }
  return false;
}

// Where one located entry lies: its local header, data and what follows up to the next one.
struct Span {
  uint64_t start = 0;
  uint64_t end = 0;
  size_t index = 0;
};

std::string Quoted(const std::string& name) {
  return "\"" + name + "\"";
}

// The part an entry names as readers that tidy names see it: '\\' is a separator, empty and
// "." components go, ".." takes back the one before; a folder keeps its closing '/'.
std::string PartOf(const std::string& name) {
  std::vector<std::string_view> components;
  const std::string_view whole(name);
  size_t start = 0;
  for (size_t i = 0; i <= whole.size(); ++i) {
    if (i < whole.size() && whole[i] != '/' && whole[i] != '\\') continue;
    const std::string_view component = whole.substr(start, i - start);
    start = i + 1;
    if (component == "..") {
      if (!components.empty()) components.pop_back();
    } else if (!component.empty() && component != ".") {
      components.push_back(component);
    }
  }
  std::string part;
  part.reserve(name.size());
  for (const std::string_view component : components) {
    if (!part.empty()) part += '/';
    part += component;
  }
  if (!name.empty() && (name.back() == '/' || name.back() == '\\')) part += '/';
  return part;
}

// The name in the form it is used in: through the wide text of paths, where bytes that are
// not UTF-8 all become U+FFFD, so "\xff" and "\xef\xbf\xbd" (U+FFFD itself) name one file.
std::string UsedName(const std::string& name) {
  return NSStringExt::WideToUtf8(NSStringExt::Utf8ToWide(name));
}

// The refusal of an archive whose entries readers could see in two ways; empty when none.
std::string AmbiguityOf(const ArchiveBytes& bytes, const std::vector<DirectoryEntry>& entries,
                        uint64_t base, uint64_t directoryStart) {
  std::unordered_map<std::string, std::string_view> parts;  // by the part each entry names
  parts.reserve(entries.size());
  for (const DirectoryEntry& entry : entries) {
    const auto named = parts.emplace(PartOf(UsedName(entry.name)), entry.name);
    if (named.second) continue;
    if (named.first->second == entry.name) return "two entries are named " + Quoted(entry.name);
    return "entries " + Quoted(std::string(named.first->second)) + " and " + Quoted(entry.name) +
           " name one part";
  }
  std::vector<Span> spans;
  for (size_t i = 0; i < entries.size(); ++i) {
    const StoredEntry& stored = entries[i].stored;
    if (entries[i].located)
      spans.push_back({base + stored.headerOffset, stored.dataOffset + stored.compressedSize, i});
  }
  std::sort(spans.begin(), spans.end(),
            [](const Span& a, const Span& b) { return a.start < b.start; });
  // A reader reading forward starts at the first byte and stops at the directory.
  uint64_t covered = 0;
  for (size_t i = 0; i < spans.size(); ++i) {
    const Span& span = spans[i];
    if (span.start < covered) {
      return "entries " + Quoted(entries[spans[i - 1].index].name) + " and " +
             Quoted(entries[span.index].name) + " share stored bytes";
    }
    if (span.end > directoryStart)
      return "entry " + Quoted(entries[span.index].name) + " runs into the directory";
    if (HoldsLocalSignature(bytes, covered, span.start))
      return "a local entry before " + Quoted(entries[span.index].name) +
             " is not in the directory";
    covered = span.end;
  }
  if (HoldsLocalSignature(bytes, covered, directoryStart))
    return "a local entry after the last listed one is not in the directory";
  return std::string();
}

}  // namespace

bool ReadDirectory(const ArchiveBytes& bytes, std::vector<DirectoryEntry>& entries,
                   std::string& refusal) {
  entries.clear();
  refusal.clear();
  DirectoryPlace place;
  if (!Locate(bytes, place)) return false;
  std::vector<uint8_t> directory(static_cast<size_t>(place.size));
  if (!bytes.Read(place.base + place.offset, directory.data(), directory.size())) return false;
  size_t at = 0;
  for (uint64_t i = 0; i < place.entries && !directory.empty(); ++i) {
    DirectoryEntry entry;
    size_t used = 0;
    const uint8_t* record = directory.data() + at;
    if (!ReadRecord(record, directory.size() - at, entry, used)) break;
    at += used;
    if (entry.located) {
      const std::string storedName(reinterpret_cast<const char*>(record + kCentralSize),
                                   Get16(record + 28));
      const LocalHeader local = LocateData(bytes, place.base, storedName, entry.stored);
      if (local == LocalHeader::Differs) {
        refusal = "the local header of " + Quoted(entry.name) + " differs from its record";
        entries.clear();
        return false;
      }
      entry.located = local == LocalHeader::Located;
    }
    entries.push_back(std::move(entry));
  }
  refusal = AmbiguityOf(bytes, entries, place.base, place.base + place.offset);
  if (refusal.empty()) return true;
  entries.clear();
  return false;
}

}  // namespace NSZip
