// The events and data records through which the editors core and its host talk.
// Hosts compile against this header; every type is inline, so both sides share one
// definition.
//
// Ownership: every event and record is reference counted and starts at 1, owned by
// its creator. Attaching a record to an event moves that reference into the event,
// whose destructor releases it. The listener receives one reference of each event it
// is given; every Apply consumes one, except that a view's Apply hands a
// PrintPageCheck event back with the caller's reference intact.
//
// Threads: counts are atomic, because the core's worker threads (spell check,
// keyboard timer, converters) hand events to Apply while the host may hold another
// reference. The fields themselves are not guarded: one thread writes a record at a
// time.
#pragma once

#include <deskhub/KelRef.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class CKelReporterData;

namespace NSEditorApi {

class IMenuEventDataBase {
 public:
  IMenuEventDataBase() = default;
  virtual ~IMenuEventDataBase() = default;
  IMenuEventDataBase(const IMenuEventDataBase&) = delete;
  IMenuEventDataBase& operator=(const IMenuEventDataBase&) = delete;

  // Adds one reference; answers the new count.
  virtual int AddRef() { return ++m_lRef; }
  // Drops one reference and destroys the object at 0; answers the new count.
  virtual int Release() {
    const int count = --m_lRef;
    if (count == 0) delete this;
    return count;
  }

 private:
  std::atomic<int> m_lRef{1};
};

// A host's printer context, handed to the view through CKelPrintPage. The view draws each
// page either on the context's own renderer or, when it has none or its checker refuses
// the page, into a raster it hands over with BitBlt. Sizes and places are device pixels.
// Threads: the thread that delivers the print events to the view. Owner: the host (counted).
class CKelPrinterContextBase : public IMenuEventDataBase {
 public:
  // The device's resolution in dots per inch.
  virtual void GetLogicalDPI(int* dpiX, int* dpiY) = 0;
  // The printable area's left and top offsets on the sheet, and the sheet's size.
  virtual void GetPhysicalRect(int* left, int* top, int* width, int* height) = 0;
  virtual void GetPrintAreaSize(int* width, int* height) = 0;
  // Draws the source rectangle of `pixels` (32-bit blue-green-red-alpha rows, top first,
  // 4 x sourceWidth bytes a row; valid only during the call) into the target rectangle,
  // turned by `angle` radians about the target's centre.
  virtual void BitBlt(unsigned char* pixels, const int& sourceX, const int& sourceY,
                      const int& sourceWidth, const int& sourceHeight, const double& x,
                      const double& y, const double& width, const double& height,
                      const double& angle) = 0;
  // A new IRenderer drawing on the context (the caller releases it), or null.
  virtual void* GetNativeRenderer() = 0;
  // A new IMetafileToRenderter that throws an int while a page is played into it when
  // the page holds what the native renderer cannot draw (the caller deletes it), or null.
  virtual void* GetNativeRendererUnsupportChecker() = 0;
  virtual void NewPage() = 0;
  virtual void InitRenderer(void* renderer, void* fontManager) = 0;
  // Prepares the native renderer for a page placed as BitBlt's rectangles say.
  virtual void PrepareBitBlt(void* renderer, const int& sourceX, const int& sourceY,
                             const int& sourceWidth, const int& sourceHeight, const double& x,
                             const double& y, const double& width, const double& height,
                             const double& angle) = 0;
  virtual void SetPageOrientation(int orientation) = 0;
  virtual void SaveState() = 0;
  virtual void RestoreState() = 0;
};

namespace MenuEventType {
constexpr int OpenInNewTab = 1001;
constexpr int TabEditorType = 1002;
constexpr int SpellCheckResult = 1003;
constexpr int KeyboardLayout = 1004;
constexpr int ControlId = 1005;
constexpr int SyncCommandEnd = 1006;
constexpr int QueryModified = 1007;
constexpr int CloseView = 1008;
constexpr int DownloadUpdate = 1009;
constexpr int DocumentModified = 1012;
constexpr int DocumentName = 1013;
constexpr int CookiesDeleted = 1014;
constexpr int OpenExternalLink = 1015;
constexpr int CloseViewDiscardChanges = 1016;
constexpr int CheckKeyboard = 1017;
constexpr int ViewUnmodified = 2001;
constexpr int ViewModified = 2002;
constexpr int Save = 3001;
constexpr int DocumentSaved = 3002;
constexpr int KeyDown = 3100;
constexpr int FullscreenEnter = 3101;
constexpr int FullscreenLeave = 3102;
constexpr int JsMessage = 4001;
constexpr int PrintStart = 5001;
constexpr int PrintProgress = 5002;
constexpr int PrintEnd = 5003;
constexpr int Print = 5011;
constexpr int PrintPage = 5012;
constexpr int PrintCleanup = 5013;
constexpr int PrintPageCheck = 5014;
constexpr int ExecCommand = 5015;
constexpr int NativeMessage = 5016;
constexpr int EditorNativeMessage = 5017;
constexpr int LoadScript = 6001;
constexpr int SaveDialog = 7001;
constexpr int OpenLocalFile = 7002;
constexpr int RecentsList = 7003;
constexpr int OpenRecent = 7004;
constexpr int RecoversList = 7005;
constexpr int OpenRecover = 7006;
constexpr int NewLocalFile = 7007;
constexpr int SaveLocalFile = 7008;
constexpr int SaveLocalFileResult = 7009;
constexpr int AddImage = 7010;
constexpr int OpenFiles = 7011;
constexpr int PluginsChanged = 7013;
constexpr int OpenFileDialog = 7015;
constexpr int SaveQuestion = 7016;
constexpr int ToReporter = 7017;
constexpr int FromReporter = 7018;
constexpr int StartReporter = 7019;
constexpr int EndReporter = 7020;
constexpr int SsoToken = 7030;
constexpr int UIThreadMessage = 7031;
constexpr int PageLoaded = 7033;
constexpr int SelectCertificate = 7034;
constexpr int ReleaseData = 7035;
constexpr int FileDialogResult = 7036;
constexpr int RendererCrashed = 7051;
constexpr int ViewClosed = 8000;
constexpr int BuildCryptedFile = 8001;
constexpr int BuildCryptedDone = 8002;
constexpr int BuildCryptedFailed = 8003;
constexpr int CallInAllFrames = 8004;
constexpr int SetCryptoPasswords = 8005;
constexpr int ExportCryptoData = 8006;
constexpr int SystemPlugins = 8007;
constexpr int SendByMail = 8008;
constexpr int MediaStart = 8009;
constexpr int MediaEnd = 8010;
constexpr int UpdateApp = 8012;
constexpr int ViewCertificate = 9001;
// To host with a CKelSignatureConfirm: a page asks to sign with a certificate the host's
// chooser did not return. The host answers with the same type and record (the id, and
// put_Answer) through CCefView::Apply (or the manager's Apply, routed by the event's sender
// id); only a yes signs. Without an answer within the settings' signatureConfirmTimeoutMs
// (60 seconds by default) the signing is refused: the page gets "on_editor_warning" and its
// unchanged signature list, and a later answer does nothing. panebridge's QCefView answers
// it by asking its user (QCefView::OnSignatureConfirm).
constexpr int ConfirmSignature = 9002;
}  // namespace MenuEventType

// An event: a type number and an optional record, of which it owns one reference.
class CKelMenuEvent : public IMenuEventDataBase {
 public:
  explicit CKelMenuEvent(int type = -1) : m_nType(type) {}

  int GetType() const { return m_nType; }
  void SetType(int type) { m_nType = type; }
  IMenuEventDataBase* GetData() const { return m_pData.get(); }
  // Takes over the caller's reference of the record; a record held before is released
  // (also when it is the same record: the event keeps exactly one reference of it).
  void SetData(IMenuEventDataBase* data) { m_pData.Reset(data); }

 private:
  int m_nType;
  CKelRef<IMenuEventDataBase> m_pData;
};

// An event for the host: also names the view that raised it (-1: none).
class CKelCefMenuEvent : public CKelMenuEvent {
 public:
  explicit CKelCefMenuEvent(int type = -1) : CKelMenuEvent(type) {}

  int GetSenderId() const { return m_nSenderId; }
  void SetSenderId(int id) { m_nSenderId = id; }

 private:
  int m_nSenderId = -1;
};

// The host's listener. OnEvent receives one reference of the event; the core never
// deletes the listener.
class CKelCefMenuEventListener {
 public:
  virtual void OnEvent(CKelCefMenuEvent* event) = 0;
  virtual ~CKelCefMenuEventListener() = default;
};

// --- data records: fields in their fixed order, each with a getter and a setter ---

class CKelCreateTab : public IMenuEventDataBase {
 public:
  const std::wstring& get_Url() const { return m_Url; }
  void put_Url(const std::wstring& value) { m_Url = value; }
  bool get_Active() const { return m_Active; }
  void put_Active(bool value) { m_Active = value; }
  int get_IdEqual() const { return m_IdEqual; }
  void put_IdEqual(int value) { m_IdEqual = value; }

 private:
  std::wstring m_Url;
  bool m_Active = true;
  int m_IdEqual = -1;
};

class CKelTabEditorType : public IMenuEventDataBase {
 public:
  int get_Id() const { return m_Id; }
  void put_Id(int value) { m_Id = value; }
  int get_Type() const { return m_Type; }
  void put_Type(int value) { m_Type = value; }

 private:
  int m_Id = -1;
  int m_Type = 0;
};

class CKelSpellCheckType : public IMenuEventDataBase {
 public:
  const std::string& get_Result() const { return m_Result; }
  void put_Result(const std::string& value) { m_Result = value; }
  int get_EditorId() const { return m_EditorId; }
  void put_EditorId(int value) { m_EditorId = value; }
  int64_t get_FrameId() const { return m_FrameId; }
  void put_FrameId(int64_t value) { m_FrameId = value; }

 private:
  std::string m_Result;
  int m_EditorId = -1;
  int64_t m_FrameId = 0;
};

class CKelKeyboardLayout : public IMenuEventDataBase {
 public:
  int get_Layout() const { return m_Layout; }
  void put_Layout(int value) { m_Layout = value; }

 private:
  int m_Layout = 0;
};

class CKelDownloadFileInfo : public IMenuEventDataBase {
 public:
  const std::wstring& get_Url() const { return m_Url; }
  void put_Url(const std::wstring& value) { m_Url = value; }
  const std::wstring& get_FilePath() const { return m_FilePath; }
  void put_FilePath(const std::wstring& value) { m_FilePath = value; }
  int get_Id() const { return m_Id; }
  void put_Id(int value) { m_Id = value; }
  double get_Speed() const { return m_Speed; }
  void put_Speed(double value) { m_Speed = value; }
  int get_Percent() const { return m_Percent; }
  void put_Percent(int value) { m_Percent = value; }
  bool get_IsComplete() const { return m_IsComplete; }
  void put_IsComplete(bool value) { m_IsComplete = value; }
  bool get_IsCanceled() const { return m_IsCanceled; }
  void put_IsCanceled(bool value) { m_IsCanceled = value; }
  unsigned int get_IdDownload() const { return m_IdDownload; }
  void put_IdDownload(unsigned int value) { m_IdDownload = value; }

 private:
  std::wstring m_Url;
  std::wstring m_FilePath;
  int m_Id = -1;
  double m_Speed = 0;
  int m_Percent = 0;
  bool m_IsComplete = false;
  bool m_IsCanceled = false;
  unsigned int m_IdDownload = 0;
};

class CKelDocumentModifyChanged : public IMenuEventDataBase {
 public:
  int get_Id() const { return m_Id; }
  void put_Id(int value) { m_Id = value; }
  bool get_Changed() const { return m_Changed; }
  void put_Changed(bool value) { m_Changed = value; }

 private:
  int m_Id = -1;
  bool m_Changed = false;
};

class CKelDocumentName : public IMenuEventDataBase {
 public:
  const std::wstring& get_Name() const { return m_Name; }
  void put_Name(const std::wstring& value) { m_Name = value; }
  const std::wstring& get_Path() const { return m_Path; }
  void put_Path(const std::wstring& value) { m_Path = value; }
  const std::wstring& get_Url() const { return m_Url; }
  void put_Url(const std::wstring& value) { m_Url = value; }
  int get_Id() const { return m_Id; }
  void put_Id(int value) { m_Id = value; }

 private:
  std::wstring m_Name;
  std::wstring m_Path;
  std::wstring m_Url;
  int m_Id = -1;
};

class CKelOnOpenExternalLink : public IMenuEventDataBase {
 public:
  const std::wstring& get_Url() const { return m_Url; }
  void put_Url(const std::wstring& value) { m_Url = value; }
  int get_Id() const { return m_Id; }
  void put_Id(int value) { m_Id = value; }

 private:
  std::wstring m_Url;
  int m_Id = -1;
};

class CKelTypeId : public IMenuEventDataBase {
 public:
  int get_Id() const { return m_Id; }
  void put_Id(int value) { m_Id = value; }

 private:
  int m_Id = -1;
};

class CKelDocumentOnSaveData : public IMenuEventDataBase {
 public:
  int get_Id() const { return m_Id; }
  void put_Id(int value) { m_Id = value; }
  bool get_IsNotReplaced() const { return m_IsNotReplaced; }
  void put_IsNotReplaced(bool value) { m_IsNotReplaced = value; }

 private:
  int m_Id = -1;
  bool m_IsNotReplaced = false;
};

class CKelKeyboardDown : public IMenuEventDataBase {
 public:
  int get_KeyCode() const { return m_KeyCode; }
  void put_KeyCode(int value) { m_KeyCode = value; }
  bool get_IsCtrl() const { return m_IsCtrl; }
  void put_IsCtrl(bool value) { m_IsCtrl = value; }
  bool get_IsShift() const { return m_IsShift; }
  void put_IsShift(bool value) { m_IsShift = value; }
  bool get_IsAlt() const { return m_IsAlt; }
  void put_IsAlt(bool value) { m_IsAlt = value; }

 private:
  int m_KeyCode = 0;
  bool m_IsCtrl = false;
  bool m_IsShift = false;
  bool m_IsAlt = false;
};

class CKelJSMessage : public IMenuEventDataBase {
 public:
  const std::wstring& get_Name() const { return m_Name; }
  void put_Name(const std::wstring& value) { m_Name = value; }
  const std::wstring& get_Value() const { return m_Value; }
  void put_Value(const std::wstring& value) { m_Value = value; }
  int get_Id() const { return m_Id; }
  void put_Id(int value) { m_Id = value; }

 private:
  std::wstring m_Name;
  std::wstring m_Value;
  int m_Id = -1;
};

class CKelPrintProgress : public IMenuEventDataBase {
 public:
  int get_Id() const { return m_Id; }
  void put_Id(int value) { m_Id = value; }
  int get_Progress() const { return m_Progress; }
  void put_Progress(int value) { m_Progress = value; }

 private:
  int m_Id = -1;
  int m_Progress = 0;
};

class CKelPrintEnd : public IMenuEventDataBase {
 public:
  int get_Id() const { return m_Id; }
  void put_Id(int value) { m_Id = value; }
  int get_PagesCount() const { return m_PagesCount; }
  void put_PagesCount(int value) { m_PagesCount = value; }
  int get_CurrentPage() const { return m_CurrentPage; }
  void put_CurrentPage(int value) { m_CurrentPage = value; }
  const std::wstring& get_Options() const { return m_Options; }
  void put_Options(const std::wstring& value) { m_Options = value; }

 private:
  int m_Id = -1;
  int m_PagesCount = 0;
  int m_CurrentPage = 0;
  std::wstring m_Options;
};

class CKelExecCommand : public IMenuEventDataBase {
 public:
  const std::wstring& get_Command() const { return m_Command; }
  void put_Command(const std::wstring& value) { m_Command = value; }
  const std::wstring& get_Param() const { return m_Param; }
  void put_Param(const std::wstring& value) { m_Param = value; }

 private:
  std::wstring m_Command;
  std::wstring m_Param;
};

class CKelEditorScript : public IMenuEventDataBase {
 public:
  const std::wstring& get_Url() const { return m_Url; }
  void put_Url(const std::wstring& value) { m_Url = value; }
  const std::wstring& get_Destination() const { return m_Destination; }
  void put_Destination(const std::wstring& value) { m_Destination = value; }
  int get_Id() const { return m_Id; }
  void put_Id(int value) { m_Id = value; }
  int64_t get_FrameId() const { return m_FrameId; }
  void put_FrameId(int64_t value) { m_FrameId = value; }

 private:
  std::wstring m_Url;
  std::wstring m_Destination;
  int m_Id = -1;
  int64_t m_FrameId = -1;
};

class CKelSaveDialog : public IMenuEventDataBase {
 public:
  const std::wstring& get_FilePath() const { return m_FilePath; }
  void put_FilePath(const std::wstring& value) { m_FilePath = value; }
  int get_Id() const { return m_Id; }
  void put_Id(int value) { m_Id = value; }
  unsigned int get_IdDownload() const { return m_IdDownload; }
  void put_IdDownload(unsigned int value) { m_IdDownload = value; }

 private:
  std::wstring m_FilePath;
  int m_Id = -1;
  unsigned int m_IdDownload = 0;
};

class CKelLocalFileOpen : public IMenuEventDataBase {
 public:
  const std::wstring& get_Path() const { return m_Path; }
  void put_Path(const std::wstring& value) { m_Path = value; }

 private:
  std::wstring m_Path;
};

class CKelLocalRecentsAll : public IMenuEventDataBase {
 public:
  const std::wstring& get_JSON() const { return m_JSON; }
  void put_JSON(const std::wstring& value) { m_JSON = value; }
  int get_Id() const { return m_Id; }
  void put_Id(int value) { m_Id = value; }

 private:
  std::wstring m_JSON;
  int m_Id = -1;
};

class CKelLocalOpenFileRecent_Recover : public IMenuEventDataBase {
 public:
  int get_Id() const { return m_Id; }
  void put_Id(int value) { m_Id = value; }
  bool get_IsRecover() const { return m_IsRecover; }
  void put_IsRecover(bool value) { m_IsRecover = value; }
  const std::wstring& get_Path() const { return m_Path; }
  void put_Path(const std::wstring& value) { m_Path = value; }
  bool get_IsRemove() const { return m_IsRemove; }
  void put_IsRemove(bool value) { m_IsRemove = value; }

 private:
  int m_Id = 0;
  bool m_IsRecover = false;
  std::wstring m_Path;
  bool m_IsRemove = false;
};

class CKelLocalFileCreate : public IMenuEventDataBase {
 public:
  int get_Type() const { return m_Type; }
  void put_Type(int value) { m_Type = value; }

 private:
  int m_Type = 0;
};

class CKelLocalSaveFileDialog : public IMenuEventDataBase {
 public:
  int get_Id() const { return m_Id; }
  void put_Id(int value) { m_Id = value; }
  int get_FileType() const { return m_FileType; }
  void put_FileType(int value) { m_FileType = value; }
  const std::wstring& get_Path() const { return m_Path; }
  void put_Path(const std::wstring& value) { m_Path = value; }
  std::vector<int>& get_SupportFormats() { return m_SupportFormats; }
  const std::vector<int>& get_SupportFormats() const { return m_SupportFormats; }

 private:
  int m_Id = -1;
  int m_FileType = 0;
  std::wstring m_Path;
  std::vector<int> m_SupportFormats;
};

class CKelLocalOpenFileDialog : public IMenuEventDataBase {
 public:
  int get_Id() const { return m_Id; }
  void put_Id(int value) { m_Id = value; }
  const std::wstring& get_Path() const { return m_Path; }
  void put_Path(const std::wstring& value) { m_Path = value; }
  const std::wstring& get_Filter() const { return m_Filter; }
  void put_Filter(const std::wstring& value) { m_Filter = value; }
  bool get_IsMultiselect() const { return m_IsMultiselect; }
  void put_IsMultiselect(bool value) { m_IsMultiselect = value; }
  std::vector<std::wstring>& get_Files() { return m_Files; }
  const std::vector<std::wstring>& get_Files() const { return m_Files; }

 private:
  int m_Id = -1;
  std::wstring m_Path;
  std::wstring m_Filter;
  bool m_IsMultiselect = false;
  std::vector<std::wstring> m_Files;
};

class CKelLocalOpenFiles : public IMenuEventDataBase {
 public:
  std::vector<std::wstring>& get_Files() { return m_Files; }
  const std::vector<std::wstring>& get_Files() const { return m_Files; }

 private:
  std::vector<std::wstring> m_Files;
};

class CKelReporterMessage : public IMenuEventDataBase {
 public:
  const std::wstring& get_Message() const { return m_Message; }
  void put_Message(const std::wstring& value) { m_Message = value; }
  int get_ReceiverId() const { return m_ReceiverId; }
  void put_ReceiverId(int value) { m_ReceiverId = value; }

 private:
  std::wstring m_Message;
  int m_ReceiverId = -1;
};

// The record does not own the data (see CKelReporterData): it outlives the event.
class CKelReporterCreate : public IMenuEventDataBase {
 public:
  CKelReporterData* get_Data() const { return m_Data; }
  void put_Data(CKelReporterData* value) { m_Data = value; }

 private:
  CKelReporterData* m_Data = nullptr;
};

class CKelSSOToken : public IMenuEventDataBase {
 public:
  const std::wstring& get_Url() const { return m_Url; }
  void put_Url(const std::wstring& value) { m_Url = value; }
  const std::wstring& get_Token() const { return m_Token; }
  void put_Token(const std::wstring& value) { m_Token = value; }

 private:
  std::wstring m_Url;
  std::wstring m_Token;
};

class CKelUIThreadMessage : public IMenuEventDataBase {
 public:
  int get_Type() const { return m_Type; }
  void put_Type(int value) { m_Type = value; }
  std::vector<std::wstring>& get_Args() { return m_Args; }
  const std::vector<std::wstring>& get_Args() const { return m_Args; }

 private:
  int m_Type = 0;
  std::vector<std::wstring> m_Args;
};

class CKelSystemExternalPlugins : public IMenuEventDataBase {
 public:
  struct CItem {
    std::wstring name;
    std::wstring text;
    std::wstring id;
    std::wstring url;
  };

  std::vector<CKelSystemExternalPlugins::CItem>& get_Items() { return m_Items; }
  const std::vector<CKelSystemExternalPlugins::CItem>& get_Items() const { return m_Items; }

 private:
  std::vector<CKelSystemExternalPlugins::CItem> m_Items;
};

class CKelExternalProcess : public IMenuEventDataBase {
 public:
  const std::wstring& get_Program() const { return m_Program; }
  void put_Program(const std::wstring& value) { m_Program = value; }
  std::vector<std::wstring>& get_Arguments() { return m_Arguments; }
  const std::vector<std::wstring>& get_Arguments() const { return m_Arguments; }
  const std::wstring& get_WorkingDirectory() const { return m_WorkingDirectory; }
  void put_WorkingDirectory(const std::wstring& value) { m_WorkingDirectory = value; }
  bool get_IsDetached() const { return m_IsDetached; }
  void put_IsDetached(bool value) { m_IsDetached = value; }

 private:
  std::wstring m_Program;
  std::vector<std::wstring> m_Arguments;
  std::wstring m_WorkingDirectory;
  bool m_IsDetached = false;
};

class CKelExternalMedia : public IMenuEventDataBase {
 public:
  int get_PageX() const { return m_PageX; }
  void put_PageX(int value) { m_PageX = value; }
  int get_PageY() const { return m_PageY; }
  void put_PageY(int value) { m_PageY = value; }
  double get_PageWidth() const { return m_PageWidth; }
  void put_PageWidth(double value) { m_PageWidth = value; }
  double get_PageHeight() const { return m_PageHeight; }
  void put_PageHeight(double value) { m_PageHeight = value; }
  int get_Left() const { return m_Left; }
  void put_Left(int value) { m_Left = value; }
  int get_Top() const { return m_Top; }
  void put_Top(int value) { m_Top = value; }
  int get_Width() const { return m_Width; }
  void put_Width(int value) { m_Width = value; }
  int get_Height() const { return m_Height; }
  void put_Height(int value) { m_Height = value; }
  std::array<double, 6>& get_Transform() { return m_Transform; }
  const std::array<double, 6>& get_Transform() const { return m_Transform; }
  const std::wstring& get_Path() const { return m_Path; }
  void put_Path(const std::wstring& value) { m_Path = value; }

 private:
  int m_PageX = 0;
  int m_PageY = 0;
  double m_PageWidth = 0;
  double m_PageHeight = 0;
  int m_Left = 0;
  int m_Top = 0;
  int m_Width = 0;
  int m_Height = 0;
  std::array<double, 6> m_Transform{1, 0, 0, 1, 0, 0};
  std::wstring m_Path;
};

class CKelX509CertificateData : public IMenuEventDataBase {
 public:
  const std::wstring& get_CertificateData() const { return m_CertificateData; }
  void put_CertificateData(const std::wstring& value) { m_CertificateData = value; }
  const std::wstring& get_CertificateInfo() const { return m_CertificateInfo; }
  void put_CertificateInfo(const std::wstring& value) { m_CertificateInfo = value; }

 private:
  std::wstring m_CertificateData;
  std::wstring m_CertificateInfo;
};

class CKelUpdateApp : public IMenuEventDataBase {
 public:
  int get_Value() const { return m_Value; }
  void put_Value(int value) { m_Value = value; }

 private:
  int m_Value = 0;
};

class CKelPrintPage : public IMenuEventDataBase {
 public:
  CKelPrinterContextBase* get_Context() const { return m_Context; }
  void put_Context(CKelPrinterContextBase* value) { m_Context = value; }
  int get_Page() const { return m_Page; }
  void put_Page(int value) { m_Page = value; }
  bool get_IsRotate() const { return m_IsRotate; }
  void put_IsRotate(bool value) { m_IsRotate = value; }

 private:
  CKelPrinterContextBase* m_Context = nullptr;
  int m_Page = 0;
  bool m_IsRotate = false;
};

class CKelNativeMessage : public IMenuEventDataBase {
 public:
  const std::wstring& get_First() const { return m_First; }
  void put_First(const std::wstring& value) { m_First = value; }
  const std::wstring& get_Second() const { return m_Second; }
  void put_Second(const std::wstring& value) { m_Second = value; }
  const std::wstring& get_Third() const { return m_Third; }
  void put_Third(const std::wstring& value) { m_Third = value; }

 private:
  std::wstring m_First;
  std::wstring m_Second;
  std::wstring m_Third;
};

class CKelCertificateFiles : public IMenuEventDataBase {
 public:
  const std::wstring& get_CertificatePath() const { return m_CertificatePath; }
  void put_CertificatePath(const std::wstring& value) { m_CertificatePath = value; }
  const std::wstring& get_CertificatePassword() const { return m_CertificatePassword; }
  void put_CertificatePassword(const std::wstring& value) { m_CertificatePassword = value; }
  const std::wstring& get_KeyPath() const { return m_KeyPath; }
  void put_KeyPath(const std::wstring& value) { m_KeyPath = value; }
  const std::wstring& get_KeyPassword() const { return m_KeyPassword; }
  void put_KeyPassword(const std::wstring& value) { m_KeyPassword = value; }

 private:
  std::wstring m_CertificatePath;
  std::wstring m_CertificatePassword;
  std::wstring m_KeyPath;
  std::wstring m_KeyPassword;
};

class CKelFilePath : public IMenuEventDataBase {
 public:
  const std::wstring& get_Path() const { return m_Path; }
  void put_Path(const std::wstring& value) { m_Path = value; }
  const std::wstring& get_Text() const { return m_Text; }
  void put_Text(const std::wstring& value) { m_Text = value; }

 private:
  std::wstring m_Path;
  std::wstring m_Text;
};

class CKelReleaseData : public IMenuEventDataBase {
 public:
  const std::string& get_Text() const { return m_Text; }
  void put_Text(const std::string& value) { m_Text = value; }
  void* get_Buffer() const { return m_Buffer; }
  void put_Buffer(void* value) { m_Buffer = value; }

 private:
  std::string m_Text;
  void* m_Buffer = nullptr;
};

// The certificate a page wants to sign with; the host writes its answer. The request id
// names the waiting signing in its view.
class CKelSignatureConfirm : public IMenuEventDataBase {
 public:
  int get_Id() const { return m_Id; }
  void put_Id(int value) { m_Id = value; }
  const std::wstring& get_CertificateName() const { return m_CertificateName; }
  void put_CertificateName(const std::wstring& value) { m_CertificateName = value; }
  const std::wstring& get_CertificateId() const { return m_CertificateId; }
  void put_CertificateId(const std::wstring& value) { m_CertificateId = value; }
  const std::wstring& get_CertificateDate() const { return m_CertificateDate; }
  void put_CertificateDate(const std::wstring& value) { m_CertificateDate = value; }
  bool get_Answer() const { return m_Answer; }
  void put_Answer(bool value) { m_Answer = value; }

 private:
  int m_Id = -1;
  std::wstring m_CertificateName;
  std::wstring m_CertificateId;
  std::wstring m_CertificateDate;
  bool m_Answer = false;
};

class CKelEditorSaveQuestion : public IMenuEventDataBase {
 public:
  int get_Id() const { return m_Id; }
  void put_Id(int value) { m_Id = value; }
  int get_Answer() const { return m_Answer; }
  void put_Answer(int value) { m_Answer = value; }

 private:
  int m_Id = -1;
  int m_Answer = 0;
};

}  // namespace NSEditorApi
