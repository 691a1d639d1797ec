// Not part of the interface: where the player looks for the media library's plug-ins.
#pragma once

#include <string>

namespace NSBaseVideoLibrary {

// processFolder + "/plugins" when it exists; else the first sub-folder of
// processFolder + "/.." (in the listing's order) that holds "plugins"; else the first
// candidate although it does not exist.
std::wstring FindPluginFolder(const std::wstring& processFolder);

}  // namespace NSBaseVideoLibrary
