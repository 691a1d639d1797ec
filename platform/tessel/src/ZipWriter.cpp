#include "ZipWriter_p.h"

#include "Crc32_p.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace NSZip {
namespace {

constexpr uint64_t kNoZip64 = 0xFFFFFFFFu;  // this value and above need zip64 fields
constexpr size_t kMaxEntries = 0xFFFF;
constexpr size_t kPendingLimit = 64 * 1024;
constexpr size_t kProgressStep = 4 * 1024 * 1024;
constexpr uint16_t kVersion = 20;  // 2.0: deflate, folders

void Put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

bool IsAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The fields the local and the central header share, from "version needed" to the name length.
void PutCommonFields(std::vector<uint8_t>& out, const std::string& name, const StoredEntry& e) {
  Put16(out, kVersion);
  Put16(out, e.flags);
  Put16(out, static_cast<uint32_t>(e.method));
  Put16(out, static_cast<uint32_t>(e.dosDate & 0xFFFF));  // time
  Put16(out, static_cast<uint32_t>(e.dosDate >> 16));     // date
  Put32(out, e.crc);
  Put32(out, static_cast<uint32_t>(e.compressedSize));
  Put32(out, static_cast<uint32_t>(e.size));
  Put16(out, static_cast<uint32_t>(name.size()));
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
    loff_t source = static_cast<loff_t>(offset);
    while (done < size) {
      const size_t step = static_cast<size_t>(std::min<uint64_t>(size - done, kProgressStep));
      const ssize_t copied =
          copy_file_range(from.Descriptor(), &source, m_descriptor, nullptr, step, 0);
      if (copied < 0 && errno == EINTR) continue;
      if (copied <= 0) break;
      done += static_cast<uint64_t>(copied);
      if (m_onProgress) m_onProgress();
    }
    m_offset += done;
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
  if (m_failed || name.empty() || name.size() > 0xFFFF || m_records.size() >= kMaxEntries ||
      m_offset >= kNoZip64 || entry.size >= kNoZip64 || entry.compressedSize >= kNoZip64) {
    m_failed = true;
    return false;
  }
  // Sizes and CRC stand in the header, so no data descriptor follows (bit 3 cleared); bit 11
  // says the name is UTF-8, and only where that matters.
  entry.flags &= 0x0006;
  if (!IsAscii(name)) entry.flags |= 1u << 11;
  entry.headerOffset = m_offset;
  std::vector<uint8_t> header;
  Put32(header, 0x04034b50);
  PutCommonFields(header, name, entry);
  Put16(header, 0);  // no extra field
  header.insert(header.end(), name.begin(), name.end());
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
    Put32(directory, 0x02014b50);
    Put16(directory, kVersion);  // made by: MS-DOS, 2.0
    PutCommonFields(directory, record.name, record.entry);
    Put16(directory, 0);  // extra field
    Put16(directory, 0);  // comment
    Put16(directory, 0);  // disk
    Put16(directory, 0);  // internal attributes
    Put32(directory, 0);  // external attributes
    Put32(directory, static_cast<uint32_t>(record.entry.headerOffset));
    directory.insert(directory.end(), record.name.begin(), record.name.end());
  }
  if (directoryOffset >= kNoZip64 || directory.size() >= kNoZip64 - directoryOffset) {
    m_failed = true;
    return false;
  }
  const uint32_t directorySize = static_cast<uint32_t>(directory.size());
  Put32(directory, 0x06054b50);
  Put16(directory, 0);  // this disk
  Put16(directory, 0);  // the directory's disk
  Put16(directory, static_cast<uint32_t>(m_records.size()));
  Put16(directory, static_cast<uint32_t>(m_records.size()));
  Put32(directory, directorySize);
  Put32(directory, static_cast<uint32_t>(directoryOffset));
  Put16(directory, 0);  // comment
  return Write(directory.data(), directory.size()) && Flush();
}

}  // namespace NSZip
