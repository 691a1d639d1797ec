// Not part of the interface: the window table shared by the window, placement, control and
// queue code.
#pragma once

#include <win/winuser.h>

#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace kelwin {

struct WindowRecord {
  std::wstring className;
  WNDPROC proc = nullptr;
  LONG_PTR userData = 0;
  std::thread::id owner;
  HWND parent = nullptr;  // null for top-level and message-only windows
  bool messageOnly = false;
  DWORD style = 0;
  std::wstring text;
  RECT rect{};        // children: in the parent's client area; top-level windows: on screen
  RECT normalRect{};  // top-level windows: where a minimised or maximised one goes back to
  int showState = SW_SHOWNORMAL;  // SW_SHOWNORMAL, SW_SHOWMINIMIZED or SW_SHOWMAXIMIZED
  HMENU menu = nullptr;           // a top-level window's menu; a child's id
  std::map<std::wstring, HANDLE> properties;
};

// The thread that owns a live window; false for an unknown window.
bool WindowOwner(HWND hwnd, std::thread::id* owner);
// Runs f on the window's record under the table's lock; f must not call out. False for an
// unknown window (with ERROR_INVALID_WINDOW_HANDLE).
bool WithRecord(HWND hwnd, const std::function<void(WindowRecord&)>& f);
// The live windows whose parent is `parent`, oldest first.
std::vector<HWND> ChildrenOf(HWND parent);
// Sends the message on the window's own thread and posts it from any other, as the
// placement calls do for the notifications they cause.
void Notify(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Procedures of the predefined classes "BUTTON", "EDIT" and the dialog class (controls.cpp).
LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The default processing of text messages for every window (WM_SETTEXT, WM_GETTEXT and
// WM_GETTEXTLENGTH); false for other messages.
bool DefaultTextProcessing(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);

}  // namespace kelwin
