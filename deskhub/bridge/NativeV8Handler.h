// The native side of window.KelWorkbench: one handler per script context, holding
// that page context's state. Renderer main thread only.
#pragma once

#include "LocalFileAccessList.h"

#include <cef/cef_v8.h>
#include <deskhub/KelRef.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace NSFonts {
class IApplicationFonts;
}

class CNativeViewer;

namespace kel_client_renderer {

class CNativeViewerResults;

class CKelEditorNativeV8Handler : public CefV8Handler {
 public:
  // The first handler of the process creates the process's access list.
  CKelEditorNativeV8Handler();
  // Stops the native viewer's thread before its results go.
  ~CKelEditorNativeV8Handler() override;

  // Every method name of window.KelWorkbench, in binding order (PageMethods.h).
  static const std::vector<std::string>& MethodNames();
  // The names of the methods this handler answers itself, topic by topic.
  static std::vector<std::string> RendererRowNames();

  // True for every method name (whether or not the method found what it needed),
  // false for any other name. A method whose renderer half is not built sets
  // exception to its "not available" text.
  bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override;

  void SetEditorApiFlag(bool* flag) { editorApiFlag_ = flag; }

  // With checkAddress and no local document folder: whether the calling frame's
  // address starts with "file:/"; otherwise whether there is a local document folder.
  bool IsLocalPage(bool checkAddress);
  // Whether "www.", "http://", "ftp://" or "https://" lies within the first ten
  // characters.
  static bool IsRemoteUrl(const std::wstring& url);
  // Whether the page works in a crypto mode: a crypto mode above 0, or a crypto
  // engine the page named (renderer property "cryptoEngineId").
  bool IsCryptoActive() const;

  // State the browser-to-page messages and tests look at.
  int GetEditorId() const { return editorId_; }
  bool GetFirstInitFlag() const { return initFlag1_; }
  bool GetSecondInitFlag() const { return initFlag2_; }
  int GetCryptoMode() const { return cryptoMode_; }
  const std::wstring& GetRendererProcessVariable() const { return rendererProcessVariable_; }

 private:
  // One call of a method answered in the renderer.
  struct MethodCall {
    const std::string& name;
    const CefV8ValueList& args;
    CefRefPtr<CefV8Value>& retval;
  };
  // One method name and what answers it.
  struct MethodRow {
    const char* name;
    void (*handle)(CKelEditorNativeV8Handler& handler, MethodCall& call);
  };
  // The handlers of each topic, one named function per method (defined in the
  // topic's file).
  struct EditorMethods;
  struct LocalFileMethods;
  struct PageStateMethods;
  struct PrintingMethods;
  struct CryptoMethods;
  struct DialogMethods;
  struct CryptFileMethods;
  struct CloudCryptoMethods;
  struct MediaMethods;
  struct ImageMethods;
  struct PluginMethods;
  struct ViewerMethods;
  // The rows, by topic.
  static const std::vector<MethodRow>& EditorRows();
  static const std::vector<MethodRow>& LocalFileRows();
  static const std::vector<MethodRow>& PageStateRows();
  static const std::vector<MethodRow>& PrintingRows();
  static const std::vector<MethodRow>& CryptoRows();
  static const std::vector<MethodRow>& DialogRows();
  static const std::vector<MethodRow>& CryptFileRows();
  static const std::vector<MethodRow>& CloudCryptoRows();
  static const std::vector<MethodRow>& MediaRows();
  static const std::vector<MethodRow>& ImageRows();
  static const std::vector<MethodRow>& PluginRows();
  static const std::vector<MethodRow>& ViewerRows();
  // The renderer's method tables, in the order they are searched.
  static std::vector<const std::vector<MethodRow>*> RendererTopics();
  static const MethodRow* FindRendererRow(const std::string& name);

  void ReadStartupProperties();
  // Whether a page may have the file at path rewritten or removed: a name this handler
  // reserved for a download, or a file inside a document folder the browser named for
  // this page.
  bool MayChangeFile(const std::wstring& path) const;
  // Where downloads without a given path go.
  std::wstring DownloadFolder() const;
  // Replaces crypt document folder + "/EditorWithChanges.bin" with data: false, with the
  // file as it was, when there is no such folder or the write failed.
  bool WriteEditorData(const void* data, size_t size) const;
  // A picture the page names (file, web or data address) stored in the local
  // document's media folder: its name there, the address itself for a name the
  // document uses, or "error".
  std::wstring ImportImage(const std::wstring& address);
  std::wstring ImportImageFile(const std::wstring& path, const std::wstring& address,
                               uint32_t checksum);
  // A WMF or EMF picture written as "image" + number + ".svg" into the media folder: its
  // name, or empty when the file is no metafile or cannot be written.
  std::wstring ImportMetafile(const std::wstring& path, const std::wstring& media,
                              const std::wstring& number);
  // Sends name with the given string arguments from the calling browser.
  void Send(const std::string& name, const std::vector<std::string>& strings);

  int editorType_ = 255;
  int editorId_ = -1;
  bool* editorApiFlag_ = nullptr;
  std::string editorsVersion_;
  std::wstring fontsCacheFolder_;
  std::wstring systemPluginsFolder_;
  std::wstring userPluginsFolder_;
  std::wstring cryptDocumentFolder_;
  // URL bases (scheme and host) of the page and of the document _OpenFileCrypt opened.
  std::wstring cryptPageBase_;
  std::wstring cryptDocumentBase_;
  // Free names handed out for downloads; the page may rewrite or remove these.
  std::set<std::wstring> reservedDownloadPaths_;
  std::wstring recoveryFolder_;
  std::wstring cookieFolder_;
  std::wstring localFolder_;
  std::wstring localFolderUrl_;
  std::wstring changesFile_;
  std::wstring sourcePath_;
  bool saved_ = false;
  int currentChangesIndex_ = 0;
  int openChangesCount_ = 0;
  int printPageIndex_ = 0;
  bool printing_ = false;
  int mediaCounter_ = 0;
  // Imported pictures by the page's address and by the CRC-32 of a local file's bytes,
  // so that the same picture is stored once.
  std::map<std::wstring, std::wstring> imagesByAddress_;
  std::map<uint32_t, std::wstring> imagesByChecksum_;
  // Fonts for drawing metafiles, made at the first metafile import.
  NSEditorApi::CKelRef<NSFonts::IApplicationFonts> applicationFonts_;
  std::vector<std::wstring> droppedFiles_;
  bool signaturesSupported_ = true;
  bool initFlag1_ = true;
  bool initFlag2_ = true;
  int cryptoMode_ = 0;
  bool cloudUploadStarted_ = false;
  int propertyCryptoMode_ = 0;
  std::wstring tempFolder_;
  std::wstring rendererProcessVariable_;
  // The page's AES-256 key (32 bytes from sealkit), wiped and freed through sealkit.
  struct OpensslKeyFree {
    void operator()(unsigned char* key) const;
  };
  std::unique_ptr<unsigned char, OpensslKeyFree> aesKey_;
  // The native viewer, made at its first opening; its results outlive it.
  std::unique_ptr<CNativeViewerResults> viewerResults_;
  std::unique_ptr<CNativeViewer> viewer_;
  int openPollId_ = -1;
  bool nativeViewerOpened_ = false;
};

// Whether the page now shown in frame is local: its current address is a file
// address. Asked at every call, never kept, so that a portal loaded later into a
// view whose first page was local gets no more than any portal.
bool IsLocalPageFrame(CefRefPtr<CefFrame> frame);
// Whether the page of frame may read the local file (any file, or a font file) at
// path: every file for a local page, else what the process's access list admits.
// Every font only for the editors' own local pages (inside the folder that holds the
// system plugins), not for any local page.
bool PageMayReadFile(CefRefPtr<CefFrame> frame, const std::wstring& path);
bool PageMayReadFont(CefRefPtr<CefFrame> frame, const std::wstring& path);

// The renderer process's access list: null until the first handler creates it.
CLocalFileAccessList* GetProcessAccessList();
// Drops the process's access list, so that a test can act as a fresh process.
void ResetProcessAccessListForTests();

}  // namespace kel_client_renderer
