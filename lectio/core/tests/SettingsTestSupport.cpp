/*
 * Swaps process-wide state for a test: HOME while a ScratchHome lives, globalSettings while an
 * InstalledSettings lives. HOME gets its old value back, but globalSettings goes to null, so two
 * InstalledSettings must not overlap.
 */
#include "core/tests/SettingsTestSupport.h"

#include <cstdlib>
#include <fstream>

const char* const ghostscriptCMapFolder = "/var/lib/ghostscript/CMap";

ScratchHome::ScratchHome() {
  const char* home = std::getenv("HOME");
  // Keeps an unset HOME apart from an empty one, so the destructor unsets only the former.
  hadHome_ = home != nullptr;
  if (home) oldHome_ = home;
  setenv("HOME", folder_.Path().c_str(), 1);
}

ScratchHome::~ScratchHome() {
  if (hadHome_)
    setenv("HOME", oldHome_.c_str(), 1);
  else
    unsetenv("HOME");
}

std::string ScratchHome::write(const std::string& name, const std::string& text) const {
  const std::filesystem::path file = folder_ / name;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out << text;
  return file.string();
}

InstalledSettings::InstalledSettings(const char* configFile) {
  testing::internal::CaptureStderr();
  settings_ = std::make_unique<GlobalSettings>(configFile);
  messages_ = testing::internal::GetCapturedStderr();
  globalSettings = settings_.get();
}

InstalledSettings::~InstalledSettings() {
  globalSettings = nullptr;
}
