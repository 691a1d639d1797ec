// Test support for the reader settings: HOME set to a scratch folder for the
// test's life, files written there, and settings installed as globalSettings
// with the messages their construction reported.
#ifndef LECTIO_CORE_TESTS_SETTINGSTESTSUPPORT_H
#define LECTIO_CORE_TESTS_SETTINGSTESTSUPPORT_H

#include <memory>
#include <string>

#include <kel_test/TempFolder.h>

#include "core/GlobalSettings.h"

// Ghostscript's CMap folder (Debian packages ghostscript and poppler-data).
extern const char* const ghostscriptCMapFolder;

class ScratchHome {
 public:
  ScratchHome();
  ~ScratchHome();
  ScratchHome(const ScratchHome&) = delete;
  ScratchHome& operator=(const ScratchHome&) = delete;

  std::string path(const std::string& name) const { return (folder_ / name).string(); }
  // Writes text to a file in the folder (making folders on the way); its path.
  std::string write(const std::string& name, const std::string& text) const;

 private:
  kel_test::TempFolder folder_{"lectio-settings"};
  std::string oldHome_;
  bool hadHome_;
};

// Builds settings from a configuration file (null: the usual places), installs
// them as globalSettings and keeps what the construction printed.
class InstalledSettings {
 public:
  explicit InstalledSettings(const char* configFile = nullptr);
  ~InstalledSettings();
  InstalledSettings(const InstalledSettings&) = delete;
  InstalledSettings& operator=(const InstalledSettings&) = delete;

  GlobalSettings* operator->() const { return settings_.get(); }
  GlobalSettings& get() const { return *settings_; }
  const std::string& messages() const { return messages_; }

 private:
  std::unique_ptr<GlobalSettings> settings_;
  std::string messages_;
};

// What the call printed on standard error.
template <typename Call>
std::string reportedBy(Call call) {
  testing::internal::CaptureStderr();
  call();
  return testing::internal::GetCapturedStderr();
}

#endif  // LECTIO_CORE_TESTS_SETTINGSTESTSUPPORT_H
