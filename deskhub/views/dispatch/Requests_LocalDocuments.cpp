// Page requests about local documents: opening and creating files, the start page's
// recent and recovered documents, the start of a save, conversion options, dropped
// files, file dialogs, the save question, comparison and mail.
#include "PageRequest_p.h"

#include <deskhub/ApplicationManager.h>

#include "CefView_p.h"
#include "FileFormat_p.h"
#include "MailProgram.h"
#include "ViewUrl.h"
#include "bridge/PageAccess.h"
#include "bridge/ScriptText.h"
#include "ApplicationManagerAdditional.h"
#include "ViewServices.h"

#include <tessel/File.h>
#include <tessel/FileReplace.h>
#include <tessel/Xml.h>

namespace MenuEventType = NSEditorApi::MenuEventType;
using namespace NSEditorApi;

namespace {

void CountPageLoadStart(const CPageRequest& request) {
  request.view->CountLoadStep();
}

void RaiseOpenLocalFile(const CPageRequest& request) {
  auto* record = new CKelLocalFileOpen();
  if (request.Count() == 1) record->put_Path(request.Text(0));
  request.Raise(MenuEventType::OpenLocalFile, record);
}

void RaiseNewLocalFile(const CPageRequest& request) {
  auto* record = new CKelLocalFileCreate();
  record->put_Type(request.Int(0));
  request.Raise(MenuEventType::NewLocalFile, record);
}

void SendRecentFiles(const CPageRequest& request) {
  request.Services()->SaveRecents(true);
}

// An index outside the list raises nothing: the host would open an empty path.
void RaiseOpenListEntry(const CPageRequest& request, bool recover) {
  const int index = request.Int(0);
  std::wstring path;
  if (!request.Services()->RecentPath(recover, index, &path)) return;
  auto* record = new CKelLocalOpenFileRecent_Recover();
  record->put_Id(index);
  record->put_IsRecover(recover);
  record->put_Path(path);
  record->put_IsRemove(false);
  request.Raise(recover ? MenuEventType::OpenRecover : MenuEventType::OpenRecent, record);
}

void RaiseOpenRecent(const CPageRequest& request) {
  RaiseOpenListEntry(request, false);
}

void RaiseOpenRecover(const CPageRequest& request) {
  RaiseOpenListEntry(request, true);
}

void RemoveRecentFile(const CPageRequest& request) {
  request.Services()->RemoveRecent(request.Int(0));
}

void RemoveAllRecentFiles(const CPageRequest& request) {
  request.Services()->RemoveAllRecents();
}

void SendRecoveredFiles(const CPageRequest& request) {
  request.Services()->SendRecovers();
}

void RemoveRecoveredFile(const CPageRequest& request) {
  request.Services()->RemoveRecover(request.Int(0), true);
}

void RemoveAllRecoveredFiles(const CPageRequest& request) {
  request.Services()->RemoveAllRecovers();
}

void StartLocalSave(const CPageRequest& request) {
  CCefView_Private& p = *request.view;
  const std::string options = request.Utf8(0);
  const int offered = request.Int(3);
  bool ownFile;
  {
    std::lock_guard<std::mutex> guard(p.m_lock);
    ownFile = p.m_bOwnFile;
  }
  const bool dialogNeeded =
      !ownFile || options.find("saveas=true") != std::string::npos || !p.IsSaveFormat();
  CApplicationManagerAdditionalBase* hook = request.Services()->EditionHook();
  if (hook && hook->OnSaveRequest(dialogNeeded, request.ViewId(), request.browser)) return;
  // The host's save dialog answers one request at a time, and its answer does not say
  // which: while an encrypted download-as waits for it, this save ends as not made.
  bool downloadAsOpen;
  {
    std::lock_guard<std::mutex> guard(p.m_lock);
    downloadAsOpen = p.m_oDocWork.saveDialogPending && p.m_oDocWork.cryptoDownloadAsFormat != -1;
  }
  if (dialogNeeded && downloadAsOpen) return p.EndSaveNotMade();

  int format;
  std::wstring path;
  {
    std::lock_guard<std::mutex> guard(p.m_lock);
    p.m_oDocWork.retina = options.find("retina=true") != std::string::npos;
    p.m_sDocumentPassword = request.Text(1);
    p.m_oDocWork.saveDocumentId = request.Text(2);
    p.m_oDocWork.saveParams = request.Text(4);
    format = p.m_nLocalFileFormat;
    path = p.m_bOwnFile ? p.m_sLocalFilePath : NSFile::GetFileName(p.m_sLocalFilePath);
  }
  if (!dialogNeeded) return p.StartSaveConversion(std::wstring(), -1);

  auto* record = new CKelLocalSaveFileDialog();
  record->put_Id(request.ViewId());
  record->put_FileType(format);
  record->put_Path(path);
  if (offered != 0)
    record->get_SupportFormats().push_back(offered);
  else
    p.GetSaveFormats(record->get_SupportFormats());
  request.Raise(MenuEventType::SaveLocalFile, record);
  std::lock_guard<std::mutex> guard(p.m_lock);
  p.m_oDocWork.saveDialogPending = true;
}

void RaiseAddImage(const CPageRequest& request) {
  auto* record = new CKelLocalOpenFileDialog();
  record->put_Id(request.ViewId());
  request.Raise(MenuEventType::AddImage, record);
}

void SetAdvancedOptions(const CPageRequest& request) {
  CCefView_Private& p = *request.view;
  const std::wstring options = request.Text(0);
  XmlUtils::CXmlNode info;
  std::wstring password;
  bool hasPassword = false;
  if (info.FromXmlString(L"<info>" + options + L"</info>")) {
    XmlUtils::CXmlNode node = info.ReadNode(L"m_sPassword");
    if (node.IsValid()) {
      hasPassword = true;
      password = node.GetText();
    }
  }
  {
    std::lock_guard<std::mutex> guard(p.m_lock);
    p.m_oDocWork.openOptions = options;
    if (hasPassword) p.m_sDocumentPassword = password;
  }
  p.StartOpenConversion();
}

void ConvertComparedDocument(const CPageRequest& request) {
  CCefView_Private& p = *request.view;
  {
    std::lock_guard<std::mutex> guard(p.m_lock);
    if (p.m_sComparePath.empty()) return;
    p.m_oDocWork.openSource = p.m_sComparePath;
  }
  p.StartOpenConversion();
}

// The page's rendering of a PDF, XPS or DjVu document becomes the editor's binary in
// the recovery folder.
void WriteNativeViewerData(const CPageRequest& request) {
  CCefView_Private& p = *request.view;
  // The open conversion waits for this data and writes it itself.
  if (p.m_oOpenConverter.IsWaitingForNativeViewer())
    return p.m_oOpenConverter.WriteNativeViewerData(request.Utf8(0));
  std::wstring folder;
  {
    std::lock_guard<std::mutex> guard(p.m_lock);
    folder = p.m_sRecoveryFolder;
  }
  if (folder.empty()) return;
  const std::string data = request.Utf8(0);
  // Replaced whole: a write that fails part way keeps the document the folder held.
  NSFile::ReplaceFileContent(folder + L"/Editor.bin", data.data(), data.size());
}

void RaiseDroppedFiles(const CPageRequest& request) {
  auto* record = new CKelLocalOpenFiles();
  for (size_t i = 0; i < request.Count(); ++i) {
    const std::wstring path = request.Text(i);
    int format = 0;
    if (NSViewFileFormat::DetectFileFormat(path, true, &format) && format != 0)
      record->get_Files().push_back(path);
  }
  request.Raise(MenuEventType::OpenFiles, record);
}

// Keeps the page's dialog request for the host's answer; false when another one waits
// (another frame's or another kind's: the host's answer would not tell them apart). The
// same frame asking again for its kind is asked for again, as its page keeps one answer.
bool KeepDialogRequest(const CPageRequest& request, CCefView_Private::PageDialog kind) {
  const std::string text = request.Utf8(1);
  std::lock_guard<std::mutex> guard(request.view->m_lock);
  CCefView_Private& p = *request.view;
  if (!p.m_sPendingDialogRequest.empty() &&
      (p.m_sPendingDialogRequest != text || p.m_ePendingDialog != kind))
    return false;
  p.m_sPendingDialogRequest = text;
  p.m_ePendingDialog = kind;
  return true;
}

void RaiseOpenFileDialog(const CPageRequest& request) {
  const bool multiselect = request.Count() > 2 && request.Bool(2);
  if (!KeepDialogRequest(request, CCefView_Private::PageDialog::Open)) {
    // Answered as a cancelled dialog: no path.
    CefRefPtr<CefProcessMessage> reply = CPageRequest::Message("on_open_filename_dialog");
    reply->GetArgumentList()->SetString(0, request.Utf8(1));
    reply->GetArgumentList()->SetBool(1, multiselect);
    reply->GetArgumentList()->SetString(2, "");
    return request.Reply(reply);
  }
  auto* record = new CKelLocalOpenFileDialog();
  record->put_Id(request.ViewId());
  record->put_Filter(request.Text(0));
  record->put_IsMultiselect(multiselect);
  request.Raise(MenuEventType::OpenFileDialog, record);
}

// The request text is kept before the manager asks the host: a host may answer at
// once, and the answer carries the text back to the page.
void AskSaveFileName(const CPageRequest& request) {
  if (!KeepDialogRequest(request, CCefView_Private::PageDialog::Save)) {
    // Answered as a cancelled dialog: no path.
    CefRefPtr<CefProcessMessage> reply = CPageRequest::Message("on_save_filename_dialog");
    reply->GetArgumentList()->SetString(0, request.Utf8(1));
    reply->GetArgumentList()->SetString(1, "");
    return request.Reply(reply);
  }
  auto* record = new CKelSaveDialog();
  record->put_FilePath(request.Text(0));
  record->put_Id(request.ViewId());
  record->put_IdDownload(0);
  request.ApplyToManager(MenuEventType::SaveDialog, record);
}

void RaiseSaveQuestion(const CPageRequest& request) {
  auto* record = new CKelEditorSaveQuestion();
  record->put_Id(request.ViewId());
  record->put_Answer(false);
  request.Raise(MenuEventType::SaveQuestion, record);
}

void OpenComparisonTab(const CPageRequest& request) {
  const std::wstring url = L"veveveduve://compare/" + std::to_wstring(request.ViewId()) + L"/" +
                           request.Text(0) + L"/" + request.Text(1);
  auto* record = new CKelCreateTab();
  record->put_Url(url);
  record->put_Active(true);
  record->put_IdEqual(-1);
  CefRefPtr<CefFrame> main = request.browser ? request.browser->GetMainFrame() : nullptr;
  request.Services()->AddPendingNewTab(url, main ? main->GetURL().ToWString() : std::wstring());
  request.Raise(MenuEventType::OpenInNewTab, record);
}

void SendByMail(const CPageRequest& request) {
  CefRefPtr<CefFrame> main = request.browser ? request.browser->GetMainFrame() : nullptr;
  std::wstring url;
  {
    // Let go before the host is told below.
    const CViewUse own = request.View();
    if (!main || !own) return;
    url = own->GetUrl();
  }
  if (NSViewUrl::IsRemoteUrl(url)) {
    const std::string body =
        NSFile::CUtf8Converter::GetUtf8StringFromUnicode(NSViewUrl::WithoutQuery(url));
    main->ExecuteJavaScript(
        "window.open(" + JsStringLiteral("mailto:?subject=File&body=" + body) + ");",
        main->GetURL(), 0);
    return;
  }
  std::wstring attachment;
  {
    std::lock_guard<std::mutex> guard(request.view->m_lock);
    if (request.view->m_bOwnFile) attachment = request.view->m_sLocalFilePath;
  }
  std::wstring kind;
  const std::wstring program = FindMailProgram(kind);
  std::vector<std::wstring> arguments;
  if (!program.empty() && BuildMailArguments(arguments, kind, attachment)) {
    auto* record = new CKelExternalProcess();
    record->put_Program(program);
    record->get_Arguments() = arguments;
    record->put_IsDetached(true);
    request.Raise(MenuEventType::SendByMail, record);
    return;
  }
  // No program, or a path the program's arguments cannot carry: the editor's error.
  CefRefPtr<CefFrame> editor = FindOwnFrame(request.browser, "frameEditor", true, false, true);
  if (editor)
    editor->ExecuteJavaScript(
        "(function() { var editor = (window.Kel && window.Kel.editor) ? window.Kel.editor : "
        "window.editor; if (editor) editor.sendEvent(\"kel_onError\", -452, 0); })();",
        editor->GetURL(), 0);
}

}  // namespace

const std::vector<CPageRequestRow>& LocalDocumentRequests() {
  static const std::vector<CPageRequestRow> rows = {
      {"onlocaldocument_loadstart", CountPageLoadStart},
      {"onlocaldocument_open", RaiseOpenLocalFile},
      {"onlocaldocument_create", RaiseNewLocalFile},
      {"onlocaldocument_sendrecents", SendRecentFiles},
      {"onlocaldocument_openrecents", RaiseOpenRecent},
      {"onlocaldocument_removerecents", RemoveRecentFile},
      {"onlocaldocument_removeallrecents", RemoveAllRecentFiles},
      {"onlocaldocument_sendrecovers", SendRecoveredFiles},
      {"onlocaldocument_openrecovers", RaiseOpenRecover},
      {"onlocaldocument_removerecovers", RemoveRecoveredFile},
      {"onlocaldocument_removeallrecovers", RemoveAllRecoveredFiles},
      {"onlocaldocument_onsavestart", StartLocalSave},
      {"onlocaldocument_onaddimage", RaiseAddImage},
      {"on_setadvancedoptions", SetAdvancedOptions},
      {"on_document_content_ready", ConvertComparedDocument},
      {"native_viewer_onopened", WriteNativeViewerData},
      {"DropDovoviFiles", RaiseDroppedFiles},
      {"on_open_filename_dialog", RaiseOpenFileDialog},
      {"on_save_filename_dialog", AskSaveFileName},
      {"on_file_save_question", RaiseSaveQuestion},
      {"on_compare_document", OpenComparisonTab},
      {"send_by_mail", SendByMail},
  };
  return rows;
}
