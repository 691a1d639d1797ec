// The modeless find dialog. There is no screen: the dialog is a window of the owner's thread
// with the caption "Find", and what the user would do in it is done through
// kelwin::PressFindDialog (<win/window_backend.h>), which fills the record's search buffer
// and flags and sends the owner the registered "commdlg_FindReplace" message, as the
// dialog does.
#pragma once

#include <win/winuser.h>

constexpr DWORD FR_DOWN = 0x00000001;
constexpr DWORD FR_WHOLEWORD = 0x00000002;
constexpr DWORD FR_MATCHCASE = 0x00000004;
constexpr DWORD FR_FINDNEXT = 0x00000008;
constexpr DWORD FR_DIALOGTERM = 0x00000040;
constexpr DWORD FR_HIDEWHOLEWORD = 0x00010000;

struct FINDREPLACEW {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  DWORD Flags;
  LPWSTR lpstrFindWhat;
  LPWSTR lpstrReplaceWith;
  WORD wFindWhatLen;  // in bytes, as on Windows
  WORD wReplaceWithLen;
  LPARAM lCustData;
  void* lpfnHook;
  LPCWSTR lpTemplateName;
};

// Opens the dialog for the record, which must stay alive while the dialog is open. Null
// with ERROR_INVALID_PARAMETER for a record without owner, buffer or a wrong size.
HWND FindTextW(FINDREPLACEW* record);
