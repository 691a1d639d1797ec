// Page requests that fetch files for the page: images of encrypted documents, batches
// of files, the encrypted download-as dialog and the hash of a remote file.
#include "Requests_CloudCrypto_p.h"

#include <deskhub/CefView.h>

#include "CefView_p.h"
#include "Downloads_p.h"

#include <tessel/Directory.h>
#include <tessel/File.h>
#include <tessel/FileReplace.h>
#include <win/processenv.h>

#include <algorithm>

namespace MenuEventType = NSEditorApi::MenuEventType;

namespace {

bool StartsWith(const std::wstring& text, const std::wstring& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// A NUL ends the name the file system sees, before the name the page is told.
bool HasNul(const std::wstring& text) {
  return text.find(L'\0') != std::wstring::npos;
}

// A local path a page names for a file the core writes: absolute, without "." or ".."
// segments that could lead it elsewhere; a '\\' is a character of a name, not a separator.
// Empty when refused.
std::wstring SafeTargetPath(const std::wstring& path) {
  if (path.empty() || path[0] != L'/' || HasNul(path)) return std::wstring();
  std::wstring clean;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(L'/', start);
    if (end == std::wstring::npos) end = path.size();
    const std::wstring segment = path.substr(start, end - start);
    if (segment == L"..") return std::wstring();
    if (!segment.empty() && segment != L".") clean += L"/" + segment;
    start = end + 1;
  }
  return clean.size() > 1 ? clean : std::wstring();
}

// A name below the recovery folder's media; no segment may climb out of it.
bool IsSafeMediaName(const std::wstring& name) {
  if (HasNul(name)) return false;
  std::wstring path = name;
  std::replace(path.begin(), path.end(), L'\\', L'/');
  return (L"/" + path + L"/").find(L"/../") == std::wstring::npos;
}

// Whole or not at all: a write that fails part way leaves what the target held.
bool WriteBytes(const std::wstring& path, const std::vector<uint8_t>& bytes) {
  return NSFile::ReplaceFileContent(path, bytes.data(), bytes.size()) == NSFile::EFileReplace::Done;
}

// Writes one "data:" or "file://" entry; false when nothing could be written where
// the page expects it.
bool WriteLocalEntry(const std::wstring& address, const std::wstring& target) {
  const std::wstring path = SafeTargetPath(target);
  if (path.empty()) return false;
  if (StartsWith(address, L"data:")) {
    const size_t marker = address.find(L"base64,");
    if (marker == std::wstring::npos) return true;  // nothing to write, as pages expect
    std::vector<uint8_t> bytes;
    const std::string text =
        NSFile::CUtf8Converter::GetUtf8StringFromUnicode(address.substr(marker + 7));
    return NSFile::CBase64Converter::Decode(text, bytes) && WriteBytes(path, bytes);
  }
  std::wstring source = address.substr(7);
  if (!NSFile::CFileBinary::Exists(source) && !source.empty()) source.erase(0, 1);
  return NSFile::ReplaceFileWithCopy(path, source) == NSFile::EFileReplace::Done;
}

}  // namespace

void PreloadCryptoImage(const CPageRequest& request) {
  int64_t frame = 0;
  if (!request.FrameId(2, &frame)) return;
  const std::wstring address = request.Text(0);
  std::wstring name = request.Text(1);
  if (name.empty() && (StartsWith(address, L"image") || StartsWith(address, L"display")))
    name = L"media/" + address;
  if (!StartsWith(name, L"media/") || !IsSafeMediaName(name))
    return request.Reply(NSViewDownloads::CryptoImageMessage(false, frame, L"", address));
  CCefView_Private& p = *request.view;
  std::wstring file;
  {
    std::lock_guard<std::mutex> guard(p.m_lock);
    file = p.m_sRecoveryFolder + L"/" + name;
  }
  if (NSFile::CFileBinary::Exists(file))
    return request.Reply(NSViewDownloads::CryptoImageMessage(true, frame, file, address));
  // One fetch a picture; every frame that asks for it meanwhile is answered when it ends.
  enum class Wait { Started, Joined, Refused } wait = Wait::Started;
  {
    std::lock_guard<std::mutex> guard(p.m_lock);
    auto waiting = p.m_oDocWork.cryptoImages.find(address);
    if (waiting == p.m_oDocWork.cryptoImages.end()) {
      p.m_oDocWork.cryptoImages[address] = CCryptoImage{file, {frame}, 0};
    } else {
      std::vector<int64_t>& frames = waiting->second.frames;
      wait = Wait::Joined;
      if (std::find(frames.begin(), frames.end(), frame) != frames.end()) return;
      if (frames.size() >= CViewDocumentWork::kKeptImageFrames)
        wait = Wait::Refused;
      else
        frames.push_back(frame);
    }
  }
  if (wait == Wait::Refused)
    return request.Reply(NSViewDownloads::CryptoImageMessage(false, frame, L"", address));
  if (wait == Wait::Joined) return;
  NSDirectory::CreateDirectories(NSFile::GetDirectoryName(file));
  // Without a browser nothing is fetched: the page hears so now rather than never.
  const CViewUse own = request.View();
  if (!own || !own->StartDownload(address)) p.OnDownloadItemEnd(0, address, false, true);
}

namespace {

// "on_download_files" for a batch the view cannot take: every entry failed.
CefRefPtr<CefProcessMessage> RefusedBatch(const CPageRequest& request, int64_t frame) {
  NSViewDownloads::CBatchResult refused;
  refused.frame = frame;
  for (size_t i = 2; i + 1 < request.Count(); i += 2) refused.results[request.Text(i)].clear();
  return NSViewDownloads::BatchResultMessage(refused);
}

// The frame's batch with the request's pairs added (a frame asking again adds to the
// batch it has running); its entries' keys into *keys. False when the view runs as many
// batches as it keeps. The caller holds the view's lock.
bool AddToFrameBatch(CViewDocumentWork& work, const CPageRequest& request, int64_t frame,
                     size_t* index, std::vector<std::wstring>* keys) {
  auto batch = std::find_if(work.batches.begin(), work.batches.end(),
                            [frame](const CFrameBatch& b) { return b.frame == frame; });
  if (batch == work.batches.end()) {
    if (work.batches.size() >= CViewDocumentWork::kKeptBatches) return false;
    work.batches.push_back(CFrameBatch{frame, {}, {}});
    batch = work.batches.end() - 1;
  }
  for (size_t i = 2; i + 1 < request.Count(); i += 2) {
    const std::wstring address = request.Text(i);
    CBatchDownload& entry = batch->entries[NSViewDownloads::WithoutHttpScheme(address)];
    entry.address = address;
    entry.target = KelPlatformPathW(request.Text(i + 1));
  }
  for (const auto& entry : batch->entries) keys->push_back(entry.first);
  *index = static_cast<size_t>(batch - work.batches.begin());
  return true;
}

// The frame's batch, or the view's batch count when it has none.
size_t FrameBatch(const CViewDocumentWork& work, int64_t frame) {
  size_t index = 0;
  while (index < work.batches.size() && work.batches[index].frame != frame) ++index;
  return index;
}

}  // namespace

void DownloadFiles(const CPageRequest& request) {
  const size_t count = request.Count();
  int64_t frame = 0;
  if (count == 0 || count % 2 != 0 || !request.FrameId(1, &frame)) return;
  CCefView_Private& p = *request.view;
  std::vector<std::wstring> keys;
  bool taken;
  {
    std::lock_guard<std::mutex> guard(p.m_lock);
    size_t index = 0;
    taken = AddToFrameBatch(p.m_oDocWork, request, frame, &index, &keys);
  }
  if (!taken) return request.Reply(RefusedBatch(request, frame));
  if (request.Int(0) == 1) {
    CefRefPtr<CefFrame> target = request.browser ? request.browser->GetFrame(frame) : nullptr;
    if (target)
      target->ExecuteJavaScript(
          "if (window.onSystemMessage) window.onSystemMessage({ type : \"operation\", block : "
          "true, opType : 0 });",
          target->GetURL(), 0);
  }
  for (const std::wstring& key : keys) {
    CBatchDownload entry;
    {
      std::lock_guard<std::mutex> guard(p.m_lock);
      CViewDocumentWork& work = p.m_oDocWork;
      const size_t index = FrameBatch(work, frame);
      if (index == work.batches.size()) return;  // answered meanwhile
      auto found = work.batches[index].entries.find(key);
      if (found == work.batches[index].entries.end() || found->second.started) continue;
      entry = found->second;
      const bool local =
          StartsWith(entry.address, L"file://") || StartsWith(entry.address, L"data:");
      if (!local && !HasNul(entry.target)) found->second.started = true;
    }
    const bool refused = HasNul(entry.target);
    if (!refused && !StartsWith(entry.address, L"file://") && !StartsWith(entry.address, L"data:")) {
      // Without a browser nothing is fetched: the entry fails now rather than never.
      const CViewUse own = request.View();
      if (!own || !own->StartDownload(entry.address))
        p.OnDownloadItemEnd(0, entry.address, false, true);
      continue;
    }
    // A write that failed is answered with an empty path, never as done.
    const bool written = !refused && WriteLocalEntry(entry.address, entry.target);
    bool ended = false;
    NSViewDownloads::CBatchResult batch;
    {
      std::lock_guard<std::mutex> guard(p.m_lock);
      CViewDocumentWork& work = p.m_oDocWork;
      const size_t index = FrameBatch(work, frame);
      if (index == work.batches.size()) return;
      ended = NSViewDownloads::EndBatchEntry(work, index, key,
                                             written ? entry.target : std::wstring(), &batch);
    }
    if (ended) {
      CefRefPtr<CefProcessMessage> reply = NSViewDownloads::BatchResultMessage(batch);
      if (request.browser)
        request.Reply(reply);
      else
        p.SendToPage(reply);
      return;
    }
  }
}

void AskCryptoDownloadAs(const CPageRequest& request) {
  CCefView_Private& p = *request.view;
  const int format = request.Int(0);
  // The host's save dialog answers one request at a time, and its answer does not say
  // which: while one is open this one ends at once, as a cancelled one does.
  bool open;
  {
    std::lock_guard<std::mutex> guard(p.m_lock);
    open = p.m_oDocWork.saveDialogPending;
  }
  if (open) return request.Reply(CPageRequest::Message("crypto_download_as_end"));
  auto* record = new NSEditorApi::CKelLocalSaveFileDialog();
  record->put_Id(request.ViewId());
  record->get_SupportFormats().push_back(format == 2051 ? 70 : format);
  {
    std::lock_guard<std::mutex> guard(p.m_lock);
    record->put_FileType(p.m_nLocalFileFormat);
    record->put_Path(NSFile::GetFileName(p.m_sLocalFilePath));
    p.m_oDocWork.saveDialogPending = true;
    p.m_oDocWork.cryptoDownloadAsFormat = format;
    p.m_oDocWork.cryptoDownloadAsParams = request.Utf8(1);
  }
  request.Raise(MenuEventType::SaveLocalFile, record);
}

void FetchFileHash(const CPageRequest& request) {
  CCefView_Private& p = *request.view;
  const CViewUse own = request.View();
  if (!own) return;
  std::wstring address = request.Text(0);
  if (!StartsWith(address, L"www") && !StartsWith(address, L"http") &&
      !StartsWith(address, L"ftp")) {
    address = NSViewDownloads::PortalBase(own->GetUrl()) + address;
  }
  std::wstring target =
      NSFile::CFileBinary::CreateTempFileWithUniqueName(NSFile::CFileBinary::GetTempPath(), L"OL");
  if (NSFile::CFileBinary::Exists(target)) NSFile::CFileBinary::Remove(target);
  target += L".kel_file_get_hash";
  // Each request waits for its own download and gets its own answer.
  bool refused;
  {
    std::lock_guard<std::mutex> guard(p.m_lock);
    auto& waiting = p.m_oDocWork.ownDownloads;
    refused = std::count_if(waiting.begin(), waiting.end(), [](const COwnDownload& d) {
                return d.hash;
              }) >= static_cast<std::ptrdiff_t>(CViewDocumentWork::kKeptHashes);
    if (!refused) {
      COwnDownload hash;
      hash.hash = true;
      hash.address = address;
      hash.target = target;
      hash.algorithm = request.Utf8(1);
      hash.echo = request.Utf8(2);
      waiting.push_back(std::move(hash));
    }
  }
  if (refused) return request.Reply(NSViewDownloads::FileHashMessage("", request.Utf8(2), ""));
  // Without a browser nothing is fetched: the step answers an empty hash now.
  if (!own->StartDownload(address)) p.OnDownloadItemEnd(0, address, false, true);
}
