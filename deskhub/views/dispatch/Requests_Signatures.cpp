// Page requests for signatures and certificates: sign the open local document,
// remove signatures, show a signature's certificate, and name a default or a chosen
// certificate. Every row counts as handled.
#include "PageRequest_p.h"

#include <deskhub/CefView.h>

#include "CefView_p.h"
#include "signatures/PackageWorkingCopy_p.h"
#include "signatures/SignatureTexts_p.h"

#include "docservices/FileLocker.h"

#include <sealkit/Certificate.h>
#include <sealkit/OOXMLSigner.h>
#include <sealkit/OOXMLVerifier.h>

#include <tessel/File.h>

#include <memory>
#include <string>

using namespace NSEditorApi;

namespace {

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
  CCefView* view = request.View();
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

void Sign(const CPageRequest& request) {
  const CLocalDocument document = LocalDocument(request);
  if (!IsSignableFormat(document.format)) {
    ReplyText(request, "on_editor_warning", "This feature only for docx/pptx/xlsx formats");
    return;
  }
  // A certificate the store does not hold is refused before the document is touched.
  std::unique_ptr<ICertificate> certificate(NSCertificate::GetById(request.Utf8(0)));
  if (!certificate) {
    ReplyText(request, "on_editor_warning", "This certificate is not supported");
    return;
  }
  CPackageWorkingCopy copy(request.manager);
  if (!copy.Open(document.path, document.password, document.format)) return;

  int result = 0;
  {
    COOXMLSigner signer(copy.Folder(), certificate.get());
    signer.SetGuid(request.Text(1));
    signer.SetImageValid(request.Text(2));
    signer.SetImageInvalid(request.Text(3));
    result = signer.Sign();
  }
  const std::wstring list = SignaturesToJson(ReloadSignatures(request, copy.Folder()).get());
  if (result == 0) HandOverLock(request, document.path, &copy);
  const int closed = copy.Close(result != 0);
  if (result != 0) {
    ReplyText(request, "on_editor_warning", "This certificate is not supported");
  } else if (closed == 0) {
    ReplyWideText(request, "on_signature_update_signatures", list);
  }
  request.view->LockLocalFile();
}

void Remove(const CPageRequest& request) {
  const CLocalDocument document = LocalDocument(request);
  CPackageWorkingCopy copy(request.manager);
  if (!copy.Open(document.path, document.password, document.format)) return;
  const std::shared_ptr<COOXMLVerifier> verifier = ReloadSignatures(request, copy.Folder());
  verifier->RemoveSignature(request.Count() > 0 ? request.Utf8(0) : std::string());
  HandOverLock(request, document.path, &copy);
  if (copy.Close(false) == 0)
    ReplyWideText(request, "on_signature_update_signatures", SignaturesToJson(verifier.get()));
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
  ReplyText(request, "on_signature_selectsertificate_ret",
            chosen == 1 ? CertificateJson(NSCertificate::GetInfo(certificate.get())) : "{}");
}

}  // namespace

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
