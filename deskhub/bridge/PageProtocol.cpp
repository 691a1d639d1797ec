#include "PageProtocol.h"

#include "NameIndex.h"

namespace NSPageProtocol {
namespace {

constexpr Direction kIn = Direction::kToBrowser;
constexpr Direction kOut = Direction::kToPage;
constexpr Senders kLocal = Senders::kLocalPages;
constexpr Senders kCloud = Senders::kLocalPagesAndPortals;
constexpr Senders kCore = Senders::kBrowserProcess;

// Local pages only: requests that name a file to read, write or delete, run script
// in other frames, or work on the local documents, recent files and recovery
// folders of the start page.
const std::vector<ProcessMessage> kMessages = {
    // requests: page life cycle and host notifications
    {Request::kEditorType, kIn, "i", kCloud},
    {Request::kCreateEditorApi, kIn, "", kCloud},
    {Request::kOnJsContextCreated, kIn, "", kCloud},
    {Request::kOnInitJsContext, kIn, "", kCloud},
    {Request::kSetEditorsVersion, kIn, "s", kCloud},
    {Request::kSpellCheckTask, kIn, "isf", kCloud},
    {"load_js", kIn, "ssf", kLocal},  // writes the script to a path the page names
    {Request::kOnDocumentModifiedChanged, kIn, "b", kCloud},
    {Request::kSetDocumentName, kIn, "s", kCloud},
    {"on_document_save", kIn, "", kCloud},
    {Request::kJsMessage, kIn, "ss", kCloud},
    {"on_exec_command", kIn, "ss?", kCloud},
    {Request::kOnFullscreenEnter, kIn, "", kCloud},
    {Request::kOnFullscreenLeave, kIn, "", kCloud},
    {"on_need_update_app", kIn, "", kCloud},
    {"on_set_is_readonly", kIn, "a*", kCloud},
    {"get_current_window_info", kIn, "", kCloud},
    {Request::kMediaStart, kIn, "siidddd?d?d?d?d?d?", kLocal},  // plays a file the page names
    {"media_end", kIn, "", kCloud},
    {"call_in_all_windows", kIn, "s", kLocal},  // script in every view's page
    {Request::kSendSystemMessage, kIn, "ss", kCloud},
    // requests: local documents, recent files, dialogs
    {"onlocaldocument_loadstart", kIn, "", kLocal},
    {Request::kLocalDocumentOpen, kIn, "s?", kLocal},
    {"onlocaldocument_create", kIn, "i", kLocal},
    {"onlocaldocument_sendrecents", kIn, "", kLocal},
    {"onlocaldocument_openrecents", kIn, "i", kLocal},
    {"onlocaldocument_removerecents", kIn, "i", kLocal},
    {"onlocaldocument_removeallrecents", kIn, "", kLocal},
    {"onlocaldocument_sendrecovers", kIn, "", kLocal},
    {"onlocaldocument_openrecovers", kIn, "i", kLocal},
    {"onlocaldocument_removerecovers", kIn, "i", kLocal},    // deletes a recovery folder
    {"onlocaldocument_removeallrecovers", kIn, "", kLocal},  // deletes every recovery folder
    {Request::kLocalDocumentSaveStart, kIn, "sssis", kLocal},
    {"onlocaldocument_onaddimage", kIn, "", kLocal},
    {"on_setadvancedoptions", kIn, "s", kLocal},
    {"on_document_content_ready", kIn, "", kLocal},
    {Request::kNativeViewerOnOpened, kIn, "ss", kLocal},   // writes Editor.bin
    {Request::kDropDovoviFiles, kIn, "s*", kLocal},  // opens the files named
    {Request::kOnOpenFilenameDialog, kIn, "ssb?", kCloud},
    {Request::kOnSaveFilenameDialog, kIn, "ss", kCloud},
    {"on_file_save_question", kIn, "", kCloud},
    {Request::kOnCompareDocument, kIn, "ss", kLocal},  // opens a file the page names
    {Request::kSendByMail, kIn, "", kCloud},
    // requests: printing and the presentation reporter
    {Request::kPrintStart, kIn, "sissi", kCloud},
    {Request::kPrintPage, kIn, "sidd", kCloud},
    {Request::kPrintEnd, kIn, "i?", kCloud},
    {Request::kPrint, kIn, "s?", kCloud},
    {Request::kOnStartReporter, kIn, "ssss?",
     kCloud},  // its recovery folder counts for local pages only
    {"on_end_reporter", kIn, "", kCloud},
    {"send_to_reporter", kIn, "s", kCloud},
    {"send_from_reporter", kIn, "s", kCloud},
    // requests: signatures and certificates
    {Request::kOnSignatureSign, kIn, "ssss",
     kLocal},  // reads the image files named, writes the document
    {Request::kOnSignatureRemove, kIn, "s?", kLocal},  // writes the document
    {"on_signature_viewcertificate", kIn, "i", kCloud},
    {"on_signature_defaultcertificate", kIn, "", kCloud},
    {"on_signature_selectsertificate", kIn, "", kCloud},
    // requests: cookies, crypto, downloads, hashes, uploads
    {Request::kIsCookiePresent, kIn, "ss", kCloud},
    {Request::kOnCheckAuth, kIn, "is*", kCloud},
    {Request::kSetCookie, kIn, "sssss", kCloud},
    {"on_logout", kIn, "s", kCloud},
    {Request::kSetCryptoMode, kIn, "sibf", kCloud},
    {Request::kGetAdvancedEncryptedData, kIn, "fs", kCloud},
    {Request::kSetAdvancedEncryptedData, kIn, "fss", kCloud},
    {"open_file_crypt", kIn, "ss", kLocal},  // opens a document as a local file
    {"build_crypted", kIn, "s?s?", kCloud},
    {"build_crypted_end", kIn, "b", kCloud},
    {"preload_crypto_image", kIn, "ssf", kLocal},  // writes under a name the page gives
    {"download_files", kIn, "ifs*", kLocal},       // writes to the paths the page names
    {"crypto_download_as", kIn, "is", kCloud},
    {Request::kFileGetHash, kIn, "sss", kCloud},
    {"cloud_crypto_upload", kIn, "bfis*", kLocal},  // reads and may delete the files named
    {"cloud_crypto_upload_pass", kIn, "ss", kLocal},
    {"cloud_crypto_upload_save", kIn, "", kLocal},
    {"cloud_crypto_upload_end", kIn, "", kLocal},

    // to the page: editor set-up, local documents, dialogs
    {"keyboard_layout", kOut, "i", kCore},
    {"cef_control_id", kOut, "ib", kCore},
    {"on_js_context_created_callback", kOut, "ii", kCore},
    {"spell_check_response", kOut, "sf", kCore},
    {"sync_command_end", kOut, "", kCore},
    {"document_save", kOut, "", kCore},
    {"print", kOut, "s?", kCore},
    {"on_load_js", kOut, "ssf", kCore},
    {"onlocaldocument_loadend", kOut, "ssbsi", kCore},
    {"oncompare_loadend", kOut, "is", kCore},
    {"onlocaldocument_onsaveend", kOut, "sis?s?", kCore},
    {"onlocaldocument_sendrecents", kOut, "s", kCore},
    {"onlocaldocument_sendrecovers", kOut, "s", kCore},
    {"onlocaldocument_onaddimage", kOut, "s", kCore},
    {"on_native_message", kOut, "sss", kCore},
    {"on_editor_native_message", kOut, "ss", kCore},
    {"onlocaldocument_additionalparams", kOut, "is?s?", kCore},
    {"native_viewer_onopened", kOut, "sss", kCore},
    {"on_editor_warning", kOut, "s", kCore},
    {"on_file_save_question", kOut, "b", kCore},
    {"on_open_filename_dialog", kOut, "fbs*", kCore},
    {"on_save_filename_dialog", kOut, "fs", kCore},
    {"set_drop_files", kOut, "s*", kCore},
    // to the page: cookies and logins, plugins, signatures, reporter, hashes
    {"on_is_cookie_present", kOut, "bs", kCore},
    {"on_check_auth", kOut, "is*", kCore},
    {"on_set_cookie", kOut, "", kCore},
    {"update_install_plugins", kOut, "", kCore},
    {"on_signature_defaultcertificate_ret", kOut, "s", kCore},
    {"on_signature_selectsertificate_ret", kOut, "s", kCore},
    {"on_signature_viewcertificate_ret", kOut, "s", kCore},
    {"on_signature_update_signatures", kOut, "s", kCore},
    {"from_reporter_message", kOut, "s", kCore},
    {"to_reporter_message", kOut, "s", kCore},
    {"file_get_hash_callback", kOut, "sfs", kCore},
    {"send_system_message", kOut, "sf?", kCore},
    // to the page: encrypted documents and pictures, downloads, crypto modes
    {"onload_crypt_document", kOut, "s", kCore},
    {"is_need_build_crypted_file", kOut, "", kCore},
    {"build_crypted_file", kOut, "s?", kCore},
    {"build_crypted_file_end", kOut, "sis?s?", kCore},
    {"on_preload_crypto_image", kOut, "ifss?", kCore},
    {"on_download_files", kOut, "fs*", kCore},
    {"crypto_download_as_end", kOut, "", kCore},
    {"set_crypto_mode", kOut, "if", kCore},
    {"get_advanced_encrypted_data", kOut, "fs", kCore},
    {"set_advanced_encrypted_data", kOut, "fs", kCore},
    {"set_editors_version_no_crypto", kOut, "", kCore},
};

bool IsKind(char c) {
  return c == 's' || c == 'i' || c == 'b' || c == 'd' || c == 'f' || c == 'a';
}

bool Matches(char kind, CefValueType type) {
  switch (kind) {
    case 's':
    case 'f':
      return type == VTYPE_STRING;
    case 'i':
      return type == VTYPE_INT;
    case 'b':
      return type == VTYPE_BOOL;
    case 'd':
      return type == VTYPE_DOUBLE || type == VTYPE_INT;
    default:
      return true;
  }
}

using Index = CNameIndex<ProcessMessage>;

Index IndexOf(Direction direction) {
  Index index;
  index.Add(kMessages, [direction](const ProcessMessage& m) { return m.direction == direction; });
  return index;
}

}  // namespace

const std::vector<ProcessMessage>& All() {
  return kMessages;
}

const ProcessMessage* Find(const std::string& name, Direction direction) {
  static const Index toBrowser = IndexOf(Direction::kToBrowser);
  static const Index toPage = IndexOf(Direction::kToPage);
  return (direction == Direction::kToPage ? toPage : toBrowser).Find(name);
}

bool IsWellFormed(const char* arguments) {
  if (!arguments) return false;
  bool optionalSeen = false;
  for (const char* at = arguments; *at; ++at) {
    if (!IsKind(*at)) return false;
    const char mark = at[1];
    if (mark == '*') {
      if (at[2]) return false;  // only the last kind repeats
      return true;
    }
    if (mark == '?') {
      optionalSeen = true;
      ++at;
    } else if (optionalSeen) {
      return false;
    }
  }
  return true;
}

bool Conforms(const std::string& name, Direction direction, CefRefPtr<CefListValue> arguments) {
  const ProcessMessage* message = Find(name, direction);
  if (!message) return false;
  const size_t count = arguments ? arguments->GetSize() : 0;
  size_t index = 0;
  for (const char* at = message->arguments; *at; ++at) {
    const char mark = at[1];
    if (mark == '*') {
      for (; index < count; ++index)
        if (!Matches(*at, arguments->GetType(index))) return false;
      return true;
    }
    if (index >= count) return mark == '?';
    if (!Matches(*at, arguments->GetType(index))) return false;
    ++index;
    if (mark == '?') ++at;
  }
  return index == count;
}

}  // namespace NSPageProtocol
