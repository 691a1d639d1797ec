/*
 * Holds the fixed table of page methods and answers questions about it: the whole list, one entry
 * by name, the entries that are still unbuilt, and the error text for calling one of those. The
 * table is the single source: the name index and the unbuilt list are both derived from it, so a
 * change to a row reaches them without further edits. A typical path is a lookup by name, a branch
 * on the entry's kind, and then either its message or the error text. Nothing changes after
 * start-up apart from the index, which the first lookup builds.
 */
#include "PageMethods.h"

#include <unordered_map>

namespace NSPageMethods {
namespace {

// Row order is binding order, which All and NotBuilt pass on unchanged, so moving a row changes
// what they return. The kind decides whether the message field means anything: on rows other than
// kForward it stays null and must not be read as text. On a kForward row it has to name a
// to-browser request in PageProtocol.cpp, and it often differs from the method name: "Logout"
// sends "on_logout", and "LocalFileOpenRecent" sends "onlocaldocument_openrecents". Names are
// matched exactly, including case and odd spellings such as "CryproRSA_CreateKeys", so tidying one
// makes lookups of the old name return null.
const std::vector<PageMethod> kMethods = {
    {"Copy", Kind::kRenderer},
    {"Paste", Kind::kRenderer},
    {"Cut", Kind::kRenderer},
    {"LoadJS", Kind::kNotBuilt},
    {"LoadFontBase64", Kind::kNotBuilt},
    {"getFontsSprite", Kind::kNotBuilt},
    {"SetEditorId", Kind::kRenderer},
    {"GetEditorId", Kind::kRenderer},
    {"SpellCheck", Kind::kRenderer},
    {"_CreateEditorApi", Kind::kRenderer},
    {"ConsoleLog", Kind::kNotBuilt},
    {"setCookie", Kind::kNotBuilt},
    {"setAuth", Kind::kNotBuilt},
    {"getCookiePresent", Kind::kNotBuilt},
    {"getAuth", Kind::kNotBuilt},
    {"Logout", Kind::kForward, "on_logout", "s"},
    {"onDocumentModifiedChanged", Kind::kForward, "onDocumentModifiedChanged", "b"},
    {"onDocumentContentReady", Kind::kNotBuilt},
    {"GetImageBase64", Kind::kNotBuilt},
    {"SetDocumentName", Kind::kForward, "set_document_name", "s"},
    {"OnSave", Kind::kForward, "on_document_save", ""},
    {"js_message", Kind::kRenderer},
    {"CheckNeedWheel", Kind::kRenderer},
    {"SetFullscreen", Kind::kRenderer},
    {"Print_Start", Kind::kNotBuilt},
    {"Print_Page", Kind::kNotBuilt},
    {"Print_End", Kind::kNotBuilt},
    {"Print", Kind::kNotBuilt},
    {"IsSupportNativePrint", Kind::kNotBuilt},
    {"LocalStartOpen", Kind::kForward, "onlocaldocument_loadstart", ""},
    {"LocalFileOpen", Kind::kForward, "onlocaldocument_open", "s?"},
    {"LocalFileRecoverFolder", Kind::kRenderer},
    {"LocalFileRecents", Kind::kForward, "onlocaldocument_sendrecents", ""},
    {"LocalFileOpenRecent", Kind::kForward, "onlocaldocument_openrecents", "i"},
    {"LocalFileRemoveRecent", Kind::kForward, "onlocaldocument_removerecents", "i"},
    {"LocalFileRecovers", Kind::kForward, "onlocaldocument_sendrecovers", ""},
    {"LocalFileOpenRecover", Kind::kForward, "onlocaldocument_openrecovers", "i"},
    {"LocalFileRemoveRecover", Kind::kForward, "onlocaldocument_removerecovers", "i"},
    {"LocalFileSaveChanges", Kind::kNotBuilt},
    {"LocalFileCreate", Kind::kForward, "onlocaldocument_create", "i"},
    {"LocalFileGetOpenChangesCount", Kind::kRenderer},
    {"LocalFileSetOpenChangesCount", Kind::kRenderer},
    {"LocalFileGetCurrentChangesIndex", Kind::kRenderer},
    {"LocalFileSave", Kind::kNotBuilt},
    {"LocalFileGetSourcePath", Kind::kRenderer},
    {"LocalFileSetSourcePath", Kind::kRenderer},
    {"LocalFileGetSaved", Kind::kRenderer},
    {"LocalFileSetSaved", Kind::kRenderer},
    {"LocalFileGetImageUrl", Kind::kNotBuilt},
    {"LocalFileGetImageUrlFromOpenFileDialog", Kind::kForward, "onlocaldocument_onaddimage", ""},
    {"checkAuth", Kind::kNotBuilt},
    {"execCommand", Kind::kPageHook},
    {"SetDropFiles", Kind::kRenderer},
    {"IsImageFile", Kind::kNotBuilt},
    {"GetDropFiles", Kind::kRenderer},
    {"DropDovoviFiles", Kind::kRenderer},
    {"SetAdvancedOptions", Kind::kNotBuilt},
    {"LocalFileRemoveAllRecents", Kind::kForward, "onlocaldocument_removeallrecents", ""},
    {"LocalFileRemoveAllRecovers", Kind::kForward, "onlocaldocument_removeallrecovers", ""},
    {"CheckUserId", Kind::kNotBuilt},
    {"InitJSContext", Kind::kRenderer},
    {"NativeViewerOpen", Kind::kPageHook},
    {"NativeViewerClose", Kind::kNotBuilt},
    {"NativeFunctionTimer", Kind::kNotBuilt},
    {"NativeViewerGetPageUrl", Kind::kNotBuilt},
    {"NativeViewerGetCompleteTasks", Kind::kNotBuilt},
    {"GetInstallPlugins", Kind::kNotBuilt},
    {"IsLocalFile", Kind::kRenderer},
    {"IsFilePrinting", Kind::kRenderer},
    {"Sign", Kind::kNotBuilt},
    {"ViewCertificate", Kind::kNotBuilt},
    {"SelectCertificate", Kind::kNotBuilt},
    {"GetDefaultCertificate", Kind::kNotBuilt},
    {"_OpenFilenameDialog", Kind::kNotBuilt},
    {"SaveQuestion", Kind::kForward, "on_file_save_question", ""},
    {"startReporter", Kind::kNotBuilt},
    {"endReporter", Kind::kForward, "on_end_reporter", ""},
    {"sendToReporter", Kind::kNotBuilt},
    {"sendFromReporter", Kind::kNotBuilt},
    {"IsSignaturesSupport", Kind::kRenderer},
    {"RemoveSignature", Kind::kNotBuilt},
    {"RemoveAllSignatures", Kind::kNotBuilt},
    {"SetSupportSign", Kind::kRenderer},
    {"PluginInstall", Kind::kNotBuilt},
    {"PluginUninstall", Kind::kNotBuilt},
    {"SetInitFlags", Kind::kRenderer},
    {"isBlockchainSupport", Kind::kNotBuilt},
    {"_sendSystemMessage", Kind::kNotBuilt},
    {"_GetHash", Kind::kNotBuilt},
    {"_CallInAllWindows", Kind::kNotBuilt},
    {"_OpenFileCrypt", Kind::kNotBuilt},
    {"buildCryptedStart", Kind::kNotBuilt},
    {"buildCryptedEnd", Kind::kNotBuilt},
    {"SetCryptDocumentFolder", Kind::kNotBuilt},
    {"PreloadCryptoImage", Kind::kNotBuilt},
    {"ResaveFile", Kind::kNotBuilt},
    {"_DownloadFiles", Kind::kNotBuilt},
    {"RemoveFile", Kind::kNotBuilt},
    {"GetImageFormat", Kind::kNotBuilt},
    {"_SetCryptoMode", Kind::kNotBuilt},
    {"GetEncryptedHeader", Kind::kRenderer},
    {"GetCryptoMode", Kind::kRenderer},
    {"GetSupportCryptoModes", Kind::kNotBuilt},
    {"IsProtectionSupport", Kind::kNotBuilt},
    {"_GetAdvancedEncryptedData", Kind::kNotBuilt},
    {"_SetAdvancedEncryptedData", Kind::kNotBuilt},
    {"GetExternalClouds", Kind::kNotBuilt},
    {"IsNativeViewer", Kind::kNotBuilt},
    {"CryptoDownloadAs", Kind::kNotBuilt},
    {"MediaStart", Kind::kNotBuilt},
    {"GetImageOriginalSize", Kind::kNotBuilt},
    {"MediaEnd", Kind::kForward, "media_end", ""},
    {"_AddAudio", Kind::kNotBuilt},
    {"_AddVideo", Kind::kNotBuilt},
    {"SendByMail", Kind::kForward, "send_by_mail", ""},
    {"IsLocalFileExist", Kind::kNotBuilt},
    {"_CloudCryptoUpload", Kind::kNotBuilt},
    {"_CloudCryptoUploadPass", Kind::kNotBuilt},
    {"_CloudCryptoUploadSave", Kind::kNotBuilt},
    {"CloudCryptUploadEnd", Kind::kNotBuilt},
    {"getLocalFileSize", Kind::kNotBuilt},
    {"_getMainUrl", Kind::kRenderer},
    {"_getCurrentUrl", Kind::kRenderer},
    {"_SaveFilenameDialog", Kind::kNotBuilt},
    {"_ImportAdvancedEncryptedData", Kind::kNotBuilt},
    {"_ExportAdvancedEncryptedData", Kind::kNotBuilt},
    {"CompareDocumentUrl", Kind::kNotBuilt},
    {"CompareDocumentFile", Kind::kNotBuilt},
    {"IsSupportMedia", Kind::kRenderer},
    {"SetIsReadOnly", Kind::kNotBuilt},
    {"CryptoCloud_GetUserInfo", Kind::kNotBuilt},
    {"CryptoAES_Init", Kind::kNotBuilt},
    {"CryptoAES_Clean", Kind::kNotBuilt},
    {"CryptoAES_Encrypt", Kind::kNotBuilt},
    {"CryptoAES_Decrypt", Kind::kNotBuilt},
    {"CryproRSA_CreateKeys", Kind::kNotBuilt},
    {"CryproRSA_EncryptPublic", Kind::kNotBuilt},
    {"CryproRSA_DecryptPrivate", Kind::kNotBuilt},
    {"IsCloudCryptoSupport", Kind::kRenderer},
    {"CryptoGetHash", Kind::kNotBuilt},
    {"Property_GetCryptoMode", Kind::kRenderer},
    {"Property_SetCryptoMode", Kind::kRenderer},
    {"_cloudCryptoCommandMainFrame", Kind::kNotBuilt},
    {"GetFrameId", Kind::kRenderer},
    {"CallInFrame", Kind::kNotBuilt},
    {"initCryptoWorker", Kind::kNotBuilt},
    {"getDocumentInfo", Kind::kNotBuilt},
    {"setDocumentInfo", Kind::kNotBuilt},
    {"isFileSupportCloudCrypt", Kind::kNotBuilt},
    {"isFileCrypt", Kind::kNotBuilt},
    {"Crypto_GetLocalImageBase64", Kind::kNotBuilt},
    {"cloudCryptoCommand", Kind::kRenderer},
    {"GetSupportedScaleValues", Kind::kRenderer},
    {"GetFontThumbnailHeight", Kind::kRenderer},
    {"GetOpenedFile", Kind::kNotBuilt},
    {"GetCurrentWindowInfo", Kind::kForward, "get_current_window_info", ""},
};

}  // namespace

// Hands out a reference to the table itself, not a copy, so pointers and references to its rows
// stay good for as long as the program's statics live.
const std::vector<PageMethod>& All() {
  return kMethods;
}

// Looks the name up in a hash index instead of scanning the table. The returned pointer refers to
// a row of kMethods, so the caller must not delete it and may keep it. Since the index is filled
// once and then kept, this must not run from another file's static initialiser, where kMethods may
// not have been constructed yet.
const PageMethod* Find(const std::string& name) {
  // Built on the first call, and the language guarantees that threads arriving together wait for
  // one initialisation. Later calls only read the map, so they need no lock.
  static const std::unordered_map<std::string, const PageMethod*> byName = [] {
    std::unordered_map<std::string, const PageMethod*> map;
    // Storing row addresses works because kMethods is const and never reallocates. If a name were
    // listed twice, emplace would keep the first row and ignore the later one, while All would
    // still show both.
    for (const PageMethod& method : kMethods) map.emplace(method.name, &method);
    return map;
  }();
  auto it = byName.find(name);
  // An empty or unknown name, or one in the wrong case such as "copy" for "Copy", ends here as
  // null, so callers have to test the result before reading its kind.
  return it == byName.end() ? nullptr : it->second;
}

// Filters the table afresh on each call and returns copies of the names that the caller owns. The
// result begins with "LoadJS", "LoadFontBase64", "getFontsSprite"; giving a row another kind drops
// its name from the list.
std::vector<std::string> NotBuilt() {
  std::vector<std::string> names;
  for (const PageMethod& method : kMethods)
    if (method.kind == Kind::kNotBuilt) names.push_back(method.name);
  return names;
}

// Does not check the name against the table: an unknown name yields the same sentence, so the
// caller decides beforehand that the method is of kind kNotBuilt. For "LoadJS" the text is
// "KelWorkbench.LoadJS is not available in this build".
std::string NotAvailableText(const std::string& name) {
  return "KelWorkbench." + name + " is not available in this build";
}

}  // namespace NSPageMethods
