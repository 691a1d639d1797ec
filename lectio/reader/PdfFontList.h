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
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/PdfObject.h"

namespace Lectio {

// A font's place in the list: its reference, and for a direct dictionary identified by a
// hash of its contents, those contents (two dictionaries may share a hash, never a font).
struct PdfFontKey {
  PdfFontKey(const PdfRef& r) : ref(r) {}  // implicit: a reference alone is a whole key
  PdfFontKey(const PdfRef& r, std::string c) : ref(r), content(std::move(c)) {}
  PdfRef ref;
  std::string content;
  // Loaded for a renderer that takes embedded programs in memory: its entry names no file,
  // so renderers that read files have entries of their own.
  bool programInMemory = false;
};

struct PdfFontEntry {
  PdfRef ref{0, 0};
  std::wstring path;              // empty: no file could be had
  std::wstring name;              // for the renderer; loading leaves it empty
  std::vector<int> codeToGID;     // glyph index per character code; empty: no table
  std::vector<uint16_t> codeToUnicode; // Unicode value (BMP) per character code; empty: no table
  bool ready = false;             // guarded by the list's lock
  // Ours beside the shared fields: the face of a collection file, and a composite font
  // without table whose CIDs are its glyph indices.
  int faceIndex = 0;
  bool identityGIDs = false;
  // An embedded program a raster renderer draws from memory: `path` names it and no file.
  // The entry does not keep it (the renderer's faces do, boundedly); once they are gone it
  // is read from the font again.
  std::weak_ptr<const unsigned char> program;
  size_t programLength = 0;  // 0: `path` is a file
};

class CPdfFontList {
 public:
  CPdfFontList() = default;
  // Removes the font files the list recorded.
  ~CPdfFontList();
  CPdfFontList(const CPdfFontList&) = delete;
  CPdfFontList& operator=(const CPdfFontList&) = delete;

  // True with the ready entry of `key` (waiting, without the lock, while another thread loads
  // it); or false with a new entry reserved for the caller, which must fill it and call
  // MarkReady on every path, failures included.
  bool FindOrReserve(const PdfFontKey& key, PdfFontEntry** entry);
  // For an entry that turned out stale (its file was removed): as FindOrReserve, with a new
  // entry in its place reserved for the caller, unless another thread renewed it first (then
  // true with that one once ready). The stale entry lives on until Clear, as devices may
  // still point to it.
  bool Renew(const PdfFontKey& key, const PdfFontEntry* stale, PdfFontEntry** entry);
  // The entry of `key` once ready; null when absent or still loading.
  const PdfFontEntry* Find(const PdfFontKey& key);
  // A new ready-to-fill entry with these values, inserted (replacing none: an existing entry
  // is answered unchanged). The caller sets it ready with MarkReady.
  PdfFontEntry* Add(const PdfFontKey& key, const std::wstring& path, std::vector<int> codeToGID,
                    std::vector<uint16_t> codeToUnicode);
  // Sets the entry ready and wakes the threads waiting for it.
  void MarkReady(PdfFontEntry* entry);
  // Frees every entry and removes the recorded files; only while no page is drawn.
  void Clear();
  // Records a file written for a font, removed by Clear and the destructor.
  void AddTemporaryFile(const std::wstring& path);

 private:
  struct KeyOrder {
    bool operator()(const PdfFontKey& a, const PdfFontKey& b) const {
      if (a.ref.num != b.ref.num) return a.ref.num < b.ref.num;
      if (a.ref.gen != b.ref.gen) return a.ref.gen < b.ref.gen;
      if (a.programInMemory != b.programInMemory) return b.programInMemory;
      return a.content < b.content;
    }
  };
  PdfFontEntry* AddLocked(const PdfFontKey& key);

  std::mutex m_lock;
  std::condition_variable m_readyChanged;
  std::map<PdfFontKey, std::unique_ptr<PdfFontEntry>, KeyOrder> m_entries;
  std::vector<std::unique_ptr<PdfFontEntry>> m_renewed;  // the stale entries Renew replaced
  std::vector<std::wstring> m_files;
};

}  // namespace Lectio

#endif  // LECTIO_READER_PDFFONTLIST_H
