// What a view's page may show and hand over: keys, the context menu, script
// dialogs, file choosers, dropped files and the console.
#include "ClientHandler_p.h"

#include <cef/cef_thread_rules.h>

#include <algorithm>

#include "CefView_p.h"
#include "ViewServices.h"

using namespace NSEditorApi;

namespace {

constexpr int kKeyTab = 9;
constexpr int kKeyF1 = 112;
constexpr int kKeyF4 = 115;

// Back, forward, reload (twice), stop, undo, redo, find, print, view source, the
// spelling suggestions (204 also marks the last one), no suggestions, add to dictionary.
constexpr int kRemovedMenuIds[] = {100, 101, 102, 103, 104, 110, 111, 130, 131, 132,
                                   200, 201, 202, 203, 204, 204, 205, 206};

bool IsSeparator(CefRefPtr<CefMenuModel> model, size_t index) {
  return model->GetTypeAt(static_cast<int>(index)) == MENUITEMTYPE_SEPARATOR;
}

// No menu starts or ends with a separator; one of separators only is emptied.
void TidySeparators(CefRefPtr<CefMenuModel> model) {
  bool onlySeparators = true;
  for (size_t i = 0; i < model->GetCount(); ++i) onlySeparators = onlySeparators && IsSeparator(model, i);
  if (onlySeparators) {
    model->Clear();
    return;
  }
  while (model->GetCount() > 0 && IsSeparator(model, 0)) model->RemoveAt(0);
  while (model->GetCount() > 0 && IsSeparator(model, model->GetCount() - 1))
    model->RemoveAt(static_cast<int>(model->GetCount() - 1));
}

}  // namespace

bool CKelClientHandler::CKelCefJSDialogHandler::OnJSDialog(CefRefPtr<CefBrowser>, const CefString&,
                                                         cef_jsdialog_type_t, const CefString&,
                                                         const CefString&,
                                                         CefRefPtr<CefJSDialogCallback>, bool&) {
  KEL_CHECK_THREAD(TID_UI);
  // Released unrun: the page's call ends as cancelled, nothing is shown.
  return true;
}

bool CKelClientHandler::CKelCefJSDialogHandler::OnBeforeUnloadDialog(
    CefRefPtr<CefBrowser>, const CefString&, bool, CefRefPtr<CefJSDialogCallback> callback) {
  KEL_CHECK_THREAD(TID_UI);
  if (leavePagesAtOnce && callback) callback->Continue(true, CefString());
  return true;
}

bool CKelClientHandler::OnPreKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event,
                                      CefEventHandle, bool*) {
  KEL_CHECK_THREAD(TID_UI);
  if (event.type != KEYEVENT_RAWKEYDOWN) return false;
  CefRefPtr<CCefView_Private> view = View();
  IViewServices* services = Services(view);
  if (!services || !services->GetEventListener()) return false;
  if (event.windows_key_code == kKeyF1 && services->GetDebugInfoSupport()) {
    OpenDevToolsWindow(browser, CefPoint());
    return false;
  }
  const bool ctrl = (event.modifiers & EVENTFLAG_CONTROL_DOWN) != 0;
  const bool alt = (event.modifiers & EVENTFLAG_ALT_DOWN) != 0;
  auto* record = new CKelKeyboardDown();
  record->put_KeyCode(event.windows_key_code);
  record->put_IsCtrl(ctrl);
  record->put_IsShift((event.modifiers & EVENTFLAG_SHIFT_DOWN) != 0);
  record->put_IsAlt(alt);
  view->RaiseToHost(MenuEventType::KeyDown, record);
  // Switching tabs and closing the window are the host's, never the page's.
  return (ctrl && event.windows_key_code == kKeyTab) || (alt && event.windows_key_code == kKeyF4);
}

void CKelClientHandler::OnBeforeContextMenu(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                            CefRefPtr<CefContextMenuParams> params,
                                            CefRefPtr<CefMenuModel> model) {
  KEL_CHECK_THREAD(TID_UI);
  if (!model) return;
  for (int id : kRemovedMenuIds)
    if (model->GetIndexOf(id) != -1) model->Remove(id);
  TidySeparators(model);
  IViewServices* services = Services(View());
  if (services && services->GetDebugInfoSupport()) AddDeveloperItems(params, model);
}

bool CKelClientHandler::OnConsoleMessage(CefRefPtr<CefBrowser>, const CefString&,
                                         const CefString&, int) {
  return false;
}

bool CKelClientHandler::OnDragEnter(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> dragData,
                                    CefDragOperationsMask) {
  KEL_CHECK_THREAD(TID_UI);
  std::vector<CefString> names;
  if (!dragData || !dragData->GetFileNames(names) || names.empty()) return false;
  IViewServices* services = Services(View());
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("set_drop_files");
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  for (size_t i = 0; i < names.size(); ++i) {
    // A name from the file system as it stands: '\\' is a character of a Linux file name,
    // so turning it into '/' would hand over and admit some other file.
    const std::wstring path = names[i].ToWString();
    if (services) services->AddFileToLocalResolver(path);
    args->SetString(i, path);
  }
  if (browser) browser->SendProcessMessage(PID_RENDERER, message);
  return false;
}

bool CKelClientHandler::OnFileDialog(CefRefPtr<CefBrowser>, cef_file_dialog_mode_t mode,
                                     const CefString&, const CefString&,
                                     const std::vector<CefString>& acceptFilters, int,
                                     CefRefPtr<CefFileDialogCallback> callback) {
  KEL_CHECK_THREAD(TID_UI);
  if ((mode != FILE_DIALOG_OPEN && mode != FILE_DIALOG_OPEN_MULTIPLE) || !acceptFilters.empty())
    return false;
  CefRefPtr<CCefView_Private> view = View();
  IViewServices* services = Services(view);
  if (!services || !services->GetEventListener() || !view->m_pView) return false;
  bool waiting;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    waiting = m_pFileChooser != nullptr;
    if (!waiting) m_pFileChooser = callback;
  }
  // The host's answer does not say which chooser it ends: while one waits for it, this
  // one ends cancelled at once, and the waiting one keeps the answer.
  if (waiting) {
    callback->Cancel();
    return true;
  }
  auto* record = new CKelLocalOpenFileDialog();
  record->put_Id(view->m_pView->GetId());
  record->put_Filter(L"any");
  record->put_IsMultiselect(mode == FILE_DIALOG_OPEN_MULTIPLE);
  view->RaiseToHost(MenuEventType::OpenFileDialog, record);
  return true;
}

CefRefPtr<CefFileDialogCallback> CKelClientHandler::TakeFileChooser(bool second) {
  CefRefPtr<CefFileDialogCallback> callback;
  std::lock_guard<std::mutex> guard(m_lock);
  std::swap(callback, second ? m_pSecondFileChooser : m_pFileChooser);
  return callback;
}

void CKelClientHandler::HoldHostFileChooser(CefRefPtr<CefFileDialogCallback> callback) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_pSecondFileChooser = callback;
}
