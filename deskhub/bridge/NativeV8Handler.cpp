/*
 * Runs the native methods that page scripts call. Execute looks the name up in the page method
 * table and, by its kind, raises an exception, does nothing, forwards the arguments to the browser
 * process or calls a row's handler in this process. Messages go out through the frame of the
 * current V8 context, so sending works only during a script call. The first handler constructed
 * creates the one access list of the process; the read checks combine that list with the address
 * of the frame, and until it exists only the address can grant.
 */
#include "NativeV8Handler.h"
#include "NativeV8Handler_p.h"

#include <cef/cef_parser.h>
#include <cef/cef_thread_rules.h>

#include "NameIndex.h"
#include "NativeViewer.h"
#include "NativeViewerResults.h"
#include "PageMethods.h"
#include "PageProtocol.h"
#include "RendererProperties.h"

#include <pictor/Fonts.h>
#include <tessel/File.h>

#include <cmath>
#include <memory>

namespace kel_client_renderer {
namespace {

// The holder is allocated once and not deleted, so no destructor runs for it at process exit.
std::unique_ptr<CLocalFileAccessList>& ProcessAccessList() {
  static std::unique_ptr<CLocalFileAccessList>* list = new std::unique_ptr<CLocalFileAccessList>;
  return *list;
}

bool IsFileAddress(const std::wstring& url) {
  return url.rfind(L"file:/", 0) == 0;
}

// The file a file address names: query and fragment cut, every escape decoded.
std::wstring PathOfFileAddress(const std::wstring& url) {
  const std::wstring bare = url.substr(0, url.find_first_of(L"?#"));
  const auto all = static_cast<cef_uri_unescape_rule_t>(
      UU_NORMAL | UU_SPACES | UU_PATH_SEPARATORS | UU_URL_SPECIAL_CHARS_EXCEPT_PATH_SEPARATORS);
  return CefURIDecode(bare, true, all).ToWString();
}

// The editors' own local pages lie in the program's editors folder, the folder that
// holds the system plugins.
bool IsEditorsOwnPageFrame(CefRefPtr<CefFrame> frame) {
  if (!frame || !IsFileAddress(frame->GetURL().ToWString())) return false;
  const std::wstring plugins = CLocalFileAccessList::NormalizeFolder(
      GetRendererProperties().GetStartupPropertyW("system_plugins_path", L""));
  // The parent of the plugins folder is the editors folder: "/opt/app/plugins" gives "/opt/app". A
  // slash at position 0 would leave an empty parent, so that case is refused, as is a missing
  // property.
  const size_t slash = plugins.rfind(L'/');
  if (plugins.empty() || slash == std::wstring::npos || slash == 0) return false;
  CLocalFileAccessList::FolderRecord editors;
  // Both the folder and the page are resolved, so a link on either side is compared by its target
  // and not by its text.
  editors.folder = CLocalFileAccessList::ResolvedPath(plugins.substr(0, slash));
  return editors.Admits(
      CLocalFileAccessList::ResolvedPath(PathOfFileAddress(frame->GetURL().ToWString())));
}

}  // namespace

namespace native_args {

std::wstring WideArg(const CefV8ValueList& args, size_t i) {
  return i < args.size() && args[i] ? args[i]->GetStringValue().ToWString() : std::wstring();
}

std::string Utf8Arg(const CefV8ValueList& args, size_t i) {
  return i < args.size() && args[i] ? args[i]->GetStringValue().ToString() : std::string();
}

int IntArg(const CefV8ValueList& args, size_t i) {
  return i < args.size() && args[i] ? args[i]->GetIntValue() : 0;
}

// As the script converts the value to a boolean: false for undefined, null, 0, NaN and "".
bool BoolArg(const CefV8ValueList& args, size_t i) {
  // An argument the page left out reads as false, like undefined.
  if (i >= args.size() || !args[i]) return false;
  const CefRefPtr<CefV8Value>& value = args[i];
  if (value->IsBool()) return value->GetBoolValue();
  if (value->IsInt() || value->IsUInt() || value->IsDouble()) {
    const double number = value->GetDoubleValue();
    return number != 0 && !std::isnan(number);
  }
  if (value->IsString()) return !value->GetStringValue().empty();
  // Undefined and null are no objects and end up false here; arrays and functions are objects and
  // give true.
  return value->IsObject();
}

double DoubleArg(const CefV8ValueList& args, size_t i) {
  return i < args.size() && args[i] ? args[i]->GetDoubleValue() : 0;
}

// Answers true with no texts when the value is missing or no array, so false means only an
// unreadable or oversized array. Whenever it answers false, texts is empty and no partial list
// reaches the caller.
bool ReadTextArray(CefRefPtr<CefV8Value> array, bool skipNonText, std::vector<CefString>* texts) {
  texts->clear();
  if (!array || !array->IsArray()) return true;
  const int length = array->GetArrayLength();
  if (!array->GetException().empty()) return false;
  // Tested before the loop, so an array with a huge length costs no element reads.
  if (length > kMaxPageArrayLength) return false;
  size_t bytes = 0;
  for (int i = 0; i < length; ++i) {
    CefRefPtr<CefV8Value> element = array->GetValue(i);
    if (!element) {
      texts->clear();
      return false;
    }
    // Without skipNonText an element of another kind becomes an empty text, which keeps positions
    // equal to those in the array: ["a", 5, "b"] gives "a", "", "b". With it the result is "a",
    // "b".
    if (element->IsString())
      texts->push_back(element->GetStringValue());
    else if (!skipNonText)
      texts->push_back(CefString());
    else
      continue;
    bytes += texts->back().length() * sizeof(wchar_t);
    if (bytes > kMaxPageArrayTextBytes) {
      texts->clear();
      return false;
    }
  }
  return true;
}

// Null when no script is running, as there is then no current context; callers have to test for
// it.
CefRefPtr<CefFrame> CallingFrame() {
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  return context ? context->GetFrame() : nullptr;
}

std::string CallingFrameIdText() {
  CefRefPtr<CefFrame> frame = CallingFrame();
  return std::to_string(frame ? static_cast<uint64_t>(frame->GetIdentifier()) : 0);
}

CefRefPtr<CefBrowser> CallingBrowser() {
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  return context ? context->GetBrowser() : nullptr;
}

// Requests go to the browser process from the frame whose script made them.
void SendFromCallingFrame(CefRefPtr<CefProcessMessage> message) {
  // Without a calling frame the message is dropped silently.
  if (CefRefPtr<CefFrame> frame = CallingFrame()) frame->SendProcessMessage(PID_BROWSER, message);
}

}  // namespace native_args

using namespace native_args;

// Null until the first handler is constructed. The list stays owned by this file, so callers must
// not delete it.
CLocalFileAccessList* GetProcessAccessList() {
  return ProcessAccessList().get();
}

// Pointers taken earlier from GetProcessAccessList dangle after this; the next handler constructed
// makes a new list.
void ResetProcessAccessListForTests() {
  ProcessAccessList().reset();
}

const std::vector<std::string>& CKelEditorNativeV8Handler::MethodNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    for (const NSPageMethods::PageMethod& method : NSPageMethods::All()) all.push_back(method.name);
    return all;
  }();
  return names;
}

// A file address anywhere on the disk is enough here, unlike the narrower editors folder test used
// for fonts.
bool IsLocalPageFrame(CefRefPtr<CefFrame> frame) {
  return frame && IsFileAddress(frame->GetURL().ToWString());
}

// A local page may read every path without the list being asked. For other pages a missing list
// means no.
bool PageMayReadFile(CefRefPtr<CefFrame> frame, const std::wstring& path) {
  if (IsLocalPageFrame(frame)) return true;
  CLocalFileAccessList* list = GetProcessAccessList();
  return list && list->IsAllowed(path);
}

// Being a local page does not suffice: a page outside the editors folder gets only files that the
// list finds in a font folder.
bool PageMayReadFont(CefRefPtr<CefFrame> frame, const std::wstring& path) {
  if (IsEditorsOwnPageFrame(frame)) return true;
  CLocalFileAccessList* list = GetProcessAccessList();
  return list && list->IsFontFile(path);
}

// The list holds the folders and files granted to every page of the process; whether
// a page is local is no property of the list but of each frame at each call.
CKelEditorNativeV8Handler::CKelEditorNativeV8Handler() {
  // Must come first, since SetFolders below uses the fonts cache and recovery folders read here.
  ReadStartupProperties();
  std::unique_ptr<CLocalFileAccessList>& list = ProcessAccessList();
  // Later handlers share the list as it stands, with the folders granted since, and do not set it
  // up again.
  if (!list) {
    list = std::make_unique<CLocalFileAccessList>();
    list->SetFolders(fontsCacheFolder_, recoveryFolder_);
  }
}

void CKelEditorNativeV8Handler::ReadStartupProperties() {
  const CRendererProperties& p = GetRendererProperties();
  // Two flags in one number: 1 sets only the first, 2 only the second, and the default 3 both.
  int onlypass = p.GetStartupPropertyInt("onlypass", 3);
  initFlag1_ = (onlypass & 1) != 0;
  initFlag2_ = (onlypass & 2) != 0;
  cryptoMode_ = p.GetStartupPropertyInt("cryptomode", 0);
  systemPluginsFolder_ = p.GetStartupPropertyW("system_plugins_path", L"");
  userPluginsFolder_ = p.GetStartupPropertyW("user_plugins_path", L"");
  cookieFolder_ = p.GetStartupPropertyW("cookie_path", L"");
  fontsCacheFolder_ = p.GetStartupPropertyW("fonts_cache_path", L"");
  tempFolder_ = p.GetStartupPropertyW("tmp_folder", L"");
  // An empty property leaves the temporary path as it was.
  if (!tempFolder_.empty()) NSFile::CFileBinary::SetTempPath(tempFolder_);
  recoveryFolder_ = p.GetStartupPropertyW("recovers_folder", L"");
  rendererProcessVariable_ = p.GetStartupPropertyW("renderer_process_variable", L"");
}

bool CKelEditorNativeV8Handler::IsRemoteUrl(const std::wstring& url) {
  std::wstring head = url.substr(0, 10);
  for (const wchar_t* marker : {L"www.", L"http://", L"ftp://", L"https://"})
    if (head.find(marker) != std::wstring::npos) return true;
  return false;
}

// A set local folder decides alone; the frame's address is consulted only when the folder is empty
// and checkAddress asks for it.
bool CKelEditorNativeV8Handler::IsLocalPage(bool checkAddress) {
  if (checkAddress && localFolder_.empty()) {
    CefRefPtr<CefFrame> frame = CallingFrame();
    return IsLocalPageFrame(frame);
  }
  return !localFolder_.empty();
}

// The engine identifier is looked up at each call, while cryptoMode_ keeps the value read at
// construction.
bool CKelEditorNativeV8Handler::IsCryptoActive() const {
  return cryptoMode_ > 0 || !GetRendererProperties().GetRendererProperty("cryptoEngineId").empty();
}

void CKelEditorNativeV8Handler::Send(const std::string& name,
                                     const std::vector<std::string>& strings) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
  for (size_t i = 0; i < strings.size(); ++i) message->GetArgumentList()->SetString(i, strings[i]);
  SendFromCallingFrame(message);
}

namespace {

// Whether the call has every argument the request requires (those before the first
// optional one). A call short of one sends nothing, so that a request naming an
// entry, say, never acts on entry 0 by default.
bool HasRequiredArguments(const NSPageProtocol::ProcessMessage& request, size_t count) {
  // Looks one character ahead for the mark of an optional kind: "si?" counts "s", then stops at
  // "i" because "?" follows, so one argument is required.
  size_t required = 0;
  for (const char* kind = request.arguments; *kind && kind[1] != '?' && kind[1] != '*'; ++kind)
    ++required;
  return count >= required;
}

// The call's arguments as the request's kinds say ('s' text, 'i' int, 'b' bool); an
// optional one the page left out is not sent.
void SendForward(const NSPageMethods::PageMethod& method, const CefV8ValueList& args) {
  const NSPageProtocol::ProcessMessage* request =
      NSPageProtocol::Find(method.message, NSPageProtocol::Direction::kToBrowser);
  // An unknown request or a short call ends here with no error to the page.
  if (!request || !HasRequiredArguments(*request, args.size())) return;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(method.message);
  CefRefPtr<CefListValue> list = message->GetArgumentList();
  size_t i = 0;
  // i numbers both the page's argument and its place in the message. For "si?" with one argument,
  // "s" is sent at 0 and the loop stops at "i", as 1 is past the end.
  for (const char* kind = request->arguments; *kind; ++kind, ++i) {
    const bool optional = kind[1] == '?';
    if (optional && i >= args.size()) break;
    if (*kind == 's') list->SetString(i, Utf8Arg(args, i));
    if (*kind == 'i') list->SetInt(i, IntArg(args, i));
    if (*kind == 'b') list->SetBool(i, BoolArg(args, i));
    // Steps over the "?", which would otherwise count as a kind of its own and shift i for the
    // arguments after it.
    if (optional) ++kind;
  }
  SendFromCallingFrame(message);
}

}  // namespace

// False tells CEF that the name is not handled. A method that is not built still answers true,
// because the exception text is what makes the call throw in the script.
bool CKelEditorNativeV8Handler::Execute(const CefString& nameText, CefRefPtr<CefV8Value>,
                                        const CefV8ValueList& args, CefRefPtr<CefV8Value>& retval,
                                        CefString& exception) {
  KEL_CHECK_THREAD(TID_RENDERER);
  const std::string name = nameText.ToString();
  const NSPageMethods::PageMethod* method = NSPageMethods::Find(name);
  if (!method) return false;
  switch (method->kind) {
    case NSPageMethods::Kind::kNotBuilt:
      exception = NSPageMethods::NotAvailableText(name);
      return true;
    case NSPageMethods::Kind::kPageHook:
      return true;
    case NSPageMethods::Kind::kForward:
      SendForward(*method, args);
      return true;
    case NSPageMethods::Kind::kRenderer:
      break;
  }
  // A renderer method without a row does nothing and leaves retval unset.
  if (const MethodRow* row = FindRendererRow(name)) {
    MethodCall call{name, args, retval};
    row->handle(*this, call);
  }
  return true;
}

const CKelEditorNativeV8Handler::MethodRow* CKelEditorNativeV8Handler::FindRendererRow(
    const std::string& name) {
  // Built at the first call. The index keeps pointers to the rows themselves, so the outer vector
  // from RendererTopics may go, but the tables it points to must stay unchanged.
  static const CNameIndex<MethodRow> rows(RendererTopics());
  return rows.Find(name);
}

// The order matters if two topics hold the same name: the index keeps the row of the earlier
// topic.
std::vector<const std::vector<CKelEditorNativeV8Handler::MethodRow>*>
CKelEditorNativeV8Handler::RendererTopics() {
  return {&EditorRows(), &LocalFileRows(), &PageStateRows(), &PrintingRows(), &CryptoRows(),
          &DialogRows(), &CryptFileRows(), &CloudCryptoRows(), &MediaRows(), &ImageRows(),
          &PluginRows(), &ViewerRows()};
}

// Lists the names straight from the tables and not from the index, so a name with two rows appears
// twice.
std::vector<std::string> CKelEditorNativeV8Handler::RendererRowNames() {
  std::vector<std::string> names;
  for (const std::vector<MethodRow>* topic : RendererTopics())
    for (const MethodRow& row : *topic) names.push_back(row.name);
  return names;
}

}  // namespace kel_client_renderer
