#include "NativeV8Handler.h"
#include "NativeV8Handler_p.h"

#include "LocalDocumentFiles.h"
#include "LocalDocumentFolder.h"

#include <tessel/File.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace kel_client_renderer {

using namespace native_args;

namespace {

// The argument at i when the call has it and it is text; empty otherwise.
std::string TextArgIfText(const CefV8ValueList& args, size_t i) {
  return i < args.size() && args[i] && args[i]->IsString() ? Utf8Arg(args, i) : std::string();
}

// The texts of a LocalFileSaveChanges call: the first count elements of an array
// (those it has), or the one text of any other value.
std::vector<std::string> ChangeTexts(CefRefPtr<CefV8Value> changes, int count) {
  std::vector<std::string> texts;
  if (!changes || !changes->IsArray()) {
    texts.push_back(changes ? changes->GetStringValue().ToString() : std::string());
    return texts;
  }
  const int available = std::min(count, changes->GetArrayLength());
  for (int i = 0; i < available; ++i) {
    CefRefPtr<CefV8Value> element = changes->GetValue(i);
    texts.push_back(element ? element->GetStringValue().ToString() : std::string());
  }
  return texts;
}

int SaturatedSum(int a, int b) {
  const int64_t sum = static_cast<int64_t>(a) + b;
  return static_cast<int>(std::clamp<int64_t>(sum, std::numeric_limits<int>::min(),
                                               std::numeric_limits<int>::max()));
}

}  // namespace

// Local documents: the open and save requests, recent and recovered documents, the
// local document folder with its changes file and user number, source path, saved
// state and dropped files. A call short of the arguments a method reads does nothing.
const std::vector<CKelEditorNativeV8Handler::MethodRow>&
CKelEditorNativeV8Handler::LocalFileRows() {
  using Self = CKelEditorNativeV8Handler;
  static const std::vector<MethodRow> rows = {
      {"LocalFileOpen",
       [](Self&, MethodCall& c) {
         CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("onlocaldocument_open");
         if (c.args.size() == 1) message->GetArgumentList()->SetString(0, Utf8Arg(c.args, 0));
         SendFromCallingFrame(message);
       }},
      // Takes effect only for the folder the browser announced for the calling frame.
      {"LocalFileRecoverFolder",
       [](Self& h, MethodCall& c) {
         if (c.args.empty()) return;
         const std::wstring folder = WideArg(c.args, 0);
         CefRefPtr<CefFrame> frame = CallingFrame();
         if (!frame || !IsAnnouncedLocalDocumentFolder(frame->GetIdentifier(), folder)) return;
         h.localFolder_ = folder;
         h.changesFile_ = ChangesFilePath(folder);
         EnsureChangesFolder(folder);
         h.mediaCounter_ = NextMediaNumber(folder);
         h.localFolderUrl_ = LocalPathAddress(folder);
       }},
      // Without a local document folder no file is touched, and each call answers 1.
      {"CheckUserId",
       [](Self& h, MethodCall& c) {
         const int64_t number = h.localFolder_.empty() ? 1 : AdvanceUserNumber(h.localFolder_);
         c.retval = CefV8Value::CreateString(std::to_string(number));
       }},
      {"LocalFileSaveChanges",
       [](Self& h, MethodCall& c) {
         if (c.args.size() < 3) return;
         const int start = IntArg(c.args, 1);
         const int count = IntArg(c.args, 2);
         // A start below the index means the page replaced part of its history.
         if (start < h.currentChangesIndex_ && !h.changesFile_.empty())
           CutChangesAfter(h.changesFile_, static_cast<int64_t>(h.openChangesCount_) + start);
         h.currentChangesIndex_ = SaturatedSum(start, count);
         if (count == 0 || h.changesFile_.empty()) return;
         AppendChanges(h.changesFile_, ChangeTexts(c.args[0], count));
       }},
      {"LocalFileSave",
       [](Self&, MethodCall& c) {
         if (c.args.empty()) return;
         CefRefPtr<CefProcessMessage> message =
             CefProcessMessage::Create("onlocaldocument_onsavestart");
         CefRefPtr<CefListValue> list = message->GetArgumentList();
         list->SetString(0, Utf8Arg(c.args, 0));
         list->SetString(1, TextArgIfText(c.args, 1));
         list->SetString(2, TextArgIfText(c.args, 2));
         list->SetInt(3, IntArg(c.args, 3));
         list->SetString(4, TextArgIfText(c.args, 4));
         SendFromCallingFrame(message);
       }},
      {"LocalFileGetOpenChangesCount",
       [](Self& h, MethodCall& c) { c.retval = CefV8Value::CreateInt(h.openChangesCount_); }},
      {"LocalFileSetOpenChangesCount",
       [](Self& h, MethodCall& c) {
         if (!c.args.empty()) h.openChangesCount_ = IntArg(c.args, 0);
       }},
      {"LocalFileGetCurrentChangesIndex",
       [](Self& h, MethodCall& c) { c.retval = CefV8Value::CreateInt(h.currentChangesIndex_); }},
      {"LocalFileGetSourcePath",
       [](Self& h, MethodCall& c) { c.retval = CefV8Value::CreateString(h.sourcePath_); }},
      {"LocalFileSetSourcePath",
       [](Self& h, MethodCall& c) {
         if (!c.args.empty()) h.sourcePath_ = WideArg(c.args, 0);
       }},
      {"LocalFileGetSaved", [](Self& h, MethodCall& c) { c.retval = CefV8Value::CreateBool(h.saved_); }},
      // Saved only ever goes from false to true.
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

}  // namespace kel_client_renderer
