/*
 * Keeps font entries that several drawing threads share, each loaded by the one thread that
 * reserved it while others wait on the condition variable. Entries are held by pointer, so their
 * addresses stay valid while the map changes, until Clear frees them.
 */
#include "reader/PdfFontList.h"

#include <utility>

#include "tessel/File.h"

namespace Lectio {

CPdfFontList::~CPdfFontList() { Clear(); }

// The caller must hold m_lock. An entry already in the slot is returned as it is.
PdfFontEntry* CPdfFontList::AddLocked(const PdfFontKey& key) {
  auto& slot = m_entries[key];
  if (!slot) {
    slot = std::make_unique<PdfFontEntry>();
    slot->ref = key.ref;
  }
  return slot.get();
}

bool CPdfFontList::FindOrReserve(const PdfFontKey& key, PdfFontEntry** entry) {
  std::unique_lock<std::mutex> hold(m_lock);
  auto found = m_entries.find(key);
  if (found == m_entries.end()) {
    *entry = AddLocked(key);
    return false;
  }
  PdfFontEntry* existing = found->second.get();
  // The wait releases the lock, so Renew may erase the map node meanwhile; the entry pointer,
  // unlike the iterator, stays good because Renew keeps the old entry.
  m_readyChanged.wait(hold, [existing] { return existing->ready; });
  *entry = existing;
  return true;
}

bool CPdfFontList::Renew(const PdfFontKey& key, const PdfFontEntry* stale, PdfFontEntry** entry) {
  std::unique_lock<std::mutex> hold(m_lock);
  auto found = m_entries.find(key);
  // If two threads report the same stale entry, the first replaces it; the second then finds a
  // different pointer and waits for that entry instead of loading the font again.
  if (found == m_entries.end() || found->second.get() == stale) {
    if (found != m_entries.end()) {
      m_renewed.push_back(std::move(found->second));
      m_entries.erase(found);
    }
    *entry = AddLocked(key);
    return false;
  }
  PdfFontEntry* current = found->second.get();
  m_readyChanged.wait(hold, [current] { return current->ready; });
  *entry = current;
  return true;
}

const PdfFontEntry* CPdfFontList::Find(const PdfFontKey& key) {
  std::lock_guard<std::mutex> hold(m_lock);
  auto found = m_entries.find(key);
  return found != m_entries.end() && found->second->ready ? found->second.get() : nullptr;
}

PdfFontEntry* CPdfFontList::Add(const PdfFontKey& key, const std::wstring& path,
                                std::vector<int> codeToGID, std::vector<uint16_t> codeToUnicode) {
  std::lock_guard<std::mutex> hold(m_lock);
  auto found = m_entries.find(key);
  if (found != m_entries.end()) return found->second.get();
  PdfFontEntry* entry = AddLocked(key);
  entry->path = path;
  entry->codeToGID = std::move(codeToGID);
  entry->codeToUnicode = std::move(codeToUnicode);
  return entry;
}

void CPdfFontList::MarkReady(PdfFontEntry* entry) {
  {
    // Setting the flag under the lock keeps a waiter from missing the wake-up between testing it
    // and going to sleep.
    std::lock_guard<std::mutex> hold(m_lock);
    entry->ready = true;
  }
  m_readyChanged.notify_all();
}

void CPdfFontList::Clear() {
  std::vector<std::wstring> files;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_entries.clear();
    m_renewed.clear();
    // The swap empties the list, so a later Clear does not remove the same paths again, and the
    // files are deleted without holding the lock.
    files.swap(m_files);
  }
  for (const std::wstring& path : files) NSFile::CFileBinary::Remove(path);
}

void CPdfFontList::AddTemporaryFile(const std::wstring& path) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_files.push_back(path);
}

}  // namespace Lectio
