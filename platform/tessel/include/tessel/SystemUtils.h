// The process environment and the platform constants other code must not spell itself.
// Thread-safe as long as nobody changes the environment concurrently.
#pragma once

#include <string>

namespace NSSystemUtils {

// Separator between folders in a path, and between entries of a search-path list ($PATH).
constexpr wchar_t kPathSeparator = L'/';
constexpr wchar_t kPathListSeparator = L':';

// Whether `folder` can stand as one entry of a search-path list ($PATH, VLC_PLUGIN_PATH and
// the like): an absolute path holding no list separator. A reader splits the list at every
// separator, so a folder holding one would name other, relative folders.
bool IsPathListEntry(const std::wstring& folder);
// `list` with `folder` as its first entry; `list` unchanged when the folder cannot stand as
// one entry. An empty list gives the folder alone (an empty entry means the current folder).
std::wstring PrependPathListEntry(const std::wstring& folder, const std::wstring& list);

// The value of an environment variable (UTF-8 decoded); empty when it is not set.
std::wstring GetEnvVariable(const std::wstring& name);
std::string GetEnvVariableA(const std::string& name);

}  // namespace NSSystemUtils
