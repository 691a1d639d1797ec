// The reader's shared font list: one entry per PDF font (by object reference) with the font
// file the renderer draws it from and the tables that turn character codes into glyph
// indices and Unicode text.
//
// Owner: the reader (one per loaded document); devices drawing its pages only point to it.
// Thread: any; FindOrReserve, Find and Add take the list's lock once each and never call out
// while holding it. The thread that reserved an entry fills it without the lock and
// publishes it with Publish; others asking for it wait on a condition (the lock released),
// so two pages drawn on two threads never block each other beyond one font's loading.
// Failure: an entry that could not be loaded is published without a path; its glyphs are
// skipped.
#ifndef LECTIO_READER_PDFFONTLIST_H
#define LECTIO_READER_PDFFONTLIST_H

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Lectio {

struct PdfFontEntry {
  std::wstring fontPath;   // empty: nothing to draw with
  std::wstring fontName;
  int faceIndex = 0;
  std::vector<int> codeToGid;          // empty: no table
  std::vector<uint32_t> codeToUnicode; // empty: no table
  bool type3 = false;
  bool identityGids = false;  // a CID font whose CIDs are its glyph indices
};

class CPdfFontList {
 public:
  CPdfFontList() = default;
  // Removes the font files the list wrote.
  ~CPdfFontList();
  CPdfFontList(const CPdfFontList&) = delete;
  CPdfFontList& operator=(const CPdfFontList&) = delete;

  using Key = std::pair<int, int>;  // object number and generation

  // The ready entry of `key` in *entry and false; or, when no thread has asked for it yet,
  // a reservation and true: the caller must load it and call Publish.
  bool FindOrReserve(const Key& key, std::shared_ptr<const PdfFontEntry>* entry);
  // The ready entry of `key`, or null (absent or still loading).
  std::shared_ptr<const PdfFontEntry> Find(const Key& key);
  // Makes a reserved entry ready and wakes the threads waiting for it.
  void Publish(const Key& key, std::shared_ptr<const PdfFontEntry> entry);
  // Records a file the list removes when it goes.
  void AddTemporaryFile(const std::wstring& path);

 private:
  std::mutex m_lock;
  std::condition_variable m_ready;
  std::map<Key, std::shared_ptr<const PdfFontEntry>> m_entries;  // null while reserved
  std::vector<std::wstring> m_files;
};

}  // namespace Lectio

#endif  // LECTIO_READER_PDFFONTLIST_H
