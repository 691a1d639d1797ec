// Where a document's work folder keeps the page's unsaved changes: the renderer
// appends to the file, a save converts from it when it is there, and the recovery
// list keeps only the folders that have it.
//
// Pure path functions; any thread.
#pragma once

#include <string>

namespace NSChangesFile {

// workFolder + "/changes".
std::wstring FolderPath(const std::wstring& workFolder);
// workFolder + "/changes/changes0.json".
std::wstring Path(const std::wstring& workFolder);

}  // namespace NSChangesFile
