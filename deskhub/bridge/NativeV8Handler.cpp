#include "NativeV8Handler.h"

#include <cef/cef_thread_rules.h>

#include "NameIndex.h"
#include "PageMethods.h"
#include "PageProtocol.h"
#include "RendererProperties.h"

#include <tessel/File.h>

#include <memory>

namespace kel_client_renderer {
namespace {

std::unique_ptr<CLocalFileAccessList>& ProcessAccessList() {
  static std::unique_ptr<CLocalFileAccessList>* list = new std::unique_ptr<CLocalFileAccessList>;
  return *list;
}

std::wstring WideArg(const CefV8ValueList& args, size_t i) {
  return i < args.size() && args[i] ? args[i]->GetStringValue().ToWString() : std::wstring();
}

std::string Utf8Arg(const CefV8ValueList& args, size_t i) {
  return i < args.size() && args[i] ? args[i]->GetStringValue().ToString() : std::string();
}

int IntArg(const CefV8ValueList& args, size_t i) {
  return i < args.size() && args[i] ? args[i]->GetIntValue() : 0;
}

bool BoolArg(const CefV8ValueList& args, size_t i) {
  return i < args.size() && args[i] && args[i]->GetBoolValue();
}

CefRefPtr<CefFrame> CallingFrame() {
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  return context ? context->GetFrame() : nullptr;
}

CefRefPtr<CefBrowser> CallingBrowser() {
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  return context ? context->GetBrowser() : nullptr;
}

void EditCallingFrame(const std::string& command) {
  CefRefPtr<CefFrame> frame = CallingFrame();
  if (!frame) return;
  if (command == "copy") frame->Copy();
  if (command == "cut") frame->Cut();
  if (command == "paste") frame->Paste();
}

bool IsFileAddress(const std::wstring& url) {
  return url.rfind(L"file:/", 0) == 0;
}

// Requests go to the browser process from the frame whose script made them.
void SendFromCallingFrame(CefRefPtr<CefProcessMessage> message) {
  if (CefRefPtr<CefFrame> frame = CallingFrame()) frame->SendProcessMessage(PID_BROWSER, message);
}

}  // namespace

CLocalFileAccessList* GetProcessAccessList() {
  return ProcessAccessList().get();
}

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

bool IsLocalPageFrame(CefRefPtr<CefFrame> frame) {
  return frame && IsFileAddress(frame->GetURL().ToWString());
}

bool PageMayReadFile(CefRefPtr<CefFrame> frame, const std::wstring& path) {
  if (IsLocalPageFrame(frame)) return true;
  CLocalFileAccessList* list = GetProcessAccessList();
  return list && list->IsAllowed(path);
}

bool PageMayReadFont(CefRefPtr<CefFrame> frame, const std::wstring& path) {
  if (IsLocalPageFrame(frame)) return true;
  CLocalFileAccessList* list = GetProcessAccessList();
  return list && list->IsFontFile(path);
}

// The list holds the folders and files granted to every page of the process; whether
// a page is local is no property of the list but of each frame at each call.
CKelEditorNativeV8Handler::CKelEditorNativeV8Handler() {
  ReadStartupProperties();
  std::unique_ptr<CLocalFileAccessList>& list = ProcessAccessList();
  if (!list) {
    list = std::make_unique<CLocalFileAccessList>();
    list->SetFolders(fontsCacheFolder_, recoveryFolder_);
  }
}

void CKelEditorNativeV8Handler::ReadStartupProperties() {
  const CRendererProperties& p = GetRendererProperties();
  int onlypass = p.GetStartupPropertyInt("onlypass", 3);
  initFlag1_ = (onlypass & 1) != 0;
  initFlag2_ = (onlypass & 2) != 0;
  cryptoMode_ = p.GetStartupPropertyInt("cryptomode", 0);
  systemPluginsFolder_ = p.GetStartupPropertyW("system_plugins_path", L"");
  userPluginsFolder_ = p.GetStartupPropertyW("user_plugins_path", L"");
  cookieFolder_ = p.GetStartupPropertyW("cookie_path", L"");
  fontsCacheFolder_ = p.GetStartupPropertyW("fonts_cache_path", L"");
  tempFolder_ = p.GetStartupPropertyW("tmp_folder", L"");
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

bool CKelEditorNativeV8Handler::IsLocalPage(bool checkAddress) {
  if (checkAddress && localFolder_.empty()) {
    CefRefPtr<CefFrame> frame = CallingFrame();
    return IsLocalPageFrame(frame);
  }
  return !localFolder_.empty();
}

void CKelEditorNativeV8Handler::Send(const std::string& name,
                                     const std::vector<std::string>& strings) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
  for (size_t i = 0; i < strings.size(); ++i) message->GetArgumentList()->SetString(i, strings[i]);
  SendFromCallingFrame(message);
}

namespace {

// The call's arguments as the request's kinds say ('s' text, 'i' int, 'b' bool); an
// optional one the page left out is not sent.
void SendForward(const NSPageMethods::PageMethod& method, const CefV8ValueList& args) {
  const NSPageProtocol::ProcessMessage* request =
      NSPageProtocol::Find(method.message, NSPageProtocol::Direction::kToBrowser);
  if (!request) return;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(method.message);
  CefRefPtr<CefListValue> list = message->GetArgumentList();
  size_t i = 0;
  for (const char* kind = request->arguments; *kind; ++kind, ++i) {
    const bool optional = kind[1] == '?';
    if (optional && i >= args.size()) break;
    if (*kind == 's') list->SetString(i, Utf8Arg(args, i));
    if (*kind == 'i') list->SetInt(i, IntArg(args, i));
    if (*kind == 'b') list->SetBool(i, BoolArg(args, i));
    if (optional) ++kind;
  }
  SendFromCallingFrame(message);
}

}  // namespace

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
  if (const MethodRow* row = FindRendererRow(name)) {
    MethodCall call{name, args, retval};
    row->handle(*this, call);
  }
  return true;
}

const CKelEditorNativeV8Handler::MethodRow* CKelEditorNativeV8Handler::FindRendererRow(
    const std::string& name) {
  static const CNameIndex<MethodRow> rows(RendererTopics());
  return rows.Find(name);
}

std::vector<const std::vector<CKelEditorNativeV8Handler::MethodRow>*>
CKelEditorNativeV8Handler::RendererTopics() {
  return {&EditorRows(), &LocalFileRows(), &PageStateRows()};
}

std::vector<std::string> CKelEditorNativeV8Handler::RendererRowNames() {
  std::vector<std::string> names;
  for (const std::vector<MethodRow>* topic : RendererTopics())
    for (const MethodRow& row : *topic) names.push_back(row.name);
  return names;
}

// The editor's clipboard, ids, spell check, messages and start-up.
const std::vector<CKelEditorNativeV8Handler::MethodRow>& CKelEditorNativeV8Handler::EditorRows() {
  using Self = CKelEditorNativeV8Handler;
  static const std::vector<MethodRow> rows = {
      {"Copy", [](Self&, MethodCall&) { EditCallingFrame("copy"); }},
      {"Paste", [](Self&, MethodCall&) { EditCallingFrame("paste"); }},
      {"Cut", [](Self&, MethodCall&) { EditCallingFrame("cut"); }},
      {"SetEditorId", [](Self& h, MethodCall& c) { h.editorId_ = IntArg(c.args, 0); }},
      {"GetEditorId", [](Self& h, MethodCall& c) { c.retval = CefV8Value::CreateInt(h.editorId_); }},
      {"SpellCheck",
       [](Self& h, MethodCall& c) {
         CefRefPtr<CefFrame> frame = CallingFrame();
         CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("spell_check_task");
         message->GetArgumentList()->SetInt(0, h.editorId_);
         message->GetArgumentList()->SetString(1, Utf8Arg(c.args, 0));
         message->GetArgumentList()->SetString(
             2, std::to_string(frame ? frame->GetIdentifier() : 0));
         SendFromCallingFrame(message);
       }},
      {"_CreateEditorApi",
       [](Self& h, MethodCall&) {
         if (h.editorApiFlag_) *h.editorApiFlag_ = true;
         h.Send("create_editor_api", {});
       }},
      {"js_message",
       [](Self& h, MethodCall& c) {
         h.Send("js_message", {Utf8Arg(c.args, 0), Utf8Arg(c.args, 1)});
       }},
      {"CheckNeedWheel", [](Self&, MethodCall& c) { c.retval = CefV8Value::CreateBool(true); }},
      {"SetFullscreen",
       [](Self& h, MethodCall& c) {
         h.Send(BoolArg(c.args, 0) ? "onfullscreenenter" : "onfullscreenleave", {});
       }},
      {"InitJSContext", [](Self& h, MethodCall&) { h.Send("on_init_js_context", {}); }},
      {"IsSignaturesSupport",
       [](Self& h, MethodCall& c) { c.retval = CefV8Value::CreateBool(h.signaturesSupported_); }},
      {"SetSupportSign",
       [](Self& h, MethodCall& c) { h.signaturesSupported_ = BoolArg(c.args, 0); }},
      {"SetInitFlags",
       [](Self& h, MethodCall& c) {
         int flags = IntArg(c.args, 0);
         h.initFlag1_ = (flags & 1) != 0;
         h.initFlag2_ = (flags & 2) != 0;
         if (c.args.size() > 1) h.cryptoMode_ = IntArg(c.args, 1);
       }},
      {"GetSupportedScaleValues",
       [](Self&, MethodCall& c) {
         const double scales[] = {1, 1.25, 1.5, 1.75, 2};
         c.retval = CefV8Value::CreateArray(5);
         for (int i = 0; i < 5; ++i) c.retval->SetValue(i, CefV8Value::CreateDouble(scales[i]));
       }},
      {"GetFontThumbnailHeight", [](Self&, MethodCall& c) { c.retval = CefV8Value::CreateInt(28); }},
  };
  return rows;
}

// Local documents: the recovery folder, source path, saved state, changes and
// dropped files.
const std::vector<CKelEditorNativeV8Handler::MethodRow>&
CKelEditorNativeV8Handler::LocalFileRows() {
  using Self = CKelEditorNativeV8Handler;
  static const std::vector<MethodRow> rows = {
      {"LocalFileRecoverFolder",
       [](Self& h, MethodCall& c) {
         h.localFolder_ = WideArg(c.args, 0);
         h.localFolderUrl_ = h.localFolder_.empty() ? L"" : L"file:///" + h.localFolder_;
         h.changesFile_ = h.localFolder_ + L"/changes/changes0.json";
         h.mediaCounter_ = 0;
       }},
      {"LocalFileGetOpenChangesCount",
       [](Self& h, MethodCall& c) { c.retval = CefV8Value::CreateInt(h.openChangesCount_); }},
      {"LocalFileSetOpenChangesCount",
       [](Self& h, MethodCall& c) { h.openChangesCount_ = IntArg(c.args, 0); }},
      {"LocalFileGetCurrentChangesIndex",
       [](Self& h, MethodCall& c) { c.retval = CefV8Value::CreateInt(h.currentChangesIndex_); }},
      {"LocalFileGetSourcePath",
       [](Self& h, MethodCall& c) { c.retval = CefV8Value::CreateString(h.sourcePath_); }},
      {"LocalFileSetSourcePath", [](Self& h, MethodCall& c) { h.sourcePath_ = WideArg(c.args, 0); }},
      {"LocalFileGetSaved", [](Self& h, MethodCall& c) { c.retval = CefV8Value::CreateBool(h.saved_); }},
      {"LocalFileSetSaved",
       [](Self& h, MethodCall& c) {
         if (!h.saved_) h.saved_ = BoolArg(c.args, 0);
       }},
      {"SetDropFiles",
       [](Self& h, MethodCall& c) {
         h.droppedFiles_.clear();
         CefRefPtr<CefV8Value> list = c.args.empty() ? nullptr : c.args[0];
         int count = list && list->IsArray() ? list->GetArrayLength() : 0;
         for (int i = 0; i < count; ++i)
           h.droppedFiles_.push_back(list->GetValue(i)->GetStringValue());
       }},
      {"GetDropFiles",
       [](Self& h, MethodCall& c) {
         c.retval = CefV8Value::CreateArray(static_cast<int>(h.droppedFiles_.size()));
         for (size_t i = 0; i < h.droppedFiles_.size(); ++i)
           c.retval->SetValue(static_cast<int>(i), CefV8Value::CreateString(h.droppedFiles_[i]));
       }},
      {"DropDovoviFiles",
       [](Self& h, MethodCall&) {
         std::vector<std::string> paths;
         for (const std::wstring& p : h.droppedFiles_)
           paths.push_back(NSFile::CUtf8Converter::GetUtf8StringFromUnicode(p));
         h.Send("DropDovoviFiles", paths);
       }},
      {"IsLocalFile",
       [](Self& h, MethodCall& c) {
         c.retval = CefV8Value::CreateBool(h.IsLocalPage(BoolArg(c.args, 0)));
       }},
      {"IsFilePrinting",
       [](Self& h, MethodCall& c) { c.retval = CefV8Value::CreateBool(h.printing_); }},
      {"IsSupportMedia",
       [](Self& h, MethodCall& c) { c.retval = CefV8Value::CreateBool(h.IsLocalPage(true)); }},
  };
  return rows;
}

// Crypto modes and the page's frames and addresses.
const std::vector<CKelEditorNativeV8Handler::MethodRow>&
CKelEditorNativeV8Handler::PageStateRows() {
  using Self = CKelEditorNativeV8Handler;
  static const std::vector<MethodRow> rows = {
      {"GetEncryptedHeader",
       [](Self&, MethodCall& c) { c.retval = CefV8Value::CreateString("ENCRYPTED;"); }},
      {"GetCryptoMode", [](Self& h, MethodCall& c) { c.retval = CefV8Value::CreateInt(h.cryptoMode_); }},
      {"_getMainUrl",
       [](Self&, MethodCall& c) {
         CefRefPtr<CefBrowser> browser = CallingBrowser();
         CefRefPtr<CefFrame> main = browser ? browser->GetMainFrame() : nullptr;
         c.retval = CefV8Value::CreateString(main ? main->GetURL() : CefString());
       }},
      {"_getCurrentUrl",
       [](Self&, MethodCall& c) {
         CefRefPtr<CefFrame> frame = CallingFrame();
         c.retval = CefV8Value::CreateString(frame ? frame->GetURL() : CefString());
       }},
      {"IsCloudCryptoSupport", [](Self&, MethodCall& c) { c.retval = CefV8Value::CreateBool(true); }},
      {"Property_GetCryptoMode",
       [](Self& h, MethodCall& c) { c.retval = CefV8Value::CreateInt(h.propertyCryptoMode_); }},
      {"Property_SetCryptoMode",
       [](Self& h, MethodCall& c) { h.propertyCryptoMode_ = IntArg(c.args, 0); }},
      {"GetFrameId",
       [](Self&, MethodCall& c) {
         CefRefPtr<CefFrame> frame = CallingFrame();
         uint64_t id = frame ? static_cast<uint64_t>(frame->GetIdentifier()) : 0;
         c.retval = CefV8Value::CreateString(std::to_string(id));
       }},
      {"cloudCryptoCommand",
       [](Self&, MethodCall& c) { c.retval = CefV8Value::CreateString("empty"); }},
  };
  return rows;
}

}  // namespace kel_client_renderer
