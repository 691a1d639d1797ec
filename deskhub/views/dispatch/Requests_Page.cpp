// Page requests of the page life cycle and the plain host notifications.
#include "PageRequest_p.h"

#include <deskhub/ApplicationManager.h>

#include "CefView_p.h"
#include "CloudCryptoUpload.h"
#include "PageRules_p.h"
#include "ViewUrl.h"
#include "bridge/ScriptText.h"
#include "ViewServices.h"

using namespace NSEditorApi;

namespace {

// Null when the request has no browser, so callers must either check the result or pass it to
// RunInFrame, which accepts null.
CefRefPtr<CefFrame> MainFrame(const CPageRequest& request) {
  return request.browser ? request.browser->GetMainFrame() : nullptr;
}

// Without a frame the code is dropped silently. The frame's own URL is given as the script's
// source, so script errors are reported against that page.
void RunInFrame(CefRefPtr<CefFrame> frame, const std::string& code) {
  if (frame) frame->ExecuteJavaScript(code, frame->GetURL(), 0);
}

// The type is kept on the view as well as sent to the host: FillCloudDocumentName reads it later
// to choose the format of a portal document's recent-files entry. The lock ends before the event
// is raised, so the host is not called while it is held.
void OnEditorType(const CPageRequest& request) {
  const int type = request.Int(0);
  {
    std::lock_guard<std::mutex> guard(request.view->m_lock);
    request.view->m_nPageEditorType = type;
  }
  CKelTabEditorType* record = new CKelTabEditorType();
  record->put_Id(request.ViewId());
  record->put_Type(type);
  request.Raise(MenuEventType::TabEditorType, record);
}

// Only the step count needs the private view and is skipped without one; the other three steps run
// regardless, with ControlId applied first and SyncCommandEnd last.
void OnCreateEditorApi(const CPageRequest& request) {
  if (request.view) request.view->CountNativeViewerStep(false);
  request.ApplyToView(request.View(), MenuEventType::ControlId);
  request.Services()->SendKeyboardAttack();
  request.ApplyToView(request.View(), MenuEventType::SyncCommandEnd);
}

// Tells a new script context which crypto rules apply. The application-wide part is worked out
// before the view's lock is taken, and the reply is built after it is released.
void OnJsContextCreated(const CPageRequest& request) {
  const CKelApplicationSettings& settings = request.Services()->Settings();
  // The setting alone is not enough: with no supported crypto mode the restriction stays off.
  bool onlyPass = settings.onlyPassCrypto && !request.Services()->GetSupportCryptoModes().empty();
  {
    std::lock_guard<std::mutex> guard(request.view->m_lock);
    // A view on an external cloud keeps the restriction only if its provider supports crypto.
    if (request.view->m_bExternalCloud)
      onlyPass = onlyPass && request.view->m_bProviderCryptoSupport;
    request.view->m_bOnlyPassCryptoFlag = onlyPass;
  }
  // A bit mask: 1 for crypto only, 2 for protection support. Both on gives 3, protection alone
  // gives 2, neither gives 0.
  const int flags = (onlyPass ? 1 : 0) + (settings.protectionSupport ? 2 : 0);
  CefRefPtr<CefProcessMessage> reply = CPageRequest::Message("on_js_context_created_callback");
  reply->GetArgumentList()->SetInt(0, flags);
  reply->GetArgumentList()->SetInt(1, GetViewCryptoMode(request.view));
  request.Reply(reply);
}

// Only a presentation reporter with crypto info gets the command; any other view leaves info empty
// and nothing runs. The text is copied under the lock and the script runs after it.
void OnInitJsContext(const CPageRequest& request) {
  std::string info;
  {
    std::lock_guard<std::mutex> guard(request.view->m_lock);
    if (request.view->m_bPresentationReporter) info = request.view->m_sReporterCryptoInfo;
  }
  if (info.empty()) return;
  // The info goes in as a quoted literal, so quotes or line breaks in it cannot end the script's
  // string early.
  RunInFrame(MainFrame(request), "window.KelWorkbench.execCommand(\"portal:cryptoinfo\", " +
                                     JsStringLiteral(info) + ");");
}

// The text "undefined" is stored as it came, but the previously stored number is kept and no reply
// is sent.
void OnSetEditorsVersion(const CPageRequest& request) {
  const std::wstring text = request.Text(0);
  const int number = text == L"undefined" ? 0 : NSPageRules::EditorsVersionNumber(text);
  bool cryptoAllowed;
  {
    std::lock_guard<std::mutex> guard(request.view->m_lock);
    request.view->m_sEditorsVersion = text;
    if (text == L"undefined") return;
    request.view->m_nEditorsVersion = number;
    // Views outside an external cloud always qualify; an external cloud needs its provider's
    // crypto support.
    cryptoAllowed = !request.view->m_bExternalCloud || request.view->m_bProviderCryptoSupport;
  }
  CefRefPtr<CefFrame> main = MainFrame(request);
  // With no main frame the page is treated as a local one.
  const std::wstring url = main ? main->GetURL().ToWString() : std::wstring(L"file://");
  if (NSViewUrl::IsRemoteUrl(url) && number < NSPageRules::kCryptoEditorsVersion && cryptoAllowed)
    request.Reply(CPageRequest::Message("set_editors_version_no_crypto"));
}

void OnSpellCheckTask(const CPageRequest& request) {
  int64_t frameId = 0;
  if (!request.FrameId(2, &frameId)) return;  // a malformed frame id is dropped
  request.Services()->SpellCheck(request.Int(0), request.Utf8(1), frameId);
}

// The frame id is read before the record is created, so a malformed one returns with nothing
// allocated. The id travels with the record to identify the frame that asked.
void OnLoadJs(const CPageRequest& request) {
  int64_t frameId = 0;
  if (!request.FrameId(2, &frameId)) return;
  CKelEditorScript* record = new CKelEditorScript();
  record->put_Url(request.Text(0));
  record->put_Destination(request.Text(1));
  record->put_Id(request.ViewId());
  record->put_FrameId(frameId);
  request.ApplyToManager(MenuEventType::LoadScript, record);
}

void OnDocumentModifiedChanged(const CPageRequest& request) {
  const bool modified = request.Bool(0);
  {
    std::lock_guard<std::mutex> guard(request.view->m_lock);
    // Set even when the page reports no changes, which keeps "reported as unmodified" apart from
    // "nothing reported yet".
    request.view->m_bModifiedReported = true;
    request.view->m_bModified = modified;
  }
  CKelDocumentModifyChanged* record = new CKelDocumentModifyChanged();
  record->put_Id(request.ViewId());
  record->put_Changed(modified);
  request.Raise(MenuEventType::DocumentModified, record);
}

// Raises DocumentSaved at most once for each time the save flag is set.
void OnDocumentSave(const CPageRequest& request) {
  {
    std::lock_guard<std::mutex> guard(request.view->m_lock);
    CCefView_Private& v = *request.view;
    // A view with a recovery folder but no m_sUrlAsLocal stops here too, and its flag stays set.
    // Testing and clearing the flag under one lock keeps two notifications from both passing.
    if (!v.m_bSaveRequested || (!v.m_sRecoveryFolder.empty() && v.m_sUrlAsLocal.empty())) return;
    v.m_bSaveRequested = false;
  }
  CKelDocumentOnSaveData* record = new CKelDocumentOnSaveData();
  record->put_Id(request.ViewId());
  record->put_IsNotReplaced(false);
  request.Raise(MenuEventType::DocumentSaved, record);
}

void OnJsMessage(const CPageRequest& request) {
  CKelJSMessage* record = new CKelJSMessage();
  record->put_Name(request.Text(0));
  record->put_Value(request.Text(1));
  record->put_Id(request.ViewId());
  request.Raise(MenuEventType::JsMessage, record);
}

void OnExecCommand(const CPageRequest& request) {
  CKelExecCommand* record = new CKelExecCommand();
  record->put_Command(request.Text(0));
  // The parameter counts only when exactly two arguments came; with one, or with three, it is
  // empty.
  record->put_Param(request.Count() == 2 ? request.Text(1) : std::wstring());
  request.Raise(MenuEventType::ExecCommand, record);
}

void OnFullscreenEnter(const CPageRequest& request) {
  request.Raise(MenuEventType::FullscreenEnter);
}

void OnFullscreenLeave(const CPageRequest& request) {
  request.Raise(MenuEventType::FullscreenLeave);
}

void OnNeedUpdateApp(const CPageRequest& request) {
  request.Raise(MenuEventType::UpdateApp, new CKelUpdateApp());
}

void OnSetIsReadonly(const CPageRequest&) {}

// Writes the window's DPI and scale to the page's console. Without a browser host the scale is
// asked for a null window, and the script is then dropped for lack of a frame.
void OnGetCurrentWindowInfo(const CPageRequest& request) {
  CefRefPtr<CefBrowserHost> host = request.browser ? request.browser->GetHost() : nullptr;
  unsigned int dpiX = 0, dpiY = 0;
  const double scale =
      request.Services()->MonitorScale(host ? host->GetWindowHandle() : nullptr, &dpiX, &dpiY);
  RunInFrame(
      MainFrame(request),
      "console.log(" + JsStringLiteral(NSPageRules::WindowInfoLine(dpiX, dpiY, scale)) + ");");
}

void OnMediaEnd(const CPageRequest& request) {
  request.Raise(MenuEventType::MediaEnd);
}

void OnCallInAllWindows(const CPageRequest& request) {
  request.Services()->CallInAllWindows(request.Text(0));
}

}  // namespace

// Requests_Page_Relays.cpp
void OnSetDocumentName(const CPageRequest& request);
void OnMediaStart(const CPageRequest& request);
void OnSendSystemMessage(const CPageRequest& request);

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. Handlers in the unnamed namespace can be reached from other files only through
// these rows.
const std::vector<CPageRequestRow>& PageLifecycleRequests() {
  static const std::vector<CPageRequestRow> rows = {
      {"EditorType", OnEditorType},
      {"create_editor_api", OnCreateEditorApi},
      {"on_js_context_created", OnJsContextCreated},
      {"on_init_js_context", OnInitJsContext},
      {"set_editors_version", OnSetEditorsVersion},
      {"spell_check_task", OnSpellCheckTask},
      {"load_js", OnLoadJs},
      {"onDocumentModifiedChanged", OnDocumentModifiedChanged},
      {"set_document_name", OnSetDocumentName},
      {"on_document_save", OnDocumentSave},
      {"js_message", OnJsMessage},
      {"on_exec_command", OnExecCommand},
      {"onfullscreenenter", OnFullscreenEnter},
      {"onfullscreenleave", OnFullscreenLeave},
      {"on_need_update_app", OnNeedUpdateApp},
      {"on_set_is_readonly", OnSetIsReadonly},
      {"get_current_window_info", OnGetCurrentWindowInfo},
      {"media_start", OnMediaStart},
      {"media_end", OnMediaEnd},
      {"call_in_all_windows", OnCallInAllWindows},
      {"send_system_message", OnSendSystemMessage},
  };
  return rows;
}
