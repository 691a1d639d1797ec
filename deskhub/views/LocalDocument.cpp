// The view's side of local documents: the load gate, the open and save conversions
// (simple forms: a start is recorded, no converter program runs in this build) and the
// formats a document can be saved to.
#include "CefView_p.h"

#include <deskhub/ApplicationManager.h>

#include "ViewServices.h"

#include "CloudCryptoUpload.h"
#include "docservices/FormatCodes.h"
#include "host/WindowUtil.h"

#include <cef/cef_process_message.h>

namespace {

bool StartsWith(const std::wstring& text, const std::wstring& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

void CCefView_Private::StartOpenConversion() {
  std::lock_guard<std::mutex> guard(m_lock);
  CViewDocumentWork& work = m_oDocWork;
  if (!m_sComparePath.empty()) {
    if (work.openSource.empty()) work.openSource = m_sLocalFilePath;
  } else {
    work.openSource = m_sLocalFilePath;
    // A new document's template: the page sees only the part below the templates folder.
    IViewServices* services = NSViewServices::Of(m_pManager);
    const std::wstring templates =
        services ? services->Settings().converterPath + L"/empty/" : std::wstring();
    if (!templates.empty() && templates.size() > 7 && StartsWith(m_sLocalFilePath, templates))
      m_sLocalFilePath.erase(0, templates.size());
  }
  ++work.openConversionRuns;
}

void CCefView_Private::CountLoadStep() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (++m_oDocWork.loadSteps != 2) return;
  }
  SendLoadEnd();
}

void CCefView_Private::SendLoadEnd() {
  std::wstring folder, path;
  bool ownFile;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    folder = m_sRecoveryFolder;
    path = m_sLocalFilePath;
    ownFile = m_bOwnFile;
  }
  const int lockState = ownFile ? GetFileLockState(path) : 0;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("onlocaldocument_loadend");
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  args->SetString(0, folder);
  args->SetString(1, path);
  args->SetBool(2, ownFile);
  args->SetString(3, std::wstring());  // no signature list without a verifier
  args->SetInt(4, lockState);
  SendToPage(message);
  // A read-only or busy file opens all the same, but its next save asks for a path.
  if (lockState != 0) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_bOwnFile = false;
  }
}

void CCefView_Private::StartSaveConversion(const std::wstring& path, int format) {
  std::lock_guard<std::mutex> guard(m_lock);
  CViewDocumentWork& work = m_oDocWork;
  CSaveConversionRequest request;
  request.path = path.empty() ? m_sLocalFilePath : path;
  request.sourceFormat = m_nLocalFileFormat;
  request.format = format == -1 ? m_nLocalFileFormat : format;
  request.sourceFile = m_sRecoveryFolder + L"/Editor.bin";
  request.password = m_sDocumentPassword;
  request.documentId = work.saveDocumentId;
  request.saveParams = work.saveParams;
  request.retina = work.retina;
  // Document id and parameters serve one save only.
  work.saveDocumentId.clear();
  work.saveParams.clear();
  work.saveConversions.push_back(request);
}

void CCefView_Private::GetSaveFormats(std::vector<int>& formats) {
  using namespace NSFormatCodes;
  int code;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    code = m_nLocalFileFormat;
  }
  const bool restricted = GetViewCryptoMode(this) != 0;
  // Codes in the second list of a row are offered only outside a crypto mode.
  auto add = [&](std::initializer_list<int> always, std::initializer_list<int> open) {
    formats.insert(formats.end(), always);
    if (!restricted) formats.insert(formats.end(), open);
  };
  if (code & GroupTextDocument) {
    add({65}, {76});
    add({67}, {79, 68, 69, 70, 73, 72});
    add({513}, {521});
  } else if (code & GroupSpreadsheet) {
    add({257}, {262});
    add({259}, {266, 260});
    add({513}, {521});
  } else if (code & GroupPresentation) {
    add({129}, {135});
    add({131}, {138});
    add({513}, {521, 1029, 1025});
  } else if (code & GroupFixedLayout) {
    formats.push_back(513);
    if (!restricted && code != 513) formats.push_back(521);
    add({65}, {76});
    add({67}, {79, 68, 69, 70, 73, 72});
  }
}

bool CCefView_Private::IsSaveFormat() {
  std::vector<int> formats;
  GetSaveFormats(formats);
  int code;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    code = m_nLocalFileFormat;
  }
  for (int format : formats)
    if (format == code) return true;
  return false;
}
