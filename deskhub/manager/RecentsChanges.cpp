// Changes of the recent-file and recovery lists while the program runs, and the
// recovery list's text for the start pages.
#include "ApplicationManager_p.h"
#include "UserSettings_p.h"

#include <deskhub/MenuEvents.h>

#include "host/WindowUtil.h"
#include "views/DocumentNames.h"
#include "views/ViewUrl.h"

#include <tessel/Directory.h>
#include <tessel/File.h>

#include <win/processenv.h>

#include <algorithm>
#include <ctime>

namespace MenuEventType = NSEditorApi::MenuEventType;

namespace {

// "dd.mm.yyyy hh:mm" in local time.
std::wstring FormatCurrentDateTime() {
  // The argument-filling localtime_r is used because plain localtime returns a buffer that all
  // threads share.
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_mon counts from 0 and tm_year from 1900, hence the two additions: day 5, month 2, year 124
  // at 9:07 becomes "05.03.2024 09:07".
  return FormatTwoDigits(local.tm_mday) + L"." + FormatTwoDigits(local.tm_mon + 1) + L"." +
         std::to_wstring(local.tm_year + 1900) + L" " + FormatTwoDigits(local.tm_hour) + L":" +
         FormatTwoDigits(local.tm_min);
}

// An id is just the record's index, so it holds only until the list next changes: after id 1 of 0,
// 1, 2 is removed, the former 2 answers to 1. Call it under the lists' lock after each insertion
// or removal.
void Renumber(std::vector<CRecentFileRecord>& list) {
  for (size_t i = 0; i < list.size(); ++i) list[i].id = static_cast<int>(i);
}

// Only a folder of the recovery area goes, and not while an editor of this or another
// running instance holds its "rec.lock".
void DeleteRecoveryFolder(const CRecentFileRecord& record, const std::wstring& recoverPath) {
  // The record names a file, but what gets deleted is the whole folder around it.
  const std::wstring folder = NSFile::GetDirectoryName(record.path);
  if (folder.empty() || !NSDocumentNames::IsInsideFolder(folder, recoverPath) ||
      IsRecoveryFolderInUse(folder))
    return;
  NSDirectory::DeleteDirectory(folder);
}

}  // namespace

void CKelApplicationManager_Private::AddRecent(const std::wstring& path, int format,
                                               const std::wstring& url,
                                               const std::wstring& externalCloud,
                                               const std::wstring& parent, int crypted) {
  // A local path is kept in the platform's own form, so that it names the file again.
  CRecentFileRecord record;
  record.path = NSViewUrl::IsRemoteUrl(path) ? path : KelPlatformPathW(path);
  record.type = format;
  record.url = url;
  record.externalCloud = externalCloud;
  record.parent = parent;
  record.crypted = crypted != 0;
  record.date = FormatCurrentDateTime();
  {
    CTemporaryCS lock(&m_oCS_Recents);
    // A record counts as the same file when its path or its url matches. An empty url is left out
    // of the test, or the first record without a url would be taken for this file and dropped.
    auto same = std::find_if(m_arRecents.begin(), m_arRecents.end(), [&](const CRecentFileRecord& r) {
      return r.path == record.path || (!url.empty() && r.url == url);
    });
    if (same != m_arRecents.end()) m_arRecents.erase(same);
    // The newest entry stands first and gets id 0. A file already listed thus moves to the front
    // with a fresh date instead of appearing twice.
    m_arRecents.insert(m_arRecents.begin(), record);
    Renumber(m_arRecents);
  }
  SaveRecents(true);
}

void CKelApplicationManager_Private::RemoveRecent(int id) {
  {
    CTemporaryCS lock(&m_oCS_Recents);
    auto found = std::find_if(m_arRecents.begin(), m_arRecents.end(),
                              [&](const CRecentFileRecord& r) { return r.id == id; });
    // An id that is not in the list removes nothing, and the unchanged list is still saved.
    if (found != m_arRecents.end()) m_arRecents.erase(found);
    Renumber(m_arRecents);
  }
  SaveRecents(true);
}

void CKelApplicationManager_Private::RemoveAllRecents() {
  {
    CTemporaryCS lock(&m_oCS_Recents);
    m_arRecents.clear();
  }
  SaveRecents(true);
}

void CKelApplicationManager_Private::SendRecovers() {
  // The start pages hear the list after the lock is let go: a view's Apply may come back.
  SendListToMainViews(MenuEventType::RecoversList, GetRecoversJson());
}

// Builds a JSON array in list order, "[]" when there are no records. No quotes are added around
// path and date here, so RecentFileJsonText has to return them as complete JSON strings.
std::wstring CKelApplicationManager_Private::GetRecoversJson() {
  // The recents' lock guards the recovery list too.
  CTemporaryCS lock(&m_oCS_Recents);
  std::wstring json = L"[";
  for (size_t i = 0; i < m_arRecovers.size(); ++i) {
    const CRecentFileRecord& r = m_arRecovers[i];
    // The file system's own name: a '\\' in it is a character, not a separator.
    const std::wstring& path = r.path;
    if (i) json += L",";
    json += L"{\"id\":" + std::to_wstring(r.id) + L",\"type\":" + std::to_wstring(r.type) +
            L",\"path\":" + RecentFileJsonText(path) +
            L",\"modifyed\":" + RecentFileJsonText(r.date) + L"}";
  }
  return json + L"]";
}

// With deleteFolder false only the list entry goes and the files stay on disk. The start pages get
// the list again even when the id was not found.
void CKelApplicationManager_Private::RemoveRecover(int id, bool deleteFolder) {
  {
    CTemporaryCS lock(&m_oCS_Recents);
    auto found = std::find_if(m_arRecovers.begin(), m_arRecovers.end(),
                              [&](const CRecentFileRecord& r) { return r.id == id; });
    if (found != m_arRecovers.end()) {
      // This comes before the erase, which would leave the iterator dangling.
      if (deleteFolder) DeleteRecoveryFolder(*found, m_pMain->m_oSettings.recoverPath);
      // The entry goes even if its folder was kept because an editor still uses it.
      m_arRecovers.erase(found);
    }
    Renumber(m_arRecovers);
  }
  SendRecovers();
}

void CKelApplicationManager_Private::RemoveAllRecovers() {
  {
    CTemporaryCS lock(&m_oCS_Recents);
    for (const CRecentFileRecord& r : m_arRecovers)
      DeleteRecoveryFolder(r, m_pMain->m_oSettings.recoverPath);
    m_arRecovers.clear();
  }
  SendRecovers();
}

void CKelApplicationManager_Private::SendEventToMainViews(NSEditorApi::CKelMenuEvent* event) {
  m_pMain->SetEventToAllMainWindows(event);
}

// Notes which opener asked for a url, until TakePendingOpener collects it. The same url may be
// noted several times; the entries are then handed out oldest first.
void CKelApplicationManager_Private::AddPendingNewTab(const std::wstring& url,
                                                      const std::wstring& opener) {
  std::lock_guard<std::mutex> guard(m_oPendingNewTabsLock);
  m_arPendingNewTabs.emplace_back(url, opener);
}

std::wstring CKelApplicationManager_Private::TakePendingOpener(const std::wstring& url) {
  const auto withoutQuery = [](const std::wstring& address) {
    // Without a '?' find returns npos, and substr then keeps the whole address. So "a.html?x=1"
    // and "a.html?x=2" both compare as "a.html".
    return address.substr(0, address.find(L'?'));
  };
  const std::wstring wanted = withoutQuery(url);
  std::lock_guard<std::mutex> guard(m_oPendingNewTabsLock);
  const auto found = std::find_if(
      m_arPendingNewTabs.begin(), m_arPendingNewTabs.end(),
      [&](const std::pair<std::wstring, std::wstring>& tab) { return withoutQuery(tab.first) == wanted; });
  // An empty answer means no entry matched, or that the entry was added with an empty opener.
  if (found == m_arPendingNewTabs.end()) return std::wstring();
  // Copied out first, since the erase destroys the entry. Each entry answers one call only.
  std::wstring opener = found->second;
  m_arPendingNewTabs.erase(found);
  return opener;
}
