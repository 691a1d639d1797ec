// Browser-to-page messages for encrypted documents and pictures, downloads, the
// crypto mode and advanced encrypted data. Texts enter the scripts as string
// literals.
#include "PageMessages_p.h"

#include "LocalDocumentFolder.h"
#include "PageAccess.h"
#include "SchemeAddresses.h"

#include <tessel/File.h>

#include <vector>

namespace kel_client_renderer {
namespace {

// An encrypted picture is a text file; anything larger is not one we load.
constexpr long kMaxCryptoImageBytes = 64L * 1024 * 1024;
const char kEncryptedMark[] = "ENCRYPTED;";
constexpr size_t kEncryptedMarkSize = sizeof kEncryptedMark - 1;

std::string ToUtf8(const std::wstring& text) {
  return NSFile::CUtf8Converter::GetUtf8StringFromUnicode(text);
}

// The picture's data: "ENCRYPTED;" and the payload after its header, or the
// whole text when it has no header; empty for a file that is not an encrypted
// picture, cannot be read or exceeds the cap.
std::string ReadCryptoImage(const std::wstring& path) {
  NSFile::CFileBinary file;
  if (!file.OpenFile(path)) return std::string();
  const long size = file.GetFileSize();
  if (size <= 11 || size > kMaxCryptoImageBytes) return std::string();
  std::vector<unsigned char> bytes(static_cast<size_t>(size));
  unsigned long read = 0;
  if (!file.ReadFile(bytes.data(), static_cast<unsigned long>(bytes.size()), read)) return {};
  std::string text(bytes.begin(), bytes.begin() + static_cast<long>(read));
  if (text.compare(0, kEncryptedMarkSize, kEncryptedMark) != 0) return std::string();
  size_t header = text.find(';', kEncryptedMarkSize);
  if (header == std::string::npos) return text;
  return kEncryptedMark + text.substr(header + 1);
}

void PreloadCryptoImage(CefRefPtr<CefFrame> frame, CefRefPtr<CefBrowser> browser,
                        const PageMessage& m) {
  int64_t id = 0;
  if (ParseLeadingInt64(m.Str(1), &id) && id != 0)
    if (CefRefPtr<CefFrame> asked = browser->GetFrame(id)) frame = asked;
  std::string url = m.Str(2), key = url, data;
  if (m.Int(0) == 0) {
    key = m.Str(3);
    url = kKelLocalFilePrefix + m.Str(2);
    data = ReadCryptoImage(m.WStr(2));
  }
  // The key's list leaves the map before its pictures are called, so that a picture may
  // ask again under the same key.
  ExecuteInFrame(frame, "(function(){\nvar _url = " + JsStringLiteral(key) +
                            ";\nvar _images = window[\"crypto_images_map\"][_url];\nif (!_images) "
                            "{ return; }\ndelete window[\"crypto_images_map\"][_url];\n"
                            "for (var i = 0; i < _images.length; i++) \n{\n"
                            "_images[i].onload_crypto(" +
                            JsStringLiteral(url) + ", " + JsStringLiteral(data) + ");\n}\n})();");
}

// {"url" : "path", ...} for the (url, local path) pairs after the frame id; each path as the
// file was written, a '\\' being a character of a Linux name.
std::string DownloadMap(const PageMessage& m) {
  std::string map = "{";
  for (size_t at = 1; at < m.Size(); at += 2) {
    map +=
        (at > 1 ? ", " : "") + JsStringLiteral(m.Str(at)) + " : " + JsStringLiteral(m.Str(at + 1));
  }
  return map + "}";
}

// A stored page callback that answers one request once.
std::string AnswerOnce(const std::string& callback, const std::string& value) {
  return JsCallStoredCallbackOnce("window." + callback, value);
}

// The page may take only this folder as its crypt document folder.
void CryptDocumentLoaded(PageMessageCall& c) {
  const std::wstring folder = NSFile::GetDirectoryName(c.m.WStr(0));
  if (c.editor) AnnounceCryptDocumentFolder(c.editor->GetIdentifier(), folder);
  ExecuteInFrame(
      c.editor,
      "window.KelWorkbench.SetCryptDocumentFolder(" + JsStringLiteral(ToUtf8(folder)) +
          ");\nwindow.KelWorkbench.loadLocalFile(" + JsStringLiteral(c.m.Str(0)) +
          ", function(data) {\n" +
          JsCallStoredCallbackOnce("window.KelWorkbench.openFileCryptCallback", "data", true) +
          "\n});");
}

void AskBuildCryptedFile(PageMessageCall& c) {
  ExecuteInFrame(c.editor, "window.kel_IsNeedBuildCryptedFile();");
}

void BuildCryptedFile(PageMessageCall& c) {
  ExecuteInFrame(c.editor, "window.buildCryptoFile_Start();");
}

std::string BuildEndCall(const std::string& path, int result) {
  return "window.buildCryptoFile_End(" + JsStringLiteral(path) + ", " + std::to_string(result);
}

void CryptedFileBuilt(PageMessageCall& c) {
  const PageMessage& m = c.m;
  if (!c.editor) return;
  if (!m.Str(0).empty())
    ExecuteInFrame(
        c.editor, "window.KelWorkbench.LocalFileSetSourcePath(" + JsStringLiteral(m.Str(0)) + ");");
  std::string call = BuildEndCall(m.Str(0), m.Int(1));
  if (m.Size() >= 4 && !m.Str(2).empty() && !m.Str(3).empty())
    call += ", " + JsStringLiteral(m.Str(3)) + ", " + JsStringLiteral(m.Str(2));
  ExecuteInFrame(c.editor, call + ");");
}

// Without an editor frame the picture goes on to the edition hook and the router.
void CryptoImagePreloaded(PageMessageCall& c) {
  if (!c.editor) {
    c.passOn = true;
    return;
  }
  PreloadCryptoImage(c.editor, c.browser, c.m);
}

void FilesDownloaded(PageMessageCall& c) {
  CefRefPtr<CefFrame> frame = c.m.FrameById(c.browser, 0);
  ExecuteInFrame(frame ? frame : c.editor,
                 JsCallStoredCallbackOnce("window.on_native_download_files", DownloadMap(c.m)));
}

void CryptoDownloadEnded(PageMessageCall& c) {
  ExecuteInFrame(c.editor, CryptoDownloadEndScript());
}

void CryptoModeSet(PageMessageCall& c) {
  ExecuteInFrame(c.m.FrameById(c.browser, 1),
                 AnswerOnce("on_set_crypto_mode", std::to_string(c.m.Int(0))));
  c.passOn = true;
}

void EncryptedDataAnswer(PageMessageCall& c, const char* callback) {
  ExecuteInFrame(c.m.FrameById(c.browser, 0), AnswerOnce(callback, JsStringLiteral(c.m.Str(1))));
  c.passOn = true;
}

void EncryptedDataRead(PageMessageCall& c) {
  EncryptedDataAnswer(c, "on_get_advanced_encrypted_data");
}

void EncryptedDataWritten(PageMessageCall& c) {
  EncryptedDataAnswer(c, "on_set_advanced_encrypted_data");
}

void NoCryptoForOldEditors(PageMessageCall& c) {
  ExecuteInFrame(c.editor, "(function() { window.KelWorkbench.CryptoMode = 0; })();");
}

}  // namespace

std::string FailedCryptedBuildScript() {
  // The result the browser gives a build that made no file.
  constexpr int kBuildFailed = 2;
  return BuildEndCall(std::string(), kBuildFailed) + ");";
}

std::string CryptoDownloadEndScript() {
  return "(function() { window.CryptoDownloadAsEnd(); })();";
}

const std::vector<PageMessageRow>& CryptoPageMessages() {
  static const std::vector<PageMessageRow> rows = {
      {"onload_crypt_document", CryptDocumentLoaded},
      {"is_need_build_crypted_file", AskBuildCryptedFile},
      {"build_crypted_file", BuildCryptedFile},
      {"build_crypted_file_end", CryptedFileBuilt},
      {"on_preload_crypto_image", CryptoImagePreloaded},
      {"on_download_files", FilesDownloaded},
      {"crypto_download_as_end", CryptoDownloadEnded},
      {"set_crypto_mode", CryptoModeSet},
      {"get_advanced_encrypted_data", EncryptedDataRead},
      {"set_advanced_encrypted_data", EncryptedDataWritten},
      {"set_editors_version_no_crypto", NoCryptoForOldEditors},
  };
  return rows;
}

}  // namespace kel_client_renderer
