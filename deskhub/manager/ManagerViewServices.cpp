// The manager's side of the views' services: most forward to the manager's own
// operations of the same names.
#include "ApplicationManager_p.h"
#include "views/print/PrintData_p.h"

#include <tessel/NoMemory.h>

#include <deskhub/DpiChecker.h>

#include <algorithm>

std::vector<int> CKelApplicationManager_Private::GetViewsId() {
  return m_pMain->GetViewsId();
}

void CKelApplicationManager_Private::OnDestroyWindow() {
  m_pMain->OnDestroyWindow();
}

void CKelApplicationManager_Private::CancelDownload(unsigned int downloadId) {
  m_pMain->CancelDownload(downloadId);
}

void CKelApplicationManager_Private::AddFileToLocalResolver(const std::wstring& path) {
  m_pMain->AddFileToLocalResolver(path);
}

// Query and language change under one hold of the lock, so two callers setting them at once cannot
// leave the query of one beside the language of the other.
void CKelApplicationManager_Private::SetStartPageParams(const std::wstring& query,
                                                       const std::wstring& lang) {
  std::lock_guard<std::mutex> guard(m_oStartPageLock);
  m_sStartPageQuery = query;
  m_sStartPageLanguage = lang;
}

// Returned by value: the copy is made while the lock is held, and a later SetStartPageParams does
// not change what the caller got.
std::wstring CKelApplicationManager_Private::StartPageQuery() {
  std::lock_guard<std::mutex> guard(m_oStartPageLock);
  return m_sStartPageQuery;
}

std::wstring CKelApplicationManager_Private::StartPageLanguage() {
  std::lock_guard<std::mutex> guard(m_oStartPageLock);
  return m_sStartPageLanguage;
}

bool CKelApplicationManager_Private::GetDebugInfoSupport() {
  return m_pMain->GetDebugInfoSupport();
}

bool CKelApplicationManager_Private::IsUseSystemScaling() {
  return CKelApplicationManager::IsUseSystemScaling();
}

bool CKelApplicationManager_Private::HasDpiChecker() {
  return CKelApplicationManager::GetDpiChecker() != nullptr;
}

NSEditorApi::CKelCefMenuEventListener* CKelApplicationManager_Private::GetEventListener() {
  return m_pListener;
}

void CKelApplicationManager_Private::Apply(NSEditorApi::CKelMenuEvent* event) {
  m_pMain->Apply(event);
}

std::wstring CKelApplicationManager_Private::GetExternalSchemeName() {
  return m_pMain->GetExternalSchemeName();
}

void CKelApplicationManager_Private::SendKeyboardAttack() {
  m_pMain->SendKeyboardAttack();
}

void CKelApplicationManager_Private::SpellCheck(int viewId, const std::string& task,
                                                int64_t frameId) {
  m_pMain->SpellCheck(viewId, task, frameId);
}

// Both pointers must be valid, since the values are read back after the call. The status of that
// call can be ignored: when no source gives a dpi the outputs are 0, and a pair of zeros maps to
// scale 1.0.
double CKelApplicationManager_Private::MonitorScale(HWND window, unsigned int* dpiX,
                                                   unsigned int* dpiY) {
  Core_GetMonitorRawDpi(window, dpiX, dpiY);
  return Core_GetMonitorScale(*dpiX, *dpiY);
}

// Gives a copy, so the caller can walk the list without the lock while other threads note more
// portals.
std::vector<std::wstring> CKelApplicationManager_Private::ConfiguredPortals() {
  std::lock_guard<std::mutex> guard(m_oPortalsLock);
  return m_arConfiguredPortals;
}

// Keeps the portals in the order they were first noted, each once. The search and the insertion
// share one hold of the lock; otherwise two threads could both miss the same origin and both add
// it. Origins are compared exactly, so a difference in case or a closing slash makes a second
// entry.
void CKelApplicationManager_Private::NoteConfiguredPortal(const std::wstring& origin) {
  std::lock_guard<std::mutex> guard(m_oPortalsLock);
  if (std::find(m_arConfiguredPortals.begin(), m_arConfiguredPortals.end(), origin) ==
      m_arConfiguredPortals.end())
    m_arConfiguredPortals.push_back(origin);
}

// One page for each provider, in the order of the providers; empty and repeated pages are kept.
std::vector<std::wstring> CKelApplicationManager_Private::ProviderEditorPages() {
  std::vector<std::wstring> pages;
  for (const CExternalCloudInfo& provider : m_arProviders) pages.push_back(provider.editorPage);
  return pages;
}

// The first provider with this id wins. Either output may be null when the caller does not need
// it, and both are left untouched when the id is unknown.
bool CKelApplicationManager_Private::FindProvider(const std::wstring& id, std::wstring* editorPage,
                                                 bool* cryptoSupport) {
  for (const CExternalCloudInfo& provider : m_arProviders) {
    if (provider.id != id) continue;
    if (editorPage) *editorPage = provider.editorPage;
    if (cryptoSupport) *cryptoSupport = provider.cryptoSupport;
    return true;
  }
  return false;
}

// Here index is a position in the list, not a record's id. The two can differ, because LoadRecents
// numbers entries by their place in the file and skips empty and repeated paths: if the second of
// three entries is a repeat, the ids are 0 and 2, and index 1 names the record with id 2.
bool CKelApplicationManager_Private::RecentPath(bool recover, int index, std::wstring* path) {
  CTemporaryCS lock(&m_oCS_Recents);
  const std::vector<CRecentFileRecord>& list = recover ? m_arRecovers : m_arRecents;
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return false;
  *path = list[index].path;
  return true;
}

// Searches by the record's id, which stays with a record even where positions have shifted. The
// record is copied out under the lock, so a reload that clears the list does not affect the
// caller's copy. On false the output is untouched.
bool CKelApplicationManager_Private::RecentRecord(bool recover, int id, CRecentFileRecord* record) {
  CTemporaryCS lock(&m_oCS_Recents);
  const std::vector<CRecentFileRecord>& list = recover ? m_arRecovers : m_arRecents;
  auto found = std::find_if(list.begin(), list.end(),
                            [&](const CRecentFileRecord& r) { return r.id == id; });
  if (found == list.end()) return false;
  *record = *found;
  return true;
}

int CKelApplicationManager_Private::GetCryptoMode() {
  return m_pMain->GetCryptoMode();
}

// Mode 0 gives an empty password even if the map has an entry for it, and so does a mode the map
// does not know. The lookup uses find because operator[] would add an entry for an unknown mode.
std::string CKelApplicationManager_Private::CryptoModePassword(int mode) {
  std::lock_guard<std::mutex> guard(m_oCryptoLock);
  auto found = m_mapCrypto.find(mode);
  return mode == 0 || found == m_mapCrypto.end() ? std::string() : found->second.password;
}

std::vector<int> CKelApplicationManager_Private::GetSupportCryptoModes() {
  return m_pMain->GetSupportCryptoModes();
}

bool CKelApplicationManager_Private::SetCryptoMode(const std::string& password, int mode) {
  return NSNoMemory::OrFailed(false, [&] { return ChangeCryptoMode(password, mode); });
}

void CKelApplicationManager_Private::Logout(const std::wstring& address) {
  m_pMain->Logout(address);
}

// Copies the manager's print fields as they are now, so a later change to them does not reach
// settings already taken.
CPrintSettings CKelApplicationManager_Private::PrintSettings() {
  CPrintSettings settings;
  settings.Mode = m_pMain->printPageFitMode;
  settings.PaperWidth = m_pMain->printPaperWidth;
  settings.PaperHeight = m_pMain->printPaperHeight;
  settings.Enlarge = m_pMain->printEnlarge;
  settings.Rotate = m_pMain->printRotate;
  settings.PrintableArea = m_pMain->printPrintableArea;
  return settings;
}
