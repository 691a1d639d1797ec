// The renderer process's property store: the start-up properties that the browser
// process sends to each renderer, as key and value (UTF-8). Created on first use
// and kept for the life of the process. Renderer main thread only.
#pragma once

#include <map>
#include <string>
#include <vector>

class CRendererProperties {
 public:
  // Empty when the key is missing.
  std::string Get(const std::string& key) const;
  bool Has(const std::string& key) const { return values_.count(key) > 0; }
  // Each entry is split at its first "="; an existing key is replaced; an entry
  // without "=" is skipped.
  void StoreStartupProperties(const std::vector<std::string>& entries);
  const std::map<std::string, std::string>& All() const { return values_; }

 private:
  std::map<std::string, std::string> values_;
};

CRendererProperties& GetRendererProperties();
