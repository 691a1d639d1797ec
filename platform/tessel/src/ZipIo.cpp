#include "ZipIo_p.h"

#include "ZipDirectory_p.h"
#include "ZipFormat_p.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

namespace NSZip {
namespace {

// One open "file" of the in-memory IO: a read-only view or a growing output block.
struct MemoryStream {
  const uint8_t* data = nullptr;
  size_t size = 0;
  OutputBlock* out = nullptr;
  uint64_t position = 0;

  size_t Size() const { return out ? out->size : size; }
};

voidpf ZCALLBACK OpenStream(voidpf opaque, const void*, int) {
  return new MemoryStream(*static_cast<MemoryStream*>(opaque));
}

uLong ZCALLBACK ReadStream(voidpf, voidpf stream, void* buffer, uLong size) {
  auto* s = static_cast<MemoryStream*>(stream);
  const uint8_t* base = s->out ? s->out->data.get() : s->data;
  if (s->position >= s->Size()) return 0;
  const uLong count = static_cast<uLong>(std::min<uint64_t>(size, s->Size() - s->position));
  std::memcpy(buffer, base + s->position, count);
  s->position += count;
  return count;
}

uLong ZCALLBACK WriteStream(voidpf, voidpf stream, const void* buffer, uLong size) {
  auto* s = static_cast<MemoryStream*>(stream);
  if (!s->out) return 0;
  // Only the end of what is written before may be passed; minizip seeks back to patch headers.
  if (s->position > s->out->size) return 0;
  const size_t end = static_cast<size_t>(s->position) + size;
  if (end > s->out->capacity && !s->out->Reserve(std::max(end, s->out->capacity * 2))) return 0;
  if (size) std::memcpy(s->out->data.get() + s->position, buffer, size);
  s->out->size = std::max(s->out->size, end);
  s->position = end;
  return size;
}

ZPOS64_T ZCALLBACK TellStream(voidpf, voidpf stream) {
  return static_cast<MemoryStream*>(stream)->position;
}

long ZCALLBACK SeekStream(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* s = static_cast<MemoryStream*>(stream);
  uint64_t base = 0;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
      base = 0;
      break;
    case ZLIB_FILEFUNC_SEEK_CUR:
      base = s->position;
      break;
    case ZLIB_FILEFUNC_SEEK_END:
      base = s->Size();
      break;
    default:
      return -1;
  }
  if (offset > s->Size() || base > s->Size() - offset) return -1;
  s->position = base + offset;
  return 0;
}

int ZCALLBACK CloseStream(voidpf, voidpf stream) {
  delete static_cast<MemoryStream*>(stream);
  return 0;
}

int ZCALLBACK StreamError(voidpf, voidpf) {
  return 0;
}

// Minizip's own stdio file functions, but its one open takes a copy of the descriptor that
// `opaque` carries instead of opening the name.
voidpf ZCALLBACK OpenDescriptor(voidpf opaque, const void*, int) {
  const int copy = ::dup(static_cast<int>(reinterpret_cast<intptr_t>(opaque)));
  if (copy < 0) return nullptr;
  FILE* file = ::fdopen(copy, "rb");
  if (!file) ::close(copy);
  return file;
}

zlib_filefunc64_def MemoryFunctions(MemoryStream& prototype) {
  zlib_filefunc64_def functions{};
  functions.zopen64_file = OpenStream;
  functions.zread_file = ReadStream;
  functions.zwrite_file = WriteStream;
  functions.ztell64_file = TellStream;
  functions.zseek64_file = SeekStream;
  functions.zclose_file = CloseStream;
  functions.zerror_file = StreamError;
  functions.opaque = &prototype;
  return functions;
}

}  // namespace

UnzipHandle OpenArchiveFile(const std::string& utf8Path) {
  // An archive that the directory reader refuses as ambiguous is not handed to minizip either.
  // Only a regular file is an archive: a FIFO would block minizip's open, a device read without
  // end. Minizip reads the file checked, through a copy of its descriptor, not the name again.
  ArchiveBytes bytes;
  std::vector<DirectoryEntry> entries;
  std::string refusal;
  if (!bytes.OpenFile(utf8Path)) return nullptr;
  if (!ReadDirectory(bytes, entries, refusal) && !refusal.empty()) return nullptr;
  zlib_filefunc64_def functions{};
  fill_fopen64_filefunc(&functions);
  functions.zopen64_file = OpenDescriptor;
  functions.opaque = reinterpret_cast<voidpf>(static_cast<intptr_t>(bytes.Descriptor()));
  return UnzipHandle(unzOpen2_64(utf8Path.c_str(), &functions));
}

bool CurrentEntryInfo(unzFile file, EntryInfo& info) {
  unz_file_info64 raw{};
  if (unzGetCurrentFileInfo64(file, &raw, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
    return false;
  if (raw.size_filename == 0 || raw.size_filename > 0xFFFF) return false;
  std::vector<char> name(raw.size_filename + 1, '\0');
  if (unzGetCurrentFileInfo64(file, &raw, name.data(), static_cast<uLong>(name.size()), nullptr, 0,
                              nullptr, 0) != UNZ_OK)
    return false;
  info.name.assign(name.data(), std::strlen(name.data()));
  info.declaredSize = raw.uncompressed_size;
  info.dosDate = raw.dosDate;
  info.encrypted = (raw.flag & 1) != 0;
  info.symlink = IsUnixSymlink(raw.version, raw.external_fa);
  return true;
}

bool ReadCurrentEntry(unzFile file, uint64_t maxSize, std::vector<uint8_t>& out) {
  out.clear();
  EntryInfo info;
  if (!CurrentEntryInfo(file, info) || info.declaredSize > maxSize) return false;
  // The declared size is only a claim; reserve a bounded part of it and let real data grow.
  out.reserve(static_cast<size_t>(std::min<uint64_t>(info.declaredSize, 16u << 20)));
  return ReadCurrentEntry(file, maxSize, [&out](const uint8_t* data, size_t size) {
    out.insert(out.end(), data, data + size);
    return true;
  });
}

bool ReadCurrentEntryHead(unzFile file, size_t count, std::string& out) {
  out.clear();
  EntryInfo info;
  if (!CurrentEntryInfo(file, info) || info.encrypted) return false;
  if (unzOpenCurrentFile(file) != UNZ_OK) return false;
  // Grows with what is really read: a large count costs nothing for a short entry.
  char chunk[64 * 1024];
  bool ok = true;
  while (out.size() < count) {
    const size_t want = std::min(count - out.size(), sizeof(chunk));
    const int got = unzReadCurrentFile(file, chunk, static_cast<unsigned>(want));
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    out.append(chunk, static_cast<size_t>(got));
  }
  unzCloseCurrentFile(file);
  if (!ok) out.clear();
  return ok;
}

bool OutputBlock::Reserve(size_t bytes) {
  if (bytes <= capacity) return true;
  std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[bytes]);
  if (!grown) return false;
  if (size) std::memcpy(grown.get(), data.get(), size);
  data = std::move(grown);
  capacity = bytes;
  return true;
}

ZipHandle CreateMemoryZip(OutputBlock& out) {
  out.size = 0;
  MemoryStream prototype;
  prototype.out = &out;
  zlib_filefunc64_def functions = MemoryFunctions(prototype);
  return ZipHandle(zipOpen2_64("memory", APPEND_STATUS_CREATE, nullptr, &functions));
}

ZipHandle CreateZipFile(const std::string& utf8Path) {
  return ZipHandle(zipOpen64(utf8Path.c_str(), APPEND_STATUS_CREATE));
}

bool CloseZip(ZipHandle& zip) {
  if (!zip) return false;
  const int result = zipClose(zip.release(), nullptr);
  return result == ZIP_OK;
}

bool BeginEntry(zipFile zip, const NewEntry& entry) {
  zip_fileinfo info{};
  info.dosDate = entry.dosDate ? entry.dosDate : DosDateNow();
  // Bit 11: the name is UTF-8. Set only when it matters, as other writers do.
  const bool ascii = std::all_of(entry.name.begin(), entry.name.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  const uLong flags = ascii ? 0 : (1u << 11);
  const int method = entry.method == 0 ? 0 : Z_DEFLATED;
  return zipOpenNewFileInZip4_64(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                 method, entry.level, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                 Z_DEFAULT_STRATEGY, nullptr, 0, 0, flags, 0) == ZIP_OK;
}

bool WriteEntryData(zipFile zip, const uint8_t* data, size_t size) {
  while (size > 0) {
    const unsigned part = static_cast<unsigned>(std::min<size_t>(size, 1u << 30));
    if (zipWriteInFileInZip(zip, data, part) != ZIP_OK) return false;
    data += part;
    size -= part;
  }
  return true;
}

bool EndEntry(zipFile zip) {
  return zipCloseFileInZip(zip) == ZIP_OK;
}

bool CopyRawEntry(unzFile from, zipFile to, const std::string& name) {
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(from, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
    return false;
  int method = 0;
  int level = 0;
  if (unzOpenCurrentFile2(from, &method, &level, 1) != UNZ_OK) return false;
  zip_fileinfo fileInfo{};
  fileInfo.dosDate = info.dosDate;
  // Bit 11 (UTF-8 name) as the source had it; the compression level bits follow `level`.
  const uLong flags = info.flag & (1u << 11);
  const int zip64 = info.uncompressed_size >= 0xFFFFFFFFu || info.compressed_size >= 0xFFFFFFFFu;
  bool ok = zipOpenNewFileInZip4_64(to, name.c_str(), &fileInfo, nullptr, 0, nullptr, 0, nullptr,
                                    method, level, 1, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY,
                                    nullptr, 0, 0, flags, zip64) == ZIP_OK;
  if (ok) {
    std::vector<uint8_t> chunk(256 * 1024);
    uint64_t copied = 0;
    for (;;) {
      const int got = unzReadCurrentFile(from, chunk.data(), static_cast<unsigned>(chunk.size()));
      if (got == 0) break;
      if (got < 0 || zipWriteInFileInZip(to, chunk.data(), static_cast<unsigned>(got)) != ZIP_OK) {
        ok = false;
        break;
      }
      copied += static_cast<uint64_t>(got);
    }
    ok = ok && copied == info.compressed_size;
    ok = zipCloseFileInZipRaw64(to, info.uncompressed_size, info.crc) == ZIP_OK && ok;
  }
  unzCloseCurrentFile(from);
  return ok;
}

bool AddEntry(zipFile zip, const NewEntry& entry, const uint8_t* data, size_t size) {
  if (!BeginEntry(zip, entry)) return false;
  const bool written = WriteEntryData(zip, data, size);
  return EndEntry(zip) && written;
}

unsigned long DosDateOf(long long unixTime) {
  const time_t t = static_cast<time_t>(unixTime);
  struct tm local {};
  // The date holds the years 1980 to 2107 in seven bits: earlier and later times are held at
  // those ends, not wrapped into another century.
  if (!localtime_r(&t, &local) || local.tm_year < 80) return (1u << 21) | (1u << 16);
  if (local.tm_year > 80 + 127)
    return (127ul << 25) | (12ul << 21) | (31ul << 16) | (23ul << 11) | (59ul << 5) | 29ul;
  return (static_cast<unsigned long>(local.tm_year - 80) << 25) |
         (static_cast<unsigned long>(local.tm_mon + 1) << 21) |
         (static_cast<unsigned long>(local.tm_mday) << 16) |
         (static_cast<unsigned long>(local.tm_hour) << 11) |
         (static_cast<unsigned long>(local.tm_min) << 5) |
         (static_cast<unsigned long>(local.tm_sec / 2));
}

unsigned long DosDateNow() {
  return DosDateOf(static_cast<long long>(std::time(nullptr)));
}

}  // namespace NSZip
