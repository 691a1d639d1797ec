// The modeless find dialog: a message-only window of the owner's thread that stands for the
// dialog, and the user's presses on it.
#include <win/commdlg.h>
#include <win/window_backend.h>
#include <win/winuser.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>

namespace {

constexpr wchar_t kDialogClass[] = L"#32770";

// Maps each dialog to its caller's record. The records are borrowed, so a caller must keep its
// record alive while the dialog is open. The lock guards the map and not the contents of the
// records.
struct OpenDialogs {
  std::mutex lock;
  std::map<HWND, FINDREPLACEW*> records;
};

OpenDialogs& Dialogs() {
  static OpenDialogs* dialogs = new OpenDialogs;  // outlives static destructors
  return *dialogs;
}

// Dropping the entry here covers a dialog destroyed by any route, not just through
// PressFindDialog. The guard ends before the default procedure runs.
LRESULT DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCDESTROY) {
    std::lock_guard<std::mutex> guard(Dialogs().lock);
    Dialogs().records.erase(hwnd);
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

bool RegisterDialogClass() {
  // The static runs the registration once, even with several threads arriving together, and keeps
  // its answer. A class that already exists counts as success.
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DialogProc;
    wc.lpszClassName = kDialogClass;
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  return registered;
}

}  // namespace

HWND FindTextW(FINDREPLACEW* record) {
  // wFindWhatLen counts bytes, and 2 bytes are one UTF-16 unit. This minimum leaves space for the
  // terminator, which PressFindDialog relies on when it computes room - 1.
  if (!record || record->lStructSize != sizeof(FINDREPLACEW) || !record->hwndOwner ||
      !IsWindow(record->hwndOwner) || !record->lpstrFindWhat || record->wFindWhatLen < 2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!RegisterDialogClass()) return nullptr;
  HWND dialog = CreateWindowExW(0, kDialogClass, L"Find", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                nullptr, nullptr);
  if (!dialog) return nullptr;
  std::lock_guard<std::mutex> guard(Dialogs().lock);
  Dialogs().records[dialog] = record;
  return dialog;
}

namespace kelwin {

bool PressFindDialog(HWND dialog, const std::wstring& text, DWORD flags) {
  FINDREPLACEW* record = nullptr;
  {
    std::lock_guard<std::mutex> guard(Dialogs().lock);
    auto found = Dialogs().records.find(dialog);
    if (found == Dialogs().records.end()) return false;
    record = found->second;
  }
  // The dialog's edit field holds what fits the buffer, with its terminator.
  const size_t room = record->wFindWhatLen / sizeof(WCHAR);
  // A buffer of 8 bytes has room for 4 units, so "hello" is cut to min(5, 3) = 3 units, "hel",
  // plus the terminator.
  const size_t count = std::min(text.size(), room - 1);
  text.copy(record->lpstrFindWhat, count);
  record->lpstrFindWhat[count] = L'\0';
  constexpr DWORD kPressed = FR_DOWN | FR_MATCHCASE | FR_FINDNEXT | FR_DIALOGTERM;
  // Just the four bits a press can change are replaced; the caller's other flags survive.
  record->Flags = (record->Flags & ~kPressed) | (flags & kPressed);
  // The lock is not held here, so the owner's handler may itself open, look up or destroy a find
  // dialog without blocking on it.
  SendMessageW(record->hwndOwner, RegisterWindowMessageW(L"commdlg_FindReplace"), 0,
               reinterpret_cast<LPARAM>(record));
  // Tests the argument and not record->Flags, so the record is not read again once the owner has
  // handled the message.
  if (!(flags & FR_DIALOGTERM)) return true;
  {
    std::lock_guard<std::mutex> guard(Dialogs().lock);
    Dialogs().records.erase(dialog);
  }
  // Must run after the guard above has ended: destroying the window brings WM_NCDESTROY to
  // DialogProc, which takes the same lock. Its second erase then finds nothing.
  DestroyWindow(dialog);
  return true;
}

HWND FindDialogOf(HWND owner) {
  std::lock_guard<std::mutex> guard(Dialogs().lock);
  for (const auto& open : Dialogs().records)
    if (open.second->hwndOwner == owner && IsWindow(open.first)) return open.first;
  return nullptr;
}

}  // namespace kelwin
