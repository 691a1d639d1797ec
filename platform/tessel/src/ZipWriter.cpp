#include "ZipWriter_p.h"

#include "Crc32_p.h"
#include "ZipFormat_p.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace NSZip {
namespace {

constexpr uint64_t kZip64Sizes = 0xFFFFFFFFu;  // this value and above need zip64 fields
constexpr size_t kZip64Entries = 0xFFFF;
constexpr size_t kPendingLimit = 64 * 1024;
constexpr size_t kProgressStep = 4 * 1024 * 1024;
constexpr uint16_t kVersion = 20;       // 2.0: deflate, folders
constexpr uint16_t kVersionZip64 = 45;  // 4.5: zip64 fields

void Put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}
void Put64(std::vector<uint8_t>& out, uint64_t value) {
  Put32(out, static_cast<uint32_t>(value));
  Put32(out, static_cast<uint32_t>(value >> 32));
}

// A 32-bit field, or the mark that its value stands in the zip64 extra field.
uint32_t Field32(uint64_t value) {
  return value >= kZip64Sizes ? kZip64Mark : static_cast<uint32_t>(value);
}

// The zip64 extra field of the values that do not fit their 32-bit fields, in the order the
// format lists them; empty when all fit. A local header lists both sizes or none.
std::vector<uint8_t> Zip64Extra(const StoredEntry& e, bool local) {
  std::vector<uint8_t> values;
  const bool sizes = e.size >= kZip64Sizes || e.compressedSize >= kZip64Sizes;
  if (local ? sizes : e.size >= kZip64Sizes) Put64(values, e.size);
  if (local ? sizes : e.compressedSize >= kZip64Sizes) Put64(values, e.compressedSize);
  if (!local && e.headerOffset >= kZip64Sizes) Put64(values, e.headerOffset);
  if (values.empty()) return values;
  std::vector<uint8_t> extra;
  Put16(extra, kZip64ExtraId);
  Put16(extra, static_cast<uint32_t>(values.size()));
  extra.insert(extra.end(), values.begin(), values.end());
  return extra;
}

bool IsAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The fields the local and the central header share, from "version needed" to the name length.
void PutCommonFields(std::vector<uint8_t>& out, const std::string& name, const StoredEntry& e,
                     bool zip64) {
  Put16(out, zip64 ? kVersionZip64 : kVersion);
  Put16(out, e.flags);
  Put16(out, static_cast<uint32_t>(e.method));
  Put16(out, static_cast<uint32_t>(e.dosDate & 0xFFFF));  // time
  Put16(out, static_cast<uint32_t>(e.dosDate >> 16));     // date
  Put32(out, e.crc);
  Put32(out, Field32(e.compressedSize));
  Put32(out, Field32(e.size));
  Put16(out, static_cast<uint32_t>(name.size()));
}

// The zip64 end of the central directory and its locator, for an archive whose entry count,
// directory size or directory offset does not fit the end record.
void PutZip64End(std::vector<uint8_t>& out, uint64_t entries, uint64_t directorySize,
                 uint64_t directoryOffset) {
  const uint64_t recordOffset = directoryOffset + directorySize;
  Put32(out, kZip64EndSignature);
  Put64(out, 44);  // the record's size after this field
  Put16(out, kVersionZip64);
  Put16(out, kVersionZip64);
  Put32(out, 0);  // this disk
  Put32(out, 0);  // the directory's disk
  Put64(out, entries);
  Put64(out, entries);
  Put64(out, directorySize);
  Put64(out, directoryOffset);
  Put32(out, kZip64LocatorSignature);
  Put32(out, 0);  // the disk of the zip64 end record
  Put64(out, recordOffset);
  Put32(out, 1);  // disks
}

// How many bytes from `offset` on (at most `limit`) are a hole of the file, so that a sparse
// source stays sparse in the copy. 0 at data, where the file system cannot tell, and past the
// file's end (a file that shrank fails the copy instead of reading as zeros).
uint64_t HoleLength(int descriptor, uint64_t offset, uint64_t limit) {
  const off_t data = lseek(descriptor, static_cast<off_t>(offset), SEEK_DATA);
  if (data >= 0) return std::min<uint64_t>(static_cast<uint64_t>(data) - offset, limit);
  if (errno != ENXIO) return 0;
  // Nothing but a hole up to the end, or past the end.
  struct stat info {};
  if (fstat(descriptor, &info) != 0 || static_cast<uint64_t>(info.st_size) < offset + limit)
    return 0;
  return limit;
}

struct DeflateEnd {
  void operator()(z_stream* stream) const { deflateEnd(stream); }
};

bool DeflateAll(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8,
                   Z_DEFAULT_STRATEGY) != Z_OK)
    return false;
  std::unique_ptr<z_stream, DeflateEnd> owner(&stream);
  out.resize(deflateBound(&stream, static_cast<uLong>(size)));
  stream.next_in = const_cast<Bytef*>(data);
  stream.avail_in = static_cast<uInt>(size);
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  if (deflate(&stream, Z_FINISH) != Z_STREAM_END) return false;
  out.resize(stream.total_out);
  return true;
}

}  // namespace

ZipWriter::ZipWriter(OutputBlock& out) : m_block(&out) {
  out.size = 0;
}

ZipWriter::ZipWriter(int descriptor) : m_descriptor(descriptor) {}

bool ZipWriter::Write(const uint8_t* data, size_t size) {
  if (m_failed) return false;
  if (m_block) {
    const size_t end = m_block->size + size;
    if (end > m_block->capacity &&
        !m_block->Reserve(std::max(end, m_block->capacity + m_block->capacity / 2))) {
      m_failed = true;
      return false;
    }
    if (size) std::memcpy(m_block->data.get() + m_block->size, data, size);
    m_block->size = end;
  } else {
    m_pending.insert(m_pending.end(), data, data + size);
    if (m_pending.size() >= kPendingLimit && !Flush()) return false;
  }
  m_offset += size;
  return true;
}

bool ZipWriter::Flush() {
  if (m_failed || m_block) return !m_failed;
  for (size_t done = 0; done < m_pending.size();) {
    const ssize_t wrote = ::write(m_descriptor, m_pending.data() + done, m_pending.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      m_failed = true;
      return false;
    }
    done += static_cast<size_t>(wrote);
  }
  m_pending.clear();
  return true;
}

bool ZipWriter::CopyRange(const ArchiveBytes& from, uint64_t offset, uint64_t size) {
  if (const uint8_t* inPlace = from.InPlace(offset, size))
    return Write(inPlace, static_cast<size_t>(size));
  if (!Flush()) return false;
  // From file to file the kernel copies the bytes; a file system that refuses falls back to
  // reading and writing.
  uint64_t done = 0;
  if (m_descriptor >= 0 && from.Descriptor() >= 0) {
    while (done < size) {
      const uint64_t hole = HoleLength(from.Descriptor(), offset + done, size - done);
      if (hole > 0) {
        if (lseek(m_descriptor, static_cast<off_t>(hole), SEEK_CUR) < 0) break;
        done += hole;
        m_offset += hole;
        continue;
      }
      loff_t source = static_cast<loff_t>(offset + done);
      const size_t step = static_cast<size_t>(std::min<uint64_t>(size - done, kProgressStep));
      const ssize_t copied =
          copy_file_range(from.Descriptor(), &source, m_descriptor, nullptr, step, 0);
      if (copied < 0 && errno == EINTR) continue;
      if (copied <= 0) break;
      done += static_cast<uint64_t>(copied);
      m_offset += static_cast<uint64_t>(copied);
      if (m_onProgress) m_onProgress();
    }
  }
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(size - done, 256 * 1024)));
  while (done < size) {
    const size_t part = static_cast<size_t>(std::min<uint64_t>(size - done, buffer.size()));
    if (!from.Read(offset + done, buffer.data(), part) || !Write(buffer.data(), part) || !Flush()) {
      m_failed = true;
      return false;
    }
    done += part;
  }
  return true;
}

bool ZipWriter::BeginEntry(const std::string& name, StoredEntry entry) {
  // Readers cut a name at a NUL: the entry would be read back under another name.
  if (m_failed || name.empty() || name.size() > 0xFFFF || name.find('\0') != std::string::npos) {
    m_failed = true;
    return false;
  }
  // Sizes and CRC stand in the header, so no data descriptor follows (bit 3 cleared); bit 11
  // says the name is UTF-8, and only where that matters.
  entry.flags &= 0x0006;
  if (!IsAscii(name)) entry.flags |= 1u << 11;
  entry.headerOffset = m_offset;
  const std::vector<uint8_t> extra = Zip64Extra(entry, true);
  std::vector<uint8_t> header;
  Put32(header, kLocalSignature);
  PutCommonFields(header, name, entry, !extra.empty());
  Put16(header, static_cast<uint32_t>(extra.size()));
  header.insert(header.end(), name.begin(), name.end());
  header.insert(header.end(), extra.begin(), extra.end());
  m_records.push_back(Record{name, entry});
  return Write(header.data(), header.size());
}

bool ZipWriter::AddStored(const std::string& name, const ArchiveBytes& from,
                          const StoredEntry& entry) {
  return entry.dataOffset != 0 && BeginEntry(name, entry) &&
         CopyRange(from, entry.dataOffset, entry.compressedSize);
}

bool ZipWriter::AddNew(const std::string& name, const uint8_t* data, size_t size, int method,
                       unsigned long dosDate) {
  StoredEntry entry;
  entry.method = method == 0 ? 0 : Z_DEFLATED;
  entry.dosDate = dosDate;
  entry.size = size;
  entry.crc = Crc32(0, data, size);
  std::vector<uint8_t> deflated;
  if (entry.method == Z_DEFLATED && !DeflateAll(data, size, deflated)) {
    m_failed = true;
    return false;
  }
  const uint8_t* stored = entry.method == 0 ? data : deflated.data();
  entry.compressedSize = entry.method == 0 ? size : deflated.size();
  return BeginEntry(name, entry) && Write(stored, static_cast<size_t>(entry.compressedSize));
}

bool ZipWriter::Close() {
  const uint64_t directoryOffset = m_offset;
  std::vector<uint8_t> directory;
  for (const Record& record : m_records) {
    const std::vector<uint8_t> extra = Zip64Extra(record.entry, false);
    Put32(directory, kCentralSignature);
    Put16(directory, extra.empty() ? kVersion : kVersionZip64);  // made by: MS-DOS
    PutCommonFields(directory, record.name, record.entry, !extra.empty());
    Put16(directory, static_cast<uint32_t>(extra.size()));
    Put16(directory, 0);  // comment
    Put16(directory, 0);  // disk
    Put16(directory, 0);  // internal attributes
    Put32(directory, 0);  // external attributes
    Put32(directory, Field32(record.entry.headerOffset));
    directory.insert(directory.end(), record.name.begin(), record.name.end());
    directory.insert(directory.end(), extra.begin(), extra.end());
  }
  const uint64_t directorySize = directory.size();
  const uint64_t entries = m_records.size();
  if (entries >= kZip64Entries || directorySize >= kZip64Sizes || directoryOffset >= kZip64Sizes)
    PutZip64End(directory, entries, directorySize, directoryOffset);
  Put32(directory, kEndSignature);
  Put16(directory, 0);  // this disk
  Put16(directory, 0);  // the directory's disk
  const uint32_t count = entries >= kZip64Entries ? 0xFFFF : static_cast<uint32_t>(entries);
  Put16(directory, count);
  Put16(directory, count);
  Put32(directory, Field32(directorySize));
  Put32(directory, Field32(directoryOffset));
  Put16(directory, 0);  // comment
  return Write(directory.data(), directory.size()) && Flush();
}

}  // namespace NSZip
