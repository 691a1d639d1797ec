// Page requests of cloud portals and encrypted documents: cookies and logout, the
// crypto mode, the small encrypted text store, opening a cloud file as a local
// document, building the encrypted file and encrypted uploads. The download rows are
// in Requests_CloudCrypto_Downloads.cpp.
#include "Requests_CloudCrypto_p.h"

#include <deskhub/ApplicationManager.h>

#include "CefView_p.h"
#include "CloudCryptoUpload.h"
#include "CookieSetter.h"
#include "Downloads_p.h"
#include "TextDocxConverter.h"
#include "ViewUrl.h"
#include "ViewServices.h"
#include "ViewsRegistry.h"

#include <tessel/File.h>

namespace MenuEventType = NSEditorApi::MenuEventType;
using namespace NSEditorApi;

namespace {

// The host whose cookies the sender may see and set: any for the core's own pages
// (empty answer, true), else the host of the portal page that sent the request.
bool CookieHostOfSender(const CPageRequest& request, std::string* host) {
  host->clear();
  if (request.localSender) return true;
  if (!request.frame) return false;
  *host = NSKelCookieStore::HostOf(
      NSFile::CUtf8Converter::GetUtf8StringFromUnicode(request.frame->GetURL().ToWString()));
  return !host->empty();
}

// Whether the sender may work on the cookies of site (an address or a host).
bool MayUseCookiesOf(const CPageRequest& request, const std::string& site) {
  std::string own;
  if (!CookieHostOfSender(request, &own)) return false;
  return own.empty() || NSKelCookieStore::HostOf(site) == own;
}

void AskCookiePresent(const CPageRequest& request) {
  CefRefPtr<CCefCookieVisitor> visitor =
      new CCefCookieVisitor(std::make_unique<CPageCookieAnswers>(request.view));
  // Another portal's site is looked up as no site: the answer is "not present".
  if (MayUseCookiesOf(request, request.Utf8(0))) visitor->m_sDomain = request.Utf8(0);
  visitor->m_sCookieName = request.Utf8(1);
  VisitCookiesOnIoThread(std::move(visitor));
}

void CheckPortalLogins(const CPageRequest& request) {
  CefRefPtr<CCefCookieVisitor> visitor =
      new CCefCookieVisitor(std::make_unique<CPageCookieAnswers>(request.view));
  visitor->m_sCookieName = "kel_auth_key";
  const int count = request.Int(0);
  // Another portal's address is answered, always with an empty value.
  for (int i = 1; i <= count && static_cast<size_t>(i) < request.Count(); ++i)
    (MayUseCookiesOf(request, request.Utf8(i)) ? visitor->m_arDomains
                                               : visitor->m_arHiddenDomains)
        .push_back(request.Utf8(i));
  VisitCookiesOnIoThread(std::move(visitor));
}

void SetPageCookie(const CPageRequest& request) {
  CefRefPtr<CCefCookieSetter> setter =
      new CCefCookieSetter(std::make_unique<CPageCookieAnswers>(request.view));
  setter->m_sUrl = request.Utf8(0);
  setter->m_sDomain = request.Utf8(1);
  setter->m_sPath = request.Utf8(2);
  setter->m_sName = request.Utf8(3);
  setter->m_sValue = request.Utf8(4);
  setter->Trim();
  // A portal sets cookies of its own host only: for its address, with no domain or
  // its own host as the domain (a parent domain would reach other portals).
  std::string own;
  const bool allowed =
      CookieHostOfSender(request, &own) &&
      (own.empty() || (NSKelCookieStore::HostOf(setter->m_sUrl) == own &&
                       (setter->m_sDomain.empty() ||
                        NSKelCookieStore::HostOf(setter->m_sDomain) == own)));
  if (!allowed) setter->m_sName.clear();  // the store takes no cookie without a name
  setter->Run();
}

void LogoutOfPortal(const CPageRequest& request) {
  // A portal logs out of itself only.
  if (!MayUseCookiesOf(request, request.Utf8(0))) return;
  request.Services()->Logout(request.Text(0));
}

// While an editor is open or an upload runs, a page that waits for the answer may not
// change the mode.
bool CryptoModeBusy(IViewServices* services) {
  // Each view held in use: the host may delete one on its own thread meanwhile.
  for (const CViewUse& view : services->Views().UseAll()) {
    if (view->GetType() == cvwtEditor) return true;
    CCefView_Private* p = view.Private();
    std::lock_guard<std::mutex> guard(p->m_lock);
    if (p->m_oDocWork.upload) return true;
  }
  return false;
}

void SetCryptoMode(const CPageRequest& request) {
  const std::string password = request.Utf8(0);
  const int mode = request.Int(1);
  if (!request.Bool(2)) {
    request.Services()->SetCryptoMode(password, mode);
    return;
  }
  int64_t frame = 0;
  if (!request.FrameId(3, &frame)) return;
  // A password the key store could not keep refuses the change as a busy manager does.
  const bool refused =
      CryptoModeBusy(request.Services()) || !request.Services()->SetCryptoMode(password, mode);
  CefRefPtr<CefProcessMessage> reply = CPageRequest::Message("set_crypto_mode");
  reply->GetArgumentList()->SetInt(0, refused ? 1 : 0);
  reply->GetArgumentList()->SetString(1, std::to_string(frame));
  request.Reply(reply);
}

// Answers the page when the text store has finished. Owned by the store, which the
// view's private part owns and stops before it goes.
class CTextStoreAnswer : public CTextDocxConverterCallback {
 public:
  explicit CTextStoreAnswer(CCefView_Private* view) : m_pView(view) {}
  void OnTextDocxConverterEnd(CTextDocxConverter* converter, const std::wstring&) override {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(
        converter->IsStore() ? "set_advanced_encrypted_data" : "get_advanced_encrypted_data");
    message->GetArgumentList()->SetString(0, std::to_string(converter->GetFrame()));
    message->GetArgumentList()->SetString(1, converter->GetText());
    m_pView->SendToPage(message);
  }

 private:
  CCefView_Private* m_pView;
};

void RunTextStore(const CPageRequest& request, bool write) {
  int64_t frame = 0;
  if (!request.FrameId(0, &frame)) return;
  CCefView_Private& p = *request.view;
  CTextDocxConverter* store;
  {
    std::lock_guard<std::mutex> guard(p.m_lock);
    if (!p.m_oDocWork.textStore)
      p.m_oDocWork.textStore =
          std::make_unique<CTextDocxConverter>(std::make_unique<CTextStoreAnswer>(&p));
    store = p.m_oDocWork.textStore.get();
  }
  store->Run(frame, request.Text(1), write ? request.Text(2) : std::wstring(), write);
}

void ReadEncryptedText(const CPageRequest& request) {
  RunTextStore(request, false);
}

void WriteEncryptedText(const CPageRequest& request) {
  RunTextStore(request, true);
}

std::wstring Origin(const std::wstring& url) {
  const size_t slashes = url.find(L"//");
  if (slashes == std::wstring::npos) return url;
  return url.substr(0, url.find(L'/', slashes + 2));
}

void OpenCloudFileAsLocal(const CPageRequest& request) {
  const std::wstring name = request.Text(0);
  std::wstring address = request.Text(1);
  const CViewUse own = request.View();
  if (!own) return;
  const std::wstring base = NSViewDownloads::PortalBase(own->GetUrl());
  bool external;
  {
    std::lock_guard<std::mutex> guard(request.view->m_lock);
    external = request.view->m_bExternalCloud;
  }
  if (external) {
    const std::wstring baseOrigin = Origin(base);
    const std::wstring addressOrigin = Origin(address);
    if (!baseOrigin.empty() && baseOrigin != addressOrigin)
      address = baseOrigin + address.substr(addressOrigin.size());
  } else {
    if (address.compare(0, base.size(), base) != 0 && !NSViewUrl::IsRemoteUrl(address))
      address = base + address;
    const std::wstring addressBase = NSViewDownloads::PortalBase(address);
    if (addressBase.size() < address.size() && addressBase != base)
      address = base + address.substr(addressBase.size());
  }
  own->load(address + L"<openaslocal>" + name + L"</openaslocal>");
}

void BuildEncryptedFile(const CPageRequest& request) {
  CCefView_Private& p = *request.view;
  {
    std::lock_guard<std::mutex> guard(p.m_lock);
    p.m_oDocWork.building = true;
  }
  if (request.Count() == 0) return;
  p.StartEncryptedBuild(request.Text(0), request.Text(1));
}

void EndEncryptedBuild(const CPageRequest& request) {
  CCefView_Private& p = *request.view;
  bool saved;
  {
    std::lock_guard<std::mutex> guard(p.m_lock);
    p.m_oDocWork.building = false;
    saved = p.m_oDocWork.saveAfterBuild;
    if (saved) {
      p.m_oDocWork.saveAfterBuild = false;
      p.m_bSaveRequested = false;
    }
  }
  if (!saved)
    return request.Raise(request.Bool(0) ? MenuEventType::BuildCryptedDone
                                         : MenuEventType::BuildCryptedFailed);
  auto* record = new CKelDocumentOnSaveData();
  record->put_Id(request.ViewId());
  record->put_IsNotReplaced(false);
  request.Raise(MenuEventType::DocumentSaved, record);
}

// The view's run, or null; the steps are called without the view's lock, since the
// run's end takes it.
CCloudCryptoUpload* ActiveUpload(const CPageRequest& request) {
  std::lock_guard<std::mutex> guard(request.view->m_lock);
  return request.view->m_oDocWork.upload.get();
}

void StartCloudUpload(const CPageRequest& request) {
  int64_t frame = 0;
  if (ActiveUpload(request) || !request.FrameId(1, &frame)) return;
  std::vector<std::wstring> files;
  const int count = request.Int(2);
  for (int i = 0; i < count && static_cast<size_t>(i) + 3 < request.Count(); ++i)
    files.push_back(request.Text(i + 3));
  CCloudCryptoUpload* run;
  {
    std::lock_guard<std::mutex> guard(request.view->m_lock);
    request.view->m_oDocWork.upload = std::make_unique<CCloudCryptoUpload>(
        request.view, request.manager, request.Bool(0), frame, std::move(files));
    run = request.view->m_oDocWork.upload.get();
  }
  run->Prepare();
}

void EncryptCloudUpload(const CPageRequest& request) {
  if (CCloudCryptoUpload* run = ActiveUpload(request))
    run->Encrypt(request.Text(0), request.Text(1));
}

void SaveCloudUpload(const CPageRequest& request) {
  if (CCloudCryptoUpload* run = ActiveUpload(request)) run->Save();
}

void EndCloudUpload(const CPageRequest& request) {
  if (CCloudCryptoUpload* run = ActiveUpload(request)) run->End();
}

}  // namespace

const std::vector<CPageRequestRow>& CloudCryptoRequests() {
  static const std::vector<CPageRequestRow> rows = {
      {"is_cookie_present", AskCookiePresent},
      {"on_check_auth", CheckPortalLogins},
      {"set_cookie", SetPageCookie},
      {"on_logout", LogoutOfPortal},
      {"set_crypto_mode", SetCryptoMode},
      {"get_advanced_encrypted_data", ReadEncryptedText},
      {"set_advanced_encrypted_data", WriteEncryptedText},
      {"open_file_crypt", OpenCloudFileAsLocal},
      {"build_crypted", BuildEncryptedFile},
      {"build_crypted_end", EndEncryptedBuild},
      {"preload_crypto_image", PreloadCryptoImage},
      {"download_files", DownloadFiles},
      {"crypto_download_as", AskCryptoDownloadAs},
      {"file_get_hash", FetchFileHash},
      {"cloud_crypto_upload", StartCloudUpload},
      {"cloud_crypto_upload_pass", EncryptCloudUpload},
      {"cloud_crypto_upload_save", SaveCloudUpload},
      {"cloud_crypto_upload_end", EndCloudUpload},
  };
  return rows;
}
