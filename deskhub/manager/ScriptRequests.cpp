// Scripts pages ask the core to keep at a local destination.
#include "ApplicationManager_p.h"
#include "views/LocalScriptResources_p.h"

#include <deskhub/CefView.h>
#include <deskhub/MenuEvents.h>

#include <tessel/CriticalSection.h>
#include <tessel/File.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

// The scripts lock guards the requests and loaders only: views are found and called
// after it is left, since a view's Apply and the views registry take locks of their own.
void CKelApplicationManager_Private::RequestScript(NSEditorApi::CKelMenuEvent* event) {
  auto* record = event ? dynamic_cast<NSEditorApi::CKelEditorScript*>(event->GetData()) : nullptr;
  if (!record) return;
  const std::wstring& destination = record->get_Destination();
  // Loaders that have ended go now, on this thread, never on their own; they are
  // destroyed (their threads joined) after the lock is left.
  std::vector<std::unique_ptr<CCefScriptLoader>> ended;
  std::vector<CScriptAnswer> failed;
  bool ready = false;
  {
    CTemporaryCS lock(&m_oCS_Scripts);
    auto finished = std::stable_partition(m_arScriptLoaders.begin(), m_arScriptLoaders.end(),
                                          [](const std::unique_ptr<CCefScriptLoader>& loader) {
                                            return !loader->IsFinished();
                                          });
    std::move(finished, m_arScriptLoaders.end(), std::back_inserter(ended));
    m_arScriptLoaders.erase(finished, m_arScriptLoaders.end());
    auto waiting = m_mapScriptRequests.find(destination);
    if (waiting != m_mapScriptRequests.end()) {
      waiting->second.push_back(
          CScriptRequest{record->get_Id(), record->get_FrameId(), record->get_Url()});
      return;
    }
    if (!NSFile::CFileBinary::Exists(destination)) {
      m_mapScriptRequests[destination].push_back(
          CScriptRequest{record->get_Id(), record->get_FrameId(), record->get_Url()});
      if (NSLocalScripts::IsFontListUrl(record->get_Url())) {
        if (!StartScriptLoader(record->get_Url(), destination))
          failed = TakeScriptRequests(record->get_Url(), destination, false);
      } else if (m_sScriptDownloadUrl.empty()) {
        failed = StartScriptDownload(record->get_Url(), destination);
      }
    } else {
      ready = true;
    }
  }
  // A loader that could not start answers its frames at once: no script there.
  SendScriptAnswers(failed);
  if (!ready) return;
  if (CViewUse view = m_oViews.Use(record->get_Id()))
    view->Apply(NSEditorApi::CKelRef<NSEditorApi::CKelMenuEvent>::Share(event).Detach());
}

bool CKelApplicationManager_Private::StartScriptLoader(const std::wstring& address,
                                                       const std::wstring& destination) {
  // At shutdown no loader starts, and the requests are not answered any more.
  if (m_bScriptLoadersStopped) return true;
  m_arScriptLoaders.push_back(std::make_unique<CCefScriptLoader>(this, this, address, destination));
  if (m_arScriptLoaders.back()->Start(0)) return true;
  std::fprintf(stderr, "script not fetched: no thread could be made\n");
  m_arScriptLoaders.pop_back();
  return false;
}

std::vector<CKelApplicationManager_Private::CScriptAnswer>
CKelApplicationManager_Private::StartScriptDownload(const std::wstring& address,
                                                    const std::wstring& destination) {
  CTemporaryCS lock(&m_oCS_Scripts);
  m_sScriptDownloadUrl = NormalizeFileUrl(address);
  m_sScriptDownloadDestination = destination;
  if (StartScriptLoader(m_sScriptDownloadUrl, destination)) return {};
  return EndScriptDownload(false);
}

void CKelApplicationManager_Private::OnScriptLoaded(CCefScriptLoader* loader, int error) {
  std::vector<CScriptAnswer> answers;
  {
    CTemporaryCS lock(&m_oCS_Scripts);
    answers = loader->IsFontList()
                  ? TakeScriptRequests(loader->Address(), loader->Destination(), error == 0)
                  : EndScriptDownload(error == 0);
  }
  SendScriptAnswers(answers);
}

// The next waiting script is fetched; each one whose loader cannot start is answered as
// failed in turn, without recursion however many wait.
std::vector<CKelApplicationManager_Private::CScriptAnswer>
CKelApplicationManager_Private::EndScriptDownload(bool succeeded) {
  CTemporaryCS lock(&m_oCS_Scripts);
  std::vector<CScriptAnswer> answers =
      TakeScriptRequests(m_sScriptDownloadUrl, m_sScriptDownloadDestination, succeeded);
  m_sScriptDownloadUrl.clear();
  m_sScriptDownloadDestination.clear();
  for (auto entry = m_mapScriptRequests.begin(); entry != m_mapScriptRequests.end();) {
    if (entry->second.empty() || NSLocalScripts::IsFontListUrl(entry->second.front().url)) {
      ++entry;
      continue;
    }
    m_sScriptDownloadUrl = NormalizeFileUrl(entry->second.front().url);
    m_sScriptDownloadDestination = entry->first;
    if (StartScriptLoader(m_sScriptDownloadUrl, m_sScriptDownloadDestination)) break;
    const std::wstring destination = entry->first;
    const std::vector<CScriptAnswer> failed =
        TakeScriptRequests(m_sScriptDownloadUrl, destination, false);
    answers.insert(answers.end(), failed.begin(), failed.end());
    m_sScriptDownloadUrl.clear();
    m_sScriptDownloadDestination.clear();
    entry = m_mapScriptRequests.upper_bound(destination);
  }
  return answers;
}

std::vector<CKelApplicationManager_Private::CScriptAnswer>
CKelApplicationManager_Private::TakeScriptRequests(const std::wstring& address,
                                                   const std::wstring& destination,
                                                   bool succeeded) {
  CTemporaryCS lock(&m_oCS_Scripts);
  std::vector<CScriptAnswer> answers;
  auto waiting = m_mapScriptRequests.find(destination);
  if (waiting == m_mapScriptRequests.end()) return answers;
  for (const CScriptRequest& request : waiting->second)
    answers.push_back(CScriptAnswer{request.viewId, request.frameId, address,
                                    succeeded ? destination : std::wstring()});
  m_mapScriptRequests.erase(waiting);
  return answers;
}

void CKelApplicationManager_Private::SendScriptAnswers(const std::vector<CScriptAnswer>& answers) {
  for (const CScriptAnswer& answer : answers) {
    // In use over the call: a loader thread answers while the host deletes views.
    CViewUse view = m_oViews.Use(answer.viewId);
    if (!view) continue;
    // One event per frame: a view may hold on to its event.
    auto* record = new NSEditorApi::CKelEditorScript();
    record->put_Url(answer.address);
    record->put_Destination(answer.destination);
    record->put_Id(answer.viewId);
    record->put_FrameId(answer.frameId);
    auto* event = new NSEditorApi::CKelMenuEvent(NSEditorApi::MenuEventType::LoadScript);
    event->SetData(record);
    view->Apply(event);
  }
}

void CKelApplicationManager_Private::StopScriptLoaders() {
  std::vector<std::unique_ptr<CCefScriptLoader>> loaders;
  {
    CTemporaryCS lock(&m_oCS_Scripts);
    m_bScriptLoadersStopped = true;
    loaders.swap(m_arScriptLoaders);
  }
  // Outside the lock: a loader's last step takes it.
  for (auto& loader : loaders) loader->Stop();
}
