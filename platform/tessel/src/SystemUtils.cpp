#include <tessel/SystemUtils.h>

#include <tessel/StringExt.h>

#include <cstdlib>

namespace NSSystemUtils {

std::string GetEnvVariableA(const std::string& name) {
  if (name.empty() || name.find('=') != std::string::npos) return std::string();
  const char* value = std::getenv(name.c_str());
  return value ? std::string(value) : std::string();
}

std::wstring GetEnvVariable(const std::wstring& name) {
  return NSStringExt::Utf8ToWide(GetEnvVariableA(NSStringExt::WideToUtf8(name)));
}

}  // namespace NSSystemUtils
