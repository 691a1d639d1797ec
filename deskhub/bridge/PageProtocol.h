// The process messages between a page's renderer and the browser process: every
// name, its direction, the kinds of its arguments and, for a page's request, which
// pages may send it. The renderer's bindings, both dispatchers, the browser side's
// sender check and the tests read this one list; adding a message is one row here
// plus the row of its handler.
//
// Threads: any; the list is constant.
#pragma once

#include <cef/cef_values.h>

#include <string>
#include <vector>

namespace NSPageProtocol {

// The requests the renderer sends, by name. The table's rows use these constants,
// so a sender cannot name a request the table does not have.
namespace Request {
inline constexpr char kEditorType[] = "EditorType";
inline constexpr char kCreateEditorApi[] = "create_editor_api";
inline constexpr char kOnJsContextCreated[] = "on_js_context_created";
inline constexpr char kOnInitJsContext[] = "on_init_js_context";
inline constexpr char kSetEditorsVersion[] = "set_editors_version";
inline constexpr char kSpellCheckTask[] = "spell_check_task";
inline constexpr char kOnDocumentModifiedChanged[] = "onDocumentModifiedChanged";
inline constexpr char kSetDocumentName[] = "set_document_name";
inline constexpr char kJsMessage[] = "js_message";
inline constexpr char kOnFullscreenEnter[] = "onfullscreenenter";
inline constexpr char kOnFullscreenLeave[] = "onfullscreenleave";
inline constexpr char kLocalDocumentOpen[] = "onlocaldocument_open";
inline constexpr char kLocalDocumentSaveStart[] = "onlocaldocument_onsavestart";
inline constexpr char kDropDovoviFiles[] = "DropDovoviFiles";
inline constexpr char kOnOpenFilenameDialog[] = "on_open_filename_dialog";
inline constexpr char kPrintStart[] = "print_start";
inline constexpr char kPrintPage[] = "print_page";
inline constexpr char kPrintEnd[] = "print_end";
inline constexpr char kPrint[] = "print";
inline constexpr char kOnStartReporter[] = "on_start_reporter";
inline constexpr char kOnSignatureSign[] = "on_signature_sign";
inline constexpr char kOnSignatureRemove[] = "on_signature_remove";
inline constexpr char kIsCookiePresent[] = "is_cookie_present";
inline constexpr char kOnCheckAuth[] = "on_check_auth";
inline constexpr char kSetCookie[] = "set_cookie";
inline constexpr char kSetCryptoMode[] = "set_crypto_mode";
inline constexpr char kFileGetHash[] = "file_get_hash";
inline constexpr char kGetAdvancedEncryptedData[] = "get_advanced_encrypted_data";
inline constexpr char kSetAdvancedEncryptedData[] = "set_advanced_encrypted_data";
inline constexpr char kSendSystemMessage[] = "send_system_message";
inline constexpr char kMediaStart[] = "media_start";
inline constexpr char kOnCompareDocument[] = "on_compare_document";
inline constexpr char kOnSaveFilenameDialog[] = "on_save_filename_dialog";
inline constexpr char kSendByMail[] = "send_by_mail";
inline constexpr char kNativeViewerOnOpened[] = "native_viewer_onopened";
}  // namespace Request

enum class Direction {
  kToBrowser,  // a page's request, handled by the browser side's dispatcher
  kToPage,     // an answer or notice, handled by the renderer's dispatcher
};

// Who may send a request. Local pages are the core's own file:// pages and pages of
// the custom scheme; portals are the addresses the host or the user configured.
// Every message to a page comes from the browser process.
enum class Senders { kLocalPages, kLocalPagesAndPortals, kBrowserProcess };

struct ProcessMessage {
  const char* name;
  Direction direction;
  // The arguments by position: 's' text, 'i' int, 'b' bool, 'd' double (an int is
  // taken too), 'f' a frame id as decimal text (may be empty), 'a' any value. A '?'
  // after a kind makes it optional (every later one must be optional too); a '*'
  // after the last kind lets it repeat any number of times, none included.
  const char* arguments;
  Senders senders;
};

// Every message, requests first, each topic together.
const std::vector<ProcessMessage>& All();
// The message of the name going that way (exact case); null for any other.
const ProcessMessage* Find(const std::string& name, Direction direction);
// Whether the argument kinds are well formed (see ProcessMessage::arguments).
bool IsWellFormed(const char* arguments);
// Whether a message's arguments match the kinds of its row; a missing row never does.
bool Conforms(const std::string& name, Direction direction, CefRefPtr<CefListValue> arguments);

}  // namespace NSPageProtocol
