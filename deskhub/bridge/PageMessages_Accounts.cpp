// Browser-to-page messages for cookies and logins, plugins, signatures, the
// presentation reporter, file hashes and system messages between windows.
// Texts enter the scripts as string literals; script values the browser hands
// over are parsed as data, never run.
#include "PageMessages_p.h"

#include "PageAccess.h"

#include <vector>

namespace kel_client_renderer {
namespace {

// Script text for a value the browser hands over as script: its JSON value, or
// undefined when it is no JSON.
std::string DataValue(const std::string& json) {
  return "(function(){try{return JSON.parse(" + JsStringLiteral(json) +
         ");}catch(e){return undefined;}})()";
}

std::string SystemMessageScript(const std::string& message, int form) {
  std::string parse =
      "(function(){\ntry {\nvar _arg = JSON.parse(" + JsStringLiteral(message) + ");\n";
  const std::string both =
      "if (window.onSystemMessage)\n{ window.onSystemMessage(_arg); } else if (window.Kel && "
      "window.Kel.plugin && window.Kel.plugin.onSystemMessage)\n{ "
      "window.Kel.plugin.onSystemMessage(_arg); }\n}\n";
  if (form == 1)
    return parse + "window.KelWorkbench.isSendSystemMessage = false;\n" + both +
           "catch (err) {\n    if (!window.KelWorkbench.isSendSystemMessage) {\n        "
           "window.KelWorkbench.sendSystemMessage(_arg);\n    }\n}\ndelete "
           "window.KelWorkbench.isSendSystemMessage;\n})();";
  if (form == 2) return parse + both + "catch (err) {}\n})();";
  return parse +
         "if (window.Kel && window.Kel.plugin && window.Kel.plugin.onSystemMessage)\n{ "
         "window.Kel.plugin.onSystemMessage(_arg); } \n}\ncatch (err) {}\n})();";
}

// One system message: to the system frame when it comes from the browser, else
// to its sender and to the first plugin frame other than the sender.
void SendSystemMessage(CefRefPtr<CefBrowser> browser, const PageMessage& m) {
  const std::string message = m.Str(0);
  if (m.Size() == 1) {
    // The start page's own system-plugin frames.
    ExecuteInFrame(FindOwnFrame(browser, "system_kel", false, false, true),
                   SystemMessageScript(message, 1));
    return;
  }
  if (m.Size() < 2) return;
  int64_t sender = 0;
  const bool hasSender = ParseLeadingInt64(m.Str(1), &sender);
  ExecuteInFrame(m.FrameById(browser, 1), SystemMessageScript(message, 2));
  // Plugin frames are made by the page or its editor; their own pages may come from
  // elsewhere.
  ExecuteInFrame(FindOwnFrame(browser, "iframe_kel.{", false, true, false, hasSender, sender),
                 SystemMessageScript(message, 3));
}

// {"url" : "value", ...} for the n (url, value) pairs after the count; only the
// pairs the list holds, so a count out of range costs nothing.
std::string LoginMap(const PageMessage& m) {
  std::string map = "{";
  const int n = m.Int(0);
  for (size_t i = 0; static_cast<int64_t>(i) < n && 2 * i + 1 < m.Size(); ++i)
    map += (i ? "," : "") + JsStringLiteral(m.Str(2 * i + 1)) + " : " +
           JsStringLiteral(m.Str(2 * i + 2));
  return map + "}";
}

void CookiePresent(PageMessageCall& c) {
  ExecuteInFrame(c.main, std::string("if (window[\"on_is_cookie_present\"]) { "
                                     "window[\"on_is_cookie_present\"](") +
                             (c.m.Bool(0) ? "true" : "false") + ", " +
                             JsStringLiteral(c.m.Str(1)) + "); }");
}

void PortalLogins(PageMessageCall& c) {
  ExecuteInFrame(c.main, "if (window[\"on_check_auth\"]) { window[\"on_check_auth\"](" +
                             LoginMap(c.m) + "); }");
}

void CookieSet(PageMessageCall& c) {
  ExecuteInFrame(c.main, "if (window[\"on_set_cookie\"]) { window[\"on_set_cookie\"](); }");
}

void PluginsChanged(PageMessageCall& c) {
  ExecuteInFrame(c.editor, "if (window.UpdateInstallPlugins) window.UpdateInstallPlugins();");
}

// The certificate answers reach the page and then the edition hook.
void CertificateAnswer(PageMessageCall& c) {
  ExecuteInFrame(c.editor, "window.OnNativeReturnCallback(" + JsStringLiteral(c.name) + ", " +
                               DataValue(c.m.Str(0)) + ");");
  c.passOn = true;
}

void SignaturesChanged(PageMessageCall& c) {
  ExecuteInFrame(c.editor, "window.DesktopOfflineAppDocumentSignatures(" +
                               JsStringLiteral(c.m.Str(0)) + ");");
}

void FromReporter(PageMessageCall& c) {
  ExecuteInFrame(c.editor, "window.editor && window.editor.DemonstrationReporterMessages({ data : " +
                               JsStringLiteral(c.m.Str(0)) + " });");
}

void ToReporter(PageMessageCall& c) {
  ExecuteInFrame(c.main,
                 "window.editor && window.editor.DemonstrationToReporterMessages({ data : " +
                     JsStringLiteral(c.m.Str(0)) + " });");
}

void FileHashAnswer(PageMessageCall& c) {
  ExecuteInFrame(
      c.m.FrameById(c.browser, 1),
      JsCallStoredCallbackOnce("window.KelWorkbench.getHashCallback",
                               JsStringLiteral(c.m.Str(0)) + "," + DataValue(c.m.Str(2)), true));
}

void SystemMessage(PageMessageCall& c) {
  SendSystemMessage(c.browser, c.m);
}

}  // namespace

const std::vector<PageMessageRow>& AccountPageMessages() {
  static const std::vector<PageMessageRow> rows = {
      {"on_is_cookie_present", CookiePresent},
      {"on_check_auth", PortalLogins},
      {"on_set_cookie", CookieSet},
      {"update_install_plugins", PluginsChanged},
      {"on_signature_defaultcertificate_ret", CertificateAnswer},
      {"on_signature_selectsertificate_ret", CertificateAnswer},
      {"on_signature_viewcertificate_ret", CertificateAnswer},
      {"on_signature_update_signatures", SignaturesChanged},
      {"from_reporter_message", FromReporter},
      {"to_reporter_message", ToReporter},
      {"file_get_hash_callback", FileHashAnswer},
      {"send_system_message", SystemMessage},
  };
  return rows;
}

}  // namespace kel_client_renderer
