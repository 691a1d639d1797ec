// The host's answers to the dialogs a page or a download asked for: save and open
// file dialogs, images to insert, and browser file choosers.
#include <deskhub/ApplicationManager.h>

#include "ViewServices.h"
#include <deskhub/CefView.h>

#include "CefView_Apply_p.h"
#include "CefView_p.h"
#include "ClientHandler_p.h"

#include <string>
#include <vector>

using namespace NSEditorApi;

namespace {

using PageDialog = CCefView_Private::PageDialog;

// Takes the page's pending dialog request when it is not of the other kind; empty when
// none of the kind waits.
std::string TakeDialogRequest(CCefView_Private* p, PageDialog kind) {
  std::lock_guard<std::mutex> guard(p->m_lock);
  std::string request;
  if (p->m_ePendingDialog != PageDialog::Any && p->m_ePendingDialog != kind) return request;
  request.swap(p->m_sPendingDialogRequest);
  p->m_ePendingDialog = PageDialog::Any;
  return request;
}

void AllowLocalFile(const CApplyContext& c, const std::wstring& path) {
  IViewServices* services = NSViewServices::Of(c.manager);
  if (services && !path.empty()) services->AddFileToLocalResolver(path);
}

void SaveDialog(const CApplyContext& c) {
  const CKelSaveDialog* record = c.Data<CKelSaveDialog>();
  if (!record) return;
  // The page's own dialog has no download; a download's goes to the download.
  const std::string request =
      record->get_IdDownload() == 0 ? TakeDialogRequest(c.p, PageDialog::Save) : std::string();
  if (!request.empty()) {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("on_save_filename_dialog");
    message->GetArgumentList()->SetString(0, request);
    message->GetArgumentList()->SetString(1, record->get_FilePath());
    c.Send(message);
    return;
  }
  // The dialog belonged to a download; an empty path gives it up.
  IViewServices* services = NSViewServices::Of(c.manager);
  if (record->get_FilePath().empty() && services) services->CancelDownload(record->get_IdDownload());
  c.p->ContinueDownload(record->get_IdDownload(), record->get_FilePath());
}

void AddImage(const CApplyContext& c) {
  const CKelLocalOpenFileDialog* record = c.Data<CKelLocalOpenFileDialog>();
  if (!record) return;
  std::wstring path = record->get_Path();
  if ((record->get_IsMultiselect() || path.empty()) && !record->get_Files().empty())
    path = record->get_Files().front();
  AllowLocalFile(c, path);
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("onlocaldocument_onaddimage");
  message->GetArgumentList()->SetString(0, path);
  c.Send(message);
}

// The browser file chooser a page opened (second: the one FileDialogResult ends),
// taken from the view's client; null when none waits.
CefRefPtr<CefFileDialogCallback> TakeFileChooser(const CApplyContext& c, bool second) {
  CefRefPtr<CefClient> client;
  {
    std::lock_guard<std::mutex> guard(c.p->m_lock);
    client = c.p->m_pClient;
  }
  auto* kel = dynamic_cast<CKelClientHandler*>(client.get());
  return kel ? kel->TakeFileChooser(second) : nullptr;
}

// The host's choice ends the chooser; no path cancels it.
void EndFileChooser(const CApplyContext& c, CefRefPtr<CefFileDialogCallback> chooser,
                    const CKelLocalOpenFileDialog& record) {
  std::vector<CefString> paths;
  for (const std::wstring& file : record.get_Files())
    if (!file.empty()) paths.push_back(file);
  if (paths.empty() && !record.get_Path().empty()) paths.push_back(record.get_Path());
  if (paths.empty()) return chooser->Cancel();
  for (const CefString& path : paths) AllowLocalFile(c, path.ToWString());
  chooser->Continue(0, paths);
}

// The answer to a chooser the host showed itself: one path, or none to cancel.
void FileDialogResult(const CApplyContext& c) {
  CefRefPtr<CefFileDialogCallback> chooser = TakeFileChooser(c, true);
  if (!chooser) return;
  const CKelFilePath* record = c.Data<CKelFilePath>();
  if (!record || record->get_Path().empty()) return chooser->Cancel();
  chooser->Continue(0, std::vector<CefString>{record->get_Path()});
}

void OpenFileDialog(const CApplyContext& c) {
  const CKelLocalOpenFileDialog* record = c.Data<CKelLocalOpenFileDialog>();
  if (!record) return;
  if (CefRefPtr<CefFileDialogCallback> chooser = TakeFileChooser(c, false))
    return EndFileChooser(c, chooser, *record);
  std::vector<std::wstring> paths;
  if (record->get_IsMultiselect()) {
    for (const std::wstring& file : record->get_Files())
      if (!file.empty()) paths.push_back(file);
    if (record->get_Files().empty()) paths.push_back(record->get_Path());
  } else {
    paths.push_back(record->get_Path());  // also when empty: the page learns of the cancel
  }
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("on_open_filename_dialog");
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  args->SetString(0, TakeDialogRequest(c.p, PageDialog::Open));
  args->SetBool(1, record->get_IsMultiselect());
  for (size_t i = 0; i < paths.size(); ++i) {
    AllowLocalFile(c, paths[i]);
    args->SetString(2 + i, paths[i]);
  }
  c.Send(message);
}

// A save the host's dialog gave no path for: the save ends as not saved.
void EndSaveCancelled(const CApplyContext& c) {
  {
    std::lock_guard<std::mutex> guard(c.p->m_lock);
    c.p->m_oDocWork.building = false;
    c.p->m_oDocWork.retina = false;
  }
  c.p->EndSaveNotMade();
}

void SaveLocalFileResult(const CApplyContext& c) {
  const CKelLocalSaveFileDialog* record = c.Data<CKelLocalSaveFileDialog>();
  if (!record) return;
  const std::wstring path = record->get_Path();
  bool downloadAs;
  {
    std::lock_guard<std::mutex> guard(c.p->m_lock);
    c.p->m_oDocWork.saveDialogPending = false;
    downloadAs = c.p->m_oDocWork.cryptoDownloadAsFormat >= 1;
    if (downloadAs && path.empty()) {
      // The download-as ends at once, as its converter would report a cancel.
      c.p->m_oDocWork.cryptoDownloadAsFormat = -1;
      c.p->m_oDocWork.cryptoDownloadAsParams.clear();
    }
  }
  if (!downloadAs) {
    if (path.empty())
      EndSaveCancelled(c);
    else
      c.p->StartSaveConversion(path, record->get_FileType());
  } else if (path.empty()) {
    c.Send(CefProcessMessage::Create("crypto_download_as_end"));
  } else {
    c.p->StartDownloadAs(path);
  }
}

void UIThreadMessage(const CApplyContext& c) {
  const CKelUIThreadMessage* record = c.Data<CKelUIThreadMessage>();
  if (!record || record->get_Type() != 0) return;
  c.p->RunFileHashStep();
  c.p->OpenFetchedDocument();
}

}  // namespace

bool ApplyAsDialogAnswer(const CApplyContext& c) {
  switch (c.Type()) {
    case MenuEventType::SaveDialog:
      SaveDialog(c);
      return true;
    case MenuEventType::AddImage:
      AddImage(c);
      return true;
    case MenuEventType::OpenFileDialog:
      OpenFileDialog(c);
      return true;
    case MenuEventType::SaveLocalFileResult:
      SaveLocalFileResult(c);
      return true;
    case MenuEventType::UIThreadMessage:
      UIThreadMessage(c);
      return true;
    case MenuEventType::FileDialogResult:
      FileDialogResult(c);
      return true;
    default:
      return false;
  }
}
