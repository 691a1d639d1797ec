/*
 * Keeps two separate maps of texts: start-up values, filled from "key=value" entries, and run-time
 * values set one by one. The start-up getters read only the first map and the renderer property
 * pair only the second, so a key set at run time never hides a start-up value.
 */
#include "RendererProperties.h"

#include <cef/cef_thread_rules.h>

#include "ScriptText.h"

#include <tessel/File.h>

std::string CRendererProperties::Get(const std::string& key) const {
  auto it = values_.find(key);
  return it == values_.end() ? std::string() : it->second;
}

void CRendererProperties::StoreStartupProperties(const std::vector<std::string>& entries) {
  KEL_CHECK_THREAD(TID_RENDERER);
  for (const std::string& entry : entries) {
    size_t eq = entry.find('=');
    if (eq == std::string::npos) continue;
    // "a=b=c" stores "b=c" under "a", and "a=" stores an empty value.
    values_[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
}

std::string CRendererProperties::GetStartupProperty(const std::string& key,
                                                    const std::string& def) const {
  auto it = values_.find(key);
  // A key stored with an empty value returns that empty text, not def.
  return it == values_.end() ? def : it->second;
}

int CRendererProperties::GetStartupPropertyInt(const std::string& key, int def) const {
  auto it = values_.find(key);
  int value = def;
  if (it == values_.end() || !ParseLeadingInt32(it->second, &value)) return def;
  return value;
}

std::wstring CRendererProperties::GetStartupPropertyW(const std::string& key,
                                                      const std::wstring& def) const {
  auto it = values_.find(key);
  return it == values_.end() ? def : NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(it->second);
}

std::string CRendererProperties::GetRendererProperty(const std::string& key) const {
  auto it = runtime_.find(key);
  return it == runtime_.end() ? std::string() : it->second;
}

void CRendererProperties::SetRendererProperty(const std::string& key, const std::string& value) {
  runtime_[key] = value;
}

CRendererProperties& GetRendererProperties() {
  // Never deleted, so code that runs during process exit can still use it.
  static CRendererProperties* store = new CRendererProperties;  // kept for the process
  return *store;
}
