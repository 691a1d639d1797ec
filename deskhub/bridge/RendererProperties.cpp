#include "RendererProperties.h"

std::string CRendererProperties::Get(const std::string& key) const {
  auto it = values_.find(key);
  return it == values_.end() ? std::string() : it->second;
}

void CRendererProperties::StoreStartupProperties(const std::vector<std::string>& entries) {
  for (const std::string& entry : entries) {
    size_t eq = entry.find('=');
    if (eq == std::string::npos) continue;
    values_[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
}

CRendererProperties& GetRendererProperties() {
  static CRendererProperties* store = new CRendererProperties;  // kept for the process
  return *store;
}
