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
  // A text shorter than prefix compares unequal, so no length check is needed.
  return text.compare(0, prefix.size(), prefix) == 0;
}

// A NUL ends the name the file system sees, before the name the page is told.
bool HasNul(const std::wstring& text) {
  return text.find(L'\0') != std::wstring::npos;
}

// A local path a page names for a file the core writes: '/' separators, absolute,
// without "." or ".." segments that could lead it elsewhere. Empty when refused.
std::wstring SafeTargetPath(std::wstring path) {
  // Separators are unified first, so that "..\" is recognised as a climbing segment too. A drive
  // path such as "C:\x" does not begin with '/' and is refused.
  std::replace(path.begin(), path.end(), L'\\', L'/');
  if (path.empty() || path[0] != L'/' || HasNul(path)) return std::wstring();
  std::wstring clean;
  size_t start = 0;
  // Running up to and including path.size() also handles the last segment; empty and "." segments
  // are dropped. "/a//./b/" becomes "/a/b", "/a/../b" is refused, and "/" leaves nothing and is
  // refused as well.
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
  // The added slashes let one search find ".." at the start, in the middle or at the end, while a
  // name such as "a..b" passes.
  return (L"/" + path + L"/").find(L"/../") == std::wstring::npos;
}

// Whole or not at all: a write that fails part way leaves what the target held.
bool WriteBytes(const std::wstring& path, const std::vector<uint8_t>& bytes) {
  return NSFile::ReplaceFileContent(path, bytes.data(), bytes.size()) == NSFile::EFileReplace::Done;
}

bool CopyFile(const std::wstring& source, const std::wstring& path) {
  // ReplaceFileWithCopy takes the target first, the reverse of this function's order.
  return NSFile::ReplaceFileWithCopy(path, source) == NSFile::EFileReplace::Done;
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
    // The target is touched only after the whole text has decoded.
    return NSFile::CBase64Converter::Decode(text, bytes) && WriteBytes(path, bytes);
  }
  std::wstring source = address.substr(7);
  if (!NSFile::CFileBinary::Exists(source) && !source.empty()) source.erase(0, 1);
  return CopyFile(source, path);
}

}  // namespace

// Answers at once when the name is refused (1, frame, address) or the file is already there (0,
// frame, path, address). Otherwise the address is recorded and the answer is left to the end of
// the download.
void PreloadCryptoImage(const CPageRequest& request) {
  int64_t frame = 0;
  if (!request.FrameId(2, &frame)) return;
  const std::wstring address = request.Text(0);
  std::wstring name = request.Text(1);
  // A page may leave the name out for these addresses: "image1.png" becomes "media/image1.png".
  if (name.empty() && (StartsWith(address, L"image") || StartsWith(address, L"display")))
    name = L"media/" + address;
  if (!StartsWith(name, L"media/") || !IsSafeMediaName(name)) {
    CefRefPtr<CefProcessMessage> reply = CPageRequest::Message("on_preload_crypto_image");
    reply->GetArgumentList()->SetInt(0, 1);
    reply->GetArgumentList()->SetString(1, std::to_string(frame));
    reply->GetArgumentList()->SetString(2, address);
    return request.Reply(reply);
  }
  CCefView_Private& p = *request.view;
  std::wstring file;
  {
    // Only the folder is read under the lock; the file check below runs without it.
    std::lock_guard<std::mutex> guard(p.m_lock);
    file = p.m_sRecoveryFolder + L"/" + name;
  }
  if (NSFile::CFileBinary::Exists(file)) {
    CefRefPtr<CefProcessMessage> reply = CPageRequest::Message("on_preload_crypto_image");
    CefRefPtr<CefListValue> args = reply->GetArgumentList();
    args->SetInt(0, 0);
    args->SetString(1, std::to_string(frame));
    args->SetString(2, file);
    args->SetString(3, address);
    return request.Reply(reply);
  }
  {
    std::lock_guard<std::mutex> guard(p.m_lock);
    // An address already recorded starts no second download, and the frame noted first is kept.
    if (p.m_oDocWork.cryptoImages.count(address)) return;
    // Recorded before StartDownload, so that the entry exists however early the download ends.
    p.m_oDocWork.cryptoImages[address] = file;
    p.m_oDocWork.cryptoImageFrames[address] = frame;
  }
  // The name may hold subfolders below media, so the whole chain is created.
  NSDirectory::CreateDirectories(NSFile::GetDirectoryName(file));
  // Without a browser nothing is fetched: the page hears so now rather than never.
  const CViewUse own = request.View();
  if (!own || !own->StartDownload(address)) p.OnDownloadItemEnd(address, false, true);
}

// Arguments are a flag, the frame, then pairs of address and target. Local entries are written
// here and remote ones are started as downloads; the page gets one answer for the batch, once no
// entry is left in it.
void DownloadFiles(const CPageRequest& request) {
  const size_t count = request.Count();
  int64_t frame = 0;
  // The flag and the frame make two and each file adds two, so an odd count means a broken pair.
  if (count == 0 || count % 2 != 0 || !request.FrameId(1, &frame)) return;
  CCefView_Private& p = *request.view;
  std::vector<std::wstring> keys;
  {
    std::lock_guard<std::mutex> guard(p.m_lock);
    CViewDocumentWork& work = p.m_oDocWork;
    work.batchFrame = frame;
    for (size_t i = 2; i + 1 < count; i += 2) {
      const std::wstring target = KelPlatformPathW(request.Text(i + 1));
      const std::wstring address = request.Text(i);
      // Addresses that give the same key share one entry, and the last pair wins.
      work.batch[NSViewDownloads::WithoutHttpScheme(address)] = CBatchDownload{address, target};
    }
    // The keys are copied because the loop below erases entries and releases the lock between
    // steps.
    for (const auto& entry : work.batch) keys.push_back(entry.first);
  }
  // Sent ahead of the file work; a page without onSystemMessage ignores it.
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
      auto found = p.m_oDocWork.batch.find(key);
      // The entry may have been finished and removed while the lock was free.
      if (found == p.m_oDocWork.batch.end()) continue;
      entry = found->second;
    }
    // A refused target takes the local branch even for a remote address, so nothing is fetched and
    // the page is told of the failure.
    const bool refused = HasNul(entry.target);
    if (!refused && !StartsWith(entry.address, L"file://") && !StartsWith(entry.address, L"data:")) {
      // The entry stays in the batch. With one remote and one "data:" file, the "data:" entry is
      // written and erased, but the batch is not empty yet and no answer goes out from here.
      if (const CViewUse own = request.View()) own->StartDownload(entry.address);
      continue;
    }
    // A write that failed is answered with an empty path, never as done.
    const bool written = !refused && WriteLocalEntry(entry.address, entry.target);
    bool ended = false;
    NSViewDownloads::CBatchResult batch;
    {
      std::lock_guard<std::mutex> guard(p.m_lock);
      CViewDocumentWork& work = p.m_oDocWork;
      // Results are kept by the full address the page gave, while the batch is keyed by the
      // shortened one.
      work.batchResults[entry.address] = written ? entry.target : std::wstring();
      work.batch.erase(key);
      ended = work.batch.empty();
      // Taken under the same lock that saw the batch become empty, so no other thread can take the
      // result as well or add a file in between.
      if (ended) batch = NSViewDownloads::TakeBatchResult(work);
    }
    if (ended) {
      // The answer is sent after the lock is released. Without a browser in the request it goes
      // through the view instead.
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
  auto* record = new NSEditorApi::CKelLocalSaveFileDialog();
  record->put_Id(request.ViewId());
  // Format 2051 is offered to the dialog as 70, while the format stored below remains 2051.
  record->get_SupportFormats().push_back(format == 2051 ? 70 : format);
  {
    std::lock_guard<std::mutex> guard(p.m_lock);
    record->put_FileType(p.m_nLocalFileFormat);
    record->put_Path(NSFile::GetFileName(p.m_sLocalFilePath));
    // The pending state, format and parameters are stored before the event is raised, so a host
    // that answers immediately finds them. Raise runs outside the lock.
    p.m_oDocWork.saveDialogPending = true;
    p.m_oDocWork.cryptoDownloadAsFormat = format;
    p.m_oDocWork.cryptoDownloadAsParams = request.Utf8(1);
  }
  request.Raise(MenuEventType::SaveLocalFile, record);
}

void FetchFileHash(const CPageRequest& request) {
  CCefView_Private& p = *request.view;
  std::wstring target =
      NSFile::CFileBinary::CreateTempFileWithUniqueName(NSFile::CFileBinary::GetTempPath(), L"OL");
  // The unique name may already exist as a file; it is removed because the download goes to the
  // name with the suffix added.
  if (NSFile::CFileBinary::Exists(target)) NSFile::CFileBinary::Remove(target);
  target += L".kel_file_get_hash";
  const CViewUse own = request.View();
  // Leaves before anything is recorded, so a view that is gone does not keep a pending hash
  // download.
  if (!own) return;
  std::wstring address = request.Text(0);
  if (!StartsWith(address, L"www") && !StartsWith(address, L"http") &&
      !StartsWith(address, L"ftp")) {
    // Any other address is taken as relative to the portal of the view's current page. The two are
    // joined as they are, with no separator added.
    address = NSViewDownloads::PortalBase(own->GetUrl()) + address;
  }
  {
    std::lock_guard<std::mutex> guard(p.m_lock);
    // Path, algorithm and echo are set together under the lock and before StartDownload, so the
    // end of the download does not see them half filled.
    p.m_oDocWork.ownDownload = true;
    p.m_oDocWork.ownDownloadPath = target;
    p.m_oDocWork.hashAlgorithm = request.Utf8(1);
    p.m_oDocWork.hashEcho = request.Utf8(2);
  }
  own->StartDownload(address);
}
