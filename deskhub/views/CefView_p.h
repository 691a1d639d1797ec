// Not part of the interface: a view's private part.
//
// Threads: the browser's UI thread, except where a member says otherwise; what converter
// and worker threads share is under m_lock.
// Lock order: the manager's system-message lock, then m_lock (see ApplicationManager_p.h);
// another view's lock is never taken with it. m_lock guards this record's data only: with it
// held nothing calls the manager, the client, the browser, the widget, the host's
// listener or a callback, and nothing waits for a thread.
#pragma once

#include <deskhub/CefView.h>
#include <deskhub/MenuEvents.h>

#include "ViewDocumentWork_p.h"

#include "RecentFileRecord.h"

#include <cef/cef_browser.h>

#include <cef/cef_client.h>

#include "print/PrintData_p.h"

#include <sealkit/OOXMLVerifier.h>

#include "docservices/FileConverterEvents.h"
#include "docservices/FileConverterFromEditor.h"
#include "docservices/FileConverterToEditor.h"
#include "docservices/SimpleConverter.h"
#include "signatures/OpenSignatureCheck_p.h"
#include "signatures/PendingSignatures_p.h"
#include "docservices/FileLocker.h"
#include "DownloadFilesAborted_p.h"
#include "Downloads_p.h"

#include <condition_variable>
#include <memory>
#include <set>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class IViewServices;

class CCefView_Private : public NSEditorApi::IMenuEventDataBase, public IKELFileConverterEvents {
 public:
  CCefView_Private(CCefView* view, CCefViewWidgetImpl* widget);

  // The close events: close requested, the widget told and forgotten, and, without
  // a browser, the manager told at once that the view's window is gone.
  void OnCloseEvent();
  // The closed step (once; true the first time): locks released, converters told to
  // stop, the recovery folder removed unless the document still needs it, a
  // reporter's parent told it ended, ViewClosed (8000) to the host.
  bool MarkClosed();
  // Whether the closed step keeps the recovery folder. m_lock held.
  bool KeepsRecoveryFolder() const;
  // Tells the manager, once, that the view's window is gone: when its browser has
  // closed, or at once for a view that has no browser and will get none.
  void NotifyWindowGone();
  // The widget is being deleted: no call reaches it from now on.
  void ForgetWidget(CCefViewWidgetImpl* widget);

  // First load: asks the framework for the view's browser in the widget's window;
  // false when the framework is not up (the view then has no browser).
  bool RequestBrowser(const std::wstring& url, bool editor);
  // Client callbacks, on the framework's UI thread. The browser's close hands the
  // closed step to the host's main thread, where the host deletes views.
  void OnBrowserCreated(CefRefPtr<CefBrowser> browser);
  void OnMainFrameLoaded();
  void OnBrowserClosed();
  CefRefPtr<CefBrowser> Browser();
  // The record of the configured provider of that name into the outputs; false for an
  // unknown name. Takes m_lock only to read the manager.
  bool FindProvider(const std::wstring& provider, std::wstring* pattern, bool* crypto);
  // Marks the view as a document of the provider of that name (the name a load found
  // in its address or pending), with the provider's record when it is configured.
  void MarkExternalCloud(const std::wstring& provider);
  // A new event from this view (its id as the sender), without touching the view.
  NSEditorApi::CKelCefMenuEvent* NewEvent(int type) const;
  // Zooms the page for the scale of its monitor while zoom tracking is on and the
  // system does not scale (ViewDisplay.cpp); any thread, runs on the UI thread.
  void UpdateZoom();

  // Written on the host's main thread; the view's destructor clears both under m_lock,
  // and code off that thread reads them under m_lock.
  CCefView* m_pView;
  const int m_nViewId;  // the view's id, for work that may outlive the view
  CKelApplicationManager* m_pManager = nullptr;
  // The manager that counts the view's window, kept past the view's deletion for the
  // browser's close; reached only through its registered services (none once it is gone).
  CKelApplicationManager* m_pWindowOwner = nullptr;
  bool m_bWindowGoneTold = false;  // under m_lock

  // Uses of the view by threads that found it in the registry (ViewUse.h). EnterUse
  // answers the view, or null once it is being deleted; EndUses, first in the view's
  // destruction, takes it out of the registry, stops new uses and waits until only the
  // calling thread's own remain. Each takes m_lock.
  CCefView* EnterUse(std::thread::id thread);
  void LeaveUse(std::thread::id thread);
  void EndUses();

  // Guards the flags and addresses below: Apply also runs on the core's workers.
  std::mutex m_lock;
  bool m_bViewLeaving = false;             // the view is being deleted: no new use
  std::vector<std::thread::id> m_arUsers;  // one entry per use under way
  std::condition_variable m_oUsesEnded;
  CCefViewWidgetImpl* m_pWidget;        // called back; forgotten when the view closes
  CCefViewWidgetImpl* m_pLinkedWidget;  // whose back pointer names this view, until either goes
  std::wstring m_sUrl;          // normalised, with the desktop parameter
  std::wstring m_sOriginalUrl;  // as requested, scheme and list forms resolved
  std::wstring m_sUrlAsLocal;   // the open-as-local address
  std::wstring m_sParentUrl;    // the portal page that opened the view
  std::wstring m_sComparePath;
  bool m_bCompareIsUrl = false;
  bool m_bBrowserRequested = false;
  bool m_bCloseRequested = false;
  bool m_bClosed = false;
  bool m_bModified = false;
  bool m_bPresentationReporter = false;
  int m_nReporterParentId = -1;
  bool m_bOwnCloud = false;
  bool m_bFirstNavigation = true;  // the portal-login rule's: its first navigation
  bool m_bLoadedPending = true;     // the widget has not yet heard OnLoaded
  double m_dDeviceScale = 1.0;   // -1 asks for a new reading
  bool m_bZoomTracking = false;  // set by the first page load
  bool m_bClosing = false;       // the browser is closing: the widget is not used
  bool m_bRendererCrashed = false;
  bool m_bLoadErrorShown = false;
  // The portal login of an own-cloud view: the portal's host (with port) and the
  // other hosts the login passed through, in name order.
  std::wstring m_sPortalAddress;
  std::set<std::wstring> m_setLoginHosts;
  std::wstring m_sExternalCloudPattern;  // the provider's editor-page pattern
  // --- the page's document: shared by the page requests and Apply ---
  int m_nPageEditorType = 0;            // as the page reported it ("EditorType")
  std::wstring m_sLocalFilePath;        // the local file shown; empty for portal documents
  std::wstring m_sRecoveryFolder;       // empty without one
  int m_nLocalFileFormat = 0;           // format code of the local file, 0 when none
  bool m_bOwnFile = true;               // cleared for new and recovered documents
  std::wstring m_sDocumentPassword;
  bool m_bModifiedReported = false;     // the page has reported its modified state
  bool m_bSaveRequested = false;        // the host asked for the save in progress
  // The page's file-name dialog waiting for the host: its request text (UTF-8, the asking
  // frame's, echoed back with the answer; empty when none waits) and kind. One at a time:
  // another frame's or kind's request meanwhile is answered as cancelled at once.
  enum class PageDialog { Any, Open, Save };
  std::string m_sPendingDialogRequest;
  PageDialog m_ePendingDialog = PageDialog::Any;
  bool m_bExternalCloud = false;        // the view belongs to an external cloud provider
  bool m_bProviderCryptoSupport = false;
  int m_nReporterId = -1;               // the id given to this view's reporter
  bool m_bDiscardRecovery = false;      // the recovery folder goes when the view closes
  // --- printing and signatures: the host's print events and the signature requests ---
  CPrintData m_oPrintData;       // the pages a page sent; one print job at a time
  std::string m_sPrintOptions;   // the page's print options (UTF-8), empty when none
  // The document's signatures, or null. Under m_lock: the open thread replaces it while
  // pages' requests read it; a reader keeps its own reference.
  std::shared_ptr<COOXMLVerifier> m_pSignatureVerifier;
  // Signings waiting for the host's yes, and the certificate its chooser returned.
  // Under m_lock; emptied when the view closes.
  CPendingSignatures m_oPendingSignatures;
  // --- local documents, downloads and cloud crypto ---
  CViewDocumentWork m_oDocWork;  // guarded by m_lock
  // The private part of a view (null for null); for core code outside the view.
  static CCefView_Private* Of(CCefView* view) { return view ? view->m_pInternal.get() : nullptr; }
  // Local documents (UI thread unless stated; each takes m_lock itself). Every
  // conversion started is also recorded in m_oDocWork.
  void StartOpenConversion();
  void CountLoadStep();  // the page started, or the open conversion ended
  // The page's editor API exists (false, UI thread) or the open conversion has a
  // native-viewer document ready (true, its thread): the second of the two opens the
  // document in the page's native viewer.
  void CountNativeViewerStep(bool fromConversion);
  void SendLoadEnd();
  void StartSaveConversion(const std::wstring& path, int format);  // format -1 keeps it
  // The encrypted download-as the host placed at path (the pending format and
  // parameters); it ends with "crypto_download_as_end".
  void StartDownloadAs(const std::wstring& path);
  // "build_crypted": the page's encrypted binary into the local file, with the password.
  void StartEncryptedBuild(const std::wstring& password, const std::wstring& documentId);
  static constexpr const wchar_t* kEncryptedBuildSource = L"EditorCrypted.bin";
  // The save the page asked for ends not made: the host hears it was not replaced (when
  // it listens), the page gets the save's end as not saved.
  void EndSaveNotMade();
  void GetSaveFormats(std::vector<int>& formats);
  bool IsSaveFormat();
  // Downloads (Downloads.cpp). StartViewDownload hands the address to the browser, whose
  // download handler (the view's client) asks OnBeforeDownload: a file the view's own
  // work expects goes to its place at once; any other waits for the host's save dialog
  // (7001) and ContinueDownload with its answer (an empty path gives it up). Its updates
  // come through OnBrowserDownloadUpdated on the browser's UI thread, and through
  // OnDownloadUpdated when the watcher gives one up.
  bool StartViewDownload(const std::wstring& url);
  // Gives url up unless it shows life within the stall timeout; nothing once closing.
  void WatchDownload(const std::wstring& url);
  void OnBeforeDownload(CefRefPtr<CefDownloadItem> item, const std::wstring& suggestedName,
                        CefRefPtr<CefBeforeDownloadCallback> callback);
  void OnBrowserDownloadUpdated(CefRefPtr<CefDownloadItem> item,
                                CefRefPtr<CefDownloadItemCallback> callback);
  void ContinueDownload(unsigned int id, const std::wstring& chosen);
  // callback: how a running download is cancelled (null for the watcher's).
  void OnDownloadUpdated(const CDownloadItem& item, CefRefPtr<CefDownloadItemCallback> callback);
  // Cancels every download and forgets what pages wait for; never with m_lock held.
  void StopDownloads();
  // Download `id` of the view's own ended (complete or failed): the requests it served
  // are answered (id 0: one that never began, serving every request of its address that
  // no download claimed). Then the file-hash step of "file_get_hash" on the host's UI
  // thread answers every ended hash, each with its own request's echo.
  void OnDownloadItemEnd(unsigned int id, const std::wstring& originalUrl, bool complete,
                         bool canceled);
  void RunFileHashStep();
  // Sends to the renderer of the view's browser; false without one.
  bool SendToPage(CefRefPtr<CefProcessMessage> message);
  // Raises type to the host's listener with the view as sender; the event takes over
  // the caller's reference of record, which is released when there is no listener.
  void RaiseToHost(int type, NSEditorApi::IMenuEventDataBase* record);
  // The view's id while the view is there, else -1; never with m_lock held. Work on other
  // threads reads it here rather than through a view the host may be deleting.
  int LiveViewId();
  // The view's wrapper type (CefViewWrapperType), asked while it is held in use; -1 once
  // the view is going.
  int LiveViewType();
  // The same towards a given listener with the sender's id (null listener or id -1: the
  // record is released).
  static void Raise(NSEditorApi::CKelCefMenuEventListener* listener, int senderId, int type,
                    NSEditorApi::IMenuEventDataBase* record);

  // --- page life-cycle requests ---
  bool m_bOnlyPassCryptoFlag = false;  // bit 0 of the init flags the page was sent
  std::wstring m_sEditorsVersion;      // as the page reported it
  int m_nEditorsVersion = 0;
  std::string m_sReporterCryptoInfo;  // a reporter's crypto details (UTF-8), empty when none
  std::wstring m_sExternalCloudId;    // the provider of an external-cloud view
  std::wstring m_sPendingExternalCloud;  // the provider the next load marks (a recent entry's)
  CRecentFileRecord m_oCloudRecent;   // the portal document's recent-files entry
  // System messages waiting for the start page's answer (the main view's only).
  struct CSystemMessage {
    int senderId = -1;
    std::string text;
    std::string message;
  };
  std::deque<CSystemMessage> m_arSystemMessages;

  CefRefPtr<CefClient> m_pClient;    // null until the first load asked for a browser
  CefRefPtr<CefBrowser> m_pBrowser;  // null until it exists and after it closed

  // --- opening documents (OpenDocuments.cpp) and their conversions (LocalDocument.cpp) ---
  std::wstring m_sAsLocalDocumentUrl;   // the document of an open-as-local address
  std::wstring m_sAsLocalDocumentName;  // its name ("Document" when the address has none)
  int m_nAsLocalFormKind = 0;           // 86 "docxf", 85 "oform", else 0
  bool m_bEncryptedDocument = false;    // a fetched encrypted cloud document
  std::wstring m_sNewDocumentName;      // the name CreateLocalFile gave, as a base name
  std::string m_sReporterVersion;       // a reporter's parent editors version (UTF-8)
  int m_nOpenResult = 0;                // the last open conversion's code
  int m_nSaveSourceFormat = -1;         // the document's format while a save runs
  // Converter callbacks (their threads). Nothing happens once the view is closing.
  void OnConvertToEditorEnd(int& error) override;
  void OnConvertFromEditorEnd(int& error, const std::wstring& password) override;
  void OnSaveEnd(int code, const std::wstring& password);
  // "onlocaldocument_additionalparams" for the file: the converter needs options.
  void SendOptionsRequest(int code, const std::wstring& path);
  // Locks the own local file when it exists (UI or converter thread).
  void LockLocalFile();
  // The view's own download of an open-as-local document is there: open it (host's UI
  // thread). Nothing for other downloads.
  void OpenFetchedDocument();
  // Stops both converters, waiting for running conversions; never with m_lock held.
  void StopConversions();
  // For a converter the view's own request runs: ends it once the close has begun, so
  // that a stuck converter cannot hold the close. Valid while this part lives.
  NSConverterRun::StopAsked ConverterStop();
  // Locks (creating it) "rec.lock" of the recovery folder for as long as the view lives,
  // so that no other instance takes the folder for a leftover.
  void LockRecoveryFolder();
  // The locks: the open local file's, one handed to a running save, the folder's.
  std::unique_ptr<CFileLocker> m_pDocumentLock;
  std::unique_ptr<CFileLocker> m_pLockInSave;
  std::unique_ptr<CFileLocker> m_pRecoveryLock;
  // Last, so that they stop before the state their threads use goes away.
  CSignatureCheckingConverter m_oOpenConverter;
  CKELFileConverterFromEditor m_oSaveConverter;
  CSimpleConverter m_oDownloadAsConverter;
  // Made with the first download and read under m_lock; taken and stopped by
  // StopDownloads. Shared: a download callback holding it keeps it alive.
  std::shared_ptr<CDownloadFilesAborted> m_pWatcher;

 private:
  // False when no thread could be made for the save (m_lock held; see LocalDocument.cpp).
  bool RunSaveConversion(const CSaveConversionRequest& request, const CConverterSettings& settings);
  void ReportSaveNotStarted(const std::wstring& password);
  CConverterSettings ConverterSettingsOf(IViewServices* services);
  void OnDownloadAborted(const std::wstring& url);
  std::shared_ptr<CDownloadFilesAborted> Watcher();
  bool CloseBegun();  // takes m_lock
  void RaiseDownloadUpdate(NSEditorApi::CKelDownloadFileInfo* record);
  // The event of type with record (the event takes the caller's reference) to the
  // manager's Apply, which asks the host or answers itself.
  void ToManager(int type, NSEditorApi::IMenuEventDataBase* record);
};
