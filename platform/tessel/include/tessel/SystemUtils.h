// The process environment and the platform constants other code must not spell itself.
// Thread-safe as long as nobody changes the environment concurrently.
#pragma once

#include <string>

namespace NSSystemUtils {

// Separator between folders in a path, and between entries of a search-path list ($PATH).
constexpr wchar_t kPathSeparator = L'/';
constexpr wchar_t kPathListSeparator = L':';

// The value of an environment variable (UTF-8 decoded); empty when it is not set.
std::wstring GetEnvVariable(const std::wstring& name);
std::string GetEnvVariableA(const std::string& name);

}  // namespace NSSystemUtils
