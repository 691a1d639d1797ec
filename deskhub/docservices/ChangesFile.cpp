/*
 * Builds the changes folder's path and, from it, the file's, without touching the disk.
 */
#include "docservices/ChangesFile.h"

namespace NSChangesFile {

std::wstring FolderPath(const std::wstring& workFolder) {
  return workFolder + L"/changes";
}

std::wstring Path(const std::wstring& workFolder) {
  return FolderPath(workFolder) + L"/changes0.json";
}

}  // namespace NSChangesFile
