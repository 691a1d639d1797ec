#include "NativeV8Handler.h"
#include "NativeV8Handler_p.h"

#include <tessel/File.h>

namespace kel_client_renderer {

using namespace native_args;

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

}  // namespace kel_client_renderer
