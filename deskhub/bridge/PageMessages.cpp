// Browser-to-page messages: each known name becomes script run in a chosen frame
// of the page. This file holds the dispatcher and the rows of the editor set-up,
// local documents and dialogs. Every text taken from a message enters the script as a string
// literal (or as JSON.parse of one), never as raw script text.
#include "RenderDelegate.h"

#include "LocalDocumentFiles.h"
#include "LocalDocumentFolder.h"
#include "NativeV8Handler.h"
#include "PageAccess.h"
#include "NameIndex.h"
#include "PageMessages_p.h"
#include "ScriptText.h"

#include <tessel/Directory.h>
#include <tessel/File.h>
#include <tessel/StringUtils.h>


namespace kel_client_renderer {
namespace {

// Works on its own copy of text, so the caller's string keeps its old content.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  NSStringUtils::string_replaceA(text, from, to);
  return text;
}

std::string Literal(const std::string& text) {
  return JsStringLiteral(text);
}

// (data, length) of a document file: Base64 of its bytes, or, for native-viewer
// documents, the text after the first ";" with the number before it.
void ReadDocumentData(const std::wstring& path, bool viewerForm, std::string* data,
                      int64_t* length) {
  // Both results are reset first, so each early return below leaves empty data and length 0.
  data->clear();
  *length = 0;
  // For the text "120;AAAA" the length is 120 and the data "AAAA"; without a ";" or a number
  // before it both results stay empty.
  if (viewerForm) {
    std::string text;
    if (!NSFile::CFileBinary::ReadAllTextUtf8A(path, text)) return;
    size_t semi = text.find(';');
    int32_t n = 0;
    if (semi == std::string::npos || !ParseLeadingInt32(text.substr(0, semi), &n)) return;
    *length = n;
    *data = text.substr(semi + 1);
    return;
  }
  // The length counts the file's bytes, not the Base64 characters: a file of 3 bytes gives length
  // 3 and four characters.
  std::vector<uint8_t> bytes;
  if (!NSFile::CFileBinary::ReadAllBytes(path, bytes)) return;
  *data = NSFile::CBase64Converter::Encode(bytes, 2);
  *length = static_cast<int64_t>(bytes.size());
}

std::string ToUtf8(const std::wstring& text) {
  return NSFile::CUtf8Converter::GetUtf8StringFromUnicode(text);
}

// Adds a path to the process's access list, or does nothing when there is no list. Handlers call
// it before the script that tells the page the path, so the entry is there when the page first
// uses it.
void GrantFile(const std::wstring& path) {
  if (CLocalFileAccessList* list = GetProcessAccessList()) list->AddFile(path);
}

// Each frame has its own window object, so the value is set in all of them rather than in the
// editor alone.
void KeyboardLayout(PageMessageCall& c) {
  ExecuteInEveryFrame(c.browser, "window[\"kel_current_keyboard_layout\"] = " +
                                     std::to_string(c.m.Int(0)) + ";");
}

void ControlId(PageMessageCall& c) {
  ExecuteInFrame(c.editor, "window[\"KelWorkbench\"][\"SetEditorId\"](" + std::to_string(c.m.Int(0)) +
                               ");window[\"KelWorkbench\"][\"SetSupportSign\"](" +
                               (c.m.Bool(1) ? "true" : "false") + ");");
}

void ContextCreatedAnswer(PageMessageCall& c) {
  ExecuteInFrame(c.editor, "window[\"KelWorkbench\"][\"SetInitFlags\"](" +
                               std::to_string(c.m.Int(0)) + ", " + std::to_string(c.m.Int(1)) +
                               ");");
}

// The answer goes to the frame whose id is argument 1, not to the editor frame, and is parsed as
// JSON there.
void SpellCheckAnswer(PageMessageCall& c) {
  ExecuteInFrame(c.m.FrameById(c.browser, 1),
                 "window[\"kel_nativeOnSpellCheck\"](" + JsJsonValue(c.m.Str(0)) + ");");
}

// Runs no script: it clears the delegate's editorApi_ flag through the pointer that
// HandlePageMessage put in the call.
void SyncCommandEnd(PageMessageCall& c) {
  *c.editorApi = false;
}

void SaveDocument(PageMessageCall& c) {
  ExecuteInFrame(c.editor,
                 "if (window[\"KelWorkbench_Save\"]) { window[\"KelWorkbench_Save\"](); }");
}

// A message with exactly one argument hands it on as a third parameter, but only in the
// window.editor branch; the Kel.editor branch is tried first and passes two undefined values.
void Print(PageMessageCall& c) {
  std::string extra = c.m.Size() == 1 ? ", " + Literal(c.m.Str(0)) : "";
  ExecuteInFrame(
      c.editor,
      "if (window[\"Kel\"] && window[\"Kel\"][\"editor\"]) { "
      "window[\"Kel\"][\"editor\"][\"kel_nativePrint\"](undefined, undefined); }else if "
      "(window[\"editor\"]) { window[\"editor\"][\"kel_nativePrint\"](undefined, undefined" +
          extra + "); }");
}

void ScriptLoaded(PageMessageCall& c) {
  CefRefPtr<CefFrame> frame = c.m.FrameById(c.browser, 2);
  std::string text;
  // The file's text runs before the callback below, so what it defines exists by then. The
  // callback is sent even when the file could not be read.
  if (frame && NSFile::CFileBinary::ReadAllTextUtf8A(c.m.WStr(0), text)) ExecuteInFrame(frame, text);
  ExecuteInFrame(frame, "window[\"kel_desktop_on_load_js\"](" + Literal(c.m.Str(1)) + ");");
}

void ComparisonLoaded(PageMessageCall& c) {
  if (!c.editor) return;
  const std::wstring folder = c.m.WStr(1);
  std::string data;
  int64_t length = 0;
  ReadDocumentData(folder + L"/Editor.bin", *c.viewerDocument, &data, &length);
  std::string media = "{";
  // Builds an object from "media/" names to full paths: the file /d/media/a.png becomes
  // "media/a.png":"/d/media/a.png".
  for (const std::wstring& file : NSDirectory::GetFiles(folder + L"/media", false)) {
    // The path as it stands: a '\\' or a quote is a character of a Linux name, and the
    // literal carries either.
    media += Literal("media/" + ToUtf8(NSFile::GetFileName(file))) + ":" + Literal(ToUtf8(file)) +
             ",";
  }
  // Drops the comma after the last entry; with no files the text is still "{" and nothing is
  // removed.
  if (media.back() == ',') media.pop_back();
  media += "}";
  ExecuteInFrame(c.editor, "window.onDocumentCompare && window.onDocumentCompare(" +
                               Literal(ToUtf8(folder)) + ", " + Literal(data) + ", " +
                               std::to_string(length) + ", " + media + ");");
}

// Sends one loaded document to the editor as a series of scripts: saved flag, folder and source
// path, saved changes, restrictions, then the data, then the signatures. The changes and
// restrictions are handed over before DesktopOfflineAppDocumentEndLoad, so keep that order when
// adding a step.
void DocumentLoaded(PageMessageCall& c) {
  CefRefPtr<CefFrame> editor = c.editor;
  const PageMessage& m = c.m;
  if (!editor) return;
  const std::wstring folder = m.WStr(0);
  std::wstring document = folder + L"/Editor.bin";
  // Without Editor.bin, a file in the folder with the source's own name is taken instead. If
  // neither exists, the read below leaves empty data and length 0, and the page still gets its
  // end-of-load call.
  if (!NSFile::CFileBinary::Exists(document)) {
    std::wstring copy = folder + L"/" + NSFile::GetFileName(m.WStr(1));
    if (NSFile::CFileBinary::Exists(copy)) document = copy;
  }
  std::string data;
  int64_t length = 0;
  ExecuteInFrame(editor, std::string("window.KelWorkbench.LocalFileSetSaved(") +
                             (m.Bool(2) ? "true" : "false") + ");");
  ReadDocumentData(document, *c.viewerDocument, &data, &length);
  // The page may take this folder, and only this one, as its local document folder.
  AnnounceLocalDocumentFolder(editor->GetIdentifier(), folder);
  ExecuteInFrame(editor, "window.KelWorkbench.LocalFileRecoverFolder(" + Literal(ToUtf8(folder)) +
                             ");window.KelWorkbench.LocalFileSetSourcePath(" + Literal(m.Str(1)) +
                             ");");
  // The file holds JSON strings, each followed by a comma, without the outer brackets. "a","b",
  // loses its last character, gains "]" here and "[" in the call below, and is parsed as
  // ["a","b"].
  std::wstring changesFile = ChangesFilePath(folder);
  std::string changes;
  if (NSFile::CFileBinary::Exists(changesFile) &&
      NSFile::CFileBinary::ReadAllTextUtf8A(changesFile, changes)) {
    if (!changes.empty()) changes.pop_back();
    changes += "]";
    // Two quotes are counted for each record: the four in "a","b" give a count of 2. An empty file
    // gives "[]" and 0.
    size_t quotes = 0;
    for (char ch : changes) quotes += ch == '"';
    // The records are the page's own saved changes; they are parsed as JSON, not run.
    ExecuteInFrame(editor, "window.DesktopOfflineAppDocumentApplyChanges(" +
                               JsJsonValue("[" + changes) +
                               ");window.KelWorkbench."
                               "LocalFileSetOpenChangesCount(" +
                               std::to_string(quotes / 2) + ");");
  }
  // Any value but 0 in argument 4 turns the restrictions on, in whichever editor object the page
  // has; a page without kel_setLocalRestrictions is left alone.
  if (m.Int(4) != 0)
    ExecuteInFrame(
        editor,
        "(function(){var _editor = window[\"editor\"]; if (!_editor && window[\"Kel\"]) "
        "_editor = window[\"Kel\"][\"editor\"]; if (_editor && "
        "_editor.kel_setLocalRestrictions) _editor.kel_setLocalRestrictions(1, true);})();");
  ExecuteInFrame(editor, "window.DesktopOfflineAppDocumentEndLoad(" + Literal(ToUtf8(folder)) +
                             ", " + Literal(data) + ", " + std::to_string(length) + ");");
  ExecuteInFrame(editor, "window.DesktopOfflineAppDocumentSignatures(" + Literal(m.Str(3)) + ");");
}

void DocumentSaved(PageMessageCall& c) {
  if (!c.editor) return;
  const PageMessage& m = c.m;
  int result = m.Int(1);
  // Result 0 is the one value that marks the document as saved; any other number marks it unsaved
  // and is still passed to the end-of-save call.
  ExecuteInFrame(c.editor, std::string("window.KelWorkbench.LocalFileSetSaved(") +
                               (result == 0 ? "true" : "false") + ");");
  // An empty path leaves the source path the page already has.
  if (!m.Str(0).empty())
    ExecuteInFrame(c.editor,
                   "window.KelWorkbench.LocalFileSetSourcePath(" + Literal(m.Str(0)) + ");");
  std::string call = "window.DesktopOfflineAppDocumentEndSave(" + std::to_string(result);
  // The two optional texts are sent together or not at all, and in swapped order: result 0 with
  // arguments 2 and 3 as "x" and "y" gives DesktopOfflineAppDocumentEndSave(0, "y", "x").
  if (m.Size() >= 4 && !m.Str(2).empty() && !m.Str(3).empty())
    call += ", " + Literal(m.Str(3)) + ", " + Literal(m.Str(2));
  ExecuteInFrame(c.editor, call + ");");
}

// callback enters the script as raw text, so it must be a fixed name from this code and never come
// from a message.
void SendDocumentList(PageMessageCall& c, const char* callback) {
  ExecuteInFrame(c.main, std::string("if (window.") + callback + ") {window." + callback + "(" +
                             JsJsonValue(c.m.Str(0)) + ");}");
}

void RecentFiles(PageMessageCall& c) {
  SendDocumentList(c, "onupdaterecents");
}

void RecoveredFiles(PageMessageCall& c) {
  SendDocumentList(c, "onupdaterecovers");
}

void ImageAdded(PageMessageCall& c) {
  if (!c.editor) return;
  GrantFile(c.m.WStr(0));
  ExecuteInFrame(c.editor,
                 "window.DesktopOfflineAppDocumentAddImageEnd(" + Literal(c.m.Str(0)) + ");");
}

// With a frame name in argument 2 the message goes to the child of the main or editor frame that
// has exactly this name, whatever its origin. If there is none the message is dropped, not sent to
// the main frame.
void NativeMessage(PageMessageCall& c) {
  CefRefPtr<CefFrame> frame =
      c.m.Str(2).empty() ? c.main : FindOwnFrame(c.browser, c.m.Str(2), true, true, false);
  ExecuteInFrame(frame, "if (window.on_native_message) {window.on_native_message(" +
                            Literal(c.m.Str(0)) + ", " + Literal(c.m.Str(1)) + ");}");
}

void EditorNativeMessage(PageMessageCall& c) {
  ExecuteInFrame(c.editor,
                 "if (window.on_editor_native_message) {window.on_editor_native_message(" +
                     Literal(c.m.Str(0)) + ", " + Literal(c.m.Str(1)) + ");}");
}

// The call grows with the message: the second and third parameters are added only when the list
// holds them.
void AdditionalParameters(PageMessageCall& c) {
  const PageMessage& m = c.m;
  std::string call = "window.kel_initAdvancedOptions(" + std::to_string(m.Int(0));
  if (m.Size() >= 2) call += "," + Literal(m.Str(1));
  // Each line break is replaced by a mark, so "a\nb" reaches the page as "a<!--break-->b".
  if (m.Size() >= 3) call += "," + Literal(Replace(m.Str(2), "\n", "<!--break-->"));
  ExecuteInFrame(c.editor, call + ");");
}

// Sets the delegate's viewerDocument_ flag, which makes later loads and comparisons read their
// file as "number;text" instead of Base64. It therefore has to be handled before the load message
// of the same document.
void NativeViewerOpened(PageMessageCall& c) {
  *c.viewerDocument = true;
  // Linux paths as they stand: a '\\' is a character of a name, not a separator.
  ExecuteInFrame(c.editor, "window.KelWorkbench.NativeViewerOpen(" + Literal(c.m.Str(0)) + ", " +
                               Literal(c.m.Str(1)) + ", " + Literal(c.m.Str(2)) + ");");
}

// The warning is raised as a kel_onError event with a fixed last argument of 0; an editor without
// local_sendEvent ignores it.
void EditorWarning(PageMessageCall& c) {
  ExecuteInFrame(c.editor,
                 "(function(){var _editor = window.Kel.editor ? window.Kel.editor : "
                 "window.editor;_editor && _editor.local_sendEvent && "
                 "_editor.local_sendEvent(\"kel_onError\", " +
                     Literal(c.m.Str(0)) + ", 0);})();");
}

void SaveQuestionAnswer(PageMessageCall& c) {
  ExecuteInFrame(c.editor, std::string("window.DesktopSaveQuestionReturn(") +
                               (c.m.Bool(0) ? "true" : "false") + ");");
}

// An empty argument 0 means that the editor asked. An id that yields no frame drops the answer
// instead of sending it to the editor.
CefRefPtr<CefFrame> DialogFrame(PageMessageCall& c) {
  return c.m.Str(0).empty() ? c.editor : c.m.FrameById(c.browser, 0);
}

// Argument 1 tells whether several files could be chosen, and the paths start at argument 2. One
// path is answered as a plain string, several as an array such as ["/a","/b"]; a multiple choice
// with no paths gives "[]".
void OpenDialogAnswer(PageMessageCall& c) {
  const PageMessage& m = c.m;
  std::string result;
  if (!m.Bool(1)) {
    GrantFile(m.WStr(2));
    result = Literal(m.Str(2));
  } else {
    result = "[";
    for (size_t i = 2; i < m.Size(); ++i) {
      GrantFile(m.WStr(i));
      result += (i > 2 ? "," : "") + Literal(m.Str(i));
    }
    result += "]";
  }
  ExecuteInFrame(DialogFrame(c),
                 JsCallStoredCallbackOnce("window.on_native_open_filename_dialog", result));
}

// Only reports the path in argument 1; it adds nothing to the access list.
void SaveDialogAnswer(PageMessageCall& c) {
  ExecuteInFrame(DialogFrame(c), JsCallStoredCallbackOnce("window.on_native_save_filename_dialog",
                                                          Literal(c.m.Str(1))));
}

// All arguments are paths here, so the list starts at 0. Every frame gets the whole list, and a
// message without paths sends "[]".
void DroppedFiles(PageMessageCall& c) {
  std::string list = "[";
  for (size_t i = 0; i < c.m.Size(); ++i) {
    GrantFile(c.m.WStr(i));
    list += (i ? "," : "") + Literal(c.m.Str(i));
  }
  list += "]";
  ExecuteInEveryFrame(c.browser, "window.KelWorkbench.SetDropFiles(" + list + ");");
}

}  // namespace

// The table is built on the first call and lives until the process ends, so references and
// pointers to it stay valid. A new message of this topic needs a handler above and a row here.
const std::vector<PageMessageRow>& DocumentPageMessages() {
  static const std::vector<PageMessageRow> rows = {
      {"keyboard_layout", KeyboardLayout},
      {"cef_control_id", ControlId},
      {"on_js_context_created_callback", ContextCreatedAnswer},
      {"spell_check_response", SpellCheckAnswer},
      {"sync_command_end", SyncCommandEnd},
      {"document_save", SaveDocument},
      {"print", Print},
      {"on_load_js", ScriptLoaded},
      {"onlocaldocument_loadend", DocumentLoaded},
      {"oncompare_loadend", ComparisonLoaded},
      {"onlocaldocument_onsaveend", DocumentSaved},
      {"onlocaldocument_sendrecents", RecentFiles},
      {"onlocaldocument_sendrecovers", RecoveredFiles},
      {"onlocaldocument_onaddimage", ImageAdded},
      {"on_native_message", NativeMessage},
      {"on_editor_native_message", EditorNativeMessage},
      {"onlocaldocument_additionalparams", AdditionalParameters},
      {"native_viewer_onopened", NativeViewerOpened},
      {"on_editor_warning", EditorWarning},
      {"on_file_save_question", SaveQuestionAnswer},
      {"on_open_filename_dialog", OpenDialogAnswer},
      {"on_save_filename_dialog", SaveDialogAnswer},
      {"set_drop_files", DroppedFiles},
  };
  return rows;
}

// A topic's table is found by the dispatcher only if it is listed here.
std::vector<const std::vector<PageMessageRow>*> PageMessageTopics() {
  return {&DocumentPageMessages(), &AccountPageMessages(), &CryptoPageMessages()};
}

// Looks up the message's name, fills a PageMessageCall and runs the row's handler. Returns false
// for an unknown name, before any frame is looked up. For a known one it returns true, and passOn
// tells the caller whether the handler wants the message to go further as well.
bool ClientRenderDelegate::HandlePageMessage(CefRefPtr<CefBrowser> browser,
                                             CefRefPtr<CefProcessMessage> message, bool* passOn) {
  *passOn = false;
  PageMessageCall call;
  call.name = message->GetName().ToString();
  // One index serves all delegates; it is built from the topic tables when the first message
  // arrives.
  static const CNameIndex<PageMessageRow> rows(PageMessageTopics());
  const PageMessageRow* row = rows.Find(call.name);
  if (!row) return false;
  call.browser = browser;
  call.m = PageMessage{message->GetArgumentList()};
  // GetEditorFrame falls back to the main frame, so handlers see a null editor only when there is
  // no browser or no main frame.
  call.editor = GetEditorFrame(browser);
  call.main = browser ? browser->GetMainFrame() : nullptr;
  // Pointers to the delegate's own members, so what one handler sets is seen by the handlers of
  // later messages.
  call.editorApi = &editorApi_;
  call.viewerDocument = &viewerDocument_;
  row->handle(call);
  *passOn = call.passOn;
  return true;
}

}  // namespace kel_client_renderer
