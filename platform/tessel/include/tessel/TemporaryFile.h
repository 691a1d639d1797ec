// A scratch file of the temporary folder that is removed when its owner goes, for work
// that passes through a file for the time of one call.
//
// Threads: one owner at a time. Failure: Path() is empty when no file could be made.
#pragma once

#include <string>

#include "tessel/File.h"

namespace NSFile {

class CTemporaryFile {
 public:
  // Makes a new empty file named prefix + a random part in `folder` (the temporary folder
  // when empty).
  explicit CTemporaryFile(const std::wstring& prefix, const std::wstring& folder = L"")
      : m_path(CFileBinary::CreateTempFileWithUniqueName(folder, prefix)) {}
  ~CTemporaryFile() {
    if (!m_path.empty()) CFileBinary::Remove(m_path);
  }
  CTemporaryFile(const CTemporaryFile&) = delete;
  CTemporaryFile& operator=(const CTemporaryFile&) = delete;

  const std::wstring& Path() const { return m_path; }

 private:
  std::wstring m_path;
};

}  // namespace NSFile
