#include "tessel/ZipBuffer.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <future>
#include <map>
#include <optional>
#include <system_error>

#include "NativePath_p.h"
#include "ZipDirectory_p.h"
#include "ZipEntryData_p.h"
#include "ZipIo_p.h"
#include "ZipWriter_p.h"
#include "tessel/FileReplace.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Entry {
  std::string name;
  // Unread entries of the source archive have no bytes yet; they are decoded on demand.
  std::shared_ptr<Bytes> bytes;
  bool inSource = false;
  bool unreadable = false;
  bool removed = false;  // kept in place so that the positions of the others stay
  NSZip::StoredEntry stored;  // where the source holds it, for entries of the source
  unsigned long dosDate = 0;
};

// A save into a file that was begun: the entries it began with are written on a thread of its
// own, from a copy of their records, while the archive's list may grow.
struct PendingSave {
  explicit PendingSave(const std::wstring& path) : replacement(path) {}
  ~PendingSave() { Wait(); }
  PendingSave(const PendingSave&) = delete;
  PendingSave& operator=(const PendingSave&) = delete;

  // Whether the entries written ahead are in the file; waits for the thread the first time.
  bool Wait() {
    if (writing.valid()) aheadWritten = writing.get();
    return aheadWritten;
  }

  NSFile::CFileReplacement replacement;
  std::unique_ptr<NSZip::ZipWriter> writer;
  std::vector<Entry> ahead;
  bool aheadWritten = false;
  bool spoiled = false;  // an entry written ahead changed since
  std::future<bool> writing;
};

struct ArrayDeleter {
  void operator()(unsigned char* data) const { delete[] data; }
};

}  // namespace

class CZipBuffer::_Private {
 public:
  // The source archive: a copy, an adopted new[] block, borrowed bytes or a file.
  Bytes sourceCopy;
  std::unique_ptr<unsigned char[], ArrayDeleter> adopted;
  NSZip::MemoryArchive source;
  NSZip::ArchiveBytes sourceBytes;
  std::vector<Entry> entries;
  // Name -> position of its live entry; ordered, so that the names under a prefix are a range.
  std::map<std::string, size_t> index;
  // Blocks handed out for entries since replaced or removed; kept until close.
  std::vector<std::shared_ptr<Bytes>> retired;
  uint64_t maxEntrySize = NSZip::kDefaultMaxEntrySize;
  std::optional<uint64_t> maxTotalSize;  // none: the default for the source's size
  uint64_t decodedTotal = 0;
  bool open = true;
  bool refused = false;
  std::string openError;
  std::unique_ptr<PendingSave> pending;

  void Reset() {
    pending.reset();
    sourceBytes.Reset();
    entries.clear();
    index.clear();
    retired.clear();
    decodedTotal = 0;
    refused = false;
    openError.clear();
    adopted.reset();
    sourceCopy.clear();
    source = NSZip::MemoryArchive{};
    open = true;
  }

  // Lists the source's entries: the memory in `source`, else the file at `path`.
  bool List(const std::string& path = std::string());
  Entry* Find(const std::string& name);
  Entry& Append(const std::string& name);
  uint64_t TotalCap() const {
    return maxTotalSize ? *maxTotalSize : CZipBuffer::defaultMaxTotalSize(sourceBytes.Size());
  }
  bool Load(Entry& entry);
  // Decodes an entry of the source; an entry found damaged is marked unreadable.
  bool Decode(Entry& entry, const NSZip::ChunkSink& sink);
  // An entry written ahead into a pending save is about to change or was found damaged.
  void Touch(const Entry& entry) {
    if (pending && static_cast<size_t>(&entry - entries.data()) < pending->ahead.size())
      pending->spoiled = true;
  }
  void Retire(Entry& entry) {
    if (entry.bytes) retired.push_back(std::move(entry.bytes));
  }
};

bool CZipBuffer::_Private::List(const std::string& path) {
  if (path.empty()) {
    sourceBytes.OverMemory(source.data, source.size);
  } else if (!sourceBytes.OpenFile(path)) {
    openError = "the file cannot be read";
    return false;
  }
  std::vector<NSZip::DirectoryEntry> listed;
  std::string refusal;
  if (!NSZip::ReadDirectory(sourceBytes, listed, refusal)) {
    refused = !refusal.empty();
    openError = refused ? "refused: " + refusal : "no zip directory";
    return false;
  }
  entries.reserve(listed.size());
  for (NSZip::DirectoryEntry& item : listed) {
    Entry& entry = Append(item.name);
    entry.inSource = true;
    entry.dosDate = item.stored.dosDate;
    entry.stored = item.stored;
    entry.unreadable = item.encrypted || item.symlink || !item.located;
  }
  return true;
}

Entry* CZipBuffer::_Private::Find(const std::string& name) {
  const auto found = index.find(name);
  return found == index.end() ? nullptr : &entries[found->second];
}

Entry& CZipBuffer::_Private::Append(const std::string& name) {
  index[name] = entries.size();
  entries.push_back(Entry{});
  entries.back().name = name;
  return entries.back();
}

bool CZipBuffer::_Private::Decode(Entry& entry, const NSZip::ChunkSink& sink) {
  if (!entry.inSource || entry.unreadable) return false;
  // What is left of the total; an entry that declares more is not begun. It is not damaged.
  const uint64_t cap = TotalCap();
  if (entry.stored.size > cap - std::min(decodedTotal, cap)) return false;
  bool stopped = false;
  const bool read = NSZip::ReadEntry(sourceBytes, entry.stored, maxEntrySize,
                                     [&](const uint8_t* data, size_t size) {
                                       decodedTotal += size;
                                       stopped = !sink(data, size);
                                       return !stopped;
                                     });
  if (!read && !stopped) {
    // Damage found in an entry already written ahead still fails that save.
    Touch(entry);
    entry.unreadable = true;
  }
  return read;
}

bool CZipBuffer::_Private::Load(Entry& entry) {
  if (entry.bytes) return true;
  auto bytes = std::make_shared<Bytes>();
  // The declared size is only a claim; reserve a bounded part of it and let real data grow.
  if (entry.stored.size <= maxEntrySize)
    bytes->reserve(static_cast<size_t>(std::min<uint64_t>(entry.stored.size, 16u << 20)));
  if (!Decode(entry, [&bytes](const uint8_t* data, size_t size) {
        bytes->insert(bytes->end(), data, data + size);
        return true;
      }))
    return false;
  entry.bytes = std::move(bytes);
  return true;
}

namespace {

// Entries from `first` on, in order: those of the source as they are stored, the others
// compressed anew. The directory is written by the caller.
bool WriteEntries(NSZip::ZipWriter& writer, const NSZip::ArchiveBytes& source,
                  const std::vector<Entry>& entries, size_t first) {
  for (size_t i = first; i < entries.size(); ++i) {
    const Entry& entry = entries[i];
    if (entry.removed) continue;
    // An entry found unreadable fails the save rather than vanish from the result.
    if (entry.unreadable) return false;
    // Copied as stored, an entry is not decoded, so the cap on what is read does not apply:
    // the copy is bounded by the source itself.
    if (entry.inSource) {
      if (!writer.AddStored(entry.name, source, entry.stored)) return false;
      continue;
    }
    const int method = entry.name == "mimetype" ? 0 : 8;  // ODF readers expect it stored
    if (!writer.AddNew(entry.name, entry.bytes->data(), entry.bytes->size(), method,
                       entry.dosDate))
      return false;
  }
  return true;
}

}  // namespace

CZipBuffer::CZipBuffer() : m_internal(std::make_unique<_Private>()) {}

CZipBuffer::CZipBuffer(const unsigned char* data, unsigned int length) : CZipBuffer() {
  open(data, length);
}

CZipBuffer::CZipBuffer(unsigned char* data, unsigned int length, bool takeOwnership)
    : CZipBuffer() {
  if (!takeOwnership) {
    open(data, length);
    return;
  }
  m_internal->adopted.reset(data);
  m_internal->source = NSZip::MemoryArchive{data, data ? length : 0u};
  m_internal->open = m_internal->List();
}

std::unique_ptr<CZipBuffer> CZipBuffer::overBorrowedBytes(const unsigned char* data,
                                                          unsigned int length) {
  auto archive = std::make_unique<CZipBuffer>();
  archive->m_internal->source = NSZip::MemoryArchive{data, data ? length : 0u};
  archive->m_internal->open = archive->m_internal->List();
  return archive;
}

std::unique_ptr<CZipBuffer> CZipBuffer::overFile(const std::wstring& path) {
  auto archive = std::make_unique<CZipBuffer>();
  const std::optional<std::string> native = tessel_detail::ToNative(path);
  if (!native) {
    archive->m_internal->open = false;
    archive->m_internal->openError = "the file cannot be read";
    return archive;
  }
  archive->m_internal->open = archive->m_internal->List(*native);
  return archive;
}

CZipBuffer::~CZipBuffer() = default;

void CZipBuffer::create() {
  m_internal->Reset();
}

bool CZipBuffer::open(const unsigned char* data, unsigned int length) {
  m_internal->Reset();
  if (data) m_internal->sourceCopy.assign(data, data + length);
  m_internal->source =
      NSZip::MemoryArchive{m_internal->sourceCopy.data(), m_internal->sourceCopy.size()};
  m_internal->open = m_internal->List();
  return m_internal->open;
}

void CZipBuffer::close() {
  m_internal->Reset();
}

bool CZipBuffer::isOpen() const {
  return m_internal->open;
}

const std::string& CZipBuffer::openError() const {
  return m_internal->openError;
}

bool CZipBuffer::isRefused() const {
  return m_internal->refused;
}

std::vector<std::string> CZipBuffer::getPaths() const {
  std::vector<std::string> paths;
  paths.reserve(m_internal->index.size());
  for (const Entry& entry : m_internal->entries)
    if (!entry.removed) paths.push_back(entry.name);
  return paths;
}

bool CZipBuffer::hasFile(const std::string& path) const {
  return m_internal->index.count(path) != 0;
}

std::vector<std::string> CZipBuffer::getPathsUnder(const std::string& prefix) const {
  std::vector<size_t> positions;
  for (auto it = m_internal->index.lower_bound(prefix);
       it != m_internal->index.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it)
    positions.push_back(it->second);
  std::sort(positions.begin(), positions.end());
  std::vector<std::string> paths;
  paths.reserve(positions.size());
  for (size_t position : positions) paths.push_back(m_internal->entries[position].name);
  return paths;
}

bool CZipBuffer::readFile(const std::string& path,
                          const std::function<bool(const unsigned char*, size_t)>& sink) {
  Entry* entry = m_internal->Find(path);
  if (!entry) return false;
  if (entry->bytes)
    return entry->bytes->empty() || sink(entry->bytes->data(), entry->bytes->size());
  return m_internal->Decode(*entry, sink);
}

bool CZipBuffer::getFile(const std::string& path, unsigned char*& data, unsigned int& length) {
  data = nullptr;
  length = 0;
  Entry* entry = m_internal->Find(path);
  if (!entry || !m_internal->Load(*entry) || entry->bytes->size() > UINT_MAX) return false;
  data = entry->bytes->data();
  length = static_cast<unsigned int>(entry->bytes->size());
  return true;
}

void CZipBuffer::addFile(const std::string& path, const unsigned char* data, unsigned int length) {
  auto bytes = std::make_shared<Bytes>();
  if (data) bytes->assign(data, data + length);
  Entry* entry = m_internal->Find(path);
  if (!entry) entry = &m_internal->Append(path);
  m_internal->Touch(*entry);
  m_internal->Retire(*entry);
  entry->bytes = std::move(bytes);
  entry->inSource = false;
  entry->unreadable = false;
  entry->dosDate = NSZip::DosDateNow();
}

bool CZipBuffer::removeFile(const std::string& path) {
  Entry* entry = m_internal->Find(path);
  if (!entry) return false;
  m_internal->Touch(*entry);
  m_internal->Retire(*entry);
  entry->removed = true;
  m_internal->index.erase(path);
  return true;
}

bool CZipBuffer::move(const std::string& from, const std::string& to) {
  if (!m_internal->Find(from)) return false;
  if (from == to) return true;
  removeFile(to);
  Entry* moved = m_internal->Find(from);
  m_internal->Touch(*moved);
  const size_t position = m_internal->index[from];
  m_internal->index.erase(from);
  m_internal->index[to] = position;
  moved->name = to;
  return true;
}

bool CZipBuffer::save(unsigned char*& data, unsigned int& length) {
  data = nullptr;
  length = 0;
  // Room for everything at once: the source as it is stored, the new bytes, and the headers.
  // Nothing is saved from an archive that did not open: it would lose the original's entries.
  if (!m_internal->open) return false;
  size_t expected = static_cast<size_t>(m_internal->sourceBytes.Size()) + 64 * 1024;
  for (const Entry& entry : m_internal->entries) {
    if (entry.removed) continue;
    expected += 2 * entry.name.size() + 128;
    if (entry.bytes && !entry.inSource) expected += entry.bytes->size();
  }
  NSZip::OutputBlock out;
  if (!out.Reserve(std::min<size_t>(expected, size_t(UINT_MAX) + 1))) return false;
  NSZip::ZipWriter writer(out);
  if (!WriteEntries(writer, m_internal->sourceBytes, m_internal->entries, 0) ||
      !writer.Close() || out.size > UINT_MAX)
    return false;
  if (out.size == 0 && !out.Reserve(1)) return false;
  length = static_cast<unsigned int>(out.size);
  data = out.data.release();
  return true;
}

bool CZipBuffer::saveToFile(const std::wstring& path) {
  return beginSaveToFile(path) && finishSaveToFile();
}

bool CZipBuffer::beginSaveToFile(const std::wstring& path) {
  auto& internal = *m_internal;
  internal.pending.reset();
  if (!internal.open) return false;  // as in save()
  internal.pending = std::make_unique<PendingSave>(path);
  PendingSave& save = *internal.pending;
  if (save.replacement.Status() != NSFile::EFileReplace::Done) return false;
  save.writer = std::make_unique<NSZip::ZipWriter>(save.replacement.Descriptor());
  // The disk starts on each large piece as soon as it is copied.
  save.writer->OnProgress([&save] { save.replacement.StartWriteback(); });
  save.ahead = internal.entries;
  // The thread only reads the source, which nothing changes until the save ends.
  const auto writeAhead = [&save, &source = internal.sourceBytes]() noexcept {
    try {
      if (!WriteEntries(*save.writer, source, save.ahead, 0) ||
          !save.writer->Flush())
        return false;
    } catch (...) {  // out of memory on the thread: the save fails, nothing leaves it
      return false;
    }
    // The disk works on the rest while the caller prepares the last entries.
    save.replacement.StartWriteback();
    return true;
  };
  try {
    save.writing = std::async(std::launch::async, writeAhead);
  } catch (const std::system_error&) {
    save.aheadWritten = writeAhead();  // no thread to be had: written here
  }
  return true;
}

bool CZipBuffer::finishSaveToFile() {
  std::unique_ptr<PendingSave> save = std::move(m_internal->pending);
  if (!save || !save->writer) return false;
  if (!save->Wait() || save->spoiled) return false;
  if (!WriteEntries(*save->writer, m_internal->sourceBytes, m_internal->entries,
                    save->ahead.size()) ||
      !save->writer->Close()) {
    save->replacement.Fail();
    return false;
  }
  return save->replacement.Commit() == NSFile::EFileReplace::Done;
}

void CZipBuffer::cancelSaveToFile() {
  m_internal->pending.reset();
}

void CZipBuffer::setMaxEntrySize(uint64_t bytes) {
  m_internal->maxEntrySize = bytes;
}

void CZipBuffer::setMaxTotalSize(uint64_t bytes) {
  m_internal->maxTotalSize = bytes;
}

uint64_t CZipBuffer::defaultMaxTotalSize(uint64_t archiveSize) {
  constexpr uint64_t kFloor = uint64_t(512) << 20;
  constexpr uint64_t kRatio = 100;
  return archiveSize > UINT64_MAX / kRatio ? UINT64_MAX : std::max(kFloor, kRatio * archiveSize);
}
