// The predefined controls: "BUTTON" (clicked through kelwin::ClickButton) and a single-line
// "EDIT" that takes typed characters at its end and answers EM_GETLINE; and the default
// handling of window text.
#include <win/window_backend.h>
#include <win/winuser.h>

#include "window_table_p.h"

#include <algorithm>

namespace kelwin {

// Answers whether the message was one of the three text messages. *result is written just for
// those, so on false the caller must supply its own answer. Setting text on an unknown window is
// still handled, but answers FALSE.
bool DefaultTextProcessing(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (msg) {
    case WM_SETTEXT: {
      // A null pointer is accepted and empties the text.
      const auto* text = reinterpret_cast<LPCWSTR>(lParam);
      *result = WithRecord(hwnd, [&](WindowRecord& w) { w.text = text ? text : L""; }) ? TRUE
                                                                                       : FALSE;
      return true;
    }
    case WM_GETTEXT: {
      auto* buffer = reinterpret_cast<LPWSTR>(lParam);
      *result = 0;
      // A size of 0 has to stop here: wParam is unsigned, so wParam - 1 below would wrap to a huge
      // limit.
      if (!buffer || wParam == 0) return true;
      WithRecord(hwnd, [&](WindowRecord& w) {
        // One unit is kept back for the terminator. With the text "hello" and wParam 4, min(5, 3)
        // copies "hel", writes the terminator at index 3 and answers 3.
        const size_t count = std::min<size_t>(w.text.size(), wParam - 1);
        w.text.copy(buffer, count);
        buffer[count] = L'\0';
        *result = static_cast<LRESULT>(count);
      });
      return true;
    }
    case WM_GETTEXTLENGTH:
      *result = 0;
      WithRecord(hwnd, [&](WindowRecord& w) { *result = static_cast<LRESULT>(w.text.size()); });
      return true;
    default:
      return false;
  }
}

LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

namespace {

// EM_GETLINE: the buffer's first unit carries its size; the line is copied without a
// terminator and its copied length answered.
LRESULT GetLine(HWND hwnd, LPARAM lParam) {
  auto* buffer = reinterpret_cast<WCHAR*>(lParam);
  if (!buffer) return 0;
  // The size must be read before the copy, which overwrites this same first unit.
  const size_t limit = static_cast<WORD>(buffer[0]);
  size_t copied = 0;
  WithRecord(hwnd, [&](WindowRecord& w) {
    copied = std::min<size_t>(w.text.size(), limit);
    w.text.copy(buffer, copied);
  });
  return static_cast<LRESULT>(copied);
}

}  // namespace

LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CHAR: {
      // A disabled edit swallows the character, so it does not reach the default procedure either.
      if (!IsWindowEnabled(hwnd)) return 0;
      const auto unit = static_cast<WCHAR>(wParam);
      WithRecord(hwnd, [&](WindowRecord& w) {
        // Unit 8 is backspace and takes off the last unit; on empty text it does nothing. Other
        // control units and 0x7F are dropped.
        if (unit == 8) {
          if (!w.text.empty()) w.text.pop_back();
        } else if (unit >= 0x20 && unit != 0x7F) {
          w.text.push_back(unit);
        }
      });
      return 0;
    }
    case EM_GETLINE:
      return GetLine(hwnd, lParam);
    case WM_SETFONT:
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

// Both values are copied out of the record so that the checks and the send run after the callback
// has ended. For an unknown handle isButton stays false, and the click is refused.
bool ClickButton(HWND button) {
  HWND parent = nullptr;
  bool isButton = false;
  WithRecord(button, [&](WindowRecord& w) {
    parent = w.parent;
    isButton = w.className == L"BUTTON";
  });
  if (!isButton || !parent || !IsWindowEnabled(button) || !IsWindowVisible(button)) return false;
  // The control id sits in the low word and the notification in the high word. As BN_CLICKED is 0,
  // a button with id 7 sends plain 7.
  const WPARAM command = MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED);
  SendMessageW(parent, WM_COMMAND, command, reinterpret_cast<LPARAM>(button));
  // True means the click was let through; the parent's own answer is not passed on.
  return true;
}

}  // namespace kelwin
