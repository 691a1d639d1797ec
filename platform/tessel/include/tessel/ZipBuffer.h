// A zip archive held in memory: read the entries of an archive's bytes, change them, and save
// the result as new bytes. A large archive may also be read in place from a file and saved
// into a file, so that neither is held in memory.
//
// Entry names are the stored names (UTF-8), in archive order; new entries go to the end. The
// bytes of an entry that getFile hands out belong to the archive and stay valid until close()
// or destruction, also after that entry is replaced, renamed or removed. A damaged archive
// opens with the entries that can be listed; an entry that is damaged, encrypted or larger
// than the entry cap reads as missing (length 0). An archive that readers could take in two
// ways (two entries of one name, or of names that tidy to one part such as "a//b", "./a/b"
// and "a/b", records that share stored bytes, a local entry its directory does not list) is
// refused: it does not open, and nothing is saved from it. Lookups by name
// take logarithmic time. One object belongs to one thread at a time; nothing throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CZipBuffer {
 public:
  // An empty archive.
  CZipBuffer();
  // Over the bytes of an archive, which are copied; the caller keeps its bytes.
  CZipBuffer(const unsigned char* data, unsigned int length);
  // With `takeOwnership` the archive adopts a block made with new[] (as save() makes one)
  // instead of copying it, and frees it with delete[] when closed.
  CZipBuffer(unsigned char* data, unsigned int length, bool takeOwnership);
  // Over bytes that it reads in place and never frees: they must stay valid and unchanged until
  // close() or destruction. For large archives that are read once, so that they are not copied.
  static std::unique_ptr<CZipBuffer> overBorrowedBytes(const unsigned char* data,
                                                       unsigned int length);
  // Over an archive file that it reads in place as entries are asked for: the file must stay
  // unchanged until close() or destruction. isOpen() is false when it cannot be read as one.
  static std::unique_ptr<CZipBuffer> overFile(const std::wstring& path);
  ~CZipBuffer();
  CZipBuffer(const CZipBuffer&) = delete;
  CZipBuffer& operator=(const CZipBuffer&) = delete;

  // Starts over with an empty archive, or with the archive in the bytes (copied). open answers
  // false when the bytes hold no readable zip directory or the archive is refused; the archive
  // is empty then, and refuses to save until create() or a successful open.
  void create();
  bool open(const unsigned char* data, unsigned int length);
  // Drops every entry and every block handed out.
  void close();
  // False after open failed.
  bool isOpen() const;
  // Why the last open failed, empty after a successful one; isRefused() tells an archive
  // refused as ambiguous from bytes that hold no archive at all.
  const std::string& openError() const;
  bool isRefused() const;

  std::vector<std::string> getPaths() const;
  bool hasFile(const std::string& path) const;
  // The names that begin with `prefix`, in archive order, found without visiting the others.
  std::vector<std::string> getPathsUnder(const std::string& prefix) const;
  // The entry's bytes, owned by the archive (see above). False with null and 0 when the entry
  // is missing or unreadable; an empty entry answers true with length 0.
  bool getFile(const std::string& path, unsigned char*& data, unsigned int& length);
  // Hands the entry's bytes to `sink` piece by piece (`sink(data, length)` answers false to stop)
  // without keeping them: an entry of the source archive is decoded as it is read. False when
  // the entry is missing, unreadable or damaged (its CRC is checked at the end) or the sink
  // stopped; an empty entry answers true without calling the sink.
  bool readFile(const std::string& path,
                const std::function<bool(const unsigned char*, size_t)>& sink);
  // Adds the entry at the end, or replaces the bytes of the entry of that name in place. The
  // bytes are copied.
  void addFile(const std::string& path, const unsigned char* data, unsigned int length);
  // False when there is no such entry.
  bool removeFile(const std::string& path);
  // Renames an entry, replacing an entry that had the new name. False when `from` is missing.
  bool move(const std::string& from, const std::string& to);
  // The archive as new bytes in a new[] block that the caller frees with delete[]. Entries of
  // the source archive that were not replaced are copied as they are stored, without decoding
  // or compressing them again. False (null, 0) when an entry was found unreadable or damaged,
  // an entry's name holds a NUL (readers cut it there), or the result would not fit 32-bit
  // lengths.
  bool save(unsigned char*& data, unsigned int& length);
  // The same archive written into a file in one step (a temporary file beside it, renamed over
  // it when whole; it may be the file the archive reads). Unchanged entries of an archive over
  // a file are copied by the kernel; sizes, offsets and entry counts past the plain fields
  // (4 GiB, 65,535 entries) are written as zip64. False, with the file as it was, on any
  // failure.
  bool saveToFile(const std::wstring& path);
  // The same save in two steps, for a caller that works out its last entries while the others
  // are written: beginSaveToFile has every entry there is now written, on a thread of its own,
  // and the system start putting them on disk; finishSaveToFile waits for that, appends the
  // entries added since, writes the directory and replaces the file. Between the two the
  // archive stays the caller's to read and add to, but entries may only be added: changing,
  // renaming or removing one already written, or reading one that turns out damaged, makes the
  // finish fail. Without the finish (close(), destruction, cancelSaveToFile(), a new begin) the
  // file stays as it was. The begin answers false when the file cannot be replaced at all; the
  // finish answers false, as saveToFile, on any failure, and when nothing was begun.
  bool beginSaveToFile(const std::wstring& path);
  bool finishSaveToFile();
  void cancelSaveToFile();

  // Largest uncompressed entry read (default 2 GiB). Saving copies unchanged entries as they
  // are stored, whatever their size.
  void setMaxEntrySize(uint64_t bytes);
  // The most that all reads of the source archive together may decode, each read counted
  // (getFile keeps what it decoded, so it counts an entry once). By default 100 times the
  // archive's size, and at least 512 MiB. A read past it fails, the entry stays readable and
  // saving still copies it as stored.
  void setMaxTotalSize(uint64_t bytes);
  static uint64_t defaultMaxTotalSize(uint64_t archiveSize);

 private:
  class _Private;
  std::unique_ptr<_Private> m_internal;
};
