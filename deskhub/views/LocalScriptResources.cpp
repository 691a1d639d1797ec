// Scripts the view's client serves itself instead of letting the page fetch them.
#include "LocalScriptResources_p.h"

#include "CefView_p.h"
#include "ClientHandler_p.h"
#include "ViewServices.h"
#include "bridge/LocalFileAccessList.h"
#include "bridge/ScriptText.h"

#include <deskhub/ApplicationSettings.h>

#include <cef/cef_stream_resource_handler.h>
#include <cef/cef_thread_rules.h>

#include <tessel/File.h>
#include <tessel/LocaleFreeText.h>
#include <tessel/Threads.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

namespace NSLocalScripts {

// Script text put in front of require.js. The early return for pages not loaded from file: leaves
// only the fetch replacement out; the local_load helpers below it are installed on every page. The
// replacement answers through XMLHttpRequest and accepts any finished load on a file: page,
// whatever its status. Records are keyed by the part after the last slash, so "a/b/app.js" is
// stored, found and removed as "app.js".
const char kRequirePrefix[] = R"JS((function () {
  if (window.location.protocol !== "file:") return;
  window.fetch = function (url) {
    return new Promise(function (resolve, reject) {
      var xhr = new XMLHttpRequest();
      xhr.open("GET", url, true);
      if (xhr.overrideMimeType) xhr.overrideMimeType("text/plain; charset=utf-8");
      else xhr.setRequestHeader("Accept-Charset", "utf-8");
      xhr.onload = function () {
        if (xhr.readyState == 4 && (xhr.status == 200 || location.href.indexOf("file:") == 0)) {
          resolve({
            status: 200,
            statusText: xhr.statusText,
            value: xhr.response,
            ok: true,
            json: function () { return Promise.resolve(JSON.parse(this.value)); },
            text: function () { return Promise.resolve(this.value); }
          });
        }
      };
      xhr.onerror = function () { reject(new TypeError("Network request failed")); };
      xhr.send(null);
    });
  };
})();
window.local_load = {};
window.local_correct_url = function (url) {
  return url.substring(url.lastIndexOf("/") + 1);
};
window.local_load_add = function (context, name, url) {
  window.local_load[window.local_correct_url(url)] = { context: context, name: name };
};
window.local_load_remove = function (url) {
  delete window.local_load[window.local_correct_url(url)];
};
// The record goes before the loader hears, so that a loader asking for the module again
// keeps its new record for the next answer.
window.kel_desktop_on_load_js = function (url) {
  var key = window.local_correct_url(url);
  var record = window.local_load[key];
  if (record) {
    delete window.local_load[key];
    record.context.completeLoad(record.name);
  } else if (window.kel_desktop_context) {
    window.kel_desktop_context.completeLoad();
  }
};
)JS";

// Appended after require.js because it wraps the require.load defined there. The record is added
// before LoadJS is called, so a load reported during that call already finds it. Answer 2 keeps
// the record for kel_desktop_on_load_js to complete later; answer 1 completes the module from a
// timer, after load has returned; any other answer drops the record and falls back to the original
// loader, kept as load2.
const char kRequireSuffix[] = R"JS(
require.load2 = require.load;
require.load = function (context, moduleName, url) {
  if (window.KelWorkbench && window.KelWorkbench.LoadJS) {
    window.local_load_add(context, moduleName, url);
    var answer = window.KelWorkbench.LoadJS(url);
    if (answer != 2) window.local_load_remove(url);
    if (answer == 1) {
      setTimeout(function () { context.completeLoad(moduleName); }, 1);
      return;
    }
    if (answer == 2) return;
  }
  this.load2(context, moduleName, url);
};
)JS";

// Works on the text after the last dot, lowercased for ASCII, so "X.JS" matches "js". A non-ASCII
// character becomes '?', which matches no entry. An empty result means no known type, and
// CreateResourceFromFile then serves nothing.
std::string GetMimeTypeByExtension(const std::wstring& path) {
  const size_t dot = path.rfind(L'.');
  if (dot == std::wstring::npos) return std::string();
  std::string extension;
  for (wchar_t c : path.substr(dot + 1))
    extension += c < 0x80 ? NSLocaleFree::AsciiLower(static_cast<char>(c)) : '?';
  static const struct {
    const char* extension;
    const char* type;
  } kTypes[] = {{"js", "application/javascript"}, {"css", "text/css"},
                {"png", "image/png"},             {"jpg", "image/jpeg"},
                {"jpeg", "image/jpeg"},           {"gif", "image/gif"},
                {"tiff", "image/tiff"},           {"ico", "image/x-icon"},
                {"htm", "text/html"},             {"html", "text/html"},
                {"json", "application/json"}};
  for (const auto& t : kTypes)
    if (extension == t.extension) return t.type;
  // The last extension of "AllFonts.js.1" is "1", which the table cannot match. The check on the
  // whole name keeps other files ending in ".1" or ".2" without a type.
  if ((extension == "1" && path.find(L"AllFonts.js.1") != std::wstring::npos) ||
      (extension == "2" && path.find(L"AllFonts.js.2") != std::wstring::npos))
    return "application/javascript";
  return std::string();
}

// Needs a separator: "5.4.2" gives 5, while "7" alone, an empty text or an unparsable start gives
// 0, which GetResourceHandler treats as an unknown version.
int ParseLeadingInt(const std::string& text) {
  const size_t end = text.find_first_of(".,");
  int32_t value = 0;
  if (end == std::string::npos || !ParseLeadingInt32(text.substr(0, end), &value)) return 0;
  return value;
}

bool IsFontListUrl(const std::wstring& url) {
  return url.find(L"sdk/Common/AllFonts.js") != std::wstring::npos ||
         url.find(L"zirid/common/AllFonts.js") != std::wstring::npos;
}

}  // namespace NSLocalScripts

namespace {

const int kFontsPollMilliseconds = 10;

// The served bytes, shared by the reader until the load is over.
class BufferReadHandler : public CefReadHandler {
 public:
  explicit BufferReadHandler(std::shared_ptr<const std::string> bytes) : bytes_(std::move(bytes)) {}
  // Counts whole items, as fread does: with 10 bytes left, size 4 and n 5, it copies 8 bytes and
  // returns 2. Dividing the remainder, rather than multiplying size by n, avoids overflow, and
  // size 0 must leave first because of that division.
  size_t Read(void* ptr, size_t size, size_t n) override {
    if (size == 0) return 0;
    const size_t count = std::min(n, (bytes_->size() - at_) / size);
    std::memcpy(ptr, bytes_->data() + at_, count * size);
    at_ += count * size;
    return count;
  }
  // A target outside the buffer is refused and the position stays put; the end itself is allowed.
  // This keeps at_ at or below the size, so the subtraction in Read cannot wrap.
  int Seek(int64_t offset, int whence) override {
    const int64_t base = whence == SEEK_CUR ? static_cast<int64_t>(at_)
                         : whence == SEEK_END ? static_cast<int64_t>(bytes_->size())
                                              : 0;
    if (base + offset < 0 || base + offset > static_cast<int64_t>(bytes_->size())) return -1;
    at_ = static_cast<size_t>(base + offset);
    return 0;
  }
  int64_t Tell() override { return static_cast<int64_t>(at_); }
  // True as soon as the position reaches the end, without a further read having to fail first.
  int Eof() override { return at_ >= bytes_->size(); }
  bool MayBlock() override { return false; }

 private:
  std::shared_ptr<const std::string> bytes_;
  size_t at_ = 0;
};

}  // namespace

// Joins prefix, file and suffix in memory before the response starts. Returns null when the file
// cannot be opened or fully read, or has no known type.
CefRefPtr<CefResourceHandler> CKelClientHandler::CreateResourceFromFile(const std::wstring& path,
                                                                        const std::string& prefix,
                                                                        const std::string& suffix) {
  NSFile::CFileBinary file;
  if (!file.OpenFile(path)) return nullptr;
  const long size = file.GetFileSize();
  if (size < 0) return nullptr;
  auto bytes = std::make_shared<std::string>(prefix);
  // Sized once so the file is read straight in behind the prefix: a 100-byte prefix and a 50-byte
  // file make 150 bytes, with reading starting at offset 100.
  bytes->resize(prefix.size() + static_cast<size_t>(size));
  unsigned long read = 0;
  // An empty file skips the read and still yields prefix and suffix. A short read counts as
  // failure, so the page never gets a truncated script.
  if (size > 0 &&
      (!file.ReadFile(reinterpret_cast<unsigned char*>(&(*bytes)[prefix.size()]),
                      static_cast<unsigned long>(size), read) ||
       read != static_cast<unsigned long>(size)))
    return nullptr;
  bytes->append(suffix);
  const std::string mimeType = NSLocalScripts::GetMimeTypeByExtension(path);
  if (mimeType.empty()) return nullptr;
  return new CefStreamResourceHandler(
      mimeType, CefStreamReader::CreateForHandler(new BufferReadHandler(std::move(bytes))));
}

// Returning null leaves the request to CEF's normal loading. The font list is tested first, so a
// URL matching both names gets the font list.
CefRefPtr<CefResourceHandler> CKelClientHandler::GetResourceHandler(CefRefPtr<CefBrowser>,
                                                                    CefRefPtr<CefFrame>,
                                                                    CefRefPtr<CefRequest> request) {
  KEL_CHECK_THREAD(TID_IO);
  const std::wstring url = request->GetURL().ToWString();
  const bool fontList = NSLocalScripts::IsFontListUrl(url);
  if (!fontList && url.find(L"require.js") == std::wstring::npos) return nullptr;
  CKelApplicationManager* manager = nullptr;
  std::wstring version;
  // The client's lock and the view's are never held together.
  CefRefPtr<CCefView_Private> view = View();
  if (!view) return nullptr;
  {
    // Both values are copied out so that the manager is asked and the files are read without the
    // view's lock.
    std::lock_guard<std::mutex> viewGuard(view->m_lock);
    manager = view->m_pManager;
    version = view->m_sEditorsVersion;
  }
  IViewServices* services = NSViewServices::Of(manager);
  if (!services) return nullptr;
  const CKelApplicationSettings& s = services->Settings();
  if (!fontList) {
    // Three levels above the page's folder: for /a/b/c/d/index.html the script is
    // /a/vendor/requirejs/require.js.
    const std::wstring page = NSFile::GetDirectoryName(s.editorPagePath);
    // Resolved as names, as the editors' folders are laid out, whether or not each exists.
    return CreateResourceFromFile(NormalizeLocalPath(page + L"/../../../vendor/requirejs/require.js"),
                                  NSLocalScripts::kRequirePrefix, NSLocalScripts::kRequireSuffix);
  }
  // Holds the answer back while the fonts check may still be producing the list. The wait also
  // ends when no check is running, so a check that stops without becoming ready does not hold the
  // request.
  while (!services->IsFontsReady() && services->IsFontsCheckRunning())
    NSThreads::Sleep(kFontsPollMilliseconds);
  std::wstring path = s.fontsCachePath + L"/AllFonts.js";
  const int major =
      NSLocalScripts::ParseLeadingInt(NSFile::CUtf8Converter::GetUtf8StringFromUnicode(version));
  // Version "5.4.2" reads AllFonts.js.1; major 6 and above, or an unknown version (0), reads
  // AllFonts.js.
  if (major != 0 && major < 6) path += L".1";  // older editors read the older list
  return CreateResourceFromFile(path, std::string(), std::string());
}
