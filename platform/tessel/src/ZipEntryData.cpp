#include "ZipEntryData_p.h"

#include "Crc32_p.h"

#include <tessel/RegularFile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

namespace NSZip {
namespace {

constexpr size_t kChunk = 256 * 1024;

// Hands the stored bytes [offset, offset + size) to `visit` in chunks: in place for memory,
// through one reused buffer for a file.
bool ForEachRawChunk(const ArchiveBytes& bytes, uint64_t offset, uint64_t size,
                     const ChunkSink& visit) {
  if (const uint8_t* inPlace = bytes.InPlace(offset, size)) {
    for (uint64_t done = 0; done < size;) {
      const size_t part = static_cast<size_t>(std::min<uint64_t>(size - done, kChunk));
      if (!visit(inPlace + done, part)) return false;
      done += part;
    }
    return true;
  }
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(size, kChunk)));
  for (uint64_t done = 0; done < size;) {
    const size_t part = static_cast<size_t>(std::min<uint64_t>(size - done, kChunk));
    if (!bytes.Read(offset + done, buffer.data(), part) || !visit(buffer.data(), part))
      return false;
    done += part;
  }
  return true;
}

struct InflateEnd {
  void operator()(z_stream* stream) const { inflateEnd(stream); }
};

// Inflates raw deflate data chunk by chunk; `out` gets every decoded piece. The deflate stream
// must end within the stored bytes. What follows its end is ignored, as other readers do,
// except after an entry whose sizes follow its data (flag bit 3): a reader reading forward
// finds that entry's end where the stream ends, and would read those bytes as what comes next.
bool Inflate(const ArchiveBytes& bytes, const StoredEntry& entry, const ChunkSink& out) {
  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;
  std::unique_ptr<z_stream, InflateEnd> owner(&stream);
  std::vector<uint8_t> decoded(64 * 1024);
  bool ended = false;
  // One inflate call into the whole output buffer; false on damage or when `out` stops.
  const auto step = [&](size_t& got) {
    stream.next_out = decoded.data();
    stream.avail_out = static_cast<uInt>(decoded.size());
    const int status = inflate(&stream, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) return false;
    ended = status == Z_STREAM_END;
    got = decoded.size() - stream.avail_out;
    return got == 0 || out(decoded.data(), got);
  };
  size_t got = 0;
  const bool sizesFollow = (entry.flags & 8) != 0;
  const bool read = ForEachRawChunk(
      bytes, entry.dataOffset, entry.compressedSize, [&](const uint8_t* data, size_t size) {
        stream.next_in = const_cast<Bytef*>(data);
        stream.avail_in = static_cast<uInt>(size);
        while (stream.avail_in > 0 && !ended)
          if (!step(got)) return false;
        return !(sizesFollow && ended && stream.avail_in > 0);
      });
  if (!read) return false;
  // Input used up but output still pending (a block that decodes to more than one buffer).
  while (!ended) {
    if (!step(got)) return false;
    if (got == 0 && !ended) return false;  // the data stop before the stream's end
  }
  return true;
}

}  // namespace

ArchiveBytes::~ArchiveBytes() {
  Reset();
}

void ArchiveBytes::Reset() {
  if (m_descriptor >= 0) ::close(m_descriptor);
  m_descriptor = -1;
  m_data = nullptr;
  m_size = 0;
}

void ArchiveBytes::OverMemory(const uint8_t* data, size_t size) {
  Reset();
  m_data = data;
  m_size = data ? size : 0;
}

bool ArchiveBytes::OpenFile(const std::string& utf8Path) {
  Reset();
  // Never a FIFO (its open would wait for a writer) nor a device.
  const int descriptor = NSFile::OpenRegularFileDescriptor(utf8Path, O_RDONLY);
  if (descriptor < 0) return false;
  struct stat info {};
  if (fstat(descriptor, &info) != 0) {
    ::close(descriptor);
    return false;
  }
  m_descriptor = descriptor;
  m_size = static_cast<uint64_t>(info.st_size);
  return true;
}

const uint8_t* ArchiveBytes::InPlace(uint64_t offset, uint64_t size) const {
  if (!m_data || offset > m_size || size > m_size - offset) return nullptr;
  return m_data + offset;
}

bool ArchiveBytes::Read(uint64_t offset, uint8_t* out, size_t size) const {
  if (offset > m_size || size > m_size - offset) return false;
  if (m_data) {
    std::copy(m_data + offset, m_data + offset + size, out);
    return true;
  }
  while (size > 0) {
    const ssize_t got = ::pread(m_descriptor, out, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;  // an error, or the file shrank
    out += got;
    offset += static_cast<uint64_t>(got);
    size -= static_cast<size_t>(got);
  }
  return true;
}

bool ReadEntry(const ArchiveBytes& bytes, const StoredEntry& entry, uint64_t maxSize,
               const ChunkSink& sink) {
  if ((entry.flags & 1) || entry.size > maxSize || !entry.dataOffset) return false;
  uint64_t total = 0;
  uint32_t crc = 0;
  const auto checked = [&](const uint8_t* data, size_t size) {
    // Output past what the entry declared (or past the cap) is a bomb or damage.
    if ((total += size) > entry.size) return false;
    crc = Crc32(crc, data, size);
    return sink(data, size);
  };
  bool read = false;
  if (entry.method == 0)
    read = entry.compressedSize == entry.size &&
           ForEachRawChunk(bytes, entry.dataOffset, entry.size, checked);
  else if (entry.method == Z_DEFLATED)
    read = Inflate(bytes, entry, checked);
  return read && total == entry.size && crc == entry.crc;
}

}  // namespace NSZip
