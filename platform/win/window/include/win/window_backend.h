// Not a Windows call: the seam through which a windowing back end (platform/win/toplevel,
// over Qt) makes top-level windows real. Without a back end every window stays message-only.
// The back end is set once, before the first top-level window, and lives for the process.
#pragma once

#include <win/winuser.h>

namespace kelwin {

class TopLevelBackend {
 public:
  // A window without parent (not HWND_MESSAGE) of the class `windowClass` was made; called
  // before WM_CREATE.
  virtual void OnCreate(HWND hwnd, const WNDCLASSEXW& windowClass, DWORD style, LPCWSTR title,
                        int x, int y, int width, int height) = 0;
  // After WM_NCDESTROY.
  virtual void OnDestroy(HWND hwnd) = 0;
  // The default processing of DefWindowProcW; false for a window the back end does not own.
  virtual bool DefaultProcessing(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                 LRESULT* result) = 0;
  // PostQuitMessage on a thread the back end runs the loop of; false to queue WM_QUIT.
  virtual bool OnPostQuit(int exitCode) = 0;

 protected:
  ~TopLevelBackend() = default;
};

void SetTopLevelBackend(TopLevelBackend* backend);

// Placement of child windows, for the back end's SetWindowPos and rectangle calls: false
// for a window that is not a child. The flags are SetWindowPos's no-move and no-size bits.
constexpr UINT kSetPosNoSize = 0x0001;
constexpr UINT kSetPosNoMove = 0x0002;
bool SetChildWindowPos(HWND hwnd, int x, int y, int width, int height, UINT flags);
bool GetChildWindowRect(HWND hwnd, RECT* rect);
TopLevelBackend* GetTopLevelBackend();

}  // namespace kelwin
