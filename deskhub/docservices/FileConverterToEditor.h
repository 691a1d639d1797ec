// The open thread of a view: copies a local file into the document's work folder and
// has the converter turn it into the editors' binary "Editor.bin" there (or, with a
// file to compare, turns that file into "compare/Editor.bin"). A work folder that holds
// "Editor.bin" already (a recovered document) is reopened without a conversion. A file
// to compare given by address is fetched into "compare" first and removed after its
// conversion.
//
// The view sets the public inputs, then calls Stop and Start(0); the result arrives
// once through IKELFileConverterEvents::OnConvertToEditorEnd on this thread, unless
// Stop was called while the run waited for the fonts check. Inputs are not touched by
// the view while the thread runs.
#pragma once

#include "docservices/ConverterThread.h"
#include "docservices/FileConverterEvents.h"
#include "docservices/LocalFileInfo.h"

#include <atomic>
#include <string>

class CKELFileConverterToEditor : public CConverterThread {
 public:
  // The answer when the source could not be copied into the work folder.
  static constexpr int kCopyFailed = static_cast<int>(0x80040303u);
  // The answer when the document to compare could not be fetched from its address.
  static constexpr int kFetchFailed = static_cast<int>(0x80040304u);

  CKELFileConverterToEditor() = default;
  ~CKELFileConverterToEditor() override;

  CLocalFileInfo m_oInfo;
  IKELFileConverterEvents* m_pEvents = nullptr;  // not owned
  std::wstring m_sName;                          // the copy's file name; empty: the source's
  std::wstring m_sExtraText;                     // raw task text for the next run only
  std::wstring m_sFileToCompare;                 // empty: an ordinary open
  bool m_bCompareIsAddress = false;  // m_sFileToCompare is an http(s) address to fetch first

  // The copy made in the work folder by the last run.
  const std::wstring& GetCopyPath() const { return m_sCopyPath; }

  void SendNativeViewerOpened() { m_bNativeViewerOpened = true; }
  bool IsNativeViewerOpened() const { return m_bNativeViewerOpened; }
  // Clears the native-viewer flag and stops the thread (ending a wait for the page).
  void Stop() override;

  // A PDF, XPS or DjVu document is shown by the page's native viewer: the run copies it
  // into the work folder, reports it through OnNativeViewerDocument and waits until the
  // page's data arrives (WriteNativeViewerData) or the thread is stopped.
  const std::wstring& GetNativeViewerPath() const { return m_sNativeViewerPath; }
  bool IsWaitingForNativeViewer() const { return m_bNativeViewerBusy; }
  // Any thread: writes the page's data as "Editor.bin" of the work folder (for a
  // document with a password the Base64 bytes after the first ";") and releases the
  // waiting run.
  void WriteNativeViewerData(const std::string& data);

 protected:
  int ThreadProc() override;
  // Checks the signatures of an opened package after a successful conversion (on this
  // thread). Nothing here: signature checks belong to the view, which overrides this.
  virtual void CheckSignatures(const std::wstring& copyPath);
  // The copy of a native-viewer document is ready (on this thread, before the wait).
  virtual void OnNativeViewerDocument() {}

 private:
  int Compare();
  int Reopen();
  int Open();
  int Convert();

  int WaitForNativeViewer();

  std::wstring m_sCopyPath;
  std::wstring m_sNativeViewerPath;
  std::atomic<bool> m_bNativeViewerOpened{false};
  std::atomic<bool> m_bNativeViewerBusy{false};
  bool m_bStopped = false;
};
