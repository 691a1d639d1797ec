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

  // Start-up value of key, or def when the key is absent.
  std::string GetStartupProperty(const std::string& key, const std::string& def) const;
  // The value's leading decimal int (white space, sign, digits; the rest ignored);
  // def when the key is absent or holds no number in int range. Never throws.
  int GetStartupPropertyInt(const std::string& key, int def) const;
  std::wstring GetStartupPropertyW(const std::string& key, const std::wstring& def) const;

  // Run-time properties that pages set; "" for a key never set.
  std::string GetRendererProperty(const std::string& key) const;
  void SetRendererProperty(const std::string& key, const std::string& value);

 private:
  std::map<std::string, std::string> values_;
  std::map<std::string, std::string> runtime_;
};

CRendererProperties& GetRendererProperties();
