// Views: the core's object for one browser showing one page (an editor, the start
// page, a portal page or a presentation reporter), and the host widget it lives in.
//
// Ownership: the host asks the manager for a view per widget and owns the returned
// object; the core never deletes a view. The widget belongs to the host too; the
// view forgets it once it starts closing or the host says it destroyed it.
//
// Threads: the host's UI thread, except Apply, which the core's workers also call.
// No operation throws.
#pragma once

#include <deskhub/DeskhubExport.h>
#include <deskhub/KelRef.h>

#include <string>

typedef struct HWND__* HWND;  // the native window handle, as the system declares it

class CCefView;
class CCefView_Private;
class CKelApplicationManager;
namespace NSEditorApi {
class CKelMenuEvent;
class CKelCefMenuEvent;
}  // namespace NSEditorApi

// The host's widget for one view. The core reads the handle and the size, and
// calls the four operations on the host's UI thread.
class CCefViewWidgetImpl {
 public:
  HWND cef_handle = nullptr;
  void* cef_reserved1 = nullptr;  // the core never reads these two
  void* cef_reserved2 = nullptr;
  int cef_width = 0;  // device pixels
  int cef_height = 0;
  // Set by the host, or by the view made for this widget when the host has not. Cleared
  // when that view is deleted.
  CCefView* m_pCefView = nullptr;

  // Resize the browser window to the widget (first step of every move or resize).
  virtual void UpdateSize() = 0;
  // The view's browser has been requested.
  virtual void AfterCreate() = 0;
  // The view's first navigation happened.
  virtual void OnLoaded() = 0;
  // The view is closing; the core will not use the widget again.
  virtual void OnRelease() = 0;

 protected:
  // The host deletes its widgets as their own type, on its main thread; a widget that goes
  // before its view tells the view, which then calls it no more.
  DESKHUB_EXPORT ~CCefViewWidgetImpl();
};

// What the page gives for a presentation reporter view. Plain data, the manager's: it
// stays valid until the host makes the reporter from it (CreateCefPresentationReporter
// takes it over) or the view that asked ends.
struct DESKHUB_EXPORT CKelReporterData {
  CKelReporterData();
  CKelReporterData(const CKelReporterData& other);
  CKelReporterData& operator=(const CKelReporterData& other) = default;
  ~CKelReporterData();
  // True while a record lives at that address (any thread; the address is not read), so a
  // pointer handed back after its record was freed is told apart from a live one.
  static bool IsLive(const CKelReporterData* data);

  int ReporterId = -1;
  int ParentId = -1;
  std::wstring Url;
  std::wstring LocalRecoverFolder;  // empty when the document has none
  std::string Version;              // UTF-8
  std::string CryptoInfo;           // UTF-8 JSON, empty when not given
};

enum CefViewWrapperType { cvwtSimple = 0, cvwtEditor = 1 };

enum KelEditorType { etDocument = 0, etPresentation = 1, etSpreadsheet = 2, etUndefined = 255 };

class DESKHUB_EXPORT CCefView {
 public:
  CCefView(CCefViewWidgetImpl* widget, int id);
  // Runs the closing steps first when the browser has not closed yet.
  virtual ~CCefView();
  CCefView(const CCefView&) = delete;
  CCefView& operator=(const CCefView&) = delete;

  // Opens a url: resolves the external-scheme and list forms, adds the desktop
  // parameter, and on the first load creates the view's browser in the widget.
  void load(const std::wstring& url);
  void reload();
  void moveEvent();
  void resizeEvent();
  void focus(bool value = true);
  bool isDoubleResizeEvent();

  // Consumes one reference of the event (a PrintPageCheck event comes back with
  // the caller's reference intact). Null events are ignored.
  void Apply(NSEditorApi::CKelMenuEvent* event);
  NSEditorApi::CKelMenuEvent* ApplySync(NSEditorApi::CKelMenuEvent* event);
  // A new event of the type, count 1, with this view as sender; the caller owns it.
  NSEditorApi::CKelCefMenuEvent* CreateCefEvent(int type);

  int GetId();
  CefViewWrapperType GetType();
  CKelApplicationManager* GetAppManager();
  void SetAppManager(CKelApplicationManager* manager);
  // Null once the view is closing.
  CCefViewWidgetImpl* GetWidgetImpl();
  // The host destroyed the widget: forget it.
  void OnDestroyWidgetImpl();

  std::wstring GetUrl();
  std::wstring GetOriginalUrl();
  std::wstring GetUrlAsLocal();
  bool GetModified();
  void SetModified(bool value);
  double GetDeviceScale();
  // 1 when the collected print page is wider than high, else 0 (also for an index
  // outside the pages).
  int GetPrintPageOrientation(int index);
  // "kel" and "vantor" mark an own-cloud document; another name marks the view as
  // that provider's when the manager knows the provider.
  void SetExternalCloud(const std::wstring& provider);
  bool IsDestroy();
  bool IsPresentationReporter();
  // Marks the view as the reporter of the data's parent view and loads its page.
  void LoadReporter(CKelReporterData* data);
  // Starts a download of the view's own (its target is already known to the view);
  // false without a browser.
  bool StartDownload(const std::wstring& url);

 protected:
  int m_nId;
  CefViewWrapperType m_eWrapperType;
  NSEditorApi::CKelRef<CCefView_Private> m_pInternal;

  friend class CCefView_Private;
};

class DESKHUB_EXPORT CCefViewEditor : public CCefView {
 public:
  CCefViewEditor(CCefViewWidgetImpl* widget, int id);
  ~CCefViewEditor() override;

  KelEditorType GetEditorType();
  void SetEditorType(KelEditorType type);
  // True while an encrypted file of the document is being built or a save runs.
  bool IsBuilding();
  // An encrypted document whose page still runs is asked to build its file
  // ("is_need_build_crypted_file"): true; otherwise false.
  bool CheckCloudCryptoNeedBuild();

  // --- opening documents (host's UI thread) ---
  // Each gives the view a recovery folder, starts the open conversion into it and
  // loads the editor page; the page hears "onlocaldocument_loadend" once both the
  // page and the conversion are ready. Failures of the conversion reach the page,
  // not the caller.
  //
  // A new document from the manager's template: type 0 text, 1 presentation,
  // 2 spreadsheet, 3 form template, other values 0; a non-empty name titles it.
  void CreateLocalFile(const int& type, const std::wstring& name = std::wstring());
  // Opens a local file in the format (0: detect nothing, the converter decides);
  // non-empty params replace the manager's extra page parameters. An empty path on
  // a view loaded with an open-as-local address fetches that document first.
  void OpenLocalFile(const std::wstring& path, const int& format,
                     const std::wstring& params = std::wstring());
  // False when no entry has the id, or its file's format is not recognised.
  bool OpenRecentFile(const int& id);
  // False when no entry has the id; the entry leaves the list, its folder stays.
  bool OpenRecoverFile(const int& id);
  // A copy of another view's document for comparison; false without that view.
  bool OpenCopyAsRecoverFile(const int& sourceViewId);
  // The presentation of the folder (a path or a "file:///" address) for a reporter
  // whose page LoadReporter loads. True unless memory runs out.
  bool OpenReporter(const std::wstring& recoveryFolder);
  // The document's own file ('/' separators), empty for new and recovered documents.
  std::wstring GetLocalFilePath();
  // The document's recovery folder, empty without one.
  std::wstring GetRecoveryDir();

  // The format code of a file, from its extension when it is empty, else from its
  // content; 0 for files that cannot be read or are not recognised.
  static int GetFileFormat(const std::wstring& path);

 private:
  KelEditorType m_eType = etUndefined;
};
