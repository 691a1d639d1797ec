// Not part of the interface: exclusive creation of uniquely named files, shared by the
// temporary files and the file replace.
#pragma once

#include <string>

namespace tessel_detail {

// Creates folder/prefix + six random characters + suffix exclusively (mode 0600,
// close-on-exec); an empty folder means the temporary folder. Answers the open descriptor and
// the path made, or -1 and an empty path with errno set.
int CreateUniqueFile(const std::wstring& folder, const std::wstring& prefix,
                     const std::wstring& suffix, std::wstring& path);

// The same inside the folder open as `folder` (a descriptor): answers the descriptor and the
// name made in it (UTF-8), or -1 and an empty name with errno set. A link or anything else
// already under a drawn name is never opened.
int CreateUniqueFileAt(int folder, const std::string& prefix, std::string& name);

}  // namespace tessel_detail
