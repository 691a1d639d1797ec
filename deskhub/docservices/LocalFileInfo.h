// What a view knows of its local document, copied into a converter thread before each
// start so the thread never reads the view's state while it runs.
#pragma once

#include <cstdint>
#include <string>

struct CLocalFileInfo {
  std::wstring m_sFileSrc;       // the document: source of an open, target of a save
  std::wstring m_sRecoveryDir;   // the work folder, which holds "Editor.bin"
  int32_t m_nCounter = 0;        // the view's; not read by the threads
  int32_t m_nFileType = 0;       // format code of the source (open) or target (save)
  bool m_bIsSaved = true;        // the view's; not read by the threads
  std::wstring m_sPassword;      // the save password
  std::wstring m_sJsonParams;    // save options; used by one save
  std::wstring m_sDocumentInfo;  // document id; used by one save
};
