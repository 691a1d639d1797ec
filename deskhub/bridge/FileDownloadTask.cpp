/*
 * Settles the target path at construction, then fetches on request.
 */
#include "FileDownloadTask.h"

#include <netreach/FileDownloader.h>
#include <tessel/File.h>

CFileDownloadTask::CFileDownloadTask(const std::wstring& url, const std::wstring& target)
    : url_(url), target_(target) {
  if (target_.empty()) {
    // Creating the file obtains a unique name; removing it keeps the target absent until a fetch
    // succeeds.
    target_ = NSFile::CFileBinary::CreateTempFileWithUniqueName(L"", L"DW");
    NSFile::CFileBinary::Remove(target_);
  }
}

bool CFileDownloadTask::Download() {
  const std::string url = NSFile::CUtf8Converter::GetUtf8StringFromUnicode(url_);
  // An empty target fails here without any network access.
  downloaded_ = !target_.empty() &&
                NSNetwork::DownloadFile(url, target_, NSNetwork::UnchosenDownloadOptions()).result ==
                    NSNetwork::EDownloadResult::Done;
  return downloaded_;
}
