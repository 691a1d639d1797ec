// "kel_name.info" in a document's work folder: the format code and file name that the
// recovery list shows for the folder. Written by the open conversion and after each
// save; any thread. A failed write leaves the old file whole (safe replace).
#pragma once

#include <string>

namespace NSNameInfo {

// workFolder + "/kel_name.info".
std::wstring Path(const std::wstring& workFolder);

// Writes the file for format and name (a file name, no folder); false when it could
// not be written.
bool Write(const std::wstring& workFolder, int format, const std::wstring& name);

}  // namespace NSNameInfo
