/*
 * Builds the script that wraps the natives of window.KelWorkbench. The text is one function
 * expression called with window and a flag; its fragments parse only when joined in order, with
 * two C++ constants between them. Inside, a typical wrapper parks its callback in a window global
 * and calls a native, and the answer arrives later through that global. The share and upload
 * commands chain these wrappers: a download or a dialog, then encryption, then a read over the
 * custom scheme, then the callback for each file. Their progress is kept in window globals, so a
 * second command started in the same window resets the first one's count.
 */
#include "WorkbenchScript.h"

#include "SchemeAddresses.h"
#include "ScriptText.h"

// Globals named here are the ones the browser-to-page messages call and delete
// (PageMessages*.cpp) or the browser runs directly (on_cloud_crypto_upload); keep
// the two sides in step.
//
// The text comes in three parts; the scheme's range marker and local-file prefix go
// between them as string literals.
namespace {

// This fragment stops after "var marker = ", so a literal must follow it. The open dialog uses its
// callback slot as the busy flag: while the slot is filled, a further call returns without asking
// or answering. The save dialog has no such test, so a later call replaces the waiting callback.
// AddVideo and AddAudio share one slot in the same way. DownloadFiles answers an empty list at
// once with {} and never reaches the native. CloudCryptFile goes on only when exactly one file was
// downloaded, and fills the upload slot just before the native call, so a failed download leaves
// no busy mark.
const char kScriptBeforeRangeMarker[] = R"JS((function (window, localFiles) {
var W = window.KelWorkbench;
if (!W) return;

W.CreateEditorApi = function (api) {
  W._CreateEditorApi();
};

W.sendSystemMessage = function (arg) {
  W.isSendSystemMessage = true;
  arg.url = W._getMainUrl();
  W._sendSystemMessage(JSON.stringify(arg));
};

W.GetHash = function (arg, callback) {
  W.getHashCallback = callback;
  W._GetHash(arg);
};

// Runs the function's own text in every window; the caller's toString decides it.
W.CallInAllWindows = function (arg) {
  W._CallInAllWindows("(" + arg.toString() + ")();");
};

W.OpenFileCrypt = function (name, url, callback) {
  W.openFileCryptCallback = callback;
  W._OpenFileCrypt(name, url);
};

// One open dialog at a time: its answer calls and deletes the stored callback.
W.OpenFilenameDialog = function (filter, ismulti, callback) {
  if (window.on_native_open_filename_dialog) return;
  window.on_native_open_filename_dialog = callback;
  W._OpenFilenameDialog(filter, ismulti);
};

W.SaveFilenameDialog = function (filter, callback) {
  window.on_native_save_filename_dialog = callback;
  W._SaveFilenameDialog(filter);
};

W.DownloadFiles = function (filesSrc, filesDst, callback, params) {
  if (!filesSrc || filesSrc.length === 0) return callback ? callback({}) : undefined;
  window.on_native_download_files = callback;
  W._DownloadFiles(filesSrc, filesDst, params);
};

W.SetCryptoMode = function (password, mode, callback) {
  window.on_set_crypto_mode = callback;
  W._SetCryptoMode(password, mode, callback ? true : false);
};

W.GetAdvancedEncryptedData = function (password, callback) {
  window.on_get_advanced_encrypted_data = callback;
  W._GetAdvancedEncryptedData(password);
};

W.SetAdvancedEncryptedData = function (password, data, callback) {
  window.on_set_advanced_encrypted_data = callback;
  W._SetAdvancedEncryptedData(password, data);
};

// False when the medium could not be added (its callback is then never called).
W.AddVideo = function (file, callback) {
  window.on_add_multimedia_local = callback;
  return W._AddVideo(file);
};

W.AddAudio = function (file, callback) {
  window.on_add_multimedia_local = callback;
  return W._AddAudio(file);
};

// A dialog answers one path in single mode and a list in multiple mode.
function chosenFiles(answer) {
  if (Array.isArray(answer)) return answer;
  return answer ? [answer] : [];
}

W.ImportAdvancedEncryptedData = function (callback) {
  W.OpenFilenameDialog("Key File (*docx);;All files (*.*)", false, function (answer) {
    var file = chosenFiles(answer)[0];
    if (!file) return;
    var result = W._ImportAdvancedEncryptedData(file);
    if (callback) callback(result);
  });
};

W.ExportAdvancedEncryptedData = function () {
  W.SaveFilenameDialog("privateKey.docx", function (file) {
    if (file) W._ExportAdvancedEncryptedData(file);
  });
};

// One upload at a time: its answer calls the stored callback.
function cloudUploadBusy(name) {
  if (!window.on_cloud_crypto_upload) return false;
  console.log(name + ": waiting...");
  return true;
}

// Calls fn(source, path) for each file of a download answer.
function eachDownloaded(downloaded, fn) {
  for (var source in downloaded)
    if (Object.prototype.hasOwnProperty.call(downloaded, source)) fn(source, downloaded[source]);
}

W.CloudCryptFile = function (url, callback) {
  if (cloudUploadBusy("CloudCryptFile")) return;
  W.DownloadFiles([url], [], function (downloaded) {
    var paths = [];
    eachDownloaded(downloaded, function (source, path) {
      paths.push(path);
    });
    window.on_cloud_crypto_upload = undefined;
    if (paths.length !== 1) return;
    window.on_cloud_crypto_upload = callback;
    W._CloudCryptoUpload([paths[0]], true);
  }, 1);
};

W.CloudCryptUpload = function (filter, callback) {
  if (cloudUploadBusy("CloudCryptUpload")) return;
  W.OpenFilenameDialog(filter ? filter : "any", true, function (answer) {
    var files = chosenFiles(answer);
    window.on_cloud_crypto_upload = undefined;
    if (!files.length) return;
    window.on_cloud_crypto_upload = callback;
    W._CloudCryptoUpload(files);
  });
};

// The custom scheme serves the file, or the range from start (0 when only len is
// given) of len bytes. The core's own scripts below use it in every frame; pages see
// it as loadLocalFile only where they may read local files (the last line). The path
// and the range go escaped, so that a name with "#", "?" or "%" reaches the scheme
// whole; the scheme decodes every escape of the address.
function readLocalFile(url, callback, start, len) {
  var marker = )JS";
// Starts by ending the marker statement and stops inside request.open, where the prefix literal
// goes. Start and len are compared with undefined and null, not tested for truth, because 0 is a
// valid value for both. Start 10 with len 5 appends marker, 10, marker, 5; len 5 alone appends
// marker, 0, marker, 5, so that the length stays in second place; start 10 alone appends marker,
// 10. The marker itself is added unescaped, while the path and the numbers around it are escaped.
const char kScriptBeforeLocalFilePrefix[] = R"JS(;
  var hasStart = start !== undefined && start !== null;
  var address = encodeURIComponent(url);
  if (hasStart) address += marker + encodeURIComponent(start);
  if (len !== undefined && len !== null)
    address += (hasStart ? "" : marker + "0") + marker + encodeURIComponent(len);
  var request = new XMLHttpRequest();
  request.open("GET", )JS";
// A read error gives the callback null, so receivers must accept that as well as bytes. With three
// files, the third raises the counter to 3 and the globals are cleared before its callback runs;
// the callback therefore travels as an argument. Sharing works on downloaded copies and removes
// them on every path, but uploading reads the user's own files and may remove only the encrypted
// copy. Calling uploadOne gives each file its own index, which a late read would otherwise find
// changed by the loop. CryptoMode is configurable because a second run would otherwise throw when
// redefining it.
const char kScriptRest[] = R"JS( + address, true);
  request.responseType = "arraybuffer";
  if (request.overrideMimeType) request.overrideMimeType("text/plain; charset=x-user-defined");
  else request.setRequestHeader("Accept-Charset", "x-user-defined");
  request.onload = function () {
    callback(new Uint8Array(request.response));
  };
  request.onerror = function () {
    callback(null);
  };
  request.send(null);
}

W.cloudCryptoCommandMainFrame = function (a, b) {
  window.cloudCryptoCommandMainFrame_callback = b;
  W._cloudCryptoCommandMainFrame(W.GetFrameId(), JSON.stringify(a));
};

function endCloudCryptoCommand() {
  window.cloudCryptoCommandCounter = 0;
  window.cloudCryptoCommandCount = 0;
  delete window.cloudCryptoCommandParam;
  delete window.cloudCryptoCommandCallback;
}

// Counts one finished file, the last one ending the command, and then hands the file on:
// a callback may start the next command.
function handCloudCryptoFile(callback, file) {
  window.cloudCryptoCommandCounter++;
  if (window.cloudCryptoCommandCounter >= window.cloudCryptoCommandCount) endCloudCryptoCommand();
  callback(file);
}

// The text after the last '/': a backslash is a character of a Linux file name.
function fileNameOf(path) {
  var name = String(path);
  return name.substring(name.lastIndexOf("/") + 1);
}

// Encrypts each downloaded document for param.keys where it can, then hands its bytes on.
function shareFiles(param, callback) {
  var addresses = Array.isArray(param.file) ? param.file : [param.file];
  window.cloudCryptoCommandCount = addresses.length;
  W.DownloadFiles(addresses, [], function (downloaded) {
    eachDownloaded(downloaded, shareOne);
  }, 1);

  // A document whose encryption failed is handed on without bytes, never as plain text.
  function shareOne(url, path) {
    var isCrypto = false;
    if (W.isFileSupportCloudCrypt(path, true)) {
      var worker = window.KelCrypto.CryptoWorker;
      var info = W.getDocumentInfo(path);
      var password = info === "" ? worker.createPassword() : worker.readPassword(info);
      isCrypto = W.setDocumentInfo(path, password, worker.generateDocInfo(param.keys, password));
      if (!isCrypto) {
        W.RemoveFile(path);
        handCloudCryptoFile(callback, { bytes : null, isCrypto : false, url : url });
        return;
      }
    }
    readLocalFile(path, function (bytes) {
      W.RemoveFile(path);
      handCloudCryptoFile(callback, { bytes : bytes, isCrypto : isCrypto, url : url });
    });
  }
}

// Encrypts each chosen document for the keys and the current user, where it can,
// into a copy whose bytes are handed on.
function uploadFiles(param, callback) {
  var user = window.KelCrypto.CryptoWorker.User;
  var keys = (param.keys || []).slice();
  keys.push({ userId : user[2], publicKey : user[1] });
  W.OpenFilenameDialog(param.filter || "any", true, function (answer) {
    var files = chosenFiles(answer);
    window.cloudCryptoCommandCount = files.length;
    for (var i = 0; i < files.length; i++) uploadOne(files[i], i, files.length);
  });

  // A document whose encryption failed (no copy) is handed on without bytes, never as
  // plain text.
  function uploadOne(file, index, count) {
    var copy = "";
    var encrypt = W.isFileSupportCloudCrypt(file) && !W.isFileCrypt(file);
    if (encrypt) {
      var worker = window.KelCrypto.CryptoWorker;
      var password = worker.createPassword();
      copy = W.setDocumentInfo(file, password, worker.generateDocInfo(keys, password), true);
    }
    var isCrypto = copy ? true : false;
    var name = fileNameOf(file);
    if (encrypt && !isCrypto) {
      handCloudCryptoFile(callback, { bytes : null, isCrypto : false, name : name, index : index,
                                      count : count });
      return;
    }
    readLocalFile(isCrypto ? copy : file, function (bytes) {
      if (isCrypto) W.RemoveFile(copy);
      handCloudCryptoFile(callback, { bytes : bytes, isCrypto : isCrypto, name : name,
                                      index : index, count : count });
    });
  }
}

// Replaces the native of the same name, which only answers "empty".
W.cloudCryptoCommand = function (command, param, callback) {
  W.initCryptoWorker(param ? param.cryptoEngineId : undefined);
  window.cloudCryptoCommandCounter = 0;
  window.cloudCryptoCommandCount = 0;
  window.cloudCryptoCommandParam = param;
  window.cloudCryptoCommandCallback = callback;
  if (command === "share") return shareFiles(param, callback);
  if (command === "upload") return uploadFiles(param, callback);
  delete window.cloudCryptoCommandParam;
  delete window.cloudCryptoCommandCallback;
  callback(null);
};

Object.defineProperty(W, "CryptoMode", {
  get : function () { return W.Property_GetCryptoMode(); },
  set : function (value) { W.Property_SetCryptoMode(value); },
  configurable : true,
  enumerable : true
});
W.isSupportBinaryFontsSprite = true;
if (localFiles) W.loadLocalFile = readLocalFile;
})(window, )JS";
// Closes the call that the previous fragment left open after "window, ". The flag goes in between,
// so the text ends as (window, true); or (window, false); and a line break.
const char kScriptEnd[] = R"JS();
)JS";

}  // namespace

// The flag decides only whether the page sees loadLocalFile. The reader behind it is a local
// function of the script, so the share and upload commands go on using it when the flag is false.
std::string WorkbenchScript(bool localFiles) {
  // Joined once, on the first call; C++ makes the initialisation of a local static safe between
  // threads. Only constants may go in here: the flag differs between calls, and the first caller's
  // value would otherwise stay for all later ones. JsStringLiteral supplies the quotes, so the
  // fragments have none around the gaps.
  static const std::string script = kScriptBeforeRangeMarker + JsStringLiteral(kKelRangeMarker) +
                                    kScriptBeforeLocalFilePrefix +
                                    JsStringLiteral(kKelLocalFilePrefix) + kScriptRest;
  // The flag is written as a bare script word. A quoted "false" would be a non-empty string, which
  // counts as true in the script's test and would give loadLocalFile to each page. The joined text
  // is a new string, so the shared static stays unchanged.
  return script + (localFiles ? "true" : "false") + kScriptEnd;
}
