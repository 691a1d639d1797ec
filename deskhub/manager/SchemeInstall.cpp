// The custom scheme's handler factory, bound to the manager's folders, access list
// and edition hook.
#include "SchemeInstall.h"

#include "ApplicationManager_p.h"
#include "host/SchemeHandler.h"
#include "views/dispatch/RequestSenders_p.h"

// The callbacks hold the bare manager pointer, so the manager must outlive every use of them.
bool InstallKelSchemeFactory(CKelApplicationManager* manager) {
  CKelSchemeServices services;
  // Folder settings are read at this call, so they must be filled in before it.
  services.fontsCachePath = manager->m_oSettings.fontsCachePath;
  services.pluginFolders = {manager->m_oSettings.systemPluginsPath,
                            manager->m_oSettings.userPluginsPath};
  services.isLocalPage = [manager](const std::wstring& url) {
    using namespace NSRequestSenders;
    return ClassifySender(url, SenderOriginsOf(manager)) == SenderKind::kLocalPage;
  };
  services.isResolveLocalFile = [manager](const std::wstring& path) {
    return manager->IsResolveLocalFile(path);
  };
  // The hook is looked up at each call, so one set after installation still counts. Without a hook
  // the page is an empty string.
  services.loadErrorPage = [manager] {
    CApplicationManagerAdditionalBase* hook = manager->m_pInternal->EditionHook();
    return hook ? hook->GetLoadErrorPage() : std::string();
  };
  return RegisterKelSchemeFactory(std::move(services));
}
