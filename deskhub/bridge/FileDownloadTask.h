// One synchronous download of a picture a page names into a given file, or into a fresh
// "DW..." file of the temporary folder when none is given. Only http and https addresses
// are fetched (netreach), within the bounds of downloads nobody chose (64 MiB, 120 s); a
// failed fetch leaves the target as it was.
//
// Thread: the caller's; Download blocks it until the fetch ends. Nothing throws.
#pragma once

#include <string>

class CFileDownloadTask {
 public:
  CFileDownloadTask(const std::wstring& url, const std::wstring& target);

  // Fetches the address; the answer is also kept for IsDownloaded.
  bool Download();
  bool IsDownloaded() const { return downloaded_; }
  const std::wstring& Target() const { return target_; }

 private:
  std::wstring url_;
  std::wstring target_;
  bool downloaded_ = false;
};
