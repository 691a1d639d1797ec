#include <deskhub/ApplicationManager.h>
#include <deskhub/CefView.h>

#include "ApplicationManager_p.h"
#include "UserSettings_p.h"

#include <tessel/File.h>
#include <tessel/FileAside.h>
#include <tessel/FileLock.h>
#include <tessel/FileReplace.h>
#include <tessel/NoMemory.h>
#include <tessel/SystemPath.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <optional>

namespace {

const char kDefault[] = "default";

bool ParseInt(const std::string& value, int* out) {
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(value.c_str(), &end, 10);
  if (end == value.c_str() || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  *out = static_cast<int>(v);
  return true;
}

const std::string* Find(const std::map<std::string, std::string>& map, const char* key) {
  auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

}  // namespace

std::wstring CKelApplicationManager_Private::GetSettingsPath() const {
  // Resolved lexically, as Windows does: the fonts cache folder need not exist.
  return NSSystemPath::NormalizePath(m_pMain->m_oSettings.fontsCachePath + L"/../settings.xml");
}

namespace {

// Reads the file as it is on disk now. A file that is there but cannot be read (damaged by
// a crash or a hand edit, at start-up or since) would be replaced by the next write: what of
// it a person can still recover is moved beside it first, or, when it cannot be moved, it
// stays where it is and is not written over.
enum class OnDisk { Read, Absent, Kept };

OnDisk ReadOrSetAside(const std::wstring& path, std::map<std::string, std::string>& values) {
  values.clear();
  if (NSUserSettingsFile::Read(path, values)) return OnDisk::Read;
  values.clear();
  if (!NSFile::CFileBinary::Exists(path)) return OnDisk::Absent;
  const bool setAside = NSFile::SetAsideUnreadable(path);
  std::fprintf(stderr,
               setAside ? "settings.xml could not be read; kept as settings.xml.unreadable\n"
                        : "settings.xml could not be read nor set aside; it is not saved over\n");
  return setAside ? OnDisk::Absent : OnDisk::Kept;
}

}  // namespace

void CKelApplicationManager_Private::LoadUserSettings() {
  std::lock_guard<std::mutex> guard(m_oSettingsLock);
  m_mapSettings.clear();
  std::map<std::string, std::string> values;
  const std::wstring path = GetSettingsPath();
  const NSFile::CFileLock fileLock(path + L".lock");
  m_bSettingsFileKept = ReadOrSetAside(path, values) == OnDisk::Kept;
  for (auto& entry : values)
    if (entry.second != kDefault) m_mapSettings.insert(entry);
}

namespace {

std::map<std::string, std::string> WithoutDefaults(std::map<std::string, std::string> values) {
  for (auto it = values.begin(); it != values.end();)
    it = it->second == kDefault ? values.erase(it) : std::next(it);
  return values;
}

// The file is replaced whole, so a read meanwhile or a failed write loses nothing.
void WriteSettingsFile(const std::wstring& path, const std::map<std::string, std::string>& values) {
  const std::string text = NSUserSettingsFile::BuildText(values);
  NSFile::ReplaceFileContent(path, text.data(), text.size());
}

// Read, changed and written under the settings lock and the lock file beside the file:
// every saver, of this process or another, keeps the keys the others wrote. The file is
// checked at each save, so damage done since start-up is set aside like damage found then.
// `kept` answers whether a damaged file stays where it is, unsaved over.
std::map<std::string, std::string> MergeIntoFile(const std::wstring& path,
                                                 const NSUserSettingsFile::Changes& changes,
                                                 const std::map<std::string, std::string>& fallback,
                                                 bool& kept) {
  const NSFile::CFileLock fileLock(path + L".lock");
  std::map<std::string, std::string> values;
  const OnDisk found = ReadOrSetAside(path, values);
  kept = found == OnDisk::Kept;
  if (found != OnDisk::Read) values = fallback;
  NSUserSettingsFile::ApplyChanges(changes, values);
  if (!kept) WriteSettingsFile(path, values);
  return values;
}

// The whole given map, written over the file unless a damaged file there must stay.
void WriteWholeMap(const std::wstring& path, const std::map<std::string, std::string>& values,
                   bool& kept) {
  const NSFile::CFileLock fileLock(path + L".lock");
  std::map<std::string, std::string> onDisk;
  kept = ReadOrSetAside(path, onDisk) == OnDisk::Kept;
  if (!kept) WriteSettingsFile(path, values);
}

}  // namespace

void CKelApplicationManager_Private::SaveUserSettings(
    const std::map<std::string, std::string>* values) {
  std::map<std::string, std::string> map;
  {
    std::lock_guard<std::mutex> guard(m_oSettingsLock);
    if (values) {
      map = *values;
      WriteWholeMap(GetSettingsPath(), map, m_bSettingsFileKept);
    } else {
      map =
          MergeIntoFile(GetSettingsPath(), m_mapSettingChanges, m_mapSettings, m_bSettingsFileKept);
      m_mapSettingChanges.clear();
      m_mapSettings = WithoutDefaults(map);
    }
  }
  ApplySavedSettings(map);
}

void CKelApplicationManager_Private::SaveUserSettingChanges(
    const NSUserSettingsFile::Changes& changes,
    const std::map<std::string, std::string>& fallback) {
  std::map<std::string, std::string> map;
  {
    std::lock_guard<std::mutex> guard(m_oSettingsLock);
    map = MergeIntoFile(GetSettingsPath(), changes, fallback, m_bSettingsFileKept);
  }
  ApplySavedSettings(map);
}

void CKelApplicationManager_Private::ApplySavedSettings(
    const std::map<std::string, std::string>& map) {
  double forceScale = -1;
  if (const std::string* v = Find(map, "force-scale"))
    forceScale = NSUserSettingsFile::ForcedScale(*v);
  m_dForceDisplayScale = forceScale;
  int mode = 0;
  if (const std::string* v = Find(map, "crypto-mode"))
    if (ParseInt(*v, &mode)) {
      std::lock_guard<std::mutex> guard(m_oCryptoLock);
      m_nCurrentCryptoMode = mode;
    }
  if (const std::string* v = Find(map, "converter-logging")) m_bConverterLogging = *v == "1";
  const std::string* keyboard = Find(map, "spell-check-input-mode");
  m_bIsEnableKeyboardChecker = !keyboard || *keyboard != "0";
  m_oKeyboardChecker.SetEnabled(m_bIsEnableKeyboardChecker);
  if (const std::string* v = Find(map, "veveveduve-support-debug-info-keep"))
    if (*v == "1") m_bDebugInfoSupport = true;

  const std::string* systemScale = Find(map, "system-scale");
  if (forceScale > 0 || (systemScale && NSUserSettingsFile::ParseDecimal(*systemScale) < 0.5))
    KelDecideNoSystemScaling();
}

void CKelApplicationManager_Private::SetCommandLineParameter(const std::string& key,
                                                             const std::string& value) {
  if (key == "--keldesktop-support-debug-info") {
    m_bDebugInfoSupport = true;
    return;
  }
  if (key == "--keldesktop-enable-experimental-features") {
    m_bExperimentalFeatures = true;
    return;
  }
  if (key == "--single-window-app") {
    m_bIsOnlyOneWindowMode = true;
    return;
  }
  if (key == "--edit" || key == "--view" || key == "--review") return;
  if (key.find_first_of("\"&'<>") != std::string::npos || key.compare(0, 2, "--") != 0) return;
  std::string name = key.substr(2);
  // A name that is no XML element name would make the whole file unreadable.
  if (!NSUserSettingsFile::IsValidKey(name)) return;
  // A value the file would keep changed is refused: the next start would read another.
  if (!NSUserSettingsFile::IsStorableValue(value)) return;
  std::lock_guard<std::mutex> guard(m_oSettingsLock);
  if (value == kDefault) {
    m_mapSettings.erase(name);
    m_mapSettingChanges[name] = std::nullopt;
  } else {
    m_mapSettings[name] = value;
    m_mapSettingChanges[name] = value;
  }
}

class CUserSettings::_Private {
 public:
  std::map<std::string, std::string> values;
  CKelApplicationManager* manager = nullptr;
};

// Null when memory runs out.
CUserSettings* CKelApplicationManager::GetUserSettings() {
  return NSNoMemory::OrFailed(static_cast<CUserSettings*>(nullptr), [&] {
    auto settings = std::make_unique<CUserSettings>();
    settings->m_pInternal->manager = this;
    NSUserSettingsFile::Read(m_pInternal->GetSettingsPath(), settings->m_pInternal->values);
    return settings.release();
  });
}

CUserSettings::CUserSettings() : m_pInternal(new _Private()) {}

CUserSettings::~CUserSettings() {
  delete m_pInternal;
}

std::wstring CUserSettings::Get(const std::wstring& key) {
  return NSNoMemory::OrFailed(std::wstring(), [&]() -> std::wstring {
    if (!m_pInternal->manager) return std::wstring();
    auto it = m_pInternal->values.find(NSFile::CUtf8Converter::GetUtf8StringFromUnicode(key));
    if (it == m_pInternal->values.end()) return std::wstring();
    return NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(it->second);
  });
}

void CUserSettings::Set(const std::wstring& key, const std::wstring& value) {
  NSNoMemory::OrNothing([&] {
    CKelApplicationManager* manager = m_pInternal->manager;
    if (!manager) return;
    std::string k = NSFile::CUtf8Converter::GetUtf8StringFromUnicode(key);
    if (!NSUserSettingsFile::IsValidKey(k)) return;
    std::string v = NSFile::CUtf8Converter::GetUtf8StringFromUnicode(value);
    if (!NSUserSettingsFile::IsStorableValue(v)) return;
    m_pInternal->values.erase(k);
    if (v != kDefault) m_pInternal->values[k] = v;
    // Only this key changes in the file: another object's or the core's keys stay.
    NSUserSettingsFile::Changes change;
    change[k] = v == kDefault ? std::nullopt : std::optional<std::string>(v);
    manager->m_pInternal->SaveUserSettingChanges(change, m_pInternal->values);
    manager->m_pInternal->LoadUserSettings();
    // A new forced scale changes every view's size in device pixels.
    if (k == "force-scale")
      for (const CViewUse& view : manager->m_pInternal->m_oViews.UseAll()) view->moveEvent();
  });
}
