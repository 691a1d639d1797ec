// Page requests for signatures and certificates: sign the open local document,
// remove signatures, show a signature's certificate, and name a default or a chosen
// certificate. Every row counts as handled. A page signs at once only with the
// certificate the host's chooser returned; with any other the signing waits in the view
// for the host's yes (MenuEventType::ConfirmSignature), and is refused with a warning to
// the page when no answer came within the settings' signatureConfirmTimeoutMs.
#include "PageRequest_p.h"
#include "Requests_Signatures_p.h"

#include <deskhub/ApplicationSettings.h>
#include <deskhub/CefView.h>

#include "CefView_p.h"
#include "ViewServices.h"
#include "signatures/PackageWorkingCopy_p.h"
#include "signatures/SignatureTexts_p.h"

#include "docservices/FileLocker.h"

#include <sealkit/Certificate.h>
#include <sealkit/OOXMLSigner.h>
#include <sealkit/OOXMLVerifier.h>

#include <tessel/File.h>

#include <cef/cef_task.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace NSEditorApi;

namespace {

// The manager's fonts, which metafile signature lines draw their text with; null without
// them.
NSFonts::IApplicationFonts* ManagerFonts(const CKelApplicationManager* manager) {
  IViewServices* services = NSViewServices::Of(manager);
  return services ? services->ApplicationFonts() : nullptr;
}

// What the page hears when the host did not answer a signing's question in time.
const char kUnconfirmedSigning[] = "The signing was not confirmed in time and was not made";

struct CLocalDocument {
  std::wstring path;
  int format = 0;
  std::wstring password;
};

CLocalDocument LocalDocument(const CPageRequest& request) {
  std::lock_guard<std::mutex> guard(request.view->m_lock);
  return {request.view->m_sLocalFilePath, request.view->m_nLocalFileFormat,
          request.view->m_sDocumentPassword};
}

bool IsSignableFormat(int format) {
  return format == 65 || format == 85 || format == 86 || format == 129 || format == 257;
}

void ReplyText(const CPageRequest& request, const char* name, const std::string& text) {
  CefRefPtr<CefProcessMessage> reply = CPageRequest::Message(name);
  reply->GetArgumentList()->SetString(0, text);
  request.Reply(reply);
}

void ReplyWideText(const CPageRequest& request, const char* name, const std::wstring& text) {
  CefRefPtr<CefProcessMessage> reply = CPageRequest::Message(name);
  reply->GetArgumentList()->SetString(0, text);
  request.Reply(reply);
}

// The verifier of the signatures now in the working folder replaces the view's.
std::shared_ptr<COOXMLVerifier> ReloadSignatures(const CPageRequest& request,
                                                 const std::wstring& folder) {
  auto verifier = std::make_shared<COOXMLVerifier>(folder);
  std::lock_guard<std::mutex> guard(request.view->m_lock);
  request.view->m_pSignatureVerifier = verifier;
  return verifier;
}

std::shared_ptr<COOXMLVerifier> CurrentSignatures(const CPageRequest& request) {
  std::lock_guard<std::mutex> guard(request.view->m_lock);
  return request.view->m_pSignatureVerifier;
}

// The address of the widget's window handle for the system dialogs; null when the
// view is closing.
void* DialogParent(const CPageRequest& request) {
  const CViewUse view = request.View();
  CCefViewWidgetImpl* widget = view ? view->GetWidgetImpl() : nullptr;
  return widget ? static_cast<void*>(&widget->cef_handle) : nullptr;
}

// The view's lock on the document goes to the working copy, which lets it go just before
// the document is replaced; a lock on another file is dropped.
void HandOverLock(const CPageRequest& request, const std::wstring& path,
                  CPackageWorkingCopy* copy) {
  std::lock_guard<std::mutex> guard(request.view->m_lock);
  std::unique_ptr<CFileLocker>& lock = request.view->m_pDocumentLock;
  if (lock && lock->GetPath() == path) copy->TakeLock(std::move(lock));
  lock.reset();
}

// Signs the open document with a certificate of the store.
void SignWith(const CPageRequest& request, ICertificate* certificate) {
  const CLocalDocument document = LocalDocument(request);
  CPackageWorkingCopy copy(request.manager, request.view->ConverterStop());
  if (!copy.Open(document.path, document.password, document.format)) return;

  int result = 0;
  {
    COOXMLSigner signer(copy.Folder(), certificate);
    signer.SetGuid(request.Text(1));
    signer.SetImageValid(request.Text(2));
    signer.SetImageInvalid(request.Text(3));
    result = signer.Sign();
  }
  const std::wstring list = SignaturesToJson(ReloadSignatures(request, copy.Folder()).get(),
                                               ManagerFonts(request.manager));
  if (result == 0) HandOverLock(request, document.path, &copy);
  const int closed = copy.Close(result != 0);
  if (result != 0) {
    ReplyText(request, "on_editor_warning", "This certificate is not supported");
  } else if (closed == 0) {
    ReplyWideText(request, "on_signature_update_signatures", list);
  }
  request.view->LockLocalFile();
}

// A signing the host refused or never answered: the page learns that its document's
// signatures are as they were.
void SendUnchangedSignatures(CCefView_Private* view, CefRefPtr<CefBrowser> browser) {
  std::shared_ptr<COOXMLVerifier> verifier;
  CKelApplicationManager* manager;
  {
    std::lock_guard<std::mutex> guard(view->m_lock);
    verifier = view->m_pSignatureVerifier;
    manager = view->m_pManager;
  }
  CefRefPtr<CefProcessMessage> reply = CPageRequest::Message("on_signature_update_signatures");
  reply->GetArgumentList()->SetString(0, SignaturesToJson(verifier.get(), ManagerFonts(manager)));
  if (browser) browser->SendProcessMessage(PID_RENDERER, reply);
}

// The host let the waiting request's time pass: the page is told so, and that its
// signatures are as they were. An answered request no longer waits and gets nothing.
void RefuseUnanswered(CCefView_Private* view, CefRefPtr<CefBrowser> browser, int id) {
  CefRefPtr<CefListValue> args;
  {
    std::lock_guard<std::mutex> guard(view->m_lock);
    args = view->m_oPendingSignatures.Take(id);
  }
  if (!args) return;
  CefRefPtr<CefProcessMessage> warning = CPageRequest::Message("on_editor_warning");
  warning->GetArgumentList()->SetString(0, kUnconfirmedSigning);
  if (browser) browser->SendProcessMessage(PID_RENDERER, warning);
  SendUnchangedSignatures(view, browser);
}

// The refusal of request `id` once the host's time is up. Without the browser's UI thread
// or the manager's services (no browser runs, so no page waits) the request ends only with
// the host's answer or the view's close.
void StartAnswerTimer(const CPageRequest& request, int id) {
  IViewServices* services = request.Services();
  if (!services) return;
  const int timeout = std::max(1, services->Settings().signatureConfirmTimeoutMs);
  // The task keeps the view's private part until it has run (or is dropped unrun).
  auto keep = std::make_shared<CKelRef<CCefView_Private>>(
      CKelRef<CCefView_Private>::Share(request.view));
  CefRefPtr<CefBrowser> browser = request.browser;
  CefPostDelayedTask(TID_UI, CefCreateClosureTask([keep, browser, id] {
                       RefuseUnanswered(keep->get(), browser, id);
                     }),
                     timeout);
}

// A certificate the page chose itself is used only after the host's yes: the request
// waits in the view and the host is asked; past the settings' time it is refused.
void AskHost(const CPageRequest& request, ICertificate* certificate) {
  int id = -1;
  {
    std::lock_guard<std::mutex> guard(request.view->m_lock);
    if (!request.view->m_bCloseRequested) id = request.view->m_oPendingSignatures.Add(request.args);
  }
  if (id < 0) {
    SendUnchangedSignatures(request.view, request.browser);
    return;
  }
  const CCertificateInfo info = NSCertificate::GetInfo(certificate);
  CKelSignatureConfirm* record = new CKelSignatureConfirm();
  record->put_Id(id);
  record->put_CertificateName(info.Name);
  record->put_CertificateId(NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(info.Id));
  record->put_CertificateDate(NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(info.Date));
  StartAnswerTimer(request, id);
  request.Raise(MenuEventType::ConfirmSignature, record);
}

void Sign(const CPageRequest& request) {
  const CLocalDocument document = LocalDocument(request);
  if (!IsSignableFormat(document.format)) {
    ReplyText(request, "on_editor_warning", "This feature only for docx/pptx/xlsx formats");
    return;
  }
  // A certificate the store does not hold is refused before the document is touched.
  const std::string id = request.Utf8(0);
  std::unique_ptr<ICertificate> certificate(NSCertificate::GetById(id));
  if (!certificate) {
    ReplyText(request, "on_editor_warning", "This certificate is not supported");
    return;
  }
  bool chosen;
  {
    std::lock_guard<std::mutex> guard(request.view->m_lock);
    chosen = request.view->m_oPendingSignatures.IsChosen(id);
  }
  if (chosen) SignWith(request, certificate.get());
  else AskHost(request, certificate.get());
}

// The confirmed request, signed on the UI thread unless the view closed meanwhile.
void SignConfirmed(CCefView_Private* view, CefRefPtr<CefBrowser> browser,
                   CefRefPtr<CefListValue> args) {
  CKelApplicationManager* manager;
  bool closing;
  {
    std::lock_guard<std::mutex> guard(view->m_lock);
    closing = view->m_bCloseRequested || view->m_bClosed;
    manager = view->m_pManager;
  }
  IViewServices* services = NSViewServices::Of(manager);
  if (closing || !services) {
    SendUnchangedSignatures(view, browser);
    return;
  }
  CPageRequest request;
  request.view = view;
  request.manager = manager;
  request.listener = services->GetEventListener();
  request.browser = browser;
  request.message = CPageRequest::Message("on_signature_sign");
  request.args = args;
  std::unique_ptr<ICertificate> certificate(NSCertificate::GetById(request.Utf8(0)));
  if (!certificate) {
    ReplyText(request, "on_editor_warning", "This certificate is not supported");
    return;
  }
  SignWith(request, certificate.get());
}

void Remove(const CPageRequest& request) {
  const CLocalDocument document = LocalDocument(request);
  CPackageWorkingCopy copy(request.manager, request.view->ConverterStop());
  if (!copy.Open(document.path, document.password, document.format)) return;
  const std::shared_ptr<COOXMLVerifier> verifier = ReloadSignatures(request, copy.Folder());
  verifier->RemoveSignature(request.Count() > 0 ? request.Utf8(0) : std::string());
  HandOverLock(request, document.path, &copy);
  if (copy.Close(false) == 0)
    ReplyWideText(request, "on_signature_update_signatures",
                  SignaturesToJson(verifier.get(), ManagerFonts(request.manager)));
  request.view->LockLocalFile();
}

void ViewCertificate(const CPageRequest& request) {
  const std::shared_ptr<COOXMLVerifier> verifier = CurrentSignatures(request);
  if (!verifier) return;
  int result = 0;
  CSealkit* signature = verifier->GetSignature(request.Int(0));
  ICertificate* certificate = signature ? signature->GetCertificate() : nullptr;
  if (certificate) {
    result = certificate->ShowCertificate(DialogParent(request));
    const std::string dump = result == -1 ? certificate->GetTextDump() : std::string();
    if (!dump.empty()) {
      CKelX509CertificateData* record = new CKelX509CertificateData();
      record->put_CertificateData(NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(dump));
      request.Raise(MenuEventType::ViewCertificate, record);
    }
  }
  ReplyText(request, "on_signature_viewcertificate_ret", std::to_string(result));
}

void DefaultCertificate(const CPageRequest& request) {
  ReplyText(request, "on_signature_defaultcertificate_ret",
            CertificateJson(NSCertificate::GetDefault()));
}

void SelectCertificate(const CPageRequest& request) {
  std::unique_ptr<ICertificate> certificate(NSCertificate::CreateInstance(0));
  const int chosen = certificate ? certificate->ChooseFromStore(DialogParent(request)) : -1;
  if (chosen == -1) {
    // No store dialog here: the host asks for certificate files and answers through Apply.
    request.Raise(MenuEventType::SelectCertificate);
    return;
  }
  if (chosen != 1) {
    ReplyText(request, "on_signature_selectsertificate_ret", "{}");
    return;
  }
  const CCertificateInfo info = NSCertificate::GetInfo(certificate.get());
  {
    std::lock_guard<std::mutex> guard(request.view->m_lock);
    request.view->m_oPendingSignatures.NoteChosen(info.Id);
  }
  ReplyText(request, "on_signature_selectsertificate_ret", CertificateJson(info));
}

}  // namespace

void AnswerSignatureConfirm(CCefView_Private* view, CefRefPtr<CefBrowser> browser, int id,
                            bool yes) {
  CefRefPtr<CefListValue> args;
  {
    std::lock_guard<std::mutex> guard(view->m_lock);
    args = view->m_oPendingSignatures.Take(id);
  }
  if (!args) return;
  if (!yes) {
    SendUnchangedSignatures(view, browser);
    return;
  }
  // The task keeps the view's private part until it has run (or is dropped unrun).
  auto keep = std::make_shared<CKelRef<CCefView_Private>>(CKelRef<CCefView_Private>::Share(view));
  auto task = [keep, browser, args] { SignConfirmed(keep->get(), browser, args); };
  if (CefCurrentlyOn(TID_UI) || !CefPostTask(TID_UI, CefCreateClosureTask(task))) task();
}

void DropWaitingSignatures(CCefView_Private* view, CefRefPtr<CefBrowser> browser) {
  std::vector<CefRefPtr<CefListValue>> dropped;
  {
    std::lock_guard<std::mutex> guard(view->m_lock);
    dropped = view->m_oPendingSignatures.TakeAll();
  }
  for (size_t i = 0; i < dropped.size(); ++i) SendUnchangedSignatures(view, browser);
}

const std::vector<CPageRequestRow>& SignatureRequests() {
  static const std::vector<CPageRequestRow> rows = {
      {"on_signature_sign", &Sign},
      {"on_signature_remove", &Remove},
      {"on_signature_viewcertificate", &ViewCertificate},
      {"on_signature_defaultcertificate", &DefaultCertificate},
      {"on_signature_selectsertificate", &SelectCertificate},
  };
  return rows;
}
