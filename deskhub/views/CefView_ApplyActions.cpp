// The events a view acts on in the core rather than passing to its page: close,
// the modified query, printing, certificates from files, the host's answer to a
// signing, buffers to free and scripts for every frame.
#include <deskhub/ApplicationManager.h>

#include "ViewServices.h"
#include <deskhub/CefView.h>

#include "CefView_Apply_p.h"
#include "CefView_p.h"
#include "dispatch/Requests_Signatures_p.h"
#include "print/NativePrintDocument_p.h"
#include "signatures/SignatureTexts_p.h"

#include <sealkit/Certificate.h>

#include <tessel/File.h>

#include <cef/cef_task.h>

#include <memory>
#include <string>
#include <vector>

using namespace NSEditorApi;

namespace {

// The editor's warning when the chosen key is not the chosen certificate's.
const char kKeyNotOfCertificateText[] =
    "The key file does not belong to the certificate: choose the certificate's own key";

std::string Utf8(const std::wstring& text) {
  return NSFile::CUtf8Converter::GetUtf8StringFromUnicode(text);
}

std::wstring Wide(const std::string& text) {
  return NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(text);
}

// Close events while the view has a browser; the rest of the close follows when the
// browser has closed.
void Close(const CApplyContext& c) {
  if (c.Type() == MenuEventType::CloseViewDiscardChanges) {
    std::lock_guard<std::mutex> guard(c.p->m_lock);
    if (c.p->m_bModifiedReported) c.p->m_bDiscardRecovery = true;
  }
  c.p->OnCloseEvent();
}

void QueryModified(const CApplyContext& c) {
  bool modified;
  {
    std::lock_guard<std::mutex> guard(c.p->m_lock);
    modified = c.p->m_bModified;
  }
  CKelTypeId* record = new CKelTypeId();
  record->put_Id(c.view->GetId());
  c.Raise(modified ? MenuEventType::ViewModified : MenuEventType::ViewUnmodified, record);
}

bool IsNativeViewerFormat(int format) {
  return format == 513 || format == 515 || format == 516 || format == 521;
}

void Print(const CApplyContext& c) {
  std::string options;
  std::wstring localFile, recoveryFolder, password;
  int format = 0;
  {
    std::lock_guard<std::mutex> guard(c.p->m_lock);
    options = c.p->m_sPrintOptions;
    localFile = c.p->m_sLocalFilePath;
    recoveryFolder = c.p->m_sRecoveryFolder;
    password = c.p->m_sDocumentPassword;
    format = c.p->m_nLocalFileFormat;
  }
  CPrintData& print = c.p->m_oPrintData;
  if (c.view->GetType() == cvwtEditor)
    print.m_nEditorType = static_cast<CCefViewEditor*>(c.view)->GetEditorType();
  // The fonts the manager's fonts check found; the installed fonts until it has.
  IViewServices* services = NSViewServices::Of(c.manager);
  print.BeginPrint(services ? services->ApplicationFonts() : nullptr);

  if (!localFile.empty() && IsNativeViewerFormat(format))
    print.m_pNativePrintDocument = std::make_unique<CKelNativePrintDocument>(password);
  if (IKelNativePrintDocument* document = print.m_pNativePrintDocument.get()) {
    document->m_pFonts = print.m_pFonts;
    document->Open(format);
    document->Load(localFile, recoveryFolder);
    document->GetPages(&print.m_arPages);
    CKelPrintEnd* record = new CKelPrintEnd();
    record->put_Id(c.view->GetId());
    record->put_PagesCount(static_cast<int>(print.m_arPages.size()));
    record->put_CurrentPage(0);
    record->put_Options(Wide(options));
    c.Raise(MenuEventType::PrintEnd, record);
    return;
  }
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("print");
  if (!options.empty()) message->GetArgumentList()->SetString(0, options);
  c.Send(message);
}

// The manager's print settings, through its services (the manager's class lies above
// this part); the defaults without a manager.
CPrintSettings PrintSettings(const CApplyContext& c) {
  IViewServices* services = NSViewServices::Of(c.manager);
  return services ? services->PrintSettings() : CPrintSettings();
}

void PrintPage(const CApplyContext& c) {
  if (const CKelPrintPage* record = c.Data<CKelPrintPage>())
    c.p->m_oPrintData.DrawPage(record->get_Context(), PrintSettings(c), record->get_Page());
}

void PrintPageCheck(const CApplyContext& c) {
  CKelPrintPage* record = c.Data<CKelPrintPage>();
  if (!record) return;
  const CPrintPagePlacement place =
      c.p->m_oPrintData.PlacePage(record->get_Context(), PrintSettings(c), record->get_Page());
  record->put_IsRotate(!(place.Angle > -0.01 && place.Angle < 0.01));
}

// The host's answer with certificate and key files (no record: the user cancelled). A key
// that is not the certificate's is refused like files that cannot be read, and the editor is
// also told why, as of its other refused certificates.
void SelectCertificate(const CApplyContext& c) {
  CefRefPtr<CefProcessMessage> message =
      CefProcessMessage::Create("on_signature_selectsertificate_ret");
  int status = 0;
  if (const CKelCertificateFiles* files = c.Data<CKelCertificateFiles>()) {
    std::unique_ptr<ICertificate> certificate(NSCertificate::FromFiles(
        files->get_KeyPath(), Utf8(files->get_KeyPassword()), files->get_CertificatePath(),
        Utf8(files->get_CertificatePassword()), &status));
    std::string json = "{}";
    if (certificate) {
      const CCertificateInfo info = NSCertificate::GetInfo(certificate.get());
      std::lock_guard<std::mutex> guard(c.p->m_lock);
      c.p->m_oPendingSignatures.NoteChosen(info.Id);
      json = CertificateJson(info);
    }
    message->GetArgumentList()->SetString(0, json);
  }
  c.Send(message);
  if (status == NSCertificate::kKeyNotOfCertificate) {
    CefRefPtr<CefProcessMessage> warning = CefProcessMessage::Create("on_editor_warning");
    warning->GetArgumentList()->SetString(0, kKeyNotOfCertificateText);
    c.Send(warning);
  }
}

// The host's yes or no to a signing with a certificate the page chose.
void ConfirmSignature(const CApplyContext& c) {
  if (const CKelSignatureConfirm* answer = c.Data<CKelSignatureConfirm>())
    AnswerSignatureConfirm(c.p, c.browser, answer->get_Id(), answer->get_Answer());
}

void ReleaseData(const CApplyContext& c) {
  CKelReleaseData* record = c.Data<CKelReleaseData>();
  if (!record || !record->get_Buffer()) return;
  // The core hands such buffers out as new[] blocks of bytes.
  delete[] static_cast<unsigned char*>(record->get_Buffer());
  record->put_Buffer(nullptr);
}

void CallInAllFrames(const CApplyContext& c) {
  const CKelJSMessage* record = c.Data<CKelJSMessage>();
  if (!record) return;
  std::vector<int64_t> ids;
  c.browser->GetFrameIdentifiers(ids);
  for (int64_t id : ids)
    if (CefRefPtr<CefFrame> frame = c.browser->GetFrame(id))
      frame->ExecuteJavaScript(record->get_Value(), frame->GetURL(), 0);
}

}  // namespace

bool ApplyAsViewAction(const CApplyContext& c) {
  switch (c.Type()) {
    case MenuEventType::CloseView:
    case MenuEventType::CloseViewDiscardChanges:
      Close(c);
      return true;
    case MenuEventType::QueryModified:
      QueryModified(c);
      return true;
    case MenuEventType::Print:
      Print(c);
      return true;
    case MenuEventType::PrintPage:
      PrintPage(c);
      return true;
    case MenuEventType::PrintCleanup:
      c.p->m_oPrintData.EndPrint();
      return true;
    case MenuEventType::PrintPageCheck:
      PrintPageCheck(c);
      return true;
    case MenuEventType::SelectCertificate:
      SelectCertificate(c);
      return true;
    case MenuEventType::ConfirmSignature:
      ConfirmSignature(c);
      return true;
    case MenuEventType::ReleaseData:
      ReleaseData(c);
      return true;
    case MenuEventType::CallInAllFrames:
      CallInAllFrames(c);
      return true;
    default:
      return false;
  }
}
