// The application manager: the first object a host creates and the last it
// destroys. It carries the settings record and the core's shared state, and offers
// virtual operations that hosts override to specialise the core.
//
// Threads: the host's main thread, the browser's UI thread and some workers call
// it; each operation says where it differs. No operation throws.
#pragma once

#include <deskhub/ApplicationSettings.h>
#include <deskhub/DeskhubExport.h>

typedef struct HWND__* HWND;  // the native window handle, as the system declares it

#include <cstdint>
#include <string>
#include <vector>

class CApplicationCEF;
class CCefView;
class CCefViewEditor;
class CCefViewWidgetImpl;
struct CKelReporterData;
class CKelApplicationManager_Private;
class CKelDpiChecker;
class CUserSettings;
class IExternalMessageLoop;
namespace NSEditorApi {
class CKelCefMenuEventListener;
class CKelMenuEvent;
}  // namespace NSEditorApi
namespace NSKelCrypto {
class CKelKeychain;
}
namespace NSFonts {
class IApplicationFonts;
}

class DESKHUB_EXPORT CKelApplicationManager {
 public:
  // Builds the defaults; reads nothing from disk and starts no thread.
  CKelApplicationManager();
  virtual ~CKelApplicationManager();
  CKelApplicationManager(const CKelApplicationManager&) = delete;
  CKelApplicationManager& operator=(const CKelApplicationManager&) = delete;

  // --- hooks a host may override ---
  virtual void OnNeedCheckKeyboard();
  virtual bool IsPlatformKeyboardSupport();
  virtual int GetPlatformKeyboardLayout();
  virtual void StartSaveDialog(const std::wstring& fileName, unsigned int downloadId);
  virtual void EndSaveDialog(const std::wstring& path, unsigned int downloadId);
  // False: the core runs its own message loop on the host's main thread.
  virtual bool IsExternalEventLoop();
  virtual IExternalMessageLoop* GetExternalMessageLoop();
  virtual void ExternalMessageLoop_OnExecute(void* data);
  virtual void ExternalMessageLoop_OnTimeout();
  // A new keychain bound to this manager's key listener; the caller owns it. Null when
  // memory runs out.
  virtual NSKelCrypto::CKelKeychain* GetKeychainEngine();

  // --- the host's links ---
  void SetEventListener(NSEditorApi::CKelCefMenuEventListener* listener);
  NSEditorApi::CKelCefMenuEventListener* GetEventListener();
  // Stores the browser host and creates the recovery folder when missing.
  void SetApplication(CApplicationCEF* application);
  CApplicationCEF* GetApplication();
  void SetDebugInfoSupport(bool on);
  bool GetDebugInfoSupport();
  void InitAdditionalEditorParams(const std::wstring& params);

  // --- views (host's main thread unless stated) ---
  // A new view for the widget with the next id, registered under it. The host owns
  // the view; the core never deletes one. Null when memory runs out.
  CCefView* CreateCefView(CCefViewWidgetImpl* widget);
  CCefViewEditor* CreateCefEditor(CCefViewWidgetImpl* widget);
  // A reporter view under the id the data carries; takes over and deletes the data (null
  // when memory runs out).
  // Null, the pointer unread, when its data was freed already (the reporter was made
  // from it before, or the view that asked ended): a late or repeated call is harmless.
  CCefViewEditor* CreateCefPresentationReporter(CCefViewWidgetImpl* widget, CKelReporterData* data);
  // Id -1: every view gets a close event and the registry is emptied. Otherwise that
  // view gets a close event (discarding changes when asked) and is unregistered.
  void DestroyCefView(int id, bool discardChanges = false);
  // Borrowed pointers; null when there is none.
  CCefView* GetViewById(int id);
  CCefView* GetViewByUrl(const std::wstring& url);
  // The view that shows the recent-files entry with the id (by its address, or by its
  // local file); null when none does or no entry has the id.
  CCefView* GetViewByRecentId(int id);
  std::vector<int> GetViewsId();
  // Consumes one reference: every plain view gets the event.
  void SetEventToAllMainWindows(NSEditorApi::CKelMenuEvent* event);
  // Routes an event to its views; consumes one reference. Any thread.
  void Apply(NSEditorApi::CKelMenuEvent* event);
  void CancelDownload(unsigned int downloadId);
  // Closes every view, removes the temporary files and stops the browser host.
  void CloseApplication();
  // A view's window is gone; the last one ends the message loop.
  void OnDestroyWindow();

  // --- settings ---
  // A new object filled from "settings.xml"; the caller owns and deletes it.
  CUserSettings* GetUserSettings();

  // --- renderer start-up ---
  void SetRendererProcessVariable(const std::wstring& value);
  // key=value texts (UTF-8) that every new renderer receives; creates the work folder.
  std::vector<std::string> GetRendererStartupProperties();

  // --- local files that pages may read through the custom scheme ---
  void AddFileToLocalResolver(const std::wstring& path);
  bool IsResolveLocalFile(const std::wstring& path);

  // --- fonts ---
  // Creates the fonts cache folder, then starts the fonts check on its own thread
  // unless the fonts are ready or a check runs; with isAsync false waits (10 ms
  // steps) until the check has ended. Any thread.
  void CheckFonts(bool isAsync);
  // True once the fonts check has produced the application fonts.
  bool IsInitFonts();
  // The application fonts, kept by the manager for the rest of its life; null
  // before the check. Borrowed: callers must not release it.
  NSFonts::IApplicationFonts* GetApplicationFonts();

  // --- page services ---
  // Sends the last keyboard layout (-1 before any check) to every view. Any thread.
  void SendKeyboardAttack();
  // Starts the 100 ms timer whose ticks call OnNeedCheckKeyboard on the timer's thread;
  // CloseApplication stops it. Host's main thread.
  void StartKeyboardChecker();
  // Sends the platform's layout to every view when it changed since the last check
  // (the host's GUI thread, which owns the focus).
  void CheckKeyboard();
  // Starts the spell checker's worker over the settings' dictionary folders (host's
  // main thread, once the settings are final); StopSpellChecker ends it and drops
  // the waiting tasks.
  void StartSpellChecker();
  void StopSpellChecker();
  // Queues a page's spell-check task for the frame (any thread); the answer comes as
  // SpellCheckResult (1003) to that view, carrying the frame id. Dropped while the
  // checker is stopped.
  void SpellCheck(const int& viewId, const std::string& task, int64_t frameId);

  // --- crypto ---
  int GetCryptoMode();
  std::vector<int> GetSupportCryptoModes();
  // Stores the password of the mode (an empty one keeps the stored password), makes
  // the mode current, writes the key file and the settings and tells every page.
  void SetCryptoMode(const std::string& password, const int mode);
  // Deletes every cookie of the portal at the address; the listener then hears
  // CookiesDeleted (1014). Any thread; the cookies go on the browser's IO thread.
  void Logout(std::wstring address);

  // --- small services ---
  std::wstring GetExternalSchemeName();
  std::string GetLibraryPathVariable();
  // The empty template for a new document: kind 1 presentation, 2 spreadsheet, else text.
  std::wstring GetNewFilePath(int kind);
  // Format code for a save-as extension (exact, case-sensitive); -1 for others.
  static int GetFileFormatByExtentionForSave(const std::wstring& path);
  // Enter / leave the scripts lock (recursive); the integer is ignored.
  void LockCS(int type);
  void UnlockCS(int type);

  // --- DPI ---
  // The process-wide DPI checker (null until start-up made one).
  static CKelDpiChecker* GetDpiChecker();
  // Whether the system scales windows; decided once per process.
  static bool IsUseSystemScaling();
  // The forced scale when set; else the checker's scale of the monitor (index or
  // window), writing its dpi into the outputs; -1 without a checker or a monitor.
  double GetMonitorScaleByIndex(int index, unsigned int* dpiX, unsigned int* dpiY);
  double GetMonitorScaleByWindow(HWND window, unsigned int* dpiX, unsigned int* dpiY);
  // The user's forced scale ("force-scale"); -1 when not set.
  double GetForceScale();

 protected:
  // The next view id (a reporter's id is drawn before its view exists).
  int GenerateNextViewId();
  // A new DPI checker bound to this manager; start-up keeps it for the process.
  virtual CKelDpiChecker* InitDpiChecker();

 public:
  CKelApplicationSettings m_oSettings;
  // How pages fit the paper when printing: 2 initially (set by the page-to-host side).
  int printPageFitMode;
  // The host's print settings. Paper size in device pixels: when neither is -1 it replaces
  // the printer's sheet and printable size.
  int printPaperWidth;
  int printPaperHeight;
  // Fitting to the paper scales small pages up as well.
  bool printEnlarge;
  // A page may be turned by a quarter to fit the paper better.
  bool printRotate;
  // Pages go on the printable area instead of the whole sheet.
  bool printPrintableArea;
  // The core's own state. Core code reaches it; hosts must not.
  CKelApplicationManager_Private* m_pInternal;

  friend class CApplicationCEF;
};

// The host's editable view of "settings.xml". Keys and values are UTF-8 in the file.
class DESKHUB_EXPORT CUserSettings {
 public:
  // Bound to no manager: Get answers empty and Set changes nothing.
  CUserSettings();
  ~CUserSettings();
  CUserSettings(const CUserSettings&) = delete;
  CUserSettings& operator=(const CUserSettings&) = delete;

  // The value ("default" included), or empty when missing.
  std::wstring Get(const std::wstring& key);
  // Sets the key ("default" removes it), writes the file and reloads the manager's
  // parameters. A key that is not an XML name, or a value holding a character XML cannot
  // store (a NUL, a control other than TAB, CR and LF), is refused: nothing changes.
  void Set(const std::wstring& key, const std::wstring& value);

  class _Private;
  _Private* m_pInternal;
};
