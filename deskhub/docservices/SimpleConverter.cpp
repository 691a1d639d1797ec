/*
 * Converts the editor's binary in the work folder to a target file on a thread of its own and
 * reports the result code to the listener. Convert lets the converter write to a fresh name in the
 * work folder and touches the target only after a run that ended with 0. ThreadProc then reports
 * and removes the binary, so another run needs a new one.
 */
#include "docservices/SimpleConverter.h"

#include "docservices/ConverterOutput_p.h"
#include "docservices/ConverterRun.h"
#include "docservices/ConverterTask.h"
#include "docservices/FormatCodes.h"

#include <tessel/Directory.h>
#include <tessel/File.h>

CSimpleConverter::~CSimpleConverter() {
  // Stopped here while the members that Convert reads still exist.
  Stop();
}

int CSimpleConverter::ThreadProc() {
  int code = Convert();
  // A stopped run is not reported: the view that asked is closing.
  if (code != NSConverterRun::kStopped && m_pEvents)
    m_pEvents->OnConvertFromEditorEnd(code, std::wstring());
  NSFile::CFileBinary::Remove(m_sWorkFolder + L"/EditorWithChanges.bin");
  return 0;
}

int CSimpleConverter::Convert() {
  const std::wstring binary = m_sWorkFolder + L"/EditorWithChanges.bin";
  // A copy that could not replace the target is reported, not answered as success.
  if (m_nFormat == NSFormatCodes::EditorWithChanges)
    return NSConverterOutput::ReplaceTarget(binary, m_sTarget);
  const bool images = NSConverterTask::IsImageTarget(m_nFormat);
  const std::wstring output = NSConverterOutput::FreshName(m_sWorkFolder);
  if (output.empty()) return NSConverterOutput::kReplaceFailed;
  const std::wstring tempFolder = NSDirectory::CreateDirectoryWithUniqueName(m_sWorkFolder);
  const std::wstring extra = NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(m_sExtraTextUtf8);
  // Remains the answer when the task file cannot be written.
  int code = NSConverterRun::kNotStarted;
  {
    // The scope ends the task file's life before the temporary folder is deleted.
    NSConverterRun::CTaskFile task;
    if (task.Write(m_sWorkFolder, L"params_simple_converter.xml",
                   NSConverterTask::SimpleTask(m_sWorkFolder, output, m_nFormat,
                                               m_oSettings.fontsCacheFolder, extra, tempFolder)))
      code = NSConverterRun::RunConverter(m_oSettings.ConverterPath(), task, m_oSettings.logging,
                                          StopAskedOfThread());
  }
  if (!tempFolder.empty()) NSDirectory::DeleteDirectory(tempFolder);
  if (code == 0)
    code = images ? NSConverterOutput::UnpackImages(output, m_sTarget)
                  : NSConverterOutput::ReplaceTarget(output, m_sTarget);
  // Removed after failed and stopped runs too, which may leave a partial output.
  NSFile::CFileBinary::Remove(output);
  return code;
}
