// The page's plugin list, and installing and removing user plugins.
#include "NativeV8Handler.h"
#include "NativeV8Handler_p.h"
#include "PluginCatalog.h"
#include "RendererProperties.h"

namespace kel_client_renderer {

using namespace native_args;

namespace {

// The editor (or the page, without one) reloads its plugin list, whatever happened.
void RefreshPluginList() {
  CefRefPtr<CefBrowser> browser = CallingBrowser();
  if (!browser) return;
  CefRefPtr<CefFrame> frame = browser->GetFrame(CefString("frameEditor"));
  if (!frame) frame = browser->GetMainFrame();
  if (frame)
    frame->ExecuteJavaScript("if (window.UpdateInstallPlugins) window.UpdateInstallPlugins();",
                             frame->GetURL(), 0);
}

}  // namespace

struct CKelEditorNativeV8Handler::PluginMethods {
  using Self = CKelEditorNativeV8Handler;

  static CPluginCatalog Catalog(const Self& h) {
    CPluginCatalog catalog;
    catalog.systemPluginsPath = h.systemPluginsFolder_;
    catalog.userPluginsPath = h.userPluginsFolder_;
    return catalog;
  }

  static void GetInstallPlugins(Self& h, MethodCall& c) {
    CPluginCatalog catalog = Catalog(h);
    catalog.cryptoMode = h.cryptoMode_;
    catalog.cryptoEngineId = GetRendererProperties().GetRendererProperty("cryptoEngineId");
    c.retval = CefV8Value::CreateString(catalog.GetPluginsJson(true));
  }

  // Plugins run with the editors' rights: only the core's own pages (the plugin
  // manager among them) install or remove them.
  static void PluginInstall(Self& h, MethodCall& c) {
    if (IsLocalPageFrame(CallingFrame())) Catalog(h).InstallFromArchive(WideArg(c.args, 0));
    RefreshPluginList();
  }

  static void PluginUninstall(Self& h, MethodCall& c) {
    if (IsLocalPageFrame(CallingFrame())) Catalog(h).Uninstall(WideArg(c.args, 0));
    RefreshPluginList();
  }
};

const std::vector<CKelEditorNativeV8Handler::MethodRow>& CKelEditorNativeV8Handler::PluginRows() {
  using M = PluginMethods;
  static const std::vector<MethodRow> rows = {
      {"GetInstallPlugins", &M::GetInstallPlugins},
      {"PluginInstall", &M::PluginInstall},
      {"PluginUninstall", &M::PluginUninstall},
  };
  return rows;
}

}  // namespace kel_client_renderer
