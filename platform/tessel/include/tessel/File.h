// Files: the binary file object, whole-file helpers, temporary files, path pieces, and the
// UTF-8 and Base64 converters callers reach through NSFile.
//
// Paths are wide strings and are handed to the OS as UTF-8. Errors are answers (false, 0, an
// empty string); nothing here throws. A CFileBinary object belongs to one thread at a time; the
// static functions are thread-safe except SetTempPath, which callers use once at start-up.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace NSFile {

// UTF-8 <-> wide text (see tessel/StringExt.h for the other encodings). Malformed input becomes
// U+FFFD; nothing fails.
class CUtf8Converter {
 public:
  static std::wstring GetUnicodeStringFromUTF8(const unsigned char* data, long length);
  static std::wstring GetUnicodeStringFromUTF8(const std::string& utf8);
  // Each byte taken as one character (ASCII and Latin-1 text).
  static std::wstring GetUnicodeFromCharPtr(const char* data, long length);
  static std::wstring GetUnicodeFromCharPtr(const std::string& text);

  static std::string GetUtf8StringFromUnicode(const std::wstring& text);
  // A counted run of characters; with `addBom` the result starts with EF BB BF.
  static std::string GetUtf8StringFromUnicode2(const wchar_t* text, long count,
                                               bool addBom = false);
  // The same as a new[] block the caller frees with delete[]; `outLength` is its size.
  static void GetUtf8StringFromUnicode(const wchar_t* text, long count, unsigned char*& out,
                                       long& outLength, bool addBom = false);
};

// Base64 with the standard alphabet (tessel/Base64.h has the lower-level functions).
class CBase64Converter {
 public:
  // Flag 0: lines of 76 characters separated by CR LF. Flag 2: no line breaks.
  // `out` is a new[] block holding `outLength` characters and a closing zero; the caller frees
  // it with delete[]. False only for a negative length.
  static bool Encode(const unsigned char* data, int length, char*& out, int& outLength,
                     int flags = 0);
  // False (and nothing allocated) when the text is not Base64; CR, LF, tabs and blanks are
  // skipped. Else `out` is a new[] block of `outLength` bytes the caller frees with delete[].
  static bool Decode(const char* text, int length, unsigned char*& out, int& outLength);

  static std::string Encode(const std::vector<uint8_t>& data, int flags = 0);
  static bool Decode(const std::string& text, std::vector<uint8_t>& out);
};

// A file opened for reading and/or writing through a C stream. Positions are 32-bit, as the
// callers count them. Closed on destruction; can be opened again after CloseFile.
class CFileBinary {
 public:
  CFileBinary();
  ~CFileBinary();
  CFileBinary(const CFileBinary&) = delete;
  CFileBinary& operator=(const CFileBinary&) = delete;

  // Opens an existing file for reading, or with `forWrite` for reading and writing without
  // truncating it. Closes what was open first.
  bool OpenFile(const std::wstring& path, bool forWrite = false);
  // Creates the file, or truncates an existing one, for writing.
  bool CreateFileW(const std::wstring& path);
  // Opens with a C fopen mode ("rb", "wb", "ab", "r+b", ...).
  bool OpenFileNative(const std::wstring& path, const wchar_t* mode);
  // False when buffered data could not be written out (the file is closed either way).
  bool CloseFile();
  bool IsOpen() const;

  // Reads up to `size` bytes. `bytesRead` is always the count really read; the answer is true
  // only when all `size` bytes were read, so a short read (end of file, error) answers false.
  bool ReadFile(unsigned char* data, unsigned long size, unsigned long& bytesRead);
  bool ReadFile(unsigned char* data, unsigned int size, unsigned int& bytesRead);
  // Writes all `size` bytes; false when any byte was not written.
  bool WriteFile(const void* data, unsigned long size);
  // The text as UTF-8, with EF BB BF first when `addBom`. False when not all was written.
  bool WriteStringUTF8(const std::wstring& text, bool addBom = false);
  // Origin as fseek: 0 start, 1 current, 2 end. False when the position is not reachable.
  bool SeekFile(long position, int origin = 0);
  long TellFile();
  // Size of the open file in bytes; -1 when nothing is open.
  long GetFileSize();
  long SizeFile() { return GetFileSize(); }
  // The open C stream, owned by this object (null when closed). Do not fclose it.
  FILE* GetFileNative();
  const std::wstring& GetFilePath() const;

  // Whether a regular file (not a folder) exists at the path.
  static bool Exists(const std::wstring& path);
  // Removes a file (or an empty folder); false when nothing was removed.
  static bool Remove(const std::wstring& path);
  // Copies a regular file over the destination, replacing it as a save does (FileReplace.h):
  // a copy that fails part way (a full disk) answers false and leaves the old destination
  // whole. The copy takes the source's permission bits.
  static bool Copy(const std::wstring& from, const std::wstring& to);
  // Renames, replacing the destination; falls back to copy and remove across file systems.
  static bool Move(const std::wstring& from, const std::wstring& to);
  // Size of the file at the path; -1 when it cannot be read.
  static long GetFileSize(const std::wstring& path);

  // The whole file. False when it cannot be read completely.
  static bool ReadAllBytes(const std::wstring& path, std::vector<uint8_t>& out);
  // The whole of a regular file of at most maxBytes; false (and nothing read) for a device,
  // pipe or folder, and false when the file holds more, however it reports its size.
  static bool ReadAllBytes(const std::wstring& path, std::vector<uint8_t>& out, size_t maxBytes);
  // The same into a new[] block the caller frees with delete[] (null and 0 on failure).
  static bool ReadAllBytes(const std::wstring& path, unsigned char** out, unsigned long& length);
  static bool ReadAllBytes(const std::wstring& path, unsigned char** out, unsigned int& length);
  // The whole file as UTF-8 text, a leading UTF-8 byte-order mark dropped.
  static bool ReadAllTextUtf8A(const std::wstring& path, std::string& out);
  static bool ReadAllTextUtf8(const std::wstring& path, std::wstring& out);
  // Writes the text as UTF-8, EF BB BF first when `addBom`, replacing the file as a whole
  // through tessel/FileReplace.h (a failure leaves an old file as it was).
  static bool SaveToFile(const std::wstring& path, const std::wstring& text, bool addBom = false);

  // The temporary folder: the one set by SetTempPath, else $TMPDIR, else /tmp; no trailing '/'.
  static std::wstring GetTempPath();
  static void SetTempPath(const std::wstring& folder);
  // Creates an empty file named prefix + random part in the folder (the temporary folder when
  // empty) without racing other processes; answers its path, or empty on failure.
  static std::wstring CreateTempFileWithUniqueName(const std::wstring& folder,
                                                   const std::wstring& prefix);
  // Creates and opens a new uniquely named file ending in `suffix` in `folder` (the temporary
  // folder when null or empty) with the fopen `mode`. The caller owns *file and fcloses it.
  static bool OpenTempFile(std::wstring* path, FILE** file, const wchar_t* mode,
                           const wchar_t* suffix, const wchar_t* folder);

 private:
  class _Private;
  std::unique_ptr<_Private> m_internal;
};

// Path pieces of Linux paths: only '/' separates; a '\' is a character of a name.
// The last component ("c.txt" of "/a/b/c.txt").
std::wstring GetFileName(const std::wstring& path);
// Everything before the last separator ("/a/b" of "/a/b/c.txt"); empty when there is none.
std::wstring GetDirectoryName(const std::wstring& path);
// Text after the last dot of the file name, case kept; empty when it has none.
std::wstring GetFileExtention(const std::wstring& path);
// The folder of the running program, no trailing separator.
std::wstring GetProcessDirectory();
// The path of the running program.
std::wstring GetProcessPath();

}  // namespace NSFile

// Long-path form of a path: Linux has no length prefix, so the path comes back unchanged.
std::wstring CorrectPathW(const std::wstring& path);
