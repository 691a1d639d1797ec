// Test programs only: the host's start, as a host does it: the user data folder, the
// browser (renderers are the subhost beside the test), then the event listener.
#pragma once

#include <deskhub/ApplicationCEF.h>
#include <deskhub/ApplicationManager.h>

#include <filesystem>

namespace kel_test {

inline bool StartHost(CKelApplicationManager& manager, CApplicationCEF& application,
                      const std::filesystem::path& userData,
                      NSEditorApi::CKelCefMenuEventListener* listener = nullptr) {
  manager.m_oSettings.SetUserDataPath(userData.wstring());
  static char a0[] = "host";
  char* argv[] = {a0, nullptr};
  if (application.Init_CEF(&manager, 1, argv) != 0) return false;
  if (listener) manager.SetEventListener(listener);
  return true;
}

}  // namespace kel_test
