// Folders: existence, creation, removal with contents, copying and listings.
//
// Paths are wide strings ('/' separated; a '\' the caller passes is taken as part of a name, as
// Linux does). Listings answer full paths (the folder as given, '/', the name) sorted by code
// point, so "the first file listed" is the same on every machine. Errors are answers: false or
// an empty result. Thread-safe.
#pragma once

#include <string>
#include <vector>

namespace NSDirectory {

bool Exists(const std::wstring& path);
// Creates one folder (its parent must exist). True when the folder exists afterwards.
bool CreateDirectory(const std::wstring& path);
// Creates one folder exclusively: true only when this call made it (false when it existed).
bool CreateNewDirectory(const std::wstring& path);
// Creates the folder and every missing parent. True when the folder exists afterwards.
bool CreateDirectories(const std::wstring& path);
// Creates a new folder with a unique name inside `parent` (the temporary folder when empty),
// exclusively, with a random name; answers its path, or empty on failure.
std::wstring CreateDirectoryWithUniqueName(const std::wstring& parent);
// Deletes the folder's contents, and with `deleteRoot` the folder itself. Symbolic links are
// removed, never followed. False when something could not be removed.
bool DeleteDirectory(const std::wstring& path, bool deleteRoot = true);
// Copies every file and folder below `from` into `to` (created when missing); links are copied
// as links. Existing files are replaced only with `overwrite`, each whole or not at all
// (CFileBinary::Copy). False when something could not be copied: the copy stops there.
bool CopyDirectory(const std::wstring& from, const std::wstring& to, bool overwrite = true);

// Files (everything that is not a folder) directly in the folder, or in it and every folder
// below with `recursive`; links to folders are not descended. Sorted.
std::vector<std::wstring> GetFiles(const std::wstring& path, bool recursive = false);
// Folders directly in the folder. Sorted.
std::vector<std::wstring> GetDirectories(const std::wstring& path);

// The temporary folder, as NSFile::CFileBinary::GetTempPath.
std::wstring GetTempPath();

}  // namespace NSDirectory
