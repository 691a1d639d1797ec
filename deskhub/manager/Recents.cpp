#include "ApplicationManager_p.h"
#include "UserSettings_p.h"

#include <deskhub/CefView.h>
#include <deskhub/MenuEvents.h>

#include <tessel/Directory.h>
#include <tessel/File.h>
#include <tessel/FileAside.h>
#include <tessel/NoMemory.h>
#include <tessel/SystemPath.h>
#include <tessel/Xml.h>

#include "bridge/ScriptText.h"
#include "docservices/ChangesFile.h"
#include "docservices/NameInfo.h"
#include "views/DocumentNames.h"

#include <win/fileapi.h>

#include <algorithm>
#include <set>

namespace {

using NSUserSettingsFile::EscapeXml;
using NSUserSettingsFile::HoldsOnlyXmlChars;

std::wstring RecentsPath(const CKelApplicationManager* manager) {
  return NSSystemPath::NormalizePath(manager->m_oSettings.recoverPath + L"/../recents.xml");
}

// The stored parent, else the folder of an existing file, else nothing.
std::wstring ShownParent(const CRecentFileRecord& r) {
  if (!r.parent.empty()) return r.parent;
  if (NSFile::CFileBinary::Exists(r.path)) return NSFile::GetDirectoryName(r.path);
  return std::wstring();
}

}  // namespace

// A file that another process holds open (or a read-only one) cannot be opened
// without sharing, but its attributes can be read.
bool IsRecoveryFolderInUse(const std::wstring& folder) {
  const std::wstring path = folder + L"/rec.lock";
  if (!NSFile::CFileBinary::Exists(path)) return false;
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
    return false;
  }
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

namespace {

// -1 when the folder has no readable "Editor.bin" longer than 4 bytes; else the
// view-only flag from its signature.
int EditorBinViewOnly(const std::wstring& folder) {
  int viewOnly = -1;
  for (const std::wstring& file : NSDirectory::GetFiles(folder)) {
    if (NSFile::GetFileName(file) != L"Editor.bin") continue;
    NSFile::CFileBinary bin;
    if (!bin.OpenFile(file) || NSFile::CFileBinary::GetFileSize(file) <= 4) continue;
    unsigned char head[4];
    unsigned long read = 0;
    if (!bin.ReadFile(head, 4, read) || read != 4) continue;
    std::string signature(reinterpret_cast<char*>(head), 4);
    viewOnly = signature == "DOCY" || signature == "PPTY" || signature == "XLSY" ? 0 : 1;
  }
  return viewOnly;
}

}  // namespace

void CKelApplicationManager_Private::LoadRecents() {
  CTemporaryCS lock(&m_oCS_Recents);
  m_arRecents.clear();
  XmlUtils::CXmlNode root;
  if (!root.FromXmlFile(RecentsPath(m_pMain)) || !root.IsValid()) return;
  XmlUtils::CXmlNodes files = root.GetNodes(L"file");
  std::set<std::wstring> seen;
  for (int i = 0; i < files.GetCount(); ++i) {
    XmlUtils::CXmlNode file;
    files.GetAt(i, file);
    CRecentFileRecord r;
    r.path = file.GetAttribute(L"path");
    if (r.path.empty() || !seen.insert(r.path).second) continue;
    r.id = i;
    r.type = file.ReadAttributeInt(L"type", 0);
    r.date = file.GetAttribute(L"date");
    r.url = file.GetAttribute(L"url");
    r.externalCloud = file.GetAttribute(L"externalcloud");
    r.parent = file.GetAttribute(L"parent");
    r.crypted = file.GetAttribute(L"crypted") == L"1";
    m_arRecents.push_back(r);
  }
  SaveRecents(false);
}

void CKelApplicationManager_Private::SaveRecents(bool send) {
  std::wstring json;
  {
    CTemporaryCS lock(&m_oCS_Recents);
    WriteRecentsFile();
    if (!send) return;
    json = GetRecentsJson();
  }
  // The start pages hear the list after the lock is let go: a view's Apply may come back.
  SendListToMainViews(NSEditorApi::MenuEventType::RecentsList, json);
}

void CKelApplicationManager_Private::SendListToMainViews(int type, const std::wstring& json) {
  auto* record = new NSEditorApi::CKelLocalRecentsAll();
  record->put_JSON(json);
  record->put_Id(-1);
  auto* event = new NSEditorApi::CKelMenuEvent(type);
  event->SetData(record);
  SendEventToMainViews(event);
}

namespace {

// An entry holding a character XML cannot store stays in this session's list only:
// written, its path, address or folder would name another document.
bool StorableInXml(const CRecentFileRecord& r) {
  return HoldsOnlyXmlChars(r.path) && HoldsOnlyXmlChars(r.date) && HoldsOnlyXmlChars(r.url) &&
         HoldsOnlyXmlChars(r.externalCloud) && HoldsOnlyXmlChars(r.parent);
}

}  // namespace

// Replaced as a whole: a failed write keeps the old list. A list on disk that cannot be read
// (cut short by a crash or a hand edit, at start-up or since) is moved beside it first, as
// the settings are, so a person may still recover it; one that cannot be moved is not written
// over. Recents lock held.
void CKelApplicationManager_Private::WriteRecentsFile() {
  std::wstring path = RecentsPath(m_pMain);
  XmlUtils::CXmlNode onDisk;
  if (NSFile::CFileBinary::Exists(path) && (!onDisk.FromXmlFile(path) || !onDisk.IsValid()) &&
      !NSFile::SetAsideUnreadable(path))
    return;
  std::wstring text = L"<?xml version=\"1.0\" encoding=\"utf-8\"?><recents>";
  for (const CRecentFileRecord& r : m_arRecents) {
    if (!StorableInXml(r)) continue;
    text += L"<file path=\"" + EscapeXml(r.path) + L"\" type=\"" + std::to_wstring(r.type) +
            L"\" date=\"" + EscapeXml(r.date) + L"\" url=\"" + EscapeXml(r.url) + L"\"";
    if (!r.externalCloud.empty()) text += L" externalcloud=\"" + EscapeXml(r.externalCloud) + L"\"";
    text += L" parent=\"" + EscapeXml(ShownParent(r)) + L"\"";
    if (r.crypted) text += L" crypted=\"1\"";
    text += L" />";
  }
  text += L"</recents>";
  NSFile::CFileBinary::SaveToFile(path, text, true);
}

std::wstring RecentFileJsonText(const std::wstring& text) {
  return NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(JsStringLiteral(text));
}

std::wstring CKelApplicationManager_Private::GetRecentsJson() {
  CTemporaryCS lock(&m_oCS_Recents);
  std::wstring json = L"[";
  for (size_t i = 0; i < m_arRecents.size(); ++i) {
    const CRecentFileRecord& r = m_arRecents[i];
    if (i) json += L",";
    json += L"{\"id\":" + std::to_wstring(r.id) + L",\"type\":" + std::to_wstring(r.type) +
            L",\"crypted\":" + (r.crypted ? L"1" : L"0") +
            L",\"path\":" + RecentFileJsonText(r.path) +
            L",\"modifyed\":" + RecentFileJsonText(r.date) +
            L",\"parent\":" + RecentFileJsonText(ShownParent(r)) + L"}";
  }
  return json + L"]";
}

void CKelApplicationManager_Private::LoadRecovers() {
  // A folder without changes is deleted only while no other instance lives: one it has
  // just made holds none yet, and may not be locked yet either. Asked before the recents
  // lock, which is a leaf.
  const bool alone = !OtherInstancesLive();
  CTemporaryCS lock(&m_oCS_Recents);
  const std::wstring& recoverPath = m_pMain->m_oSettings.recoverPath;
  if (!NSDirectory::Exists(recoverPath)) return;
  int next = 0;
  for (const std::wstring& folder : NSDirectory::GetDirectories(recoverPath)) {
    if (IsRecoveryFolderInUse(folder)) continue;
    if (!NSFile::CFileBinary::Exists(NSChangesFile::Path(folder))) {
      if (alone) NSDirectory::DeleteDirectory(folder);
      continue;
    }
    int viewOnly = EditorBinViewOnly(folder);
    const std::wstring infoPath = NSNameInfo::Path(folder);
    XmlUtils::CXmlNode info;
    if (viewOnly < 0 || !NSFile::CFileBinary::Exists(infoPath) || !info.FromXmlFile(infoPath) ||
        !info.IsValid())
      continue;
    // The name is the file's to give: it may name a file of the folder, nothing else.
    CRecentFileRecord r;
    r.path = folder + L"/" + NSDocumentNames::BaseName(info.GetAttribute(L"name"));
    r.type = info.ReadAttributeInt(L"type", 0);
    r.id = next++;
    r.viewOnly = viewOnly;
    m_arRecovers.push_back(r);
  }
}

CCefView* CKelApplicationManager::GetViewByRecentId(int id) {
  return NSNoMemory::OrFailed(static_cast<CCefView*>(nullptr), [&]() -> CCefView* {
    CRecentFileRecord record;
    if (!m_pInternal->RecentRecord(false, id, &record)) return nullptr;
    if (!record.url.empty() || record.path.empty()) return GetViewByUrl(record.url);
    // Both are Linux paths as the file system names them: compared as they stand.
    const std::wstring& path = record.path;
    // Each view is asked while held in use, with the registry let go.
    for (const CViewUse& view : m_pInternal->m_oViews.UseAll())
      if (view->GetType() == cvwtEditor &&
          static_cast<CCefViewEditor*>(view.get())->GetLocalFilePath() == path)
        return view.get();
    return nullptr;
  });
}
