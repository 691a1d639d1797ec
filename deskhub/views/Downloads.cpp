#include "Downloads_p.h"

#include <deskhub/ApplicationManager.h>
#include <deskhub/CefView.h>
#include <deskhub/MenuEvents.h>

#include "CefView_p.h"
#include "FileDigest_p.h"
#include "bridge/ScriptText.h"

#include <tessel/File.h>
#include <win/processenv.h>

#include <algorithm>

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

bool CCefView::StartDownload(const std::wstring& url) {
  if (!m_pInternal || !m_pInternal->Browser()) return false;
  std::lock_guard<std::mutex> guard(m_pInternal->m_lock);
  m_pInternal->m_oDocWork.startedDownloads.push_back(url);
  return true;
}

void CCefView_Private::OnDownloadItemEnd(const std::wstring& originalUrl, bool complete,
                                         bool canceled) {
  CefRefPtr<CefProcessMessage> reply;
  bool ownDownloadDone = false;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    CViewDocumentWork& work = m_oDocWork;
    if (work.ownDownload) {
      ownDownloadDone = complete;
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
      args->SetInt(0, 0);
      args->SetString(1, std::to_string(frame));
      args->SetString(2, work.cryptoImages[originalUrl]);
      args->SetString(3, originalUrl);
      work.cryptoImages.erase(originalUrl);
    } else {
      auto entry = work.batch.find(NSViewDownloads::WithoutHttpScheme(originalUrl));
      if (entry == work.batch.end() || (!complete && !canceled)) return;
      work.batchResults[entry->second.address] = entry->second.target;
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
