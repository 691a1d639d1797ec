// Names of documents that come from pages or from files (an open-as-local name, the
// name in a recovery folder's "kel_name.info"), made safe before they become paths: a
// name never leads out of the folder it is joined to. Pure functions; any thread.
//
// Threads: any.
#pragma once

#include <string>

namespace NSDocumentNames {

// The last component of the name ('/' and '\' both separate); empty when nothing
// usable is left ("", ".", "..").
std::wstring BaseName(const std::wstring& name);

// True when `path`, with "." and ".." resolved, lies strictly below `folder`. Both are
// Linux paths: '/' alone separates, a '\' is a character of a name.
bool IsInsideFolder(const std::wstring& path, const std::wstring& folder);

}  // namespace NSDocumentNames
