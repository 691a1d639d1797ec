#include "LocalDocumentFolder.h"

#include <map>

namespace kel_client_renderer {
namespace {

std::map<int64_t, std::wstring>& Announced() {
  static std::map<int64_t, std::wstring>* folders = new std::map<int64_t, std::wstring>;
  return *folders;
}

}  // namespace

void AnnounceLocalDocumentFolder(int64_t frameId, const std::wstring& folder) {
  Announced()[frameId] = folder;
}

bool IsAnnouncedLocalDocumentFolder(int64_t frameId, const std::wstring& folder) {
  const auto found = Announced().find(frameId);
  return !folder.empty() && found != Announced().end() && found->second == folder;
}

void ForgetLocalDocumentFolder(int64_t frameId) {
  Announced().erase(frameId);
}

}  // namespace kel_client_renderer
