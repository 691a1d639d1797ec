// Zip archives on disk: extract, compress a file or folder, read one entry, test for a zip.
//
// Answers are 0 for success (S_OK) and 1 for failure (S_FALSE); IsArchive answers 0 for a zip.
// Paths are wide strings. Extraction never writes outside the target folder: entries named
// with "..", an absolute path, a drive letter or a backslash form of these, symbolic-link
// entries, and entries that would be written through a symbolic link already in the folder are
// refused; the rest of the archive is still extracted and the call answers 1. Entries larger
// than the entry cap (declared or real) fail the same way. Thread-safe except SetAddonFlag,
// which callers use once at start-up; nothing throws.
#pragma once

#include <cstdint>
#include <string>

class CDovoviUtils {
 public:
  CDovoviUtils();

  // Extracts every entry below `directory` (created when missing). With `withoutPaths` each
  // file goes into `directory` itself under its last name component. Archives with encrypted
  // entries are not supported: `password` must be null or empty, and such entries fail.
  int ExtractToDirectory(const std::wstring& zipFile, const std::wstring& directory,
                         const wchar_t* password = nullptr, short withoutPaths = 0);
  // Zips a file (one entry under its name) or a folder (its files and empty sub-folders,
  // relative names with '/') into `zipFile`, which is replaced only once the new archive is
  // complete. `sorted`: entries in name order rather than folder order. `method` 8 deflates,
  // 0 stores; `level` is zlib's (-1 default). `fileTimes`: store each file's modification time
  // rather than the current time. Symbolic links in the folder are not followed.
  int CompressFileOrDirectory(const std::wstring& source, const std::wstring& zipFile,
                              bool sorted = false, int method = 8, short level = -1,
                              bool fileTimes = false);
  // 0 when the file is a readable zip archive.
  int IsArchive(const std::wstring& path);
  // 0 when the archive has an entry of exactly that name.
  int IsFileExistInArchive(const std::wstring& zipFile, const std::wstring& entryName);
  // One entry's bytes in a new[] block of `length` bytes that the caller frees with delete[].
  // 1 (null, 0) when the archive or the entry cannot be read.
  int LoadFileFromArchive(const std::wstring& zipFile, const std::wstring& entryName,
                          unsigned char** data, unsigned long& length);
  // The first `count` bytes of one entry (fewer when it is shorter), decoding no more of
  // it than that; the entry cap does not apply, since the rest is never read. 1 (head
  // empty) when the archive or the entry cannot be read.
  int LoadFileHeadFromArchive(const std::wstring& zipFile, const std::wstring& entryName,
                              size_t count, std::string& head);

  // Largest uncompressed entry accepted (default 2 GiB).
  void SetMaxEntrySize(uint64_t bytes);

  // A process-wide flag the editors core sets once (to 2) when it starts; kept for callers that
  // ask for it, it changes nothing in the archives written here.
  static void SetAddonFlag(int flag);
  static int GetAddonFlag();

 private:
  uint64_t m_maxEntrySize;
};
