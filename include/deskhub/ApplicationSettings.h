// The public settings record of the application manager: the folders of the
// program and of the user's data, and the feature switches the host may set
// before start-up. Paths use '/' and have no trailing separator.
//
// Threads: a plain record; the host fills it before the core starts, which then reads it
// from its threads.
#pragma once

#include <deskhub/DeskhubExport.h>

#include <map>
#include <string>
#include <vector>

class DESKHUB_EXPORT CKelApplicationSettings {
 public:
  // Every folder under the program folder (the folder of the running program).
  CKelApplicationSettings();

  std::wstring dictionariesPath;
  std::wstring cachePath;
  std::wstring cookiesPath;  // holds the crypto-mode key file "user.data"
  bool useSystemFonts;
  std::vector<std::wstring> extraFontFolders;
  std::wstring fontsCachePath;  // "settings.xml" lies in its parent folder
  std::wstring systemPluginsPath;
  std::wstring userPluginsPath;
  std::wstring userDictionariesPath;
  std::wstring userDataPath;
  std::wstring editorPagePath;
  std::wstring converterPath;  // new-document templates lie in its "empty" subfolder
  std::wstring recoverPath;    // "recents.xml" lies in its parent folder
  std::string country;
  bool signatureSupport;
  // How long a signing with a certificate the page chose waits for the host's answer to
  // MenuEventType::ConfirmSignature (9002) before it is refused (milliseconds, default
  // 60000; values below 1 count as 1).
  int signatureConfirmTimeoutMs;
  bool onlyPassCrypto;
  bool protectionSupport;
  std::string productName;                                  // becomes APPLICATION_NAME at start-up
  std::string companyName;                                  // becomes COMPANY_NAME at start-up
  std::wstring reserved;                                    // not read by the core
  std::map<std::string, std::string> environmentVariables;  // set at start-up

  // Moves the user's folders (cache, cookies, fonts cache, recovery, user plugins
  // and dictionaries) under folder; '\' becomes '/'. Creates nothing.
  void SetUserDataPath(std::wstring folder);
};
