/*
 * Serves the editor page's own calls: clipboard, editor id, spell check, fonts, start-up flags and
 * document state. Methods either send a process message, run script in a frame, or answer from
 * handler fields through c.retval. The editors' version and editor type are shared state: LoadJS
 * normally fills them as the page loads scripts, and CreateEditorApi later picks a fonts list by
 * them, detecting them itself if neither is known. An empty version means not asked yet,
 * "undefined" means asked without an answer, and type 255 means not recognised.
 */
#include "NativeV8Handler.h"
#include "NativeV8Handler_p.h"
#include "PageAccess.h"
#include "PageProtocol.h"
#include "SchemeAddresses.h"
#include "WorkbenchScript.h"

#include "ScriptText.h"

#include <tessel/File.h>

namespace kel_client_renderer {

using namespace native_args;

namespace {

// Commands are compared exactly, and any other text does nothing. The edit acts on the frame that
// made the call, not on the focused or main frame.
void EditCallingFrame(const std::string& command) {
  CefRefPtr<CefFrame> frame = CallingFrame();
  if (!frame) return;
  if (command == "copy") frame->Copy();
  if (command == "cut") frame->Cut();
  if (command == "paste") frame->Paste();
}

bool Contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

// Without a calling frame the address is empty, so every later search in it simply fails to match.
std::string CallingFrameUrl() {
  CefRefPtr<CefFrame> frame = CallingFrame();
  return frame ? frame->GetURL().ToString() : std::string();
}

void SendEditorType(int type) {
  CefRefPtr<CefProcessMessage> message =
      CefProcessMessage::Create(NSPageProtocol::Request::kEditorType);
  message->GetArgumentList()->SetInt(0, type);
  SendFromCallingFrame(message);
}

// Asks the editors web application in the main frame for its version; "undefined"
// when it answers none. The browser hears the outcome every time.
void QueryEditorsVersion(std::string& version) {
  static const char kQuery[] =
      "(function() { \nif (window.ZizuRAZ && window.ZizuRAZ.DocEditor) \n"
      "    return window.ZizuRAZ.DocEditor.version(); \nelse \n    return undefined; \n})();";
  CefRefPtr<CefBrowser> browser = CallingBrowser();
  // Each step may yield null, and the null is carried down to the test of context, so a missing
  // browser, frame or context ends as "undefined" instead of a crash.
  CefRefPtr<CefFrame> main = browser ? browser->GetMainFrame() : nullptr;
  CefRefPtr<CefV8Context> context = main ? main->GetV8Context() : nullptr;
  CefRefPtr<CefV8Value> result;
  CefRefPtr<CefV8Exception> exception;
  if (context && context->Eval(kQuery, "", 0, result, exception) && result && result->IsString())
    version = result->GetStringValue().ToString();
  // Storing a non-empty marker is what stops further queries, since both callers ask only while
  // the version is empty.
  if (version.empty()) version = "undefined";
  CefRefPtr<CefProcessMessage> message =
      CefProcessMessage::Create(NSPageProtocol::Request::kSetEditorsVersion);
  message->GetArgumentList()->SetString(0, version);
  SendFromCallingFrame(message);
}

// The editor an address names; an address naming none leaves type as it was.
void SetEditorTypeFromAddress(const std::string& url, int& type) {
  // The first match wins, so the order matters if an address contains more than one of these
  // names.
  if (Contains(url, "documenteditor"))
    type = 0;
  else if (Contains(url, "presentationeditor"))
    type = 1;
  else if (Contains(url, "spreadsheeteditor"))
    type = 2;
}

// Finds version and editor type for a page that reported neither through LoadJS;
// false when they are known already or the page is a local file.
bool DetectEditorsVersion(std::string& version, int& type) {
  // Either value being known is enough to stop: version "7.1" with type 255 returns false, and so
  // does an empty version with type 1.
  if (!version.empty() || type != 255) return false;
  CefRefPtr<CefBrowser> browser = CallingBrowser();
  CefRefPtr<CefFrame> main = browser ? browser->GetMainFrame() : nullptr;
  // The position argument 0 makes rfind a test of the beginning only. The main frame decides
  // whether the page is local, while the calling frame's address below names the editor.
  if (main && main->GetURL().ToString().rfind("file://", 0) == 0) return false;
  QueryEditorsVersion(version);
  const std::string url = CallingFrameUrl();
  if (version == "undefined" && Contains(url, "index.reporter.html"))
    type = 1;
  else
    SetEditorTypeFromAddress(url, type);
  // Sent even when the address named no editor; the browser then receives 255.
  SendEditorType(type);
  return true;
}

// The number before the first "." or ","; 0 when there is none or it is no int.
int MajorVersion(const std::string& version) {
  // "6.4.2" gives 6 and "-1.0" gives -1, while "6" without a separator, "6a.1", ".5" and
  // "undefined" all give 0.
  const size_t end = version.find_first_of(".,");
  if (end == std::string::npos) return 0;
  const std::string head = version.substr(0, end);
  // Counts the sign to skip, so that a lone "-" is rejected by the size test and a second sign by
  // the digit test.
  const size_t digits = !head.empty() && (head[0] == '-' || head[0] == '+') ? 1 : 0;
  if (head.size() == digits || head.find_first_not_of("0123456789", digits) != std::string::npos)
    return 0;
  int32_t major = 0;
  return ParseLeadingInt32(head, &major) ? major : 0;
}

// The fonts list script of the editors' generation: before 6 (and the odd negative
// version) ".1", 6 ".2", newer ones the plain script, and that only while the page
// is still unrecognised.
std::wstring FontsScriptName(std::string& version, int& type) {
  // An empty version has major 0 and so reaches DetectEditorsVersion, which may fill in both
  // version and type through the references. A version such as "5.4" returns earlier and leaves
  // both untouched.
  const int major = MajorVersion(version);
  if (major < 0 || (major >= 1 && major <= 5)) return L"/AllFonts.js.1";
  if (major == 6) return L"/AllFonts.js.2";
  return DetectEditorsVersion(version, type) ? L"/AllFonts.js" : L"";
}

// An embedded font's script lies in the document's "fonts" folder: its name is a
// base name, never a path.
bool IsEmbeddedFontBaseName(const std::wstring& name) {
  return name.find(L'/') == std::wstring::npos && name.find(L'\\') == std::wstring::npos &&
         name.find(L"..") == std::wstring::npos;
}

// The sprite's language marker: the text after "lang=" in the query, up to "&",
// "-" or "_".
bool IsEastAsianPage(const std::string& url) {
  const size_t query = url.find('?');
  if (query == std::string::npos) return false;
  const size_t lang = url.find("lang=", query);
  if (lang == std::string::npos) return false;
  // The 5 is the length of "lang=". For "?a=1&lang=zh-CN&b=2" the text shrinks from "zh-CN&b=2" to
  // "zh-CN" and then to "zh". When a separator is absent, find returns npos and substr keeps the
  // whole text.
  std::string language = url.substr(lang + 5);
  language = language.substr(0, language.find('&'));
  language = language.substr(0, language.find('-'));
  language = language.substr(0, language.find('_'));
  return language == "zh" || language == "ja" || language == "ko";
}

// Plugins live in frames below the editor's frame; their document state is not the
// editor's.
bool IsChildOfEditorFrame() {
  CefRefPtr<CefFrame> frame = CallingFrame();
  CefRefPtr<CefFrame> parent = frame ? frame->GetParent() : nullptr;
  // Only the direct parent's name is compared. A top-level frame has no parent and gives false.
  return parent && parent->GetName().ToString() == "frameEditor";
}

}  // namespace

// The editor's clipboard, ids, spell check, messages and start-up.
struct CKelEditorNativeV8Handler::EditorMethods {
  using Self = CKelEditorNativeV8Handler;

  static void Copy(Self&, MethodCall&) { EditCallingFrame("copy"); }
  static void Paste(Self&, MethodCall&) { EditCallingFrame("paste"); }
  static void Cut(Self&, MethodCall&) { EditCallingFrame("cut"); }

  static void SetEditorId(Self& h, MethodCall& c) {
    // An argument that is missing or not an integer leaves the earlier id in place, so GetEditorId
    // and SpellCheck go on using it.
    if (!c.args.empty() && c.args[0] && c.args[0]->IsValid() && c.args[0]->IsInt())
      h.editorId_ = c.args[0]->GetIntValue();
  }

  static void GetEditorId(Self& h, MethodCall& c) { c.retval = CefV8Value::CreateInt(h.editorId_); }

  static void SpellCheck(Self& h, MethodCall& c) {
    CefRefPtr<CefProcessMessage> message =
        CefProcessMessage::Create(NSPageProtocol::Request::kSpellCheckTask);
    message->GetArgumentList()->SetInt(0, h.editorId_);
    message->GetArgumentList()->SetString(1, Utf8Arg(c.args, 0));
    // Written as GetFrameId writes it, so that the answer finds the same frame.
    message->GetArgumentList()->SetString(2, CallingFrameIdText());
    SendFromCallingFrame(message);
  }

  static void CreateEditorApi(Self& h, MethodCall&) {
    // The flag is reached through a pointer that may be null. Flag and request come before the
    // fonts work, so they take effect even when one of the returns below is taken.
    if (h.editorApiFlag_) *h.editorApiFlag_ = true;
    h.Send(NSPageProtocol::Request::kCreateEditorApi, {});
    // A local page brings its own fonts list; without a fonts cache there is none.
    if (h.IsLocalPage(true)) return;
    // This call can query the page and change version and type, so it must stay behind the local
    // page test. It also runs before the cache folder is checked, so detection happens even
    // without a cache.
    const std::wstring name = FontsScriptName(h.editorsVersion_, h.editorType_);
    if (name.empty() || h.fontsCacheFolder_.empty()) return;
    std::string script;
    CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
    if (!NSFile::CFileBinary::ReadAllTextUtf8A(h.fontsCacheFolder_ + name, script) ||
        script.empty() || !context)
      return;
    CefRefPtr<CefV8Value> result;
    CefRefPtr<CefV8Exception> exception;
    // Eval runs the script before returning, so the fonts list is in place when the page's call
    // ends. A script error lands in exception and is dropped.
    context->Eval(script, "", 0, result, exception);
  }

  static void JsMessage(Self& h, MethodCall& c) {
    // Exactly two arguments are required; any other number sends nothing.
    if (c.args.size() == 2)
      h.Send(NSPageProtocol::Request::kJsMessage, {Utf8Arg(c.args, 0), Utf8Arg(c.args, 1)});
  }

  static void CheckNeedWheel(Self&, MethodCall& c) { c.retval = CefV8Value::CreateBool(true); }

  static void SetFullscreen(Self& h, MethodCall& c) {
    h.Send(BoolArg(c.args, 0) ? NSPageProtocol::Request::kOnFullscreenEnter
                              : NSPageProtocol::Request::kOnFullscreenLeave,
           {});
  }

  static void InitJSContext(Self& h, MethodCall&) {
    h.Send(NSPageProtocol::Request::kOnInitJsContext, {});
    CefRefPtr<CefFrame> frame = CallingFrame();
    // A foreign page nested in the view's own may not read local files.
    ExecuteInFrame(frame, WorkbenchScript(IsLocalPageFrame(frame) || IsMainOriginFrame(frame)));
  }

  static void IsSignaturesSupport(Self& h, MethodCall& c) {
    c.retval = CefV8Value::CreateBool(h.signaturesSupported_);
  }

  static void SetSupportSign(Self& h, MethodCall& c) {
    h.signaturesSupported_ = BoolArg(c.args, 0);
  }

  static void SetInitFlags(Self& h, MethodCall& c) {
    int flags = IntArg(c.args, 0);
    // Each call overwrites both flags: 3 sets both, 2 sets only the second, and 0 clears them. The
    // crypto mode keeps its earlier value unless a second argument is given.
    h.initFlag1_ = (flags & 1) != 0;
    h.initFlag2_ = (flags & 2) != 0;
    if (c.args.size() > 1) h.cryptoMode_ = IntArg(c.args, 1);
  }

  static void GetSupportedScaleValues(Self&, MethodCall& c) {
    const double scales[] = {1, 1.25, 1.5, 1.75, 2};
    // The array length and the loop bound both repeat the number of scales, so a change to the
    // list has to change all three.
    c.retval = CefV8Value::CreateArray(5);
    for (int i = 0; i < 5; ++i) c.retval->SetValue(i, CefV8Value::CreateDouble(scales[i]));
  }

  static void GetFontThumbnailHeight(Self&, MethodCall& c) { c.retval = CefV8Value::CreateInt(28); }

  static void LoadJS(Self& h, MethodCall& c) {
    // Set before anything else, so that each early return below still answers 0.
    c.retval = CefV8Value::CreateInt(0);
    // Comes before the argument check, so even a call with an unusable argument makes the version
    // known.
    if (h.editorsVersion_.empty()) QueryEditorsVersion(h.editorsVersion_);
    if (c.args.empty() || !c.args[0] || !c.args[0]->IsValid() || !c.args[0]->IsString()) return;
    const std::string path = c.args[0]->GetStringValue().ToString();
    const std::string url = CallingFrameUrl();
    if (h.editorsVersion_ == "undefined" && Contains(url, "index.reporter.html")) {
      // Replaces the "undefined" marker, so this branch runs once; the type is sent only if it was
      // not 1 already.
      h.editorsVersion_ = "reporter_cloud";
      if (h.editorType_ != 1) {
        h.editorType_ = 1;
        SendEditorType(1);
      }
    }
    // The application script marks the moment to report the type. It is sent even when unchanged,
    // so a reporter page may send it twice in one call.
    if (Contains(path, "app.js")) {
      SetEditorTypeFromAddress(url, h.editorType_);
      SendEditorType(h.editorType_);
    }
  }

  static void LoadFontBase64(Self& h, MethodCall& c) {
    CefRefPtr<CefFrame> frame = CallingFrame();
    if (c.args.empty() || !frame) return;
    const std::wstring name = WideArg(c.args, 0);
    // The prefix chooses the route: "embedded1" is looked up in the document's folder, while any
    // other name is used as the font file's path.
    if (name.rfind(L"embedded", 0) != 0) {
      LoadSystemFont(frame, name);
      return;
    }
    // A name with a separator or "..", or a view without a document folder, is ignored without
    // telling the page.
    if (IsEmbeddedFontBaseName(name) && !h.localFolderUrl_.empty())
      LoadEmbeddedFont(frame, h.localFolderUrl_, name);
  }

  // The page finds the font under its name: the size, ";" and the Base64 data.
  static void LoadSystemFont(CefRefPtr<CefFrame> frame, const std::wstring& name) {
    std::vector<uint8_t> bytes;
    // Permission is tested first, so a refused file is never opened. Refusal and read failure both
    // clear the bytes, and the page still gets an entry, one that starts with "0;".
    if (!PageMayReadFont(frame, name) || !NSFile::CFileBinary::ReadAllBytes(name, bytes))
      bytes.clear();
    const std::string data =
        std::to_string(bytes.size()) + ";" + NSFile::CBase64Converter::Encode(bytes, 2);
    // Name and data both pass through JsStringLiteral, so a backslash or quote in a font path
    // cannot end the string early.
    frame->ExecuteJavaScript(
        "window[" + JsStringLiteral(name) + "] = " + JsStringLiteral(data) + ";", "", 0);
  }

  static void LoadEmbeddedFont(CefRefPtr<CefFrame> frame, const std::wstring& folderUrl,
                               const std::wstring& name) {
    std::wstring path = folderUrl + L"/fonts/" + name + L".js";
    if (path.rfind(L"file:///", 0) == 0) {
      path.erase(0, 7);
      if (!NSFile::CFileBinary::Exists(path)) path.erase(0, 1);
    }
    std::string script;
    if (NSFile::CFileBinary::ReadAllTextUtf8A(path, script) && !script.empty())
      frame->ExecuteJavaScript(script, "", 0);
  }

  static void GetFontsSprite(Self&, MethodCall& c) {
    std::string suffix;
    CefRefPtr<CefV8Value> flag = c.args.empty() ? nullptr : c.args[0];
    // A true flag means "@2x", a string is taken as the suffix itself, and anything else leaves it
    // empty.
    if (flag && flag->IsBool() && flag->GetBoolValue()) suffix = "@2x";
    if (flag && flag->IsString()) suffix = flag->GetStringValue().ToString();
    if (!Contains(suffix, "_ea") && IsEastAsianPage(CallingFrameUrl())) suffix = "_ea" + suffix;
    c.retval = CefV8Value::CreateString(std::string(kKelLocalFilePrefix) + "fonts_thumbnail" +
                                        suffix + ".png");
  }

  // Accepts the page's call and drops its arguments.
  static void ConsoleLog(Self&, MethodCall&) {}

  static void OnDocumentModifiedChanged(Self&, MethodCall& c) {
    // Frames directly under the editor's frame are left out, so a plugin's change does not mark
    // the document as modified.
    if (c.args.size() != 1 || IsChildOfEditorFrame()) return;
    CefRefPtr<CefProcessMessage> message =
        CefProcessMessage::Create(NSPageProtocol::Request::kOnDocumentModifiedChanged);
    message->GetArgumentList()->SetBool(0, BoolArg(c.args, 0));
    SendFromCallingFrame(message);
  }

  static void SetDocumentName(Self& h, MethodCall& c) {
    if (c.args.empty() || IsChildOfEditorFrame()) return;
    // The name is sent whether or not crypto is active; only the script below depends on it.
    h.Send(NSPageProtocol::Request::kSetDocumentName, {Utf8Arg(c.args, 0)});
    if (!h.IsCryptoActive()) return;
    // An encrypted document offers no mail merge and no version history.
    ExecuteInFrame(CallingFrame(),
                   "(function() { try { DE.controllers.Main.DisableMailMerge(); "
                   "DE.controllers.Main.DisableVersionHistory(); } catch(err){} })();");
  }
};

const std::vector<CKelEditorNativeV8Handler::MethodRow>& CKelEditorNativeV8Handler::EditorRows() {
  using M = EditorMethods;
  // The strings are the names page script uses, with their mixed case and leading underscores, so
  // they need not match the C++ names. LoadSystemFont and LoadEmbeddedFont have no row because
  // they are steps of LoadFontBase64.
  static const std::vector<MethodRow> rows = {
      {"Copy", &M::Copy},
      {"Paste", &M::Paste},
      {"Cut", &M::Cut},
      {"SetEditorId", &M::SetEditorId},
      {"GetEditorId", &M::GetEditorId},
      {"SpellCheck", &M::SpellCheck},
      {"_CreateEditorApi", &M::CreateEditorApi},
      {"js_message", &M::JsMessage},
      {"CheckNeedWheel", &M::CheckNeedWheel},
      {"SetFullscreen", &M::SetFullscreen},
      {"InitJSContext", &M::InitJSContext},
      {"IsSignaturesSupport", &M::IsSignaturesSupport},
      {"SetSupportSign", &M::SetSupportSign},
      {"SetInitFlags", &M::SetInitFlags},
      {"GetSupportedScaleValues", &M::GetSupportedScaleValues},
      {"GetFontThumbnailHeight", &M::GetFontThumbnailHeight},
      {"LoadJS", &M::LoadJS},
      {"LoadFontBase64", &M::LoadFontBase64},
      {"getFontsSprite", &M::GetFontsSprite},
      {"ConsoleLog", &M::ConsoleLog},
      {"onDocumentModifiedChanged", &M::OnDocumentModifiedChanged},
      {"SetDocumentName", &M::SetDocumentName},
  };
  return rows;
}

}  // namespace kel_client_renderer
