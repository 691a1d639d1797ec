// The save thread of a view: has the converter turn the work folder's editors' binary
// (or the copy of an opened PDF, XPS or DjVu file) into the target file and format.
//
// The user's file is never lost to a failed run: the converter always writes a
// temporary file, which replaces the target only after it answered 0 (through the
// view's file lock when one is given, else by a rename in the target's folder). An
// image target becomes a folder of the images.
//
// The view sets the public inputs and calls Start(0); the result arrives once through
// IKELFileConverterEvents::OnConvertFromEditorEnd on this thread, unless Stop was
// called while the run waited for the fonts check. IsBusy is true from Start until just
// before the report.
#pragma once

#include "docservices/ConverterThread.h"
#include "docservices/FileConverterEvents.h"
#include "docservices/LocalFileInfo.h"

#include <atomic>
#include <string>

class CFileLocker;

class CKELFileConverterFromEditor : public CConverterThread {
 public:
  // The answer when the converter succeeded but its output could not be put in place.
  static constexpr int kReplaceFailed = 80;  // as NSConverterOutput::kReplaceFailed

  CKELFileConverterFromEditor() = default;
  ~CKELFileConverterFromEditor() override;

  CLocalFileInfo m_oInfo;
  std::wstring m_sOriginalFileNameCrossPlatform;  // opened PDF/XPS/DjVu file; one run
  bool m_bIsRetina = false;                       // one run
  IKELFileConverterEvents* m_pEvents = nullptr;   // not owned
  bool m_bIsEditorWithChanges = false;            // "EditorWithChanges.bin" is the source
  CFileLocker* m_pLocker = nullptr;               // not owned; dropped after each run

  // Nothing while a run is going on; else marks the thread busy and starts it. False (not
  // busy, no report) when no thread can be made.
  bool Start(int priority) override;
  bool IsBusy() const { return m_bBusy; }

 protected:
  int ThreadProc() override;

 private:
  int Save(bool& stopped);
  std::wstring SourcePath() const;
  int PutInPlace(int code, const std::wstring& output, const std::wstring& target, bool images);

  std::atomic<bool> m_bBusy{false};
};
