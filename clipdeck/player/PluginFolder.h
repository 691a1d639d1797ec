// Not part of the interface: where the player looks for the media library's plug-ins.
#pragma once

#include <string>

namespace NSBaseVideoLibrary {

// processFolder + "/plugins" when it exists; else the first sub-folder of
// processFolder + "/.." (in the listing's order) that holds "plugins"; else the first
// candidate although it does not exist.
std::wstring FindPluginFolder(const std::wstring& processFolder);

// Hands the folder to the media library. A folder it would split (one holding ':') is not
// handed, and libVLC's own plug-in folder serves: the answer is then the line to tell the
// user; empty when the folder was handed or does not exist.
std::string HandPluginFolder(const std::wstring& folder);

// The same for the program at `programPath` (the bytes the kernel names it by), over
// FindPluginFolder. A folder not named in UTF-8 is not handed either: its text would name
// another folder (U+FFFD for the bytes), whose plug-ins would load.
std::string HandProgramPluginFolder(const std::string& programPath);

}  // namespace NSBaseVideoLibrary
