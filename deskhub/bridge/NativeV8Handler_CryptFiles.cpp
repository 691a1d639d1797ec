// Files of encrypted documents: opening and building them, downloads, pictures, the
// document id inside encrypted packages, and the crypto modes on offer.
//
// A page never chooses where files are written or removed: ResaveFile, RemoveFile and
// the targets of _DownloadFiles take only names this handler reserved or files inside
// the document folders the browser announced for the page's own frame.
#include "NativeV8Handler.h"
#include "NativeV8Handler_p.h"

#include "LocalDocumentFiles.h"
#include "LocalDocumentFolder.h"
#include "LocalFileAccessList.h"
#include "PageAccess.h"
#include "PageMessages_p.h"
#include "PageProtocol.h"
#include "PluginCatalog.h"
#include "ScriptText.h"

#include <docservices/EcmaEncryption.h>
#include <docservices/FileFormatDetector.h>
#include <docservices/FormatCodes.h>
#include <pictor/ImageFileFormatChecker.h>
#include <tessel/Base64.h>
#include <tessel/File.h>
#include <tessel/FileReplace.h>
#include <tessel/StringUtils.h>
#include <tessel/TemporaryFile.h>

namespace kel_client_renderer {

using namespace native_args;

namespace {

const char kFontsAddress[] = "veveveduve://fonts/";
const wchar_t kDownloadPrefix[] = L"IMG";
// Pictures are read whole into a page string; larger files stay where they are.
constexpr long kMaxLocalPictureBytes = 64L * 1024 * 1024;

// Scheme and host: the URL up to the first "/" after "//".
std::wstring UrlBase(const std::wstring& url) {
  const size_t slashes = url.find(L"//");
  if (slashes == std::wstring::npos) return url;
  return url.substr(0, url.find(L'/', slashes + 2));
}

// 0 when detection fails.
int DetectedFormat(const std::wstring& path) {
  CFileFormatDetector detector;
  return detector.DetectFormat(path) ? detector.GetFormat() : NSFormatCodes::Unknown;
}

bool SupportsCloudCrypt(int format, bool encrypted) {
  switch (format) {
    case NSFormatCodes::Docx:
    case NSFormatCodes::Oform:
    case NSFormatCodes::Docxf:
    case NSFormatCodes::Pptx:
    case NSFormatCodes::Xlsx:
      return true;
    case NSFormatCodes::EncryptedPackage:
      return encrypted;
    default:
      return false;
  }
}

std::string DocumentInfo(const std::wstring& path) {
  if (DetectedFormat(path) != NSFormatCodes::EncryptedPackage) return std::string();
  std::string info = ReadCompoundStream(path, L"DocumentID");
  NSStringUtils::string_replaceA(info, "\n", "<!--break-->");
  return info;
}

// The target becomes the package of the source with the id: a copy of an encrypted package,
// or any other file encrypted with the password. The package is made whole in a scratch
// file first, so that a failure at any step (a full disk) leaves the target as it was.
bool StoreDocumentInfo(const std::wstring& source, const std::wstring& target,
                       const std::wstring& password, const std::string& info) {
  const NSFile::CTemporaryFile scratch(kDownloadPrefix);
  if (scratch.Path().empty()) return false;
  const bool package = DetectedFormat(source) == NSFormatCodes::EncryptedPackage
                           ? NSFile::CFileBinary::Copy(source, scratch.Path())
                           : EncryptFileToPackage(source, scratch.Path(), password, std::wstring());
  return package && WriteCompoundStream(scratch.Path(), L"DocumentID", info) &&
         CopyFileWhole(scratch.Path(), target);
}

// A free name in folder: the reservation's file is removed at once, only the name is kept.
std::wstring FreeName(const std::wstring& folder) {
  const std::wstring path = NSFile::CFileBinary::CreateTempFileWithUniqueName(folder, kDownloadPrefix);
  if (!path.empty()) NSFile::CFileBinary::Remove(path);
  return path;
}

// The calling page's editor frame runs script once the current call has returned, as it
// runs the browser's answers.
void RunLaterInEditorFrame(const std::string& script) {
  CefRefPtr<CefBrowser> browser = CallingBrowser();
  ExecuteInFrame(browser ? GetEditorFrame(browser) : nullptr,
                 "setTimeout(function () { " + script + " }, 0);");
}

// The texts of the page array argument i; false when reading it threw or was refused.
bool WideArray(const CefV8ValueList& args, size_t i, std::vector<std::wstring>* values) {
  std::vector<CefString> texts;
  if (!ReadTextArray(i < args.size() ? args[i] : nullptr, false, &texts)) return false;
  for (const CefString& text : texts) values->push_back(text.ToWString());
  return true;
}

std::string PictureAddress(const std::wstring& path) {
  CImageFileFormatChecker checker;
  if (!checker.isImageFile(path)) return std::string();
  const long size = NSFile::CFileBinary::GetFileSize(path);
  std::vector<uint8_t> bytes;
  if (size < 0 || size > kMaxLocalPictureBytes || !NSFile::CFileBinary::ReadAllBytes(path, bytes))
    return std::string();
  const char* kind = "png";
  switch (checker.eFileType) {
    case c_nImageFormatBmp: kind = "bmp"; break;
    case c_nImageFormatGif: kind = "gif"; break;
    case c_nImageFormatJpeg:
    case c_nImageFormatJp2:
    case c_nImageFormatJ2k: kind = "jpeg"; break;
    case c_nImageFormatTiff: kind = "tiff"; break;
    default: break;
  }
  return std::string("data:image/") + kind + ";base64," + NSBase64::Encode(bytes);
}

// The picture of a document: its file name looked up in the media folders only.
std::string LocalPicture(const std::wstring& url, const std::wstring& cryptFolder,
                         const std::wstring& localFolder) {
  if (CKelEditorNativeV8Handler::IsRemoteUrl(url) || url.rfind(L"data:", 0) == 0) return {};
  const std::wstring name = NSFile::GetFileName(url);
  if (name.empty() || name == L"." || name == L"..") return {};
  for (const std::wstring& folder : {cryptFolder, localFolder}) {
    if (folder.empty()) continue;
    const std::wstring path = folder + L"/media/" + name;
    if (NSFile::CFileBinary::Exists(path)) return PictureAddress(path);
  }
  return {};
}

// A local page writes anywhere; any other page only a file granted by its name.
bool PageMayWriteFile(CefRefPtr<CefFrame> frame, const std::wstring& path) {
  if (IsLocalPageFrame(frame)) return true;
  const CLocalFileAccessList* list = GetProcessAccessList();
  return list && !path.empty() && list->GetFiles().count(CLocalFileAccessList::NormalizePath(path)) > 0;
}

std::wstring AdvancedDataFile(const std::wstring& userPluginsFolder) {
  return userPluginsFolder + L"/advanced_crypto_data.docx";
}

// The target is replaced whole (true), or left as it was (false).
bool CopyReplacing(const std::wstring& from, const std::wstring& to) {
  std::vector<uint8_t> bytes;
  return NSFile::CFileBinary::ReadAllBytes(from, bytes) &&
         NSFile::ReplaceFileContent(to, bytes.data(), bytes.size()) == NSFile::EFileReplace::Done;
}

CefRefPtr<CefV8Value> SupportedCryptoModes(const std::wstring& systemFolder,
                                           const std::wstring& userFolder) {
  CPluginCatalog catalog;
  catalog.systemPluginsPath = systemFolder;
  catalog.userPluginsPath = userFolder;
  catalog.GetPluginGuids();
  CefRefPtr<CefV8Value> modes = CefV8Value::CreateArray(static_cast<int>(catalog.cryptoPlugins.size()));
  int index = 0;
  for (const auto& plugin : catalog.cryptoPlugins) {
    CefRefPtr<CefV8Value> mode = CefV8Value::CreateObject(nullptr, nullptr);
    mode->SetValue("type", CefV8Value::CreateInt(plugin.first), V8_PROPERTY_ATTRIBUTE_NONE);
    mode->SetValue("info_presented", CefV8Value::CreateBool(true), V8_PROPERTY_ATTRIBUTE_NONE);
    modes->SetValue(index++, mode);
  }
  return modes;
}

}  // namespace

bool CKelEditorNativeV8Handler::WriteEditorData(const void* data, size_t size) const {
  return !cryptDocumentFolder_.empty() &&
         NSFile::ReplaceFileContent(cryptDocumentFolder_ + L"/EditorWithChanges.bin", data, size) ==
             NSFile::EFileReplace::Done;
}

bool CKelEditorNativeV8Handler::MayChangeFile(const std::wstring& path) const {
  if (path.empty()) return false;
  CLocalFileAccessList allowed;
  allowed.AddFolder(cryptDocumentFolder_);
  allowed.AddFolder(localFolder_);
  for (const std::wstring& reserved : reservedDownloadPaths_) allowed.AddFile(reserved);
  return allowed.IsInAllowedFolder(path);
}

std::wstring CKelEditorNativeV8Handler::DownloadFolder() const {
  for (const std::wstring* folder : {&cryptDocumentFolder_, &localFolder_, &tempFolder_})
    if (!folder->empty()) return *folder;
  return NSFile::CFileBinary::GetTempPath();
}

struct CKelEditorNativeV8Handler::CryptFileMethods {
  using Self = CKelEditorNativeV8Handler;

  static void OpenFileCrypt(Self& h, MethodCall& c) {
    CefRefPtr<CefFrame> frame = CallingFrame();
    h.cryptPageBase_ = UrlBase(frame ? frame->GetURL().ToWString() : std::wstring());
    h.cryptDocumentBase_ = UrlBase(WideArg(c.args, 1));
    h.Send(NSPageProtocol::Request::kOpenFileCrypt, {Utf8Arg(c.args, 0), Utf8Arg(c.args, 1)});
  }

  // Only the folder the browser opened the page's encrypted document in.
  static void SetCryptDocumentFolder(Self& h, MethodCall& c) {
    const std::wstring folder = WideArg(c.args, 0);
    CefRefPtr<CefFrame> frame = CallingFrame();
    if (frame && IsAnnouncedCryptDocumentFolder(frame->GetIdentifier(), folder))
      h.cryptDocumentFolder_ = folder;
  }

  // The browser builds from the file the call writes: a build or a download-as is asked for
  // only once the file is whole. When it cannot be written (no document folder, a full
  // disk), nothing is sent, the call answers false and the page hears the end it hears from
  // the browser after a failure.
  static void BuildCryptedStart(Self& h, MethodCall& c) {
    if (c.args.empty()) {
      h.Send(NSPageProtocol::Request::kBuildCrypted, {});
      return;
    }
    std::vector<uint8_t> data;
    if (!NSBase64::Decode(Utf8Arg(c.args, 0), data)) data.clear();
    if (!h.WriteEditorData(data.data(), data.size())) {
      c.retval = CefV8Value::CreateBool(false);
      RunLaterInEditorFrame(FailedCryptedBuildScript());
      return;
    }
    std::vector<std::string> strings;
    for (size_t i = 2; i < c.args.size() && i < 4; ++i) strings.push_back(Utf8Arg(c.args, i));
    h.Send(NSPageProtocol::Request::kBuildCrypted, strings);
  }

  static void CryptoDownloadAs(Self& h, MethodCall& c) {
    const std::string data = Utf8Arg(c.args, 0);
    if (!h.WriteEditorData(data.data(), data.size())) {
      c.retval = CefV8Value::CreateBool(false);
      RunLaterInEditorFrame(CryptoDownloadEndScript());
      return;
    }
    int format = IntArg(c.args, 1);
    if (format == NSFormatCodes::PdfAFromEditor) format = NSFormatCodes::PdfA;
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(NSPageProtocol::Request::kCryptoDownloadAs);
    message->GetArgumentList()->SetInt(0, format);
    message->GetArgumentList()->SetString(1, Utf8Arg(c.args, 2));
    SendFromCallingFrame(message);
  }

  static void PreloadCryptoImage(Self& h, MethodCall& c) {
    h.Send(NSPageProtocol::Request::kPreloadCryptoImage,
           {Utf8Arg(c.args, 0), Utf8Arg(c.args, 1), CallingFrameIdText()});
  }

  // Undecodable data writes an empty file; a path outside the page's folders is
  // left alone.
  static void ResaveFile(Self& h, MethodCall& c) {
    std::wstring path = WideArg(c.args, 0);
    const std::wstring fonts = NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(kFontsAddress);
    if (path.rfind(fonts, 0) == 0) path.erase(0, fonts.size());
    if (!h.MayChangeFile(path)) return;
    std::vector<uint8_t> data;
    if (!NSBase64::Decode(Utf8Arg(c.args, 1), data)) data.clear();
    NSFile::ReplaceFileContent(path, data.data(), data.size());
  }

  static void RemoveFile(Self& h, MethodCall& c) {
    const std::wstring path = WideArg(c.args, 0);
    if (h.MayChangeFile(path)) NSFile::CFileBinary::Remove(path);
  }

  static void DownloadFiles(Self& h, MethodCall& c) {
    std::vector<std::wstring> urls, paths;
    if (!WideArray(c.args, 0, &urls) || !WideArray(c.args, 1, &paths))
      return;
    const bool hasParams = c.args.size() >= 3 && c.args[2] && c.args[2]->IsInt();
    CefRefPtr<CefProcessMessage> message =
        CefProcessMessage::Create(NSPageProtocol::Request::kDownloadFiles);
    CefRefPtr<CefListValue> list = message->GetArgumentList();
    list->SetInt(0, hasParams ? c.args[2]->GetIntValue() : 0);
    list->SetString(1, CallingFrameIdText());
    const std::wstring folder = h.DownloadFolder();
    for (size_t i = 0; i < urls.size(); ++i) {
      std::wstring url = urls[i];
      if (!h.cryptPageBase_.empty() && !h.cryptDocumentBase_.empty() &&
          url.rfind(h.cryptDocumentBase_, 0) == 0)
        url = h.cryptPageBase_ + url.substr(h.cryptDocumentBase_.size());
      std::wstring path = i < paths.size() ? paths[i] : std::wstring();
      if (!h.MayChangeFile(path)) {
        path = FreeName(folder);
        h.reservedDownloadPaths_.insert(path);
      }
      list->SetString(2 + 2 * i, url);
      list->SetString(3 + 2 * i, path);
    }
    SendFromCallingFrame(message);
  }

  static void IsFileCrypt(Self&, MethodCall& c) {
    c.retval = CefV8Value::CreateBool(DetectedFormat(WideArg(c.args, 0)) ==
                                      NSFormatCodes::EncryptedPackage);
  }

  static void IsFileSupportCloudCrypt(Self&, MethodCall& c) {
    c.retval = CefV8Value::CreateBool(
        SupportsCloudCrypt(DetectedFormat(WideArg(c.args, 0)), BoolArg(c.args, 1)));
  }

  static void GetDocumentInfo(Self&, MethodCall& c) {
    const std::wstring path = WideArg(c.args, 0);
    c.retval = CefV8Value::CreateString(PageMayReadFile(CallingFrame(), path) ? DocumentInfo(path)
                                                                             : std::string());
  }

  // With copy the page's file stays as it was and the answer names the copy, an encrypted
  // package; when the copy or its encryption fails (a full disk) no copy is left and the
  // answer is empty, so that no plain file passes for an encrypted one. Only files the page
  // may read are taken.
  static void SetDocumentInfo(Self& h, MethodCall& c) {
    const std::wstring path = WideArg(c.args, 0);
    const bool copy = BoolArg(c.args, 3);
    if (!PageMayReadFile(CallingFrame(), path)) {
      c.retval = copy ? CefV8Value::CreateString("") : CefV8Value::CreateBool(false);
      return;
    }
    const std::wstring password = WideArg(c.args, 1);
    const std::string info = Utf8Arg(c.args, 2);
    if (!copy) {
      c.retval = CefV8Value::CreateBool(StoreDocumentInfo(path, path, password, info));
      return;
    }
    const std::wstring copied = FreeName(NSFile::CFileBinary::GetTempPath());
    const bool stored = !copied.empty() && StoreDocumentInfo(path, copied, password, info);
    if (stored) h.reservedDownloadPaths_.insert(copied);
    c.retval = CefV8Value::CreateString(stored ? copied : std::wstring());
  }

  static void Crypto_GetLocalImageBase64(Self& h, MethodCall& c) {
    const std::string picture =
        LocalPicture(WideArg(c.args, 0), h.cryptDocumentFolder_, h.localFolder_);
    c.retval = CefV8Value::CreateString(picture.empty() ? Utf8Arg(c.args, 0) : picture);
  }

  static void GetImageFormat(Self&, MethodCall& c) {
    CImageFileFormatChecker checker;
    const bool png = checker.isImageFile(WideArg(c.args, 0)) && checker.eFileType == c_nImageFormatPng;
    c.retval = CefV8Value::CreateString(png ? "png" : "jpg");
  }

  // Only an encrypted package the page may read replaces the stored data.
  static void ImportAdvancedEncryptedData(Self& h, MethodCall& c) {
    const std::wstring path = WideArg(c.args, 0);
    const bool package = PageMayReadFile(CallingFrame(), path) &&
                         DetectedFormat(path) == NSFormatCodes::EncryptedPackage;
    c.retval =
        CefV8Value::CreateBool(package && CopyReplacing(path, AdvancedDataFile(h.userPluginsFolder_)));
  }

  // Only to a file the browser granted the page (its save dialog's choice).
  static void ExportAdvancedEncryptedData(Self& h, MethodCall& c) {
    const std::wstring path = WideArg(c.args, 0);
    if (PageMayWriteFile(CallingFrame(), path))
      CopyReplacing(AdvancedDataFile(h.userPluginsFolder_), path);
  }

  // The providers' configurations are parsed as JSON, never run as script; null when
  // there is none or they do not parse.
  static void GetExternalClouds(Self&, MethodCall& c) {
    const std::string json = GetProvidersJson(NSFile::GetProcessDirectory() + L"/providers");
    CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
    CefRefPtr<CefV8Value> clouds;
    CefRefPtr<CefV8Exception> exception;
    if (json == "[]" || !context ||
        !context->Eval("JSON.parse(" + JsStringLiteral(json) + ")", "", 0, clouds, exception))
      clouds = CefV8Value::CreateNull();
    c.retval = clouds;
  }

  static void GetSupportCryptoModes(Self& h, MethodCall& c) {
    c.retval = SupportedCryptoModes(h.systemPluginsFolder_, h.userPluginsFolder_);
  }
};

const std::vector<CKelEditorNativeV8Handler::MethodRow>& CKelEditorNativeV8Handler::CryptFileRows() {
  using M = CryptFileMethods;
  static const std::vector<MethodRow> rows = {
      {"_OpenFileCrypt", &M::OpenFileCrypt},
      {"SetCryptDocumentFolder", &M::SetCryptDocumentFolder},
      {"buildCryptedStart", &M::BuildCryptedStart},
      {"CryptoDownloadAs", &M::CryptoDownloadAs},
      {"PreloadCryptoImage", &M::PreloadCryptoImage},
      {"ResaveFile", &M::ResaveFile},
      {"RemoveFile", &M::RemoveFile},
      {"_DownloadFiles", &M::DownloadFiles},
      {"isFileCrypt", &M::IsFileCrypt},
      {"isFileSupportCloudCrypt", &M::IsFileSupportCloudCrypt},
      {"getDocumentInfo", &M::GetDocumentInfo},
      {"setDocumentInfo", &M::SetDocumentInfo},
      {"Crypto_GetLocalImageBase64", &M::Crypto_GetLocalImageBase64},
      {"GetSupportCryptoModes", &M::GetSupportCryptoModes},
      {"GetImageFormat", &M::GetImageFormat},
      {"GetExternalClouds", &M::GetExternalClouds},
      {"_ImportAdvancedEncryptedData", &M::ImportAdvancedEncryptedData},
      {"_ExportAdvancedEncryptedData", &M::ExportAdvancedEncryptedData},
  };
  return rows;
}

}  // namespace kel_client_renderer
