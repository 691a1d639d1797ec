// Browser-to-page messages and page HTML are outside input for the renderer: any
// message arguments and any page text must run without a crash, and no argument
// text may run as script (the page's "pwned" flag stays unset).
#include "bridge/NativeV8Handler.h"
#include "bridge/RenderDelegate.h"
#include "bridge/ScriptText.h"
#include "bridge/tests/DelegateForwarder.h"

#define KEL_CEF_TESTING
#include <cef/test/cef_page_testing.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

const char* const kNames[] = {"keyboard_layout",
                              "cef_control_id",
                              "on_js_context_created_callback",
                              "spell_check_response",
                              "sync_command_end",
                              "document_save",
                              "print",
                              "on_load_js",
                              "onlocaldocument_loadend",
                              "oncompare_loadend",
                              "onlocaldocument_onsaveend",
                              "onlocaldocument_sendrecents",
                              "onlocaldocument_sendrecovers",
                              "onlocaldocument_onaddimage",
                              "on_native_message",
                              "on_editor_native_message",
                              "onlocaldocument_additionalparams",
                              "native_viewer_onopened",
                              "on_editor_warning",
                              "on_file_save_question",
                              "on_open_filename_dialog",
                              "on_save_filename_dialog",
                              "set_drop_files"};

// Selected instead when bit 0 of the second byte is set.
const char* const kMoreNames[] = {"on_is_cookie_present",
                                  "on_check_auth",
                                  "on_set_cookie",
                                  "update_install_plugins",
                                  "on_signature_defaultcertificate_ret",
                                  "on_signature_selectsertificate_ret",
                                  "on_signature_viewcertificate_ret",
                                  "on_signature_update_signatures",
                                  "from_reporter_message",
                                  "to_reporter_message",
                                  "file_get_hash_callback",
                                  "send_system_message",
                                  "onload_crypt_document",
                                  "is_need_build_crypted_file",
                                  "build_crypted_file",
                                  "build_crypted_file_end",
                                  "on_preload_crypto_image",
                                  "on_download_files",
                                  "crypto_download_as_end",
                                  "set_crypto_mode",
                                  "get_advanced_encrypted_data",
                                  "set_advanced_encrypted_data",
                                  "set_editors_version_no_crypto"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
  int32_t n = 0;
  ParseLeadingInt32(text, &n);

  CefRefPtr<kel_client_renderer::ClientRenderDelegate> delegate =
      new kel_client_renderer::ClientRenderDelegate();
  CefRefPtr<CefBrowser> page =
      CefCreatePageForTests(1, new DelegateForwarder(delegate), nullptr, nullptr);
  CefRefPtr<CefFrame> main = CefAddFrameForTests(page, 1, "", "https://x/", -1);
  CefAddFrameForTests(page, 2, "frameEditor", "https://x/e", 1);
  CefAddFrameForTests(page, 3, "system_kel", "https://x/s", 1);
  CefAddFrameForTests(page, 4, "iframe_kel.{p}", "https://x/p", 1);
  if (data[0] & 0x80) {
    CefLoadHtmlForTests(main, text);
    CefAdvanceClockForTests(page, 100);
  }

  // The rest splits at NUL bytes into the arguments: a leading 'i' makes an int,
  // 'b' a bool, anything else a string.
  const char* name = (data[1] & 1)
                         ? kMoreNames[data[0] % (sizeof kMoreNames / sizeof kMoreNames[0])]
                         : kNames[data[0] % (sizeof kNames / sizeof kNames[0])];
  CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create(name);
  size_t index = 0, start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\0') continue;
    std::string arg = text.substr(start, i - start);
    start = i + 1;
    if (!arg.empty() && arg[0] == 'i')
      m->GetArgumentList()->SetInt(index++, std::atoi(arg.c_str() + 1));
    else if (!arg.empty() && arg[0] == 'b')
      m->GetArgumentList()->SetBool(index++, arg.size() > 1 && arg[1] == '1');
    else
      m->GetArgumentList()->SetString(index++, arg);
  }
  delegate->OnProcessMessageReceived(nullptr, page.get(), PID_BROWSER, m);
  if (!(data[0] & 0x80)) {
    CefRefPtr<CefV8Value> r;
    CefRefPtr<CefV8Exception> e;
    if (main->GetV8Context()->Eval("typeof window.pwned", "", 0, r, e) &&
        r->GetStringValue().ToString() != "undefined")
      std::abort();
  }
  kel_client_renderer::ResetProcessAccessListForTests();
  return 0;
}
