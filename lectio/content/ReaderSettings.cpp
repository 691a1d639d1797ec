/*
 * One mutex guards the count and the pointer to settings built here; that pointer tells Drop
 * whether there is anything of its own to delete.
 */
#include "content/ReaderSettings.h"

#include <mutex>

#include "core/GlobalSettings.h"

namespace {

std::mutex settingsLock;
int holderCount = 0;
GlobalSettings* ownSettings = nullptr;  // null when someone else installed them

}  // namespace

void ReaderSettings::Take() {
  std::lock_guard<std::mutex> lock(settingsLock);
  // The count rises before either test, so a holder that finds foreign settings still balances its
  // Drop.
  if (holderCount++ > 0 || globalSettings) return;
  ownSettings = new GlobalSettings();
  ownSettings->setErrQuiet(1);
  ownSettings->setupBaseFontsWhenAsked();
  ownSettings->setCMapMemory();
  // Assigned last, so globalSettings points to settings already configured.
  globalSettings = ownSettings;
}

void ReaderSettings::Drop() {
  std::lock_guard<std::mutex> lock(settingsLock);
  if (--holderCount > 0 || !ownSettings) return;
  if (globalSettings == ownSettings) globalSettings = nullptr;
  delete ownSettings;
  ownSettings = nullptr;
}

void ReaderSettings::use(const std::wstring& tempFolder, void* fontManager) {
  GlobalSettings* settings = globalSettings;
  if (!settings) return;
  settings->setReaderValues(tempFolder, fontManager);
}

GlobalSettings* ReaderSettings::get() const {
  return globalSettings;
}

int ReaderSettings::holders() {
  std::lock_guard<std::mutex> lock(settingsLock);
  return holderCount;
}
