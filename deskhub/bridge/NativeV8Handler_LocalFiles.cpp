#include "NativeV8Handler.h"
#include "NativeV8Handler_p.h"

#include "LocalDocumentFiles.h"
#include "LocalDocumentFolder.h"
#include "PageProtocol.h"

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
// (those it has), or the one text of any other value; false when reading it threw or was
// refused.
bool ChangeTexts(CefRefPtr<CefV8Value> changes, int count, std::vector<std::string>* texts) {
  if (!changes || !changes->IsArray()) {
    texts->push_back(changes ? changes->GetStringValue().ToString() : std::string());
    return true;
  }
  std::vector<CefString> all;
  if (!ReadTextArray(changes, false, &all)) return false;
  for (int i = 0; i < count && i < static_cast<int>(all.size()); ++i)
    texts->push_back(all[static_cast<size_t>(i)].ToString());
  return true;
}

int SaturatedSum(int a, int b) {
  const int64_t sum = static_cast<int64_t>(a) + b;
  return static_cast<int>(
      std::clamp<int64_t>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

// Local documents: the open and save requests, recent and recovered documents, the
// local document folder with its changes file and user number, source path, saved
// state and dropped files. A call short of the arguments a method reads does nothing.
struct CKelEditorNativeV8Handler::LocalFileMethods {
  using Self = CKelEditorNativeV8Handler;

  static void Open(Self&, MethodCall& c) {
    CefRefPtr<CefProcessMessage> message =
        CefProcessMessage::Create(NSPageProtocol::Request::kLocalDocumentOpen);
    if (c.args.size() == 1) message->GetArgumentList()->SetString(0, Utf8Arg(c.args, 0));
    SendFromCallingFrame(message);
  }

  // Takes effect only for the folder the browser announced for the calling frame.
  static void RecoverFolder(Self& h, MethodCall& c) {
    if (c.args.empty()) return;
    const std::wstring folder = WideArg(c.args, 0);
    CefRefPtr<CefFrame> frame = CallingFrame();
    if (!frame || !IsAnnouncedLocalDocumentFolder(frame->GetIdentifier(), folder)) return;
    h.localFolder_ = folder;
    h.changesFile_ = ChangesFilePath(folder);
    EnsureChangesFolder(folder);
    h.mediaCounter_ = NextMediaNumber(folder);
    h.localFolderUrl_ = LocalPathAddress(folder);
  }

  // Without a local document folder no file is touched, and each call answers 1.
  static void CheckUserId(Self& h, MethodCall& c) {
    const int64_t number = h.localFolder_.empty() ? 1 : AdvanceUserNumber(h.localFolder_);
    c.retval = CefV8Value::CreateString(std::to_string(number));
  }

  static void SaveChanges(Self& h, MethodCall& c) {
    if (c.args.size() < 3) return;
    const int start = IntArg(c.args, 1);
    const int count = IntArg(c.args, 2);
    std::vector<std::string> texts;
    if (count != 0 && !h.changesFile_.empty() && !ChangeTexts(c.args[0], count, &texts)) return;
    // A start below the index means the page replaced part of its history.
    if (start < h.currentChangesIndex_ && !h.changesFile_.empty())
      CutChangesAfter(h.changesFile_, static_cast<int64_t>(h.openChangesCount_) + start);
    h.currentChangesIndex_ = SaturatedSum(start, count);
    if (count == 0 || h.changesFile_.empty()) return;
    // A page learns of changes it could not keep (a call that kept them answers nothing).
    if (!AppendChanges(h.changesFile_, texts)) c.retval = CefV8Value::CreateBool(false);
  }

  static void Save(Self&, MethodCall& c) {
    if (c.args.empty()) return;
    CefRefPtr<CefProcessMessage> message =
        CefProcessMessage::Create(NSPageProtocol::Request::kLocalDocumentSaveStart);
    CefRefPtr<CefListValue> list = message->GetArgumentList();
    list->SetString(0, Utf8Arg(c.args, 0));
    list->SetString(1, TextArgIfText(c.args, 1));
    list->SetString(2, TextArgIfText(c.args, 2));
    list->SetInt(3, IntArg(c.args, 3));
    list->SetString(4, TextArgIfText(c.args, 4));
    SendFromCallingFrame(message);
  }

  static void GetOpenChangesCount(Self& h, MethodCall& c) {
    c.retval = CefV8Value::CreateInt(h.openChangesCount_);
  }

  static void SetOpenChangesCount(Self& h, MethodCall& c) {
    if (!c.args.empty()) h.openChangesCount_ = IntArg(c.args, 0);
  }

  static void GetCurrentChangesIndex(Self& h, MethodCall& c) {
    c.retval = CefV8Value::CreateInt(h.currentChangesIndex_);
  }

  static void GetSourcePath(Self& h, MethodCall& c) {
    c.retval = CefV8Value::CreateString(h.sourcePath_);
  }

  static void SetSourcePath(Self& h, MethodCall& c) {
    if (!c.args.empty()) h.sourcePath_ = WideArg(c.args, 0);
  }

  static void GetSaved(Self& h, MethodCall& c) { c.retval = CefV8Value::CreateBool(h.saved_); }

  // Saved only ever goes from false to true.
  static void SetSaved(Self& h, MethodCall& c) {
    if (!h.saved_) h.saved_ = BoolArg(c.args, 0);
  }

  static void SetDropFiles(Self& h, MethodCall& c) {
    // Entries that are no text are left out; a read that throws leaves no files.
    std::vector<CefString> files;
    ReadTextArray(c.args.empty() ? nullptr : c.args[0], true, &files);
    h.droppedFiles_.assign(files.begin(), files.end());
  }

  static void GetDropFiles(Self& h, MethodCall& c) {
    c.retval = CefV8Value::CreateArray(static_cast<int>(h.droppedFiles_.size()));
    for (size_t i = 0; i < h.droppedFiles_.size(); ++i)
      c.retval->SetValue(static_cast<int>(i), CefV8Value::CreateString(h.droppedFiles_[i]));
  }

  static void DropFiles(Self& h, MethodCall&) {
    std::vector<std::string> paths;
    for (const std::wstring& p : h.droppedFiles_)
      paths.push_back(NSFile::CUtf8Converter::GetUtf8StringFromUnicode(p));
    h.Send(NSPageProtocol::Request::kDropDovoviFiles, paths);
  }

  static void IsLocalFile(Self& h, MethodCall& c) {
    c.retval = CefV8Value::CreateBool(h.IsLocalPage(BoolArg(c.args, 0)));
  }

  static void IsFilePrinting(Self& h, MethodCall& c) {
    c.retval = CefV8Value::CreateBool(h.printing_);
  }

  static void IsSupportMedia(Self& h, MethodCall& c) {
    c.retval = CefV8Value::CreateBool(h.IsLocalPage(true));
  }
};

const std::vector<CKelEditorNativeV8Handler::MethodRow>&
CKelEditorNativeV8Handler::LocalFileRows() {
  using M = LocalFileMethods;
  static const std::vector<MethodRow> rows = {
      {"LocalFileOpen", &M::Open},
      {"LocalFileRecoverFolder", &M::RecoverFolder},
      {"CheckUserId", &M::CheckUserId},
      {"LocalFileSaveChanges", &M::SaveChanges},
      {"LocalFileSave", &M::Save},
      {"LocalFileGetOpenChangesCount", &M::GetOpenChangesCount},
      {"LocalFileSetOpenChangesCount", &M::SetOpenChangesCount},
      {"LocalFileGetCurrentChangesIndex", &M::GetCurrentChangesIndex},
      {"LocalFileGetSourcePath", &M::GetSourcePath},
      {"LocalFileSetSourcePath", &M::SetSourcePath},
      {"LocalFileGetSaved", &M::GetSaved},
      {"LocalFileSetSaved", &M::SetSaved},
      {"SetDropFiles", &M::SetDropFiles},
      {"GetDropFiles", &M::GetDropFiles},
      {"DropDovoviFiles", &M::DropFiles},
      {"IsLocalFile", &M::IsLocalFile},
      {"IsFilePrinting", &M::IsFilePrinting},
      {"IsSupportMedia", &M::IsSupportMedia},
  };
  return rows;
}

}  // namespace kel_client_renderer
