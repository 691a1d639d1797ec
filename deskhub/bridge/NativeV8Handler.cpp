#include "NativeV8Handler.h"

#include <cef/cef_thread_rules.h>

#include "PageMethods.h"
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

CKelEditorNativeV8Handler::CKelEditorNativeV8Handler(const std::wstring& mainFrameUrl) {
  ReadStartupProperties();
  std::unique_ptr<CLocalFileAccessList>& list = ProcessAccessList();
  if (!list) {
    list = std::make_unique<CLocalFileAccessList>();
    list->SetLocalPage(mainFrameUrl.rfind(L"file:/", 0) == 0);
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
    return frame && frame->GetURL().ToString().rfind("file:/", 0) == 0;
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

void SendForward(const NSPageMethods::PageMethod& method, const CefV8ValueList& args) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(method.message);
  CefRefPtr<CefListValue> list = message->GetArgumentList();
  std::string kinds = method.arguments;
  bool optional = !kinds.empty() && kinds.back() == '?';
  if (optional) kinds.pop_back();
  for (size_t i = 0; i < kinds.size(); ++i) {
    if (optional && i + 1 == kinds.size() && i >= args.size()) break;
    if (kinds[i] == 's') list->SetString(i, Utf8Arg(args, i));
    if (kinds[i] == 'i') list->SetInt(i, IntArg(args, i));
    if (kinds[i] == 'b') list->SetBool(i, BoolArg(args, i));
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
  if (name == "Copy" || name == "Cut" || name == "Paste") {
    if (CefRefPtr<CefFrame> frame = CallingFrame()) {
      if (name == "Copy") frame->Copy();
      if (name == "Cut") frame->Cut();
      if (name == "Paste") frame->Paste();
    }
  } else if (name == "SetEditorId") {
    editorId_ = IntArg(args, 0);
  } else if (name == "GetEditorId") {
    retval = CefV8Value::CreateInt(editorId_);
  } else if (name == "SpellCheck") {
    CefRefPtr<CefFrame> frame = CallingFrame();
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("spell_check_task");
    message->GetArgumentList()->SetInt(0, editorId_);
    message->GetArgumentList()->SetString(1, Utf8Arg(args, 0));
    message->GetArgumentList()->SetString(2, std::to_string(frame ? frame->GetIdentifier() : 0));
    SendFromCallingFrame(message);
  } else if (name == "_CreateEditorApi") {
    if (editorApiFlag_) *editorApiFlag_ = true;
    Send("create_editor_api", {});
  } else if (name == "js_message") {
    Send("js_message", {Utf8Arg(args, 0), Utf8Arg(args, 1)});
  } else if (name == "SetFullscreen") {
    Send(BoolArg(args, 0) ? "onfullscreenenter" : "onfullscreenleave", {});
  } else if (name == "DropDovoviFiles") {
    std::vector<std::string> paths;
    for (const std::wstring& p : droppedFiles_)
      paths.push_back(NSFile::CUtf8Converter::GetUtf8StringFromUnicode(p));
    Send("DropDovoviFiles", paths);
  } else if (name == "InitJSContext") {
    Send("on_init_js_context", {});
  } else if (name == "CheckNeedWheel" || name == "IsCloudCryptoSupport") {
    retval = CefV8Value::CreateBool(true);
  } else if (name == "LocalFileRecoverFolder") {
    localFolder_ = WideArg(args, 0);
    localFolderUrl_ = localFolder_.empty() ? L"" : L"file:///" + localFolder_;
    changesFile_ = localFolder_ + L"/changes/changes0.json";
    mediaCounter_ = 0;
  } else if (name == "LocalFileGetSourcePath") {
    retval = CefV8Value::CreateString(sourcePath_);
  } else if (name == "LocalFileSetSourcePath") {
    sourcePath_ = WideArg(args, 0);
  } else if (name == "LocalFileGetSaved") {
    retval = CefV8Value::CreateBool(saved_);
  } else if (name == "LocalFileSetSaved") {
    if (!saved_) saved_ = BoolArg(args, 0);
  } else if (name == "LocalFileGetOpenChangesCount") {
    retval = CefV8Value::CreateInt(openChangesCount_);
  } else if (name == "LocalFileSetOpenChangesCount") {
    openChangesCount_ = IntArg(args, 0);
  } else if (name == "LocalFileGetCurrentChangesIndex") {
    retval = CefV8Value::CreateInt(currentChangesIndex_);
  } else if (name == "SetDropFiles") {
    droppedFiles_.clear();
    CefRefPtr<CefV8Value> list = args.empty() ? nullptr : args[0];
    int count = list && list->IsArray() ? list->GetArrayLength() : 0;
    for (int i = 0; i < count; ++i) droppedFiles_.push_back(list->GetValue(i)->GetStringValue());
  } else if (name == "GetDropFiles") {
    retval = CefV8Value::CreateArray(static_cast<int>(droppedFiles_.size()));
    for (size_t i = 0; i < droppedFiles_.size(); ++i)
      retval->SetValue(static_cast<int>(i), CefV8Value::CreateString(droppedFiles_[i]));
  } else if (name == "IsLocalFile") {
    retval = CefV8Value::CreateBool(IsLocalPage(BoolArg(args, 0)));
  } else if (name == "IsSupportMedia") {
    retval = CefV8Value::CreateBool(IsLocalPage(true));
  } else if (name == "IsFilePrinting") {
    retval = CefV8Value::CreateBool(printing_);
  } else if (name == "IsSignaturesSupport") {
    retval = CefV8Value::CreateBool(signaturesSupported_);
  } else if (name == "SetSupportSign") {
    signaturesSupported_ = BoolArg(args, 0);
  } else if (name == "SetInitFlags") {
    int flags = IntArg(args, 0);
    initFlag1_ = (flags & 1) != 0;
    initFlag2_ = (flags & 2) != 0;
    if (args.size() > 1) cryptoMode_ = IntArg(args, 1);
  } else if (name == "GetCryptoMode") {
    retval = CefV8Value::CreateInt(cryptoMode_);
  } else if (name == "GetEncryptedHeader") {
    retval = CefV8Value::CreateString("ENCRYPTED;");
  } else if (name == "Property_GetCryptoMode") {
    retval = CefV8Value::CreateInt(propertyCryptoMode_);
  } else if (name == "Property_SetCryptoMode") {
    propertyCryptoMode_ = IntArg(args, 0);
  } else if (name == "GetFrameId") {
    CefRefPtr<CefFrame> frame = CallingFrame();
    uint64_t id = frame ? static_cast<uint64_t>(frame->GetIdentifier()) : 0;
    retval = CefV8Value::CreateString(std::to_string(id));
  } else if (name == "_getMainUrl") {
    CefRefPtr<CefBrowser> browser = CallingBrowser();
    CefRefPtr<CefFrame> main = browser ? browser->GetMainFrame() : nullptr;
    retval = CefV8Value::CreateString(main ? main->GetURL() : CefString());
  } else if (name == "_getCurrentUrl") {
    CefRefPtr<CefFrame> frame = CallingFrame();
    retval = CefV8Value::CreateString(frame ? frame->GetURL() : CefString());
  } else if (name == "GetSupportedScaleValues") {
    const double scales[] = {1, 1.25, 1.5, 1.75, 2};
    retval = CefV8Value::CreateArray(5);
    for (int i = 0; i < 5; ++i) retval->SetValue(i, CefV8Value::CreateDouble(scales[i]));
  } else if (name == "GetFontThumbnailHeight") {
    retval = CefV8Value::CreateInt(28);
  } else if (name == "cloudCryptoCommand") {
    retval = CefV8Value::CreateString("empty");
  }
  return true;
}

}  // namespace kel_client_renderer
