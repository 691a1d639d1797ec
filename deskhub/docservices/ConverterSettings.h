// What the converter threads take from the application manager, copied in by the
// view before a start: folders, switches, the new-document templates and where the
// open thread tells the host the editor type.
#pragma once

#include <functional>
#include <string>

namespace NSEditorApi {
class CKelCefMenuEventListener;
}

struct CConverterSettings {
  std::wstring converterFolder;   // holds the converter program "fmtconv"
  std::wstring fontsCacheFolder;  // the fonts check writes "font_selection.bin" there
  std::wstring editorPagePath;    // the editors' local page; the themes lie beside it
  bool logging = false;           // the "converter-logging" setting is "1"
  bool keepTaskFiles = false;     // debug information is on: task files stay
  // How long a conversion waits for the fonts check before it goes on without it.
  unsigned fontsWaitMilliseconds = 60000;
  // The empty template for a new document: 1 presentation, 2 spreadsheet, else text.
  std::function<std::wstring(int kind)> newFilePath;
  // Receives the editor-type event of the open thread; not owned, may be null.
  NSEditorApi::CKelCefMenuEventListener* listener = nullptr;
  int viewId = -1;

  std::wstring ConverterPath() const { return converterFolder + L"/fmtconv"; }
};
