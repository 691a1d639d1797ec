// File choosers a page opens. UI thread of the browser process.
#pragma once

#include <cef/cef_browser.h>

#include <vector>

enum cef_file_dialog_mode_t {
  FILE_DIALOG_OPEN = 0,
  FILE_DIALOG_OPEN_MULTIPLE = 1,
  FILE_DIALOG_OPEN_FOLDER = 2,
  FILE_DIALOG_SAVE = 3,
};

// Ends a file chooser: the chosen paths, or nothing chosen.
class CefFileDialogCallback : public virtual CefBaseRefCounted {
 public:
  virtual void Continue(int selectedAcceptFilter, const std::vector<CefString>& filePaths) = 0;
  virtual void Cancel() = 0;
};

class CefDialogHandler : public virtual CefBaseRefCounted {
 public:
  // True when the client shows the chooser and answers through the callback; false
  // lets the framework show its own.
  virtual bool OnFileDialog(CefRefPtr<CefBrowser> browser, cef_file_dialog_mode_t mode,
                            const CefString& title, const CefString& defaultFilePath,
                            const std::vector<CefString>& acceptFilters,
                            int selectedAcceptFilter, CefRefPtr<CefFileDialogCallback> callback) {
    (void)browser, (void)mode, (void)title, (void)defaultFilePath, (void)acceptFilters,
        (void)selectedAcceptFilter, (void)callback;
    return false;
  }
};
