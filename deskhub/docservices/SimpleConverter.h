// A view's simple conversion: the work folder's "EditorWithChanges.bin" into a target
// file and format, with extra task text from the view. As the save thread, it replaces
// the target only after the converter answered 0; an image target becomes a folder of
// the images. The binary with changes is removed after every run.
//
// The view sets the public inputs and calls Start(0); the result arrives once through
// IKELFileConverterEvents::OnConvertFromEditorEnd (with an empty password) on this
// thread, unless Stop ended the converter first: a stopped run is not reported.
#pragma once

#include "docservices/ConverterThread.h"
#include "docservices/FileConverterEvents.h"

#include <string>

class CSimpleConverter : public CConverterThread {
 public:
  CSimpleConverter() = default;
  ~CSimpleConverter() override;

  std::wstring m_sWorkFolder;
  std::wstring m_sTarget;
  int m_nFormat = -1;
  std::string m_sExtraTextUtf8;
  IKELFileConverterEvents* m_pEvents = nullptr;  // not owned

 protected:
  int ThreadProc() override;

 private:
  int Convert();
};
