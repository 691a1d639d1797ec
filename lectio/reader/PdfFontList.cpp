#include "reader/PdfFontList.h"

#include "tessel/File.h"

namespace Lectio {

CPdfFontList::~CPdfFontList() {
  for (const std::wstring& path : m_files) NSFile::CFileBinary::Remove(path);
}

bool CPdfFontList::FindOrReserve(const Key& key, std::shared_ptr<const PdfFontEntry>* entry) {
  std::unique_lock<std::mutex> hold(m_lock);
  auto found = m_entries.find(key);
  if (found == m_entries.end()) {
    m_entries.emplace(key, nullptr);
    entry->reset();
    return true;
  }
  m_ready.wait(hold, [&] { return m_entries[key] != nullptr; });
  *entry = m_entries[key];
  return false;
}

std::shared_ptr<const PdfFontEntry> CPdfFontList::Find(const Key& key) {
  std::lock_guard<std::mutex> hold(m_lock);
  auto found = m_entries.find(key);
  return found == m_entries.end() ? nullptr : found->second;
}

void CPdfFontList::Publish(const Key& key, std::shared_ptr<const PdfFontEntry> entry) {
  if (!entry) entry = std::make_shared<PdfFontEntry>();
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_entries[key] = std::move(entry);
  }
  m_ready.notify_all();
}

void CPdfFontList::AddTemporaryFile(const std::wstring& path) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_files.push_back(path);
}

}  // namespace Lectio
