#include "docservices/FileConverterFromEditor.h"

#include "docservices/ChangesFile.h"
#include "docservices/ConverterOutput_p.h"
#include "docservices/ConverterRun.h"
#include "docservices/ConverterTask.h"
#include "docservices/PackageProtection.h"
#include "docservices/FileLocker.h"
#include "docservices/FormatCodes.h"

#include <tessel/Directory.h>
#include <tessel/File.h>
#include <tessel/NoMemory.h>

CKELFileConverterFromEditor::~CKELFileConverterFromEditor() {
  Stop();
}

bool CKELFileConverterFromEditor::Start(int priority) {
  if (IsRunned()) return true;
  m_bBusy = true;
  try {
    if (CBaseThread::Start(priority)) return true;
  } catch (...) {
    m_bBusy = false;  // no run will clear it
    throw;
  }
  m_bBusy = false;
  return false;
}

// A save that runs out of memory ends as one whose converter could not start: the page
// hears of it instead of waiting.
int CKELFileConverterFromEditor::ThreadProc() {
  bool stopped = false;
  int code = NSNoMemory::OrFailed(NSConverterRun::kNotStarted, [&] { return Save(stopped); });
  m_pLocker = nullptr;
  m_bBusy = false;
  if (!stopped && m_pEvents) m_pEvents->OnConvertFromEditorEnd(code, m_oInfo.m_sPassword);
  return 0;
}

std::wstring CKELFileConverterFromEditor::SourcePath() const {
  const std::wstring& folder = m_oInfo.m_sRecoveryDir;
  if (!m_sOriginalFileNameCrossPlatform.empty())
    return folder + L"/" + NSFile::GetFileName(m_sOriginalFileNameCrossPlatform);
  return folder + (m_bIsEditorWithChanges ? L"/EditorWithChanges.bin" : L"/Editor.bin");
}

int CKELFileConverterFromEditor::Save(bool& stopped) {
  const std::wstring target = m_oInfo.m_sFileSrc;
  const int format = m_oInfo.m_nFileType;
  const bool images = NSConverterTask::IsImageTarget(format);
  // The converter writes into the work folder, which only the user reaches; the target
  // is replaced from there.
  const std::wstring output = NSConverterOutput::FreshName(m_oInfo.m_sRecoveryDir);
  if (output.empty()) return kReplaceFailed;

  NSConverterTask::CSaveTask save;
  save.source = SourcePath();
  save.target = output;
  save.format = format;
  save.themesFolder = NSConverterTask::ThemesFolder(m_oSettings.editorPagePath);
  save.fontsFolder = m_oSettings.fontsCacheFolder;
  save.password = m_oInfo.m_sPassword;
  save.documentId = m_oInfo.m_sDocumentInfo;
  save.jsonParams = m_oInfo.m_sJsonParams;
  save.retina = m_bIsRetina;
  // Used by this save only.
  m_oInfo.m_sJsonParams.clear();
  m_oInfo.m_sDocumentInfo.clear();
  m_sOriginalFileNameCrossPlatform.clear();
  m_bIsRetina = false;

  if (!WaitForFonts()) {
    stopped = true;
    NSFile::CFileBinary::Remove(output);
    return 0;
  }
  const std::wstring& folder = m_oInfo.m_sRecoveryDir;
  save.fromChanges = NSFile::CFileBinary::Exists(NSChangesFile::Path(folder));
  save.tempFolder = NSDirectory::CreateDirectoryWithUniqueName(folder);

  int code = NSConverterRun::kNotStarted;
  {
    NSConverterRun::CTaskFile task;
    if (task.Write(folder, L"params_to.xml", NSConverterTask::SaveTask(save))) {
      if (m_oSettings.keepTaskFiles) task.Keep();
      code = NSConverterRun::RunConverter(m_oSettings.ConverterPath(), task, m_oSettings.logging,
                                          StopAskedOfThread());
    }
  }
  // Stopped: the target stays as it was, and nobody is told.
  if (code == NSConverterRun::kStopped) stopped = true;
  if (!m_oSettings.keepTaskFiles && !save.tempFolder.empty())
    NSDirectory::DeleteDirectory(save.tempFolder);
  // A password is never silently dropped: a plain package written for it is encrypted.
  if (code == 0 &&
      !NSPackageProtection::ProtectPackage(output, format, save.password, save.documentId))
    code = kReplaceFailed;
  code = PutInPlace(code, output, target, images);
  NSFile::CFileBinary::Remove(output);
  return code;
}

int CKELFileConverterFromEditor::PutInPlace(int code, const std::wstring& output,
                                            const std::wstring& target, bool images) {
  if (code != 0) return code;
  if (images) return NSConverterOutput::UnpackImages(output, target);
  if (m_pLocker) return m_pLocker->CopyFrom(output) ? 0 : kReplaceFailed;
  return NSConverterOutput::ReplaceTarget(output, target);
}
