// CCefView::Apply, the single entry through which events reach one view, and the
// events that become one process message for the page.
#include <deskhub/CefView.h>

#include <deskhub/ApplicationManager.h>

#include "ApplicationManagerAdditional.h"
#include "CefView_Apply_p.h"
#include "CefView_p.h"
#include "ViewServices.h"

#include <tessel/File.h>

#include <string>

using namespace NSEditorApi;

namespace {

CApplicationManagerAdditionalBase* EditionHook(CKelApplicationManager* manager) {
  IViewServices* services = NSViewServices::Of(manager);
  return services ? services->EditionHook() : nullptr;
}

// Fills the message's arguments from the event; false when the event lacks the record
// the message needs (nothing is sent then).
using FillArguments = bool (*)(const CApplyContext&, CefListValue*);

struct CPageMessageRow {
  int type;
  const char* message;
  FillArguments fill;
};

bool NoArguments(const CApplyContext&, CefListValue*) {
  return true;
}

bool SpellCheckAnswer(const CApplyContext& c, CefListValue* args) {
  const CKelSpellCheckType* record = c.Data<CKelSpellCheckType>();
  if (!record) return false;
  args->SetString(0, record->get_Result());
  args->SetString(1, std::to_string(record->get_FrameId()));
  return true;
}

bool KeyboardLayout(const CApplyContext& c, CefListValue* args) {
  const CKelKeyboardLayout* record = c.Data<CKelKeyboardLayout>();
  if (!record) return false;
  args->SetInt(0, record->get_Layout());
  return true;
}

bool ControlId(const CApplyContext& c, CefListValue* args) {
  args->SetInt(0, c.view->GetId());
  IViewServices* services = NSViewServices::Of(c.manager);
  args->SetBool(1, services && services->Settings().signatureSupport);
  return true;
}

// The host's save command: the page's save report must then raise DocumentSaved.
bool SaveCommand(const CApplyContext& c, CefListValue*) {
  {
    std::lock_guard<std::mutex> guard(c.p->m_lock);
    c.p->m_bSaveRequested = true;
  }
  if (CApplicationManagerAdditionalBase* hook = EditionHook(c.manager)) hook->OnSaveCommand();
  return true;
}

// The texts go as they are: the renderer inserts every argument into the page's script
// as a string literal of its own, so escaping here would reach the page doubled.
bool NativeMessage(const CApplyContext& c, CefListValue* args) {
  const CKelNativeMessage* record = c.Data<CKelNativeMessage>();
  if (!record) return false;
  args->SetString(0, record->get_First());
  args->SetString(1, record->get_Second());
  args->SetString(2, record->get_Third());
  return true;
}

bool EditorNativeMessage(const CApplyContext& c, CefListValue* args) {
  const CKelNativeMessage* record = c.Data<CKelNativeMessage>();
  if (!record) return false;
  args->SetString(0, record->get_First());
  args->SetString(1, record->get_Second());
  return true;
}

bool LoadScript(const CApplyContext& c, CefListValue* args) {
  const CKelEditorScript* record = c.Data<CKelEditorScript>();
  if (!record) return false;
  args->SetString(0, record->get_Destination());
  args->SetString(1, record->get_Url());
  args->SetString(2, std::to_string(record->get_FrameId()));
  return true;
}

bool DocumentList(const CApplyContext& c, CefListValue* args) {
  const CKelLocalRecentsAll* record = c.Data<CKelLocalRecentsAll>();
  if (!record) return false;
  args->SetString(0, record->get_JSON());
  return true;
}

bool SaveQuestionAnswer(const CApplyContext& c, CefListValue* args) {
  const CKelEditorSaveQuestion* record = c.Data<CKelEditorSaveQuestion>();
  if (!record) return false;
  args->SetBool(0, record->get_Answer() != 0);
  return true;
}

bool ReporterMessage(const CApplyContext& c, CefListValue* args) {
  const CKelReporterMessage* record = c.Data<CKelReporterMessage>();
  if (!record) return false;
  args->SetString(0, record->get_Message());
  return true;
}

bool RecoveryFolder(const CApplyContext& c, CefListValue* args) {
  std::lock_guard<std::mutex> guard(c.p->m_lock);
  args->SetString(0, c.p->m_sRecoveryFolder);
  return true;
}

const CPageMessageRow kPageMessages[] = {
    {MenuEventType::SpellCheckResult, "spell_check_response", &SpellCheckAnswer},
    {MenuEventType::KeyboardLayout, "keyboard_layout", &KeyboardLayout},
    {MenuEventType::ControlId, "cef_control_id", &ControlId},
    {MenuEventType::SyncCommandEnd, "sync_command_end", &NoArguments},
    {MenuEventType::Save, "document_save", &SaveCommand},
    {MenuEventType::NativeMessage, "on_native_message", &NativeMessage},
    {MenuEventType::EditorNativeMessage, "on_editor_native_message", &EditorNativeMessage},
    {MenuEventType::LoadScript, "on_load_js", &LoadScript},
    {MenuEventType::RecentsList, "onlocaldocument_sendrecents", &DocumentList},
    {MenuEventType::RecoversList, "onlocaldocument_sendrecovers", &DocumentList},
    {MenuEventType::PluginsChanged, "update_install_plugins", &NoArguments},
    {MenuEventType::SaveQuestion, "on_file_save_question", &SaveQuestionAnswer},
    {MenuEventType::ToReporter, "to_reporter_message", &ReporterMessage},
    {MenuEventType::FromReporter, "from_reporter_message", &ReporterMessage},
    {MenuEventType::BuildCryptedFile, "build_crypted_file", &RecoveryFolder},
};

}  // namespace

void CApplyContext::Raise(int type, IMenuEventDataBase* record) const {
  p->RaiseToHost(type, record);
}

void CApplyContext::Send(CefRefPtr<CefProcessMessage> message) const {
  browser->SendProcessMessage(PID_RENDERER, message);
}

bool ApplyAsPageMessage(const CApplyContext& context) {
  for (const CPageMessageRow& row : kPageMessages) {
    if (row.type != context.Type()) continue;
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(row.message);
    if (row.fill(context, message->GetArgumentList().get())) context.Send(message);
    return true;
  }
  return false;
}

void CCefView::Apply(CKelMenuEvent* event) {
  NSEditorApi::CKelRef<CKelMenuEvent> held = NSEditorApi::CKelRef<CKelMenuEvent>::Adopt(event);
  if (!m_pInternal || !event) return;
  const int type = event->GetType();
  // The caller reads the answer from the record, so its reference survives.
  if (type == MenuEventType::PrintPageCheck) held.Detach();

  // The host may delete the view from a callback of this event (OnRelease, ViewClosed):
  // its private part stays for the rest of the call.
  const auto self = NSEditorApi::CKelRef<CCefView_Private>::Share(m_pInternal.get());
  CApplyContext context;
  context.view = this;
  context.p = m_pInternal.get();
  context.manager = m_pInternal->m_pManager;
  context.event = event;
  {
    std::lock_guard<std::mutex> guard(m_pInternal->m_lock);
    if (m_pInternal->m_pClient) context.browser = m_pInternal->m_pBrowser;
  }

  CApplicationManagerAdditionalBase* hook = EditionHook(context.manager);
  if (!context.browser) {
    // Without a browser only the close bookkeeping happens; the hook sees every type.
    if (type == MenuEventType::CloseView || type == MenuEventType::CloseViewDiscardChanges)
      self->OnCloseEvent();
    // A view the host deleted meanwhile is not handed on.
    if (hook && self->LiveViewId() != -1) hook->ApplyViewEvent(this, event, nullptr);
  } else if (!ApplyAsPageMessage(context) && !ApplyAsViewAction(context) &&
             !ApplyAsDialogAnswer(context) && hook) {
    hook->ApplyViewEvent(this, event, context.browser);
  }
  context.browser = nullptr;
}
