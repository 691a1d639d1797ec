#include "Downloads_p.h"

#include <deskhub/ApplicationManager.h>
#include <deskhub/CefView.h>
#include <deskhub/MenuEvents.h>

#include "CefView_p.h"
#include "DocumentNames.h"
#include "DownloadFilesAborted_p.h"
#include "DownloadTransfers_p.h"
#include "FileDigest_p.h"
#include "ViewServices.h"
#include "ViewsRegistry.h"
#include "bridge/ScriptText.h"

#include <tessel/Directory.h>
#include <tessel/File.h>
#include <win/processenv.h>

#include <algorithm>
#include <atomic>

namespace MenuEventType = NSEditorApi::MenuEventType;

namespace {

constexpr wchar_t kHashSuffix[] = L".kel_file_get_hash";

std::string Utf8(const std::wstring& text) {
  return NSFile::CUtf8Converter::GetUtf8StringFromUnicode(text);
}

bool EndsWith(const std::wstring& text, const std::wstring& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

namespace NSViewDownloads {

std::wstring PortalBase(const std::wstring& url) {
  std::wstring lower = url;
  for (wchar_t& c : lower)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return url.substr(0, lower.find(L"/products/files"));
}

std::wstring WithoutHttpScheme(const std::wstring& url) {
  for (const wchar_t* scheme : {L"http://", L"https://"}) {
    const std::wstring prefix(scheme);
    if (url.compare(0, prefix.size(), prefix) == 0) return url.substr(prefix.size());
  }
  return url;
}

std::wstring DownloadTarget(CCefView_Private* view, const std::wstring& originalUrl) {
  std::lock_guard<std::mutex> guard(view->m_lock);
  const CViewDocumentWork& work = view->m_oDocWork;
  std::wstring target;
  if (work.ownDownload) target = work.ownDownloadPath;
  if (target.empty()) {
    auto image = work.cryptoImages.find(originalUrl);
    if (image != work.cryptoImages.end()) target = image->second;
  }
  if (target.empty()) {
    auto entry = work.batch.find(WithoutHttpScheme(originalUrl));
    if (entry != work.batch.end()) target = entry->second.target;
  }
  return KelPlatformPathW(target);
}

CefRefPtr<CefProcessMessage> TakeBatchResult(CViewDocumentWork& work) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("on_download_files");
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  args->SetString(0, std::to_string(work.batchFrame));
  size_t index = 1;
  for (const auto& entry : work.batchResults) {
    args->SetString(index++, entry.first);
    args->SetString(index++, entry.second);
  }
  work.batchFrame = -1;
  work.batchResults.clear();
  work.batch.clear();
  return message;
}

}  // namespace NSViewDownloads

namespace {

unsigned int NextDownloadId() {
  static std::atomic<unsigned int> last{0};
  return ++last;
}

// The name a save dialog offers: the address's last path part, without query, as a
// base name; a "localhost-" prefix of the browser's suggestions goes.
std::wstring SuggestedName(const std::wstring& url) {
  std::wstring name = url.substr(0, url.find_first_of(L"?#"));
  name = NSDocumentNames::BaseName(name);
  const std::wstring prefix = L"localhost-";
  if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0)
    name.erase(0, prefix.size());
  return name.empty() ? L"download" : name;
}

}  // namespace

bool CCefView::StartDownload(const std::wstring& url) {
  if (!m_pInternal || !m_pInternal->Browser()) return false;
  return m_pInternal->StartViewDownload(url);
}

bool CCefView_Private::StartViewDownload(const std::wstring& url) {
  const unsigned int id = NextDownloadId();
  const std::wstring target = NSViewDownloads::DownloadTarget(this, url);
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_bCloseRequested || m_bClosed) return false;
    m_oDocWork.startedDownloads.push_back(url);
    if (m_oDocWork.startedDownloads.size() > CViewDocumentWork::kKeptDownloadAddresses)
      m_oDocWork.startedDownloads.erase(m_oDocWork.startedDownloads.begin());
    if (!m_pTransfers) {
      m_pTransfers = std::make_unique<CDownloadTransfers>(
          [this](const CDownloadItem& item) { OnDownloadUpdated(item); });
      m_pWatcher = std::make_unique<CDownloadFilesAborted>(
          [this](const std::wstring& aborted) { OnDownloadAborted(aborted); },
          m_oDocWork.stallTimeout);
    }
    if (target.empty()) m_oDocWork.pendingDialogs[id] = url;
  }
  if (target.empty()) {
    // Nobody waits for this file: the host chooses where it goes.
    auto* dialog = new NSEditorApi::CKelSaveDialog();
    dialog->put_FilePath(SuggestedName(url));
    dialog->put_Id(m_pView ? m_pView->GetId() : -1);
    dialog->put_IdDownload(id);
    auto event = NSEditorApi::CKelRef<NSEditorApi::CKelMenuEvent>::Adopt(
        new NSEditorApi::CKelMenuEvent(MenuEventType::SaveDialog));
    event->SetData(dialog);
    if (IViewServices* services = NSViewServices::Of(m_pManager))
      services->Apply(event.Detach());
    return true;
  }
  return BeginTransfer(id, url, target);
}

bool CCefView_Private::BeginTransfer(unsigned int id, const std::wstring& url,
                                     const std::wstring& target) {
  CDownloadTransfers* transfers = nullptr;
  CDownloadFilesAborted* watcher = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_bCloseRequested && !m_bClosed) {
      transfers = m_pTransfers.get();
      watcher = m_pWatcher.get();
    }
  }
  if (watcher) watcher->Add(url);
  if (transfers && transfers->Start(id, url, target)) return true;
  // Too many waiting, or the view is closing: the download ends at once, cancelled.
  if (watcher) watcher->Remove(url);
  CDownloadItem item;
  item.id = id;
  item.url = url;
  item.fullPath = target;
  item.canceled = true;
  OnDownloadUpdated(item);
  return false;
}

void CCefView_Private::ContinueDownload(unsigned int id, const std::wstring& chosen) {
  std::wstring url;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    auto pending = m_oDocWork.pendingDialogs.find(id);
    if (pending == m_oDocWork.pendingDialogs.end()) return;
    url = pending->second;
    m_oDocWork.pendingDialogs.erase(pending);
    if (!chosen.empty()) m_oDocWork.hostDownloads[id] = url;
  }
  if (chosen.empty()) {
    // Nothing of this download arrives later: its cancel mark has done its work.
    if (IViewServices* services = NSViewServices::Of(m_pManager)) {
      std::lock_guard<std::recursive_mutex> guard(services->Views().lock);
      services->Views().cancelledDownloads.erase(id);
    }
    // The host gave it up: it hears the download's end once.
    auto* record = new NSEditorApi::CKelDownloadFileInfo();
    record->put_Url(url);
    record->put_Id(m_pView ? m_pView->GetId() : -1);
    record->put_IdDownload(id);
    record->put_IsComplete(true);
    record->put_IsCanceled(true);
    RaiseDownloadUpdate(record);
    return;
  }
  // A folder gets the file under its own base name; a file path is used as chosen.
  std::wstring target = chosen;
  if (NSDirectory::Exists(target)) target += L"/" + SuggestedName(url);
  BeginTransfer(id, url, target);
}

void CCefView_Private::RaiseDownloadUpdate(NSEditorApi::CKelDownloadFileInfo* record) {
  auto event = NSEditorApi::CKelRef<NSEditorApi::CKelMenuEvent>::Adopt(
      new NSEditorApi::CKelMenuEvent(MenuEventType::DownloadUpdate));
  event->SetData(record);
  if (IViewServices* services = NSViewServices::Of(m_pManager))
    services->Apply(event.Detach());
}

// The transfer ends within a moment and reports itself cancelled, like any other.
void CCefView_Private::OnDownloadAborted(const std::wstring& url) {
  if (m_pTransfers) m_pTransfers->CancelUrl(url);
}

void CCefView_Private::StopDownloads() {
  if (m_pTransfers) m_pTransfers->Stop();
  m_pWatcher.reset();
  // The page is gone: nothing waits for these any more.
  std::lock_guard<std::mutex> guard(m_lock);
  CViewDocumentWork& work = m_oDocWork;
  work.cryptoImages.clear();
  work.cryptoImageFrames.clear();
  work.batch.clear();
  work.batchResults.clear();
  work.batchFrame = -1;
  work.pendingDialogs.clear();
  work.hostDownloads.clear();
}

void CCefView_Private::OnDownloadUpdated(const CDownloadItem& item) {
  const bool settled = item.inProgress || item.complete || item.canceled || item.received > 0;
  if (settled && m_pWatcher) m_pWatcher->Remove(item.url);
  if (!item.complete && !item.canceled && !item.inProgress && item.received == 0) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_oDocWork.hostDownloads.count(item.id)) return;  // started: the watcher has it
  }
  bool host;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    host = item.id != 0 && m_oDocWork.hostDownloads.count(item.id) != 0;
  }
  if (!host) {
    if (item.complete || item.canceled) OnDownloadItemEnd(item.url, item.complete, item.canceled);
    return;
  }
  auto* record = new NSEditorApi::CKelDownloadFileInfo();
  record->put_Url(item.url);
  record->put_FilePath(KelPlatformPathW(item.fullPath));
  record->put_Id(m_pView ? m_pView->GetId() : -1);
  record->put_Speed(item.speed / 1024);
  record->put_Percent(item.percent);
  record->put_IdDownload(item.id);
  IViewServices* services = NSViewServices::Of(m_pManager);
  bool cancelled = false;
  if (services) {
    std::lock_guard<std::recursive_mutex> guard(services->Views().lock);
    cancelled = services->Views().cancelledDownloads.count(item.id) != 0;
    // The id is forgotten with its download, so the set stays small.
    if (item.complete || item.canceled) services->Views().cancelledDownloads.erase(item.id);
  }
  if (cancelled && !item.complete && !item.canceled && m_pTransfers) m_pTransfers->Cancel(item.id);
  record->put_IsComplete(item.complete || item.canceled || cancelled);
  record->put_IsCanceled(item.canceled || cancelled);
  if (item.complete || item.canceled) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_oDocWork.hostDownloads.erase(item.id);
  }
  RaiseDownloadUpdate(record);
}

void CCefView_Private::OnDownloadItemEnd(const std::wstring& originalUrl, bool complete,
                                         bool canceled) {
  CefRefPtr<CefProcessMessage> reply;
  bool ownDownloadDone = false;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    CViewDocumentWork& work = m_oDocWork;
    if (work.ownDownload) {
      // Also a failed one: the waiting step answers with what it finds (no file).
      ownDownloadDone = complete || canceled;
    } else if (work.cryptoImages.count(originalUrl)) {
      if (!complete && !canceled) return;
      int64_t frame = -1;
      auto found = work.cryptoImageFrames.find(originalUrl);
      if (found != work.cryptoImageFrames.end()) {
        frame = found->second;
        work.cryptoImageFrames.erase(found);
      }
      reply = CefProcessMessage::Create("on_preload_crypto_image");
      CefRefPtr<CefListValue> args = reply->GetArgumentList();
      if (complete) {
        args->SetInt(0, 0);
        args->SetString(1, std::to_string(frame));
        args->SetString(2, work.cryptoImages[originalUrl]);
        args->SetString(3, originalUrl);
      } else {
        // The page hears of the failure as of a picture it cannot have.
        args->SetInt(0, 1);
        args->SetString(1, std::to_string(frame));
        args->SetString(2, originalUrl);
      }
      work.cryptoImages.erase(originalUrl);
    } else {
      auto entry = work.batch.find(NSViewDownloads::WithoutHttpScheme(originalUrl));
      if (entry == work.batch.end() || (!complete && !canceled)) return;
      // A failed entry is answered with an empty path, never as done.
      work.batchResults[entry->second.address] = complete ? entry->second.target : std::wstring();
      work.batch.erase(entry);
      if (work.batch.empty()) reply = NSViewDownloads::TakeBatchResult(work);
    }
  }
  if (reply) SendToPage(reply);
  // The waiting operation goes on on the host's UI thread, through the host.
  if (ownDownloadDone)
    RaiseToHost(MenuEventType::UIThreadMessage, new NSEditorApi::CKelUIThreadMessage());
}

void CCefView_Private::RunFileHashStep() {
  std::wstring path;
  std::string echo;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    path = m_oDocWork.ownDownloadPath;
    echo = m_oDocWork.hashEcho;
    if (!EndsWith(path, kHashSuffix)) return;  // opening a fetched document is not built here
    // The download is over: later downloads of the view go to their own targets.
    m_oDocWork.ownDownload = false;
    m_oDocWork.ownDownloadPath.clear();
  }
  const std::string hash = NSFileDigest::Sha256Base64(path);
  const std::string info = Utf8(NSFileDigest::SanitisePackageInfo(path));
  NSFile::CFileBinary::Remove(path);
  CefRefPtr<CefProcessMessage> reply = CefProcessMessage::Create("file_get_hash_callback");
  CefRefPtr<CefListValue> args = reply->GetArgumentList();
  args->SetString(0, hash);
  args->SetString(1, echo);
  // Valid JSON with escaped texts: the package info may hold quotes.
  args->SetString(
      2, "{\"hash\":" + JsStringLiteral(hash) + ",\"docinfo\":" + JsStringLiteral(info) + "}");
  SendToPage(reply);
}
