// Cloud-crypto users: the portal's login commands that fill the user store, the key
// pair handed to the encryption plugin, commands relayed to the main frame's plugin,
// the plugin's worker script and uploads to an encrypting cloud.
//
// A user's keys serve only pages of the portal they came from: a login is taken only
// from a page of the domain it names, and the key pair goes only to pages of the
// stored record's portal. Portal JSON is parsed, and every text reaches a script as a
// string literal.
#include "NativeV8Handler.h"
#include "NativeV8Handler_p.h"

#include "CloudCryptoUsers.h"
#include "DataVersion.h"
#include "PageAccess.h"
#include "PageProtocol.h"
#include "RendererProperties.h"
#include "RsaKeyPair.h"
#include "ScriptText.h"

#include <docservices/UserDataProtection.h>
#include <sealkit/OpenSslFunctions.h>
#include <tessel/File.h>
#include <tessel/JsonReader.h>
#include <tessel/StringUtils.h>

#include <algorithm>
#include <map>

namespace kel_client_renderer {

using namespace native_args;

namespace {

const wchar_t kUsersFile[] = L"/cloud_crypto.xml";
const wchar_t kPendingFile[] = L"/cloud_crypto_tmp.xml";

std::string Utf8(const std::wstring& text) {
  return NSFile::CUtf8Converter::GetUtf8StringFromUnicode(text);
}

std::wstring Wide(const std::string& text) {
  return NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(text);
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  NSStringUtils::string_replaceA(text, from, to);
  return text;
}

// The string members of the portal's flat JSON; empty for text that is not an object.
class PortalParam {
 public:
  explicit PortalParam(const std::string& json) { ReadJsonStringMembers(json, &values_); }
  ~PortalParam() {
    for (auto& value : values_) NSUserDataProtection::Wipe(value.second);
  }
  std::string Get(const std::string& key) const {
    const auto found = values_.find(key);
    return found == values_.end() ? std::string() : found->second;
  }
  std::wstring GetW(const std::string& key) const { return Wide(Get(key)); }

 private:
  std::map<std::string, std::string> values_;
};

// Whether the frame shows a page of domain: "scheme://host[:port]" as the frame's
// origin, or the host (with its port) alone.
bool FrameIsOfDomain(CefRefPtr<CefFrame> frame, const std::wstring& domain) {
  if (!frame || domain.empty()) return false;
  const std::string origin = UrlOrigin(frame->GetURL().ToString());
  std::string wanted = Utf8(CloudCryptoKey(domain));
  while (!wanted.empty() && wanted.back() == '/') wanted.pop_back();
  if (wanted.find("://") != std::string::npos) return !origin.empty() && UrlOrigin(wanted) == origin;
  const size_t host = origin.find("://");
  return host != std::string::npos && origin.substr(host + 3) == wanted;
}

std::wstring UsersFile(const std::wstring& folder) {
  return folder + kUsersFile;
}

std::wstring PendingFile(const std::wstring& folder) {
  return folder + kPendingFile;
}

void RunLater(CefRefPtr<CefFrame> frame, const std::string& command, const std::string& param) {
  ExecuteInFrame(frame, "setTimeout(function() { window.cloudCryptoCommand && "
                        "window.cloudCryptoCommand(" + JsStringLiteral(command) +
                            (param.empty() ? "" : ", " + param) + "); }, 10);");
}

// The page's form of the keys: line breaks of the public key written "&#xA".
std::string KeysParam(const std::wstring& publicKey, const std::string& privateKeyEnc) {
  return "{ publicKey : " + JsStringLiteral(ReplaceAll(Utf8(publicKey), "\n", "&#xA")) +
         ", privateKeyEnc : " + JsStringLiteral(privateKeyEnc) + " }";
}

// The portal's private key opened with the typed password and the user as salt: the
// current form for version 2, the older one otherwise. Empty when it does not open.
std::string DecryptPrivateKey(const std::string& encrypted, const std::string& password,
                              const std::string& salt) {
  const NSDataVersion::DataVersion version = NSDataVersion::ParseDataVersion(encrypted);
  std::string key;
  const bool opened =
      version.version == 2
          ? NSOpenSSL::AES_Decrypt_desktop_GCM(password, encrypted, key, salt,
                                               static_cast<int>(version.prefixLength))
          : NSOpenSSL::AES_Decrypt_desktop(password, encrypted, key, salt);
  if (!opened) NSUserDataProtection::Wipe(key);
  return key;
}

std::string EncryptPrivateKey(const std::string& key, const std::string& password,
                              const std::string& salt) {
  std::string encrypted;
  return NSOpenSSL::AES_Encrypt_desktop_GCM(password, key, encrypted, salt) ? encrypted
                                                                            : std::string();
}

// Fills record with a new key pair; false when none could be made.
bool MakeKeyPair(CCloudCryptoDesktop& record) {
  std::string publicKey, privateKey;
  const bool made = MakeRsaKeyPair(publicKey, privateKey);
  record.publickey = Wide(publicKey);
  record.privatekey = Wide(privateKey);
  NSUserDataProtection::Wipe(privateKey);
  return made;
}

// A user who is not stored yet, with the password typed on the login form.
void StoreNewUser(CCloudCryptoDesktop& r, const CCloudCryptoPendingLogin& pending,
                  CCloudCryptoUsers& users, CefRefPtr<CefFrame> frame) {
  std::string password = Utf8(pending.password);
  const std::string salt = GetRendererProperties().GetRendererProperty("user");
  const bool hasKeys = !r.privatekeyenc.empty() || !r.publickey.empty();
  if (hasKeys) {
    const std::string encrypted = Utf8(r.privatekeyenc);
    std::string key = DecryptPrivateKey(encrypted, password, salt);
    r.privatekey = Wide(key);
    users.AddOrUpdate(r);
    if (NSDataVersion::ParseDataVersion(encrypted).version < 2 && !key.empty()) {
      const std::string again = EncryptPrivateKey(key, password, salt);
      RunLater(frame, "updateEncryptionKeys", KeysParam(r.publickey, again));
    }
    NSUserDataProtection::Wipe(key);
  } else if (MakeKeyPair(r)) {
    std::string key = Utf8(r.privatekey);
    const std::string encrypted = EncryptPrivateKey(key, password, salt);
    NSUserDataProtection::Wipe(key);
    r.privatekeyenc = Wide(encrypted);
    users.AddOrUpdate(r);
    RunLater(frame, "encryptionKeys", KeysParam(r.publickey, encrypted));
  }
  NSUserDataProtection::Wipe(password);
}

// Wipes the private key of a record when it goes.
struct RecordWiper {
  CCloudCryptoDesktop& record;
  ~RecordWiper() {
    std::fill(record.privatekey.begin(), record.privatekey.end(), L'\0');
  }
};

}  // namespace

struct CKelEditorNativeV8Handler::CloudCryptoMethods {
  using Self = CKelEditorNativeV8Handler;

  // "portal:login": the user's keys as the portal keeps them.
  static void PortalLogin(Self& h, const PortalParam& param) {
    CCloudCryptoDesktop r;
    RecordWiper wiper{r};
    r.guid = param.GetW("cryptoEngineId");
    if (r.guid.empty()) return;
    r.user = param.GetW("userId");
    r.portal = param.GetW("domain");
    r.email = param.GetW("email");
    r.publickey = Wide(ReplaceAll(param.Get("publicKey"), "&#xA", "\n"));
    r.privatekeyenc = param.GetW("privateKeyEnc");
    CefRefPtr<CefFrame> frame = CallingFrame();
    CRendererProperties& properties = GetRendererProperties();
    properties.SetRendererProperty("cryptoEngineId", Utf8(r.guid));
    properties.SetRendererProperty("user", Utf8(r.user));

    const bool hasKeys = !r.privatekeyenc.empty() || !r.publickey.empty();
    if (hasKeys && NSDataVersion::ParseDataVersion(Utf8(r.privatekeyenc)).version > 2)
      h.Send(NSPageProtocol::Request::kOnNeedUpdateApp, {});
    // Another site cannot log a user of this portal in, nor give it keys of its own.
    if (!FrameIsOfDomain(frame, r.portal) || h.userPluginsFolder_.empty()) return;

    CCloudCryptoUsers users;
    users.Load(UsersFile(h.userPluginsFolder_));
    CCloudCryptoPendingLogins logins;
    logins.Load(PendingFile(h.userPluginsFolder_));
    const CCloudCryptoPendingLogin* pending = logins.Find(L"", r.portal);
    if (!users.Find(r.user)) {
      if (!pending) {
        CefRefPtr<CefBrowser> browser = CallingBrowser();
        RunLater(browser ? browser->GetMainFrame() : nullptr, "relogin", "");
        return;
      }
      StoreNewUser(r, *pending, users, frame);
    }
    if (pending) logins.Remove(L"", r.portal);
  }

  // "portal:checkpwd": keeps the password of the portal's login form for the login.
  static void PortalCheckPassword(Self& h, const PortalParam& param) {
    CefRefPtr<CefFrame> frame = CallingFrame();
    const std::wstring domain = param.GetW("domain");
    if (!FrameIsOfDomain(frame, domain) || h.userPluginsFolder_.empty()) return;
    CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
    CefRefPtr<CefV8Value> value;
    CefRefPtr<CefV8Exception> exception;
    const std::string script = "(function() { return document.getElementById(" +
                               JsStringLiteral(param.Get("pwdInput")) + ").value; })();";
    std::wstring password;
    if (context && context->Eval(script, "", 0, value, exception) && value && value->IsString())
      password = value->GetStringValue().ToWString();
    CCloudCryptoPendingLogins logins;
    logins.Load(PendingFile(h.userPluginsFolder_));
    logins.Add(L"", L"", password, domain);
    std::fill(password.begin(), password.end(), L'\0');
  }

  static void ExecCommand(Self& h, MethodCall& c) {
    const std::string command = Utf8Arg(c.args, 0);
    const std::string paramText = c.args.size() == 2 ? Utf8Arg(c.args, 1) : std::string();
    const PortalParam param(paramText);
    if (command == "portal:cryptoinfo") {
      GetRendererProperties().SetRendererProperty("cryptoEngineId", param.Get("cryptoEngineId"));
      GetRendererProperties().SetRendererProperty("user", param.Get("userId"));
      return;
    }
    CefRefPtr<CefProcessMessage> message =
        CefProcessMessage::Create(NSPageProtocol::Request::kOnExecCommand);
    message->GetArgumentList()->SetString(0, command);
    if (!paramText.empty()) message->GetArgumentList()->SetString(1, paramText);
    if (command == "portal:login") PortalLogin(h, param);
    if (command == "portal:checkpwd") PortalCheckPassword(h, param);
    SendFromCallingFrame(message);
  }

  // [private key, public key, user] of the current user, for pages of that user's portal.
  static void GetUserInfo(Self& h, MethodCall& c) {
    if (h.userPluginsFolder_.empty()) return;
    CCloudCryptoUsers users;
    users.Load(UsersFile(h.userPluginsFolder_));
    const CCloudCryptoDesktop* record =
        users.Find(Wide(GetRendererProperties().GetRendererProperty("user")));
    if (!record || !FrameIsOfDomain(CallingFrame(), record->portal)) return;
    CefRefPtr<CefV8Value> info = CefV8Value::CreateArray(3);
    info->SetValue(0, CefV8Value::CreateString(record->privatekey));
    info->SetValue(1, CefV8Value::CreateString(record->publickey));
    info->SetValue(2, CefV8Value::CreateString(record->user));
    c.retval = info;
  }

  // The main frame's plugin runs a command for a frame of the main frame's origin and
  // hands the result back to it.
  static void CommandInMainFrame(Self&, MethodCall& c) {
    CefRefPtr<CefBrowser> browser = CallingBrowser();
    CefRefPtr<CefFrame> main = browser ? browser->GetMainFrame() : nullptr;
    if (!main || !IsMainOriginFrame(CallingFrame())) return;
    std::string command = Utf8Arg(c.args, 1);
    command = ReplaceAll(ReplaceAll(command, "\r", ""), "\n", "");
    const std::string callback = JsCallStoredCallbackOnce(
        "window.cloudCryptoCommandMainFrame_callback", "\" + JSON.stringify(param || {}) + \"");
    ExecuteInFrame(main,
                   "(function(){\nvar obj = JSON.parse(" + JsStringLiteral(command) +
                       ");\nwindow.cloudCryptoCommand(obj.type, obj.param, function(param){\n"
                       "window.KelWorkbench.CallInFrame(" + JsStringLiteral(Utf8Arg(c.args, 0)) +
                       ", \"" + callback + "\");\n});\n})();");
  }

  // The worker of an installed plugin, named by its identifier alone.
  static void InitCryptoWorker(Self& h, MethodCall& c) {
    const std::wstring guid = Wide(ReplaceAll(Utf8Arg(c.args, 0), "kel.", ""));
    if (!IsGuidForm(guid)) return;
    for (const std::wstring* folder : {&h.systemPluginsFolder_, &h.userPluginsFolder_}) {
      const std::wstring worker = *folder + L"/" + guid + L"/worker.js";
      if (folder->empty() || !NSFile::CFileBinary::Exists(worker)) continue;
      std::string script;
      if (NSFile::CFileBinary::ReadAllTextUtf8A(worker, script) && !script.empty())
        ExecuteInFrame(CallingFrame(), script);
      return;
    }
  }

  static void CloudCryptoUpload(Self& h, MethodCall& c) {
    std::vector<CefString> paths;
    if (!ReadTextArray(c.args.empty() ? nullptr : c.args[0], false, &paths)) return;
    if (!h.cloudUploadStarted_) {
      h.cloudUploadStarted_ = true;
      ExecuteInFrame(CallingFrame(), kUploadHook);
    }
    CefRefPtr<CefProcessMessage> message =
        CefProcessMessage::Create(NSPageProtocol::Request::kCloudCryptoUpload);
    CefRefPtr<CefListValue> list = message->GetArgumentList();
    list->SetBool(0, BoolArg(c.args, 1));
    list->SetString(1, CallingFrameIdText());
    list->SetInt(2, static_cast<int>(paths.size()));
    for (size_t i = 0; i < paths.size(); ++i) list->SetString(3 + i, paths[i]);
    SendFromCallingFrame(message);
  }

  static void CloudCryptoUploadPass(Self& h, MethodCall& c) {
    h.Send(NSPageProtocol::Request::kCloudCryptoUploadPass, {Utf8Arg(c.args, 0), Utf8Arg(c.args, 1)});
  }

  static void CloudCryptoUploadSave(Self& h, MethodCall&) {
    h.Send(NSPageProtocol::Request::kCloudCryptoUploadSave, {});
  }

  static void CloudCryptoUploadEnd(Self& h, MethodCall&) {
    h.Send(NSPageProtocol::Request::kCloudCryptoUploadEnd, {});
  }

  // "{" 8-4-4-4-12 hexadecimal digits "}": nothing that could name another folder.
  static bool IsGuidForm(const std::wstring& guid) {
    static const char kShape[] = "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}";
    if (guid.size() != sizeof kShape - 1) return false;
    for (size_t i = 0; i < guid.size(); ++i) {
      const wchar_t c = guid[i];
      const bool hex = (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
      if (kShape[i] == 'x' ? !hex : c != static_cast<wchar_t>(kShape[i])) return false;
    }
    return true;
  }

  static const char kUploadHook[];
};

// Upload answers of the system messages go back through the page's own hooks.
const char CKelEditorNativeV8Handler::CloudCryptoMethods::kUploadHook[] =
    "window.onSystemMessage2 = window.onSystemMessage;\n"
    "window.onSystemMessage = function(e) {\n"
    "switch (e.type)\n{\n"
    "  case \"generatePassword\":\n  {\n"
    "    window.KelWorkbench._CloudCryptoUploadPass(e.password, e.docinfo);\n    break;\n  }\n"
    "  case \"setPasswordByFile\":\n  {\n"
    "    if (e.isNeedMessage)\n    {\n"
    "      var messageText = e.message;\n      delete e.isNeedMessage;\n      delete e.message;\n"
    "      window.onSystemMessage({ type : \"operation\", block : true, opType : 2, opMessage : "
    "messageText });\n"
    "      window.KelWorkbench.sendSystemMessage(e);\n    }\n"
    "    else\n    {\n      window.KelWorkbench._CloudCryptoUploadSave();\n    }\n    break;\n  }\n"
    "  default:\n    break;\n}\n"
    "if (window.onSystemMessage2) window.onSystemMessage2(e);\n};";

const std::vector<CKelEditorNativeV8Handler::MethodRow>& CKelEditorNativeV8Handler::CloudCryptoRows() {
  using M = CloudCryptoMethods;
  static const std::vector<MethodRow> rows = {
      {"execCommand", &M::ExecCommand},
      {"CryptoCloud_GetUserInfo", &M::GetUserInfo},
      {"_cloudCryptoCommandMainFrame", &M::CommandInMainFrame},
      {"initCryptoWorker", &M::InitCryptoWorker},
      {"_CloudCryptoUpload", &M::CloudCryptoUpload},
      {"_CloudCryptoUploadPass", &M::CloudCryptoUploadPass},
      {"_CloudCryptoUploadSave", &M::CloudCryptoUploadSave},
      {"CloudCryptUploadEnd", &M::CloudCryptoUploadEnd},
  };
  return rows;
}

}  // namespace kel_client_renderer
