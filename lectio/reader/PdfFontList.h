// The reader's shared font list: one entry per PDF font (by object reference) with the font
// file the renderer draws it from and the tables that turn character codes into glyph
// indices and Unicode text.
//
// Owner: the reader (one per reader, cleared when a document is loaded); devices drawing its
// pages only point to it. Entries belong to the list and live until Clear.
// Thread: any. The list's lock guards the map and every entry's `ready` flag; it is taken
// once per FindOrReserve, Find, Add and MarkReady and never held while calling out.
// Lock form: a thread that finds an entry not yet ready waits on the list's condition
// variable, which releases the lock while it waits; the thread that reserved the entry fills
// it without the lock and calls MarkReady, which sets `ready` under the lock and wakes the
// waiters. So a waiter never stalls other lookups while a font loads, and a filled entry is
// seen whole (its fields were written before `ready` was set under the lock).
// Clear takes the lock too, but must only be called while no page is drawn.
// Failure: an entry that could not be loaded is made ready without a path; its glyphs draw
// with the previous font or not at all.
#ifndef LECTIO_READER_PDFFONTLIST_H
#define LECTIO_READER_PDFFONTLIST_H

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/PdfObject.h"

namespace Lectio {

struct PdfFontEntry {
  PdfRef ref{0, 0};
  std::wstring path;              // empty: no file could be had
  std::wstring name;              // for the renderer; loading leaves it empty
  std::vector<int> codeToGID;     // glyph index per character code; empty: no table
  std::vector<int> codeToUnicode; // Unicode value per character code; empty: no table
  bool ready = false;             // guarded by the list's lock
  // Ours beside the shared fields: the face of a collection file, and a composite font
  // without table whose CIDs are its glyph indices.
  int faceIndex = 0;
  bool identityGIDs = false;
};

class CPdfFontList {
 public:
  CPdfFontList() = default;
  // Removes the font files the list recorded.
  ~CPdfFontList();
  CPdfFontList(const CPdfFontList&) = delete;
  CPdfFontList& operator=(const CPdfFontList&) = delete;

  // True with the ready entry of `ref` (waiting, without the lock, while another thread loads
  // it); or false with a new entry reserved for the caller, which must fill it and call
  // MarkReady on every path, failures included.
  bool FindOrReserve(const PdfRef& ref, PdfFontEntry** entry);
  // The entry of `ref` once ready; null when absent or still loading.
  const PdfFontEntry* Find(const PdfRef& ref);
  // A new ready-to-fill entry with these values, inserted (replacing none: an existing entry
  // is answered unchanged). The caller sets it ready with MarkReady.
  PdfFontEntry* Add(const PdfRef& ref, const std::wstring& path, std::vector<int> codeToGID,
                    std::vector<int> codeToUnicode);
  // Sets the entry ready and wakes the threads waiting for it.
  void MarkReady(PdfFontEntry* entry);
  // Frees every entry and removes the recorded files; only while no page is drawn.
  void Clear();
  // Records a file written for a font, removed by Clear and the destructor.
  void AddTemporaryFile(const std::wstring& path);

 private:
  struct RefOrder {
    bool operator()(const PdfRef& a, const PdfRef& b) const {
      return a.num != b.num ? a.num < b.num : a.gen < b.gen;
    }
  };
  PdfFontEntry* AddLocked(const PdfRef& ref);

  std::mutex m_lock;
  std::condition_variable m_readyChanged;
  std::map<PdfRef, std::unique_ptr<PdfFontEntry>, RefOrder> m_entries;
  std::vector<std::wstring> m_files;
};

}  // namespace Lectio

#endif  // LECTIO_READER_PDFFONTLIST_H
