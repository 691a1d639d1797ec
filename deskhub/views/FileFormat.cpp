/*
 * Works out a file's format code from its content, with the extension settling what content alone
 * cannot. An empty file is judged by extension only; others go through the detector, by way of a
 * temporary copy when locked, and the detected code is then adjusted or refused. Format 0 stands
 * for no known format.
 */
#include "FileFormat_p.h"

#include <deskhub/CefView.h>

#include "docservices/FileFormatDetector.h"
#include "host/WindowUtil.h"

#include <tessel/File.h>
#include <tessel/LocaleFreeText.h>
#include <tessel/NoMemory.h>

#include <cstdio>
#include <cwctype>

namespace NSViewFileFormat {

namespace {

std::wstring DottedLowerExtension(const std::wstring& path) {
  return L"." + NSLocaleFree::AsciiLower(NSFile::GetFileExtention(path));
}

}  // namespace

// The copy keeps the source's extension, because detection on the copy's path still depends on it.
// An empty path afterwards means that no copy could be made.
TemporaryCopy::TemporaryCopy(const std::wstring& source) {
  FILE* file = nullptr;
  const std::wstring suffix = L"." + NSFile::GetFileExtention(source);
  if (!NSFile::CFileBinary::OpenTempFile(&m_path, &file, L"wb", suffix.c_str(), nullptr)) return;
  std::fclose(file);
  if (!NSFile::CFileBinary::Copy(source, m_path)) {
    NSFile::CFileBinary::Remove(m_path);
    m_path.clear();
  }
}

TemporaryCopy::~TemporaryCopy() {
  if (!m_path.empty()) NSFile::CFileBinary::Remove(m_path);
}

namespace {

// A file that cannot be opened counts as not empty, so it still goes to the detector.
bool IsEmptyFile(const std::wstring& path) {
  NSFile::CFileBinary file;
  return file.OpenFile(path) && file.GetFileSize() == 0;
}

}  // namespace

// Codes outside the two ranges give 0, which sends the empty file on to the detector.
int FormatOfEmptyFile(const std::wstring& extension) {
  const int format = CFileFormatDetector::FormatByExtension(extension);
  if ((format >= 65 && format <= 69) || (format >= 257 && format <= 260)) return format;
  return 0;
}

// Expects the extension in lower case with its dot. Order matters: 65 with ".docxf" first becomes
// 86, which the later check refuses with format 0.
bool AdjustDetectedFormat(int detected, const std::wstring& extension, int* format) {
  int code = detected;
  if (code == 65 && extension == L".oform") code = 85;
  if (code == 65 && extension == L".docxf") code = 86;
  // The detector takes any file it cannot place for plain text; only files named as
  // text count as such (".txt" reads as a file name of its own).
  if (code == 69 && !IsTextFileExtension(extension)) {
    *format = 0;
    return false;
  }
  // The extension decides here, so an unknown one can leave format 0 with a true answer.
  if (code == 2050) code = CFileFormatDetector::FormatByExtension(extension);
  if (code == 85 || code == 86) {
    *format = 0;
    return false;
  }
  *format = code;
  return true;
}

bool DetectFileFormat(const std::wstring& path, bool copyLocked, int* format) {
  *format = 0;
  const std::wstring extension = DottedLowerExtension(path);
  if (IsEmptyFile(path)) {
    const int empty = FormatOfEmptyFile(extension);
    if (empty) {
      *format = empty;
      return true;
    }
  }
  CFileFormatDetector detector;
  bool detected = false;
  if (copyLocked && CFileFormatDetector::FormatByExtension(extension) != 0 &&
      GetFileLockState(path) != 0) {
    // The copy must outlive DetectFormat; it is removed at the end of this block.
    TemporaryCopy copy(path);
    detected = !copy.Path().empty() && detector.DetectFormat(copy.Path());
  } else {
    detected = detector.DetectFormat(path);
  }
  if (!detected) return false;
  return AdjustDetectedFormat(detector.GetFormat(), extension, format);
}

}  // namespace NSViewFileFormat

bool IsTextFileExtension(const std::wstring& path) {
  std::wstring extension = NSFile::GetFileExtention(path);
  for (wchar_t& c : extension)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return extension == L"txt" || extension == L"xml" || extension == L"md";
}

int CCefViewEditor::GetFileFormat(const std::wstring& path) {
  return NSNoMemory::OrFailed(0, [&]() -> int {
    int format = 0;
    // Only a path that seems missing yet reports a lock is read through a copy.
    if (NSFile::CFileBinary::Exists(path) || GetFileLockState(path) == 0) {
      return NSViewFileFormat::DetectFileFormat(path, false, &format) ? format : 0;
    }
    NSViewFileFormat::TemporaryCopy copy(path);
    if (copy.Path().empty()) return 0;
    return NSViewFileFormat::DetectFileFormat(copy.Path(), false, &format) ? format : 0;
  });
}
