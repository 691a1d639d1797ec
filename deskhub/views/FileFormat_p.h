// Not part of the interface: the format detection of views and dropped files.
//
// Threads: any; the functions keep no state.
#pragma once

#include <string>

namespace NSViewFileFormat {

// A copy of a file under a new unique temporary name with its extension; the
// owner removes it. Path() is empty when the copy failed.
class TemporaryCopy {
 public:
  explicit TemporaryCopy(const std::wstring& source);
  ~TemporaryCopy();
  TemporaryCopy(const TemporaryCopy&) = delete;
  TemporaryCopy& operator=(const TemporaryCopy&) = delete;
  const std::wstring& Path() const { return m_path; }

 private:
  std::wstring m_path;
};

// The format of an empty file when its extension alone settles it, else 0.
int FormatOfEmptyFile(const std::wstring& extension);
// The adjustments of a detected code for the file's extension; false when the
// detection counts as failed (forms, which views do not open, and plain text in a
// file not named as text).
bool AdjustDetectedFormat(int detected, const std::wstring& extension, int* format);
// The whole detection; with copyLocked a locked file is detected on a copy.
bool DetectFileFormat(const std::wstring& path, bool copyLocked, int* format);

}  // namespace NSViewFileFormat

// True when the file name's extension, case aside, is "txt", "xml" or "md".
bool IsTextFileExtension(const std::wstring& path);
