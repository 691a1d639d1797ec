#include "Downloads_p.h"

#include <deskhub/ApplicationManager.h>
#include <deskhub/CefView.h>
#include <deskhub/MenuEvents.h>

#include "CefView_p.h"
#include "DocumentNames.h"
#include "DownloadFilesAborted_p.h"
#include "FileDigest_p.h"
#include "ViewServices.h"
#include "ViewsRegistry.h"
#include "bridge/ScriptText.h"

#include <netreach/FileDownloader.h>
#include <tessel/Directory.h>
#include <tessel/File.h>
#include <win/processenv.h>

#include <algorithm>
#include <atomic>

namespace MenuEventType = NSEditorApi::MenuEventType;

namespace {

std::string Utf8(const std::wstring& text) {
  return NSFile::CUtf8Converter::GetUtf8StringFromUnicode(text);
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

std::wstring ClaimDownloadTarget(CCefView_Private* view, const std::wstring& originalUrl,
                                 unsigned int id) {
  std::lock_guard<std::mutex> guard(view->m_lock);
  CViewDocumentWork& work = view->m_oDocWork;
  for (COwnDownload& own : work.ownDownloads)
    if (own.address == originalUrl && own.download == 0 && !own.ended) {
      own.download = id;
      return KelPlatformPathW(own.target);
    }
  auto image = work.cryptoImages.find(originalUrl);
  if (image != work.cryptoImages.end() && image->second.download == 0) {
    image->second.download = id;
    return KelPlatformPathW(image->second.path);
  }
  for (CFrameBatch& batch : work.batches) {
    auto entry = batch.entries.find(WithoutHttpScheme(originalUrl));
    if (entry != batch.entries.end() && entry->second.started && entry->second.download == 0) {
      entry->second.download = id;
      return KelPlatformPathW(entry->second.target);
    }
  }
  return std::wstring();
}

bool ServedBy(unsigned int claimed, const std::wstring& address, unsigned int id,
              const std::wstring& url) {
  return id != 0 ? claimed == id : claimed == 0 && address == url;
}

bool EndBatchEntry(CViewDocumentWork& work, size_t index, const std::wstring& key,
                   const std::wstring& path, CBatchResult* ended) {
  CFrameBatch& batch = work.batches[index];
  auto entry = batch.entries.find(key);
  if (entry == batch.entries.end()) return false;
  batch.results[entry->second.address] = path;
  batch.entries.erase(entry);
  if (!batch.entries.empty()) return false;
  ended->frame = batch.frame;
  ended->results.swap(batch.results);
  work.batches.erase(work.batches.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

CefRefPtr<CefProcessMessage> BatchResultMessage(const CBatchResult& batch) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("on_download_files");
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  args->SetString(0, std::to_string(batch.frame));
  size_t index = 1;
  for (const auto& entry : batch.results) {
    args->SetString(index++, entry.first);
    args->SetString(index++, entry.second);
  }
  return message;
}

}  // namespace NSViewDownloads

namespace {

// The name a save dialog offers: the browser's suggestion as a base name, without the
// "localhost-" prefix the browser gives names of local pages.
std::wstring OfferedName(const std::wstring& suggested) {
  std::wstring name = NSDocumentNames::BaseName(suggested);
  const std::wstring prefix = L"localhost-";
  if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0)
    name.erase(0, prefix.size());
  return name.empty() ? L"download" : name;
}

bool Ended(const CDownloadItem& item) {
  return item.complete || item.canceled;
}

}  // namespace

CDownloadItem CDownloadItem::From(CefDownloadItem& item, const std::wstring* knownUrl) {
  CDownloadItem values;
  values.id = item.GetId();
  values.url = knownUrl ? *knownUrl : item.GetOriginalUrl().ToWString();
  values.fullPath = item.GetFullPath().ToWString();
  values.received = item.GetReceivedBytes();
  values.speed = static_cast<double>(item.GetCurrentSpeed());
  values.percent = item.GetPercentComplete();
  values.inProgress = item.IsInProgress();
  values.complete = item.IsComplete();
  values.canceled = item.IsCanceled();
  return values;
}

bool CCefView::StartDownload(const std::wstring& url) {
  if (!m_pInternal || !m_pInternal->Browser()) return false;
  return m_pInternal->StartViewDownload(url);
}

bool CCefView_Private::StartViewDownload(const std::wstring& url) {
  CefRefPtr<CefBrowser> browser = Browser();
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_bCloseRequested || m_bClosed) return false;
    m_oDocWork.startedDownloads.push_back(url);
    if (m_oDocWork.startedDownloads.size() > CViewDocumentWork::kKeptDownloadAddresses)
      m_oDocWork.startedDownloads.erase(m_oDocWork.startedDownloads.begin());
  }
  WatchDownload(url);
  if (CefRefPtr<CefBrowserHost> host = browser ? browser->GetHost() : nullptr)
    host->StartDownload(url);
  return true;
}

bool CCefView_Private::CloseBegun() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_bCloseRequested || m_bClosed;
}

std::shared_ptr<CDownloadFilesAborted> CCefView_Private::Watcher() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_pWatcher;
}

void CCefView_Private::WatchDownload(const std::wstring& url) {
  std::shared_ptr<CDownloadFilesAborted> watcher;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_bCloseRequested || m_bClosed) return;
    if (!m_pWatcher)
      m_pWatcher = std::make_shared<CDownloadFilesAborted>(
          [this](const std::wstring& aborted) { OnDownloadAborted(aborted); },
          m_oDocWork.stallTimeout);
    watcher = m_pWatcher;
  }
  watcher->Add(url);
}

void CCefView_Private::OnBeforeDownload(CefRefPtr<CefDownloadItem> item,
                                        const std::wstring& suggestedName,
                                        CefRefPtr<CefBeforeDownloadCallback> callback) {
  const std::wstring url = item->GetOriginalUrl().ToWString();
  const unsigned int id = item->GetId();
  const std::wstring target = NSViewDownloads::ClaimDownloadTarget(this, url, id);
  CefRefPtr<CefBeforeDownloadCallback> dropped;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_bCloseRequested || m_bClosed) return;  // the browser drops it
    CViewDownload& download = m_oDocWork.downloads[id];
    download.url = url;
    download.suggestedName = OfferedName(suggestedName);
    if (target.empty()) {
      download.place = callback;
      // The oldest dialog nobody answered goes: its download is dropped.
      size_t waiting = 0;
      for (const auto& entry : m_oDocWork.downloads) waiting += entry.second.place ? 1 : 0;
      if (waiting > CViewDocumentWork::kKeptSaveDialogs) {
        for (auto it = m_oDocWork.downloads.begin(); it != m_oDocWork.downloads.end(); ++it)
          if (it->second.place) {
            dropped = it->second.place;
            m_oDocWork.downloads.erase(it);
            break;
          }
      }
    }
  }
  // The view's own downloads (hashes, crypto pictures, a page's batch) nobody chose: bounded.
  if (!target.empty())
    return callback->ContinueBounded(target, NSNetwork::kUnchosenDownloadMaxBytes,
                                     NSNetwork::kUnchosenDownloadMaxSeconds);
  // The host chooses where it goes, taking the time it needs: the watcher waits for the
  // transfer, not for the host. A link the page followed is not watched at all.
  const std::shared_ptr<CDownloadFilesAborted> watcher = Watcher();
  if (watcher && watcher->IsWatched(url)) {
    watcher->Remove(url);
    std::lock_guard<std::mutex> guard(m_lock);
    auto known = m_oDocWork.downloads.find(id);
    if (known != m_oDocWork.downloads.end()) known->second.watched = true;
  }
  auto* dialog = new NSEditorApi::CKelSaveDialog();
  dialog->put_FilePath(OfferedName(suggestedName));
  dialog->put_Id(LiveViewId());
  dialog->put_IdDownload(id);
  ToManager(MenuEventType::SaveDialog, dialog);
}

void CCefView_Private::ContinueDownload(unsigned int id, const std::wstring& chosen) {
  CefRefPtr<CefBeforeDownloadCallback> place;
  std::wstring url, name;
  bool watched;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    auto pending = m_oDocWork.downloads.find(id);
    if (pending == m_oDocWork.downloads.end() || !pending->second.place) return;
    watched = pending->second.watched;
    place = pending->second.place;
    pending->second.place = nullptr;
    url = pending->second.url;
    name = pending->second.suggestedName;
    if (chosen.empty())
      m_oDocWork.downloads.erase(pending);
    else
      pending->second.host = true;
  }
  if (chosen.empty()) {
    // Nothing of this download arrives later: its cancel mark has done its work, and
    // the browser drops it with the callback.
    if (IViewServices* services = NSViewServices::Of(m_pManager)) {
      std::lock_guard<std::recursive_mutex> guard(services->Views().lock);
      services->Views().cancelledDownloads.erase(id);
    }
    // The host gave it up: it hears the download's end once.
    auto* record = new NSEditorApi::CKelDownloadFileInfo();
    record->put_Url(url);
    record->put_Id(LiveViewId());
    record->put_IdDownload(id);
    record->put_IsComplete(true);
    record->put_IsCanceled(true);
    RaiseDownloadUpdate(record);
    return;
  }
  // A folder gets the file under its own base name; a file path is used as chosen.
  std::wstring target = chosen;
  if (NSDirectory::Exists(target)) target += L"/" + name;
  if (watched) WatchDownload(url);
  place->Continue(KelPlatformPathW(target), false);
}

void CCefView_Private::RaiseDownloadUpdate(NSEditorApi::CKelDownloadFileInfo* record) {
  ToManager(MenuEventType::DownloadUpdate, record);
}

void CCefView_Private::ToManager(int type, NSEditorApi::IMenuEventDataBase* record) {
  auto event = NSEditorApi::CKelRef<NSEditorApi::CKelMenuEvent>::Adopt(
      new NSEditorApi::CKelMenuEvent(type));
  event->SetData(record);
  if (IViewServices* services = NSViewServices::Of(m_pManager))
    services->Apply(event.Detach());
}

void CCefView_Private::OnBrowserDownloadUpdated(CefRefPtr<CefDownloadItem> item,
                                                CefRefPtr<CefDownloadItemCallback> callback) {
  // The address was converted once, when the download began.
  std::wstring url;
  bool urlKnown = false;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    auto known = m_oDocWork.downloads.find(item->GetId());
    if (known != m_oDocWork.downloads.end()) {
      url = known->second.url;
      urlKnown = true;
    }
  }
  const CDownloadItem values = CDownloadItem::From(*item, urlKnown ? &url : nullptr);
  bool aborted = false;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    auto known = m_oDocWork.downloads.find(values.id);
    if (known != m_oDocWork.downloads.end()) {
      aborted = known->second.aborted;
      if (aborted && Ended(values))
        m_oDocWork.downloads.erase(known);
      else if (!Ended(values))
        known->second.steer = callback;
    }
  }
  if (aborted) {
    // Its end was told already; what still runs stops.
    if (!Ended(values) && callback) callback->Cancel();
    return;
  }
  OnDownloadUpdated(values, callback);
}

// Whatever the browser still does for the address is cancelled and goes unheard; the
// view hears the end now, as of a cancelled download.
void CCefView_Private::OnDownloadAborted(const std::wstring& url) {
  // Nothing reaches the host of a view that is closing.
  if (CloseBegun()) return;
  // The host may delete the view from inside an update: the rest still finds this part.
  const auto self = NSEditorApi::CKelRef<CCefView_Private>::Share(this);
  std::vector<CefRefPtr<CefDownloadItemCallback>> running;
  std::vector<unsigned int> ids;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto& entry : m_oDocWork.downloads) {
      CViewDownload& download = entry.second;
      if (download.url != url || download.aborted || download.place) continue;
      download.aborted = true;
      ids.push_back(entry.first);
      if (download.steer) running.push_back(download.steer);
    }
  }
  for (const CefRefPtr<CefDownloadItemCallback>& steer : running) steer->Cancel();
  CDownloadItem item;
  item.url = url;
  item.canceled = true;
  if (ids.empty()) return OnDownloadUpdated(item, nullptr);
  for (unsigned int id : ids) {
    if (CloseBegun()) return;
    item.id = id;
    OnDownloadUpdated(item, nullptr);
  }
}

void CCefView_Private::StopDownloads() {
  std::vector<CefRefPtr<CefDownloadItemCallback>> running;
  std::map<unsigned int, CViewDownload> downloads;
  std::shared_ptr<CDownloadFilesAborted> watcher;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    downloads.swap(m_oDocWork.downloads);
    watcher.swap(m_pWatcher);
  }
  for (const auto& entry : downloads)
    if (entry.second.steer) entry.second.steer->Cancel();
  // Waits for an abort in hand (unless this is its thread); a download callback may
  // still hold the watcher, stopped, and lets it go later.
  if (watcher) watcher->Stop();
  // The page is gone: nothing waits for these any more.
  std::lock_guard<std::mutex> guard(m_lock);
  CViewDocumentWork& work = m_oDocWork;
  work.cryptoImages.clear();
  work.batches.clear();
}

void CCefView_Private::OnDownloadUpdated(const CDownloadItem& item,
                                         CefRefPtr<CefDownloadItemCallback> callback) {
  const bool settled = item.inProgress || Ended(item) || item.received > 0;
  if (settled)
    if (const std::shared_ptr<CDownloadFilesAborted> watcher = Watcher()) watcher->Remove(item.url);
  bool host = false;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    auto known = m_oDocWork.downloads.find(item.id);
    if (known != m_oDocWork.downloads.end()) {
      host = known->second.host;
      // A download the watcher gave up stays known until the browser's own end of it.
      if (Ended(item) && !known->second.aborted) m_oDocWork.downloads.erase(known);
    }
  }
  if (!host) {
    if (Ended(item)) OnDownloadItemEnd(item.id, item.url, item.complete, item.canceled);
    return;
  }
  auto* record = new NSEditorApi::CKelDownloadFileInfo();
  record->put_Url(item.url);
  record->put_FilePath(KelPlatformPathW(item.fullPath));
  record->put_Id(LiveViewId());
  record->put_Speed(item.speed / 1024);
  record->put_Percent(item.percent);
  record->put_IdDownload(item.id);
  IViewServices* services = NSViewServices::Of(m_pManager);
  bool cancelled = false;
  if (services) {
    std::lock_guard<std::recursive_mutex> guard(services->Views().lock);
    cancelled = services->Views().cancelledDownloads.count(item.id) != 0;
    // The id is forgotten with its download, so the set stays small.
    if (Ended(item)) services->Views().cancelledDownloads.erase(item.id);
  }
  if (cancelled && !Ended(item) && callback) callback->Cancel();
  record->put_IsComplete(Ended(item) || cancelled);
  record->put_IsCanceled(item.canceled || cancelled);
  RaiseDownloadUpdate(record);
}

namespace NSViewDownloads {

CefRefPtr<CefProcessMessage> CryptoImageMessage(bool complete, int64_t frame,
                                                const std::wstring& path,
                                                const std::wstring& originalUrl) {
  CefRefPtr<CefProcessMessage> reply = CefProcessMessage::Create("on_preload_crypto_image");
  CefRefPtr<CefListValue> args = reply->GetArgumentList();
  if (complete) {
    args->SetInt(0, 0);
    args->SetString(1, std::to_string(frame));
    args->SetString(2, path);
    args->SetString(3, originalUrl);
  } else {
    // The page hears of the failure as of a picture it cannot have.
    args->SetInt(0, 1);
    args->SetString(1, std::to_string(frame));
    args->SetString(2, originalUrl);
  }
  return reply;
}

CefRefPtr<CefProcessMessage> FileHashMessage(const std::string& hash, const std::string& echo,
                                             const std::string& info) {
  CefRefPtr<CefProcessMessage> reply = CefProcessMessage::Create("file_get_hash_callback");
  CefRefPtr<CefListValue> args = reply->GetArgumentList();
  args->SetString(0, hash);
  args->SetString(1, echo);
  // Valid JSON with escaped texts: the package info may hold quotes.
  args->SetString(
      2, "{\"hash\":" + JsStringLiteral(hash) + ",\"docinfo\":" + JsStringLiteral(info) + "}");
  return reply;
}

}  // namespace NSViewDownloads

namespace {

// What one ended download finished: the pictures' and batches' answers, and whether a
// file or document of the view's own waits for its step.
struct CEndedDownload {
  bool ownEnded = false;
  std::vector<CefRefPtr<CefProcessMessage>> replies;
};

// Every picture the download served: each waiting frame hears of it.
void EndCryptoImages(CViewDocumentWork& work, unsigned int id, const std::wstring& url,
                     bool complete, CEndedDownload* ended) {
  for (auto image = work.cryptoImages.begin(); image != work.cryptoImages.end();) {
    if (!NSViewDownloads::ServedBy(image->second.download, image->first, id, url)) {
      ++image;
      continue;
    }
    for (int64_t frame : image->second.frames)
      ended->replies.push_back(
          NSViewDownloads::CryptoImageMessage(complete, frame, image->second.path, image->first));
    image = work.cryptoImages.erase(image);
  }
}

// Every batch entry the download served; a batch whose last entry this was is answered.
void EndBatchEntries(CViewDocumentWork& work, unsigned int id, const std::wstring& url,
                     bool complete, CEndedDownload* ended) {
  const std::wstring key = NSViewDownloads::WithoutHttpScheme(url);
  for (size_t index = 0; index < work.batches.size();) {
    const auto& entries = work.batches[index].entries;
    auto entry = entries.find(key);
    if (entry == entries.end() || !entry->second.started ||
        !NSViewDownloads::ServedBy(entry->second.download, entry->first, id, key)) {
      ++index;
      continue;
    }
    // A failed entry is answered with an empty path, never as done.
    const std::wstring path = complete ? entry->second.target : std::wstring();
    NSViewDownloads::CBatchResult batch;
    if (NSViewDownloads::EndBatchEntry(work, index, key, path, &batch))
      ended->replies.push_back(NSViewDownloads::BatchResultMessage(batch));
    else
      ++index;
  }
}

}  // namespace

// The records are read and changed under m_lock; the answers are built and sent after.
void CCefView_Private::OnDownloadItemEnd(unsigned int id, const std::wstring& originalUrl,
                                         bool complete, bool canceled) {
  if (!complete && !canceled) return;
  CEndedDownload ended;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    CViewDocumentWork& work = m_oDocWork;
    // Also a failed one: the waiting step answers with what it finds (no file).
    for (COwnDownload& own : work.ownDownloads)
      if (!own.ended && NSViewDownloads::ServedBy(own.download, own.address, id, originalUrl)) {
        own.ended = true;
        ended.ownEnded = true;
      }
    EndCryptoImages(work, id, originalUrl, complete, &ended);
    EndBatchEntries(work, id, originalUrl, complete, &ended);
  }
  for (const CefRefPtr<CefProcessMessage>& reply : ended.replies) SendToPage(reply);
  // The waiting operation goes on on the host's UI thread, through the host.
  if (ended.ownEnded)
    RaiseToHost(MenuEventType::UIThreadMessage, new NSEditorApi::CKelUIThreadMessage());
}

void CCefView_Private::RunFileHashStep() {
  std::vector<COwnDownload> hashes;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // Each ended download is over: it leaves, and later ones go to their own targets.
    auto& own = m_oDocWork.ownDownloads;
    for (auto it = own.begin(); it != own.end();) {
      if (it->hash && it->ended) {
        hashes.push_back(std::move(*it));
        it = own.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (const COwnDownload& hash : hashes) {
    const std::string digest = NSFileDigest::Sha256Base64(hash.target);
    const std::string info = Utf8(NSFileDigest::SanitisePackageInfo(hash.target));
    NSFile::CFileBinary::Remove(hash.target);
    SendToPage(NSViewDownloads::FileHashMessage(digest, hash.echo, info));
  }
}
