// Media over the document, picture sizes, local file tests, comparison, the save
// dialog and script in another frame.
#include "NativeV8Handler.h"
#include "NativeV8Handler_p.h"
#include "PageProtocol.h"
#include "FileDownloadTask.h"
#include "LocalDocumentFiles.h"
#include "PageAccess.h"
#include "PictureFiles.h"
#include "ScriptText.h"

#include <tessel/File.h>
#include <tessel/FileReplace.h>
#include <tessel/LocaleFreeText.h>
#include <tessel/TemporaryFile.h>

#include <cerrno>
#include <cstdlib>
#include <cwctype>
#include <limits>

namespace kel_client_renderer {

using namespace native_args;

namespace {

// The installed placeholder pictures shown for added audio and video.
const wchar_t kAudioPlaceholder[] = L"/../zirid/common/Images/local/audio/image.png";
const wchar_t kVideoPlaceholder[] = L"/../zirid/common/Images/local/video/image.png";

// A frame identifier as the page got it from GetFrameId: decimal digits only.
bool ParseFrameId(const std::string& text, int64_t* id) {
  if (text.empty() || text.size() > 20) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  errno = 0;
  const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
  if (errno == ERANGE) return false;
  *id = static_cast<int64_t>(value);
  return true;
}

CefRefPtr<CefV8Value> SizeObject(int width, int height) {
  CefRefPtr<CefV8Value> size = CefV8Value::CreateObject();
  size->SetValue("W", CefV8Value::CreateInt(width), V8_PROPERTY_ATTRIBUTE_NONE);
  size->SetValue("H", CefV8Value::CreateInt(height), V8_PROPERTY_ATTRIBUTE_NONE);
  return size;
}

}  // namespace

struct CKelEditorNativeV8Handler::MediaMethods {
  using Self = CKelEditorNativeV8Handler;

  // The player opens the file itself, so only a file the page may read is played.
  static void MediaStart(Self&, MethodCall& c) {
    if (c.args.size() < 6) return;
    const std::wstring path = WideArg(c.args, 0);
    if (!PageMayReadFile(CallingFrame(), ExistingFileOfAddress(path))) return;
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(NSPageProtocol::Request::kMediaStart);
    CefRefPtr<CefListValue> list = message->GetArgumentList();
    list->SetString(0, Utf8Arg(c.args, 0));
    list->SetInt(1, IntArg(c.args, 1));
    list->SetInt(2, IntArg(c.args, 2));
    const size_t doubles = c.args.size() >= 12 ? 12 : 6;
    for (size_t i = 3; i < doubles; ++i) list->SetDouble(i, DoubleArg(c.args, i));
    SendFromCallingFrame(message);
  }

  static void AddAudio(Self& h, MethodCall& c) { AddMedia(h, c, kAudioPlaceholder); }
  static void AddVideo(Self& h, MethodCall& c) { AddMedia(h, c, kVideoPlaceholder); }

  // The extension comes from the file's own name, so that a dot in a folder name
  // cannot lead the copy out of the media folder; nothing is copied without a local
  // document folder. The page hears of the medium only once both copies are whole;
  // otherwise none is left, its callback is dropped uncalled and the call answers false
  // (a call that added answers nothing).
  static void AddMedia(Self& h, MethodCall& c, const wchar_t* placeholder) {
    const std::wstring path = WideArg(c.args, 0);
    const std::wstring ext =
        NSLocaleFree::AsciiLower(NSFile::GetFileExtention(NSFile::GetFileName(path)));
    const std::wstring folder = h.localFolder_ + L"/media/";
    const int number = h.localFolder_.empty()
                           ? h.mediaCounter_
                           : FreeMediaNumber(folder, h.mediaCounter_, L"display8image",
                                             {L"." + ext, L".png"});
    h.mediaCounter_ = number == std::numeric_limits<int>::max() ? number : number + 1;
    const std::wstring name = L"display8image" + std::to_wstring(number);
    const std::wstring media = folder + name;
    const bool added = !h.localFolder_.empty() && PageMayReadFile(CallingFrame(), path) &&
                       CopyMediaWhole(path, h.systemPluginsFolder_ + placeholder,
                                      media + L"." + ext, media + L".png");
    if (!added) c.retval = CefV8Value::CreateBool(false);
    CefRefPtr<CefFrame> frame = CallingFrame();
    if (!frame) return;
    ExecuteInFrame(frame, added ? JsCallStoredCallbackOnce("window.on_add_multimedia_local",
                                                           JsStringLiteral(name + L".png") + ", " +
                                                               JsStringLiteral(name + L"." + ext))
                                : "delete window.on_add_multimedia_local;");
  }

  // Both copies whole, or neither left.
  static bool CopyMediaWhole(const std::wstring& medium, const std::wstring& picture,
                             const std::wstring& mediumCopy, const std::wstring& pictureCopy) {
    if (!CopyFileWhole(medium, mediumCopy)) return false;
    if (CopyFileWhole(picture, pictureCopy)) return true;
    NSFile::CFileBinary::Remove(mediumCopy);
    return false;
  }

  static void GetImageOriginalSize(Self& h, MethodCall& c) {
    const std::wstring url = WideArg(c.args, 0);
    int width = 0, height = 0;
    const std::wstring local = url.rfind(L"file://", 0) == 0 ? LocalPathOfFileAddress(url) : url;
    // A remote page learns nothing of files outside what the access list admits.
    if (NSFile::CFileBinary::Exists(local) && PageMayReadFile(CallingFrame(), local)) {
      MeasurePicture(local, &width, &height);
    } else if (IsRemoteUrl(url)) {
      NSFile::CTemporaryFile file(L"IMG");
      if (!file.Path().empty() && CFileDownloadTask(url, file.Path()).Download())
        MeasurePicture(file.Path(), &width, &height);
    } else if (url.rfind(L"data:", 0) != 0) {
      if (url.rfind(L"image", 0) == 0 && !h.localFolder_.empty() &&
          url.find(L'/') == std::wstring::npos && url.find(L'\\') == std::wstring::npos)
        MeasurePicture(h.localFolder_ + L"/media/" + url, &width, &height);
    } else {
      NSFile::CTemporaryFile file(L"IMG");
      if (WriteDataAddress(url, file.Path())) MeasurePicture(file.Path(), &width, &height);
    }
    c.retval = SizeObject(width, height);
  }

  static void IsLocalFileExist(Self&, MethodCall& c) {
    if (c.args.size() != 1) {
      c.retval = CefV8Value::CreateBool(false);
      return;
    }
    const std::wstring path = ExistingFileOfAddress(WideArg(c.args, 0));
    c.retval = CefV8Value::CreateBool(NSFile::CFileBinary::Exists(path) &&
                                      PageMayReadFile(CallingFrame(), path));
  }

  // A size past the int range is answered as a script number (exact below 2^53), not as
  // the 0 of a file that cannot be opened.
  static void GetLocalFileSize(Self&, MethodCall& c) {
    const std::wstring path = WideArg(c.args, 0);
    const long size =
        PageMayReadFile(CallingFrame(), path) ? NSFile::CFileBinary::GetFileSize(path) : 0;
    if (size > INT32_MAX)
      c.retval = CefV8Value::CreateDouble(static_cast<double>(size));
    else
      c.retval = CefV8Value::CreateInt(size > 0 ? static_cast<int>(size) : 0);
  }

  static void CompareDocumentUrl(Self& h, MethodCall& c) { CompareDocument(h, c, "url"); }
  static void CompareDocumentFile(Self& h, MethodCall& c) { CompareDocument(h, c, "file"); }

  // The comparison starts only from a whole file: a write that fails leaves the old file,
  // sends nothing and answers false.
  static void CompareDocument(Self& h, MethodCall& c, const char* kind) {
    if (c.args.size() == 4 && !h.cryptDocumentFolder_.empty()) {
      std::vector<uint8_t> data;
      NSFile::CBase64Converter::Decode(Utf8Arg(c.args, 2), data);
      if (NSFile::ReplaceFileContent(h.cryptDocumentFolder_ + L"/EditorForCompare.bin", data.data(),
                                     data.size()) != NSFile::EFileReplace::Done) {
        c.retval = CefV8Value::CreateBool(false);
        return;
      }
    }
    h.Send(NSPageProtocol::Request::kOnCompareDocument, {kind, Utf8Arg(c.args, 0)});
  }

  static void SaveFilenameDialog(Self& h, MethodCall& c) {
    h.Send(NSPageProtocol::Request::kOnSaveFilenameDialog, {Utf8Arg(c.args, 0), CallingFrameIdText()});
  }

  // A request always leaves from the editor frame: another frame hands it over.
  static void SendByMail(Self& h, MethodCall&) {
    CefRefPtr<CefBrowser> browser = CallingBrowser();
    CefRefPtr<CefFrame> editor = browser ? browser->GetFrame(CefString("frameEditor")) : nullptr;
    CefRefPtr<CefFrame> frame = CallingFrame();
    if (!editor || !frame) return;
    if (frame->GetName().ToString() != "frameEditor")
      editor->ExecuteJavaScript("window.KelWorkbench.SendByMail();", editor->GetURL(), 0);
    else
      h.Send(NSPageProtocol::Request::kSendByMail, {});
  }

  // Script in another frame runs with that frame's rights, so only the core's own
  // pages and pages of the target's own origin (a portal answering its editor frame)
  // may ask for it.
  static void CallInFrame(Self&, MethodCall& c) {
    int64_t id = 0;
    CefRefPtr<CefBrowser> browser = CallingBrowser();
    CefRefPtr<CefFrame> caller = CallingFrame();
    if (!browser || !caller || !ParseFrameId(Utf8Arg(c.args, 0), &id)) return;
    CefRefPtr<CefFrame> target = browser->GetFrame(id);
    if (!target) return;
    const std::string origin = UrlOrigin(caller->GetURL().ToString());
    const bool sameOrigin = !origin.empty() && origin == UrlOrigin(target->GetURL().ToString());
    if (IsLocalPageFrame(caller) || sameOrigin)
      target->ExecuteJavaScript(WideArg(c.args, 1), target->GetURL(), 0);
  }

  static void GetOpenedFile(Self&, MethodCall&) {}
};

const std::vector<CKelEditorNativeV8Handler::MethodRow>& CKelEditorNativeV8Handler::MediaRows() {
  using M = MediaMethods;
  static const std::vector<MethodRow> rows = {
      {"MediaStart", &M::MediaStart},
      {"_AddAudio", &M::AddAudio},
      {"_AddVideo", &M::AddVideo},
      {"GetImageOriginalSize", &M::GetImageOriginalSize},
      {"IsLocalFileExist", &M::IsLocalFileExist},
      {"getLocalFileSize", &M::GetLocalFileSize},
      {"CompareDocumentUrl", &M::CompareDocumentUrl},
      {"CompareDocumentFile", &M::CompareDocumentFile},
      {"_SaveFilenameDialog", &M::SaveFilenameDialog},
      {"SendByMail", &M::SendByMail},
      {"CallInFrame", &M::CallInFrame},
      {"GetOpenedFile", &M::GetOpenedFile},
  };
  return rows;
}

}  // namespace kel_client_renderer
