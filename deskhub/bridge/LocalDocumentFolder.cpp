/*
 * Keeps one map for the whole process from a document kind and frame identifier to the folder last
 * announced, and answers whether a given folder is exactly that one. The kind is part of the key,
 * so a frame can hold a local and an encrypted document folder at once, and forgetting a frame has
 * to erase both.
 */
#include "LocalDocumentFolder.h"

#include <map>
#include <utility>

namespace kel_client_renderer {
namespace {

enum class FolderKind { kLocalDocument, kCryptDocument };
using FolderKey = std::pair<FolderKind, int64_t>;

std::map<FolderKey, std::wstring>& Announced() {
  static std::map<FolderKey, std::wstring>* folders = new std::map<FolderKey, std::wstring>;
  return *folders;
}

// Uses find rather than operator[], so that asking about an unknown frame adds no entry.
bool IsAnnounced(FolderKind kind, int64_t frameId, const std::wstring& folder) {
  const auto found = Announced().find({kind, frameId});
  return !folder.empty() && found != Announced().end() && found->second == folder;
}

}  // namespace

void AnnounceLocalDocumentFolder(int64_t frameId, const std::wstring& folder) {
  Announced()[{FolderKind::kLocalDocument, frameId}] = folder;
}

bool IsAnnouncedLocalDocumentFolder(int64_t frameId, const std::wstring& folder) {
  return IsAnnounced(FolderKind::kLocalDocument, frameId, folder);
}

void AnnounceCryptDocumentFolder(int64_t frameId, const std::wstring& folder) {
  Announced()[{FolderKind::kCryptDocument, frameId}] = folder;
}

bool IsAnnouncedCryptDocumentFolder(int64_t frameId, const std::wstring& folder) {
  return IsAnnounced(FolderKind::kCryptDocument, frameId, folder);
}

void ForgetLocalDocumentFolder(int64_t frameId) {
  Announced().erase({FolderKind::kLocalDocument, frameId});
  Announced().erase({FolderKind::kCryptDocument, frameId});
}

}  // namespace kel_client_renderer
