/*
 * Puts folders at the front of a path list and reads environment variables.
 */
#include <tessel/SystemUtils.h>

#include <tessel/StringExt.h>

#include <cstdlib>

namespace NSSystemUtils {

// A list separator inside the folder would split it into two entries.
bool IsPathListEntry(const std::wstring& folder) {
  return !folder.empty() && folder.front() == kPathSeparator &&
         folder.find(kPathListSeparator) == std::wstring::npos &&
         folder.find(L'\0') == std::wstring::npos;
}

std::wstring PrependPathListEntry(const std::wstring& folder, const std::wstring& list) {
  if (!IsPathListEntry(folder)) return list;
  // Joining to an empty list would leave an empty entry at the end.
  return list.empty() ? folder : folder + kPathListSeparator + list;
}

std::string GetEnvVariableA(const std::string& name) {
  // An unset variable, an empty one and an unusable name all give an empty string.
  if (name.empty() || name.find('=') != std::string::npos) return std::string();
  const char* value = std::getenv(name.c_str());
  return value ? std::string(value) : std::string();
}

std::wstring GetEnvVariable(const std::wstring& name) {
  return NSStringExt::Utf8ToWide(GetEnvVariableA(NSStringExt::WideToUtf8(name)));
}

}  // namespace NSSystemUtils
