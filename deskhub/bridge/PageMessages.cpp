// Browser-to-page messages: each known name becomes script run in a chosen frame
// of the page. Every text taken from a message enters the script as a string
// literal (or as JSON.parse of one), never as raw script text.
#include "RenderDelegate.h"

#include "NativeV8Handler.h"
#include "PageAccess.h"
#include "PageMessages_p.h"
#include "ScriptText.h"

#include <tessel/Directory.h>
#include <tessel/File.h>
#include <tessel/StringUtils.h>

namespace kel_client_renderer {
namespace {

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  NSStringUtils::string_replaceA(text, from, to);
  return text;
}

std::string Literal(const std::string& text) {
  return JsStringLiteral(text);
}

// (data, length) of a document file: Base64 of its bytes, or, for native-viewer
// documents, the text after the first ";" with the number before it.
void ReadDocumentData(const std::wstring& path, bool viewerForm, std::string* data, int* length) {
  data->clear();
  *length = 0;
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
  std::vector<uint8_t> bytes;
  if (!NSFile::CFileBinary::ReadAllBytes(path, bytes)) return;
  *data = NSFile::CBase64Converter::Encode(bytes, 2);
  *length = static_cast<int>(bytes.size());
}

std::string ToUtf8(const std::wstring& text) {
  return NSFile::CUtf8Converter::GetUtf8StringFromUnicode(text);
}

void GrantFile(const std::wstring& path) {
  if (CLocalFileAccessList* list = GetProcessAccessList()) list->AddFile(path);
}

}  // namespace

bool ClientRenderDelegate::HandlePageMessage(CefRefPtr<CefBrowser> browser,
                                             CefRefPtr<CefProcessMessage> message, bool* passOn) {
  const std::string name = message->GetName().ToString();
  const PageMessage m{message->GetArgumentList()};
  CefRefPtr<CefFrame> editor = GetEditorFrame(browser);
  CefRefPtr<CefFrame> main = browser ? browser->GetMainFrame() : nullptr;
  *passOn = false;

  if (name == "keyboard_layout") {
    ExecuteInEveryFrame(
        browser, "window[\"kel_current_keyboard_layout\"] = " + std::to_string(m.Int(0)) + ";");
  } else if (name == "cef_control_id") {
    ExecuteInFrame(editor, "window[\"KelWorkbench\"][\"SetEditorId\"](" + std::to_string(m.Int(0)) +
                               ");window[\"KelWorkbench\"][\"SetSupportSign\"](" +
                               (m.Bool(1) ? "true" : "false") + ");");
  } else if (name == "on_js_context_created_callback") {
    ExecuteInFrame(editor, "window[\"KelWorkbench\"][\"SetInitFlags\"](" +
                               std::to_string(m.Int(0)) + ", " + std::to_string(m.Int(1)) + ");");
  } else if (name == "spell_check_response") {
    ExecuteInFrame(m.FrameById(browser, 1),
                   "window[\"kel_nativeOnSpellCheck\"](" + JsJsonValue(m.Str(0)) + ");");
  } else if (name == "sync_command_end") {
    editorApi_ = false;
  } else if (name == "document_save") {
    ExecuteInFrame(editor,
                   "if (window[\"KelWorkbench_Save\"]) { window[\"KelWorkbench_Save\"](); }");
  } else if (name == "print") {
    std::string extra = m.Size() == 1 ? ", " + Literal(m.Str(0)) : "";
    ExecuteInFrame(
        editor,
        "if (window[\"Kel\"] && window[\"Kel\"][\"editor\"]) { "
        "window[\"Kel\"][\"editor\"][\"kel_nativePrint\"](undefined, undefined); }else if "
        "(window[\"editor\"]) { window[\"editor\"][\"kel_nativePrint\"](undefined, undefined" +
            extra + "); }");
  } else if (name == "on_load_js") {
    CefRefPtr<CefFrame> frame = m.FrameById(browser, 2);
    std::string text;
    if (frame && NSFile::CFileBinary::ReadAllTextUtf8A(m.WStr(0), text))
      ExecuteInFrame(frame, text);
    ExecuteInFrame(frame, "window[\"kel_desktop_on_load_js\"](" + Literal(m.Str(1)) + ");");
  } else if (name == "onlocaldocument_loadend" || name == "oncompare_loadend") {
    if (!editor) return true;
    const bool compare = name == "oncompare_loadend";
    const std::wstring folder = m.WStr(compare ? 1 : 0);
    std::wstring document = folder + L"/Editor.bin";
    if (!compare && !NSFile::CFileBinary::Exists(document)) {
      std::wstring copy = folder + L"/" + NSFile::GetFileName(m.WStr(1));
      if (NSFile::CFileBinary::Exists(copy)) document = copy;
    }
    std::string data;
    int length = 0;
    if (compare) {
      ReadDocumentData(document, viewerDocument_, &data, &length);
      std::string media = "{";
      for (const std::wstring& file : NSDirectory::GetFiles(folder + L"/media", false)) {
        std::string path = Replace(Replace(ToUtf8(file), "\\", "/"), "\"", "'");
        media += Literal("media/" + ToUtf8(NSFile::GetFileName(file))) + ":" + Literal(path) + ",";
      }
      if (media.back() == ',') media.pop_back();
      media += "}";
      ExecuteInFrame(editor, "window.onDocumentCompare && window.onDocumentCompare(" +
                                 Literal(ToUtf8(folder)) + ", " + Literal(data) + ", " +
                                 std::to_string(length) + ", " + media + ");");
      return true;
    }
    ExecuteInFrame(editor, std::string("window.KelWorkbench.LocalFileSetSaved(") +
                               (m.Bool(2) ? "true" : "false") + ");");
    ReadDocumentData(document, viewerDocument_, &data, &length);
    ExecuteInFrame(editor, "window.KelWorkbench.LocalFileRecoverFolder(" + Literal(ToUtf8(folder)) +
                               ");window.KelWorkbench.LocalFileSetSourcePath(" + Literal(m.Str(1)) +
                               ");");
    std::wstring changesFile = folder + L"/changes/changes0.json";
    std::string changes;
    if (NSFile::CFileBinary::Exists(changesFile) &&
        NSFile::CFileBinary::ReadAllTextUtf8A(changesFile, changes)) {
      if (!changes.empty()) changes.pop_back();
      changes += "]";
      size_t quotes = 0;
      for (char c : changes) quotes += c == '"';
      // The records are the page's own saved changes; they are parsed as JSON, not run.
      ExecuteInFrame(editor, "window.DesktopOfflineAppDocumentApplyChanges(" +
                                 JsJsonValue("[" + changes) +
                                 ");window.KelWorkbench."
                                 "LocalFileSetOpenChangesCount(" +
                                 std::to_string(quotes / 2) + ");");
    }
    if (m.Int(4) != 0)
      ExecuteInFrame(
          editor,
          "(function(){var _editor = window[\"editor\"]; if (!_editor && window[\"Kel\"]) "
          "_editor = window[\"Kel\"][\"editor\"]; if (_editor && "
          "_editor.kel_setLocalRestrictions) _editor.kel_setLocalRestrictions(1, true);})();");
    ExecuteInFrame(editor, "window.DesktopOfflineAppDocumentEndLoad(" + Literal(ToUtf8(folder)) +
                               ", " + Literal(data) + ", " + std::to_string(length) + ");");
    ExecuteInFrame(editor,
                   "window.DesktopOfflineAppDocumentSignatures(" + Literal(m.Str(3)) + ");");
  } else if (name == "onlocaldocument_onsaveend") {
    if (!editor) return true;
    int result = m.Int(1);
    ExecuteInFrame(editor, std::string("window.KelWorkbench.LocalFileSetSaved(") +
                               (result == 0 ? "true" : "false") + ");");
    if (!m.Str(0).empty())
      ExecuteInFrame(editor,
                     "window.KelWorkbench.LocalFileSetSourcePath(" + Literal(m.Str(0)) + ");");
    std::string call = "window.DesktopOfflineAppDocumentEndSave(" + std::to_string(result);
    if (m.Size() >= 4 && !m.Str(2).empty() && !m.Str(3).empty())
      call += ", " + Literal(m.Str(3)) + ", " + Literal(m.Str(2));
    ExecuteInFrame(editor, call + ");");
  } else if (name == "onlocaldocument_sendrecents" || name == "onlocaldocument_sendrecovers") {
    const char* callback =
        name == "onlocaldocument_sendrecents" ? "onupdaterecents" : "onupdaterecovers";
    ExecuteInFrame(main, std::string("if (window.") + callback + ") {window." + callback + "(" +
                             JsJsonValue(m.Str(0)) + ");}");
  } else if (name == "onlocaldocument_onaddimage") {
    if (!editor) return true;
    GrantFile(m.WStr(0));
    ExecuteInFrame(editor,
                   "window.DesktopOfflineAppDocumentAddImageEnd(" + Literal(m.Str(0)) + ");");
  } else if (name == "on_native_message") {
    CefRefPtr<CefFrame> frame =
        m.Str(2).empty() ? main : FindOwnFrame(browser, m.Str(2), true, true, false);
    ExecuteInFrame(frame, "if (window.on_native_message) {window.on_native_message(" +
                              Literal(m.Str(0)) + ", " + Literal(m.Str(1)) + ");}");
  } else if (name == "on_editor_native_message") {
    ExecuteInFrame(editor,
                   "if (window.on_editor_native_message) {window.on_editor_native_message(" +
                       Literal(m.Str(0)) + ", " + Literal(m.Str(1)) + ");}");
  } else if (name == "onlocaldocument_additionalparams") {
    std::string call = "window.kel_initAdvancedOptions(" + std::to_string(m.Int(0));
    if (m.Size() >= 2) call += "," + Literal(m.Str(1));
    if (m.Size() >= 3) call += "," + Literal(Replace(m.Str(2), "\n", "<!--break-->"));
    ExecuteInFrame(editor, call + ");");
  } else if (name == "native_viewer_onopened") {
    viewerDocument_ = true;
    ExecuteInFrame(editor, "window.KelWorkbench.NativeViewerOpen(" +
                               Literal(Replace(m.Str(0), "\\", "/")) + ", " +
                               Literal(Replace(m.Str(1), "\\", "/")) + ", " +
                               Literal(Replace(m.Str(2), "\\", "/")) + ");");
  } else if (name == "on_editor_warning") {
    ExecuteInFrame(editor,
                   "(function(){var _editor = window.Kel.editor ? window.Kel.editor : "
                   "window.editor;_editor && _editor.local_sendEvent && "
                   "_editor.local_sendEvent(\"kel_onError\", " +
                       Literal(m.Str(0)) + ", 0);})();");
  } else if (name == "on_file_save_question") {
    ExecuteInFrame(editor, std::string("window.DesktopSaveQuestionReturn(") +
                               (m.Bool(0) ? "true" : "false") + ");");
  } else if (name == "on_open_filename_dialog" || name == "on_save_filename_dialog") {
    CefRefPtr<CefFrame> frame = m.Str(0).empty() ? editor : m.FrameById(browser, 0);
    if (name == "on_save_filename_dialog") {
      ExecuteInFrame(frame, "(function() { window.on_native_save_filename_dialog(" +
                                Literal(m.Str(1)) +
                                "); delete window.on_native_save_filename_dialog; })();");
      return true;
    }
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
    ExecuteInFrame(frame, "(function() { window.on_native_open_filename_dialog(" + result +
                              "); delete window.on_native_open_filename_dialog; })();");
  } else if (name == "set_drop_files") {
    std::string list = "[";
    for (size_t i = 0; i < m.Size(); ++i) {
      GrantFile(m.WStr(i));
      list += (i ? "," : "") + Literal(m.Str(i));
    }
    list += "]";
    ExecuteInEveryFrame(browser, "window.KelWorkbench.SetDropFiles(" + list + ");");
  } else {
    return HandleAccountMessage(browser, name, m, passOn) ||
           HandleCryptoMessage(browser, name, m, passOn);
  }
  return true;
}

}  // namespace kel_client_renderer
