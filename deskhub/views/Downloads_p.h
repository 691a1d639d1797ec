// Not part of the interface: the view's own downloads (simple form: the browser layer of
// this build downloads nothing, so a started download is recorded and finished by
// CCefView_Private::OnDownloadItemEnd when its bytes are at the target).
//
// Threads: any; each function says which lock it takes or needs.
#pragma once

#include <cef/cef_process_message.h>

#include <string>

class CCefView_Private;
struct CViewDocumentWork;

namespace NSViewDownloads {

// The url cut before its first "/products/files" (letters in any case); the whole url
// without one. Portal pages name their files relative to that base.
std::wstring PortalBase(const std::wstring& url);

// The address without a leading "http://" or "https://".
std::wstring WithoutHttpScheme(const std::wstring& url);

// Where a download of the view's own goes, without asking anyone: the own-download
// path, the crypto image's path or the batch entry's target ("\\" separators); empty
// for a download the host must place. Takes the view's lock.
std::wstring DownloadTarget(CCefView_Private* view, const std::wstring& originalUrl);

// "on_download_files" with the batch's frame id and every finished entry in address
// order; resets the batch (frame -1, both maps empty). The caller holds the view's lock.
CefRefPtr<CefProcessMessage> TakeBatchResult(CViewDocumentWork& work);

}  // namespace NSViewDownloads
