// Not a Windows call: the seam through which a windowing back end (platform/win/toplevel,
// over Qt) makes top-level windows real. Without a back end every window stays message-only.
// The back end is set once, before the first top-level window, and lives for the process.
#pragma once

#include <win/wingdi.h>
#include <win/winuser.h>

#include <string>
#include <vector>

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
  // Placement of a window the back end made (ShowWindow, SetWindowPos, the rectangles, the
  // visibility and the show state SW_SHOWNORMAL, SW_SHOWMINIMIZED or SW_SHOWMAXIMIZED);
  // false for any other window, which the window table places itself.
  virtual bool Show(HWND hwnd, int command, BOOL* wasVisible) = 0;
  virtual bool SetPos(HWND hwnd, int x, int y, int width, int height, UINT flags) = 0;
  virtual bool GetRect(HWND hwnd, bool client, RECT* rect) = 0;
  virtual bool Placement(HWND hwnd, BOOL* visible, int* showState) = 0;
  // DeleteObject of a GDI object the back end made (a brush); false for any other handle.
  virtual bool DeleteGdiObject(void* handle) = 0;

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

// What a user does with the controls: a click on an enabled, visible "BUTTON" sends its
// parent WM_COMMAND with the button's id and BN_CLICKED (false otherwise); a press on the
// find dialog of FindTextW puts text into the record's buffer (cut to fit, terminated), sets
// the record's FR_DOWN, FR_MATCHCASE, FR_FINDNEXT and FR_DIALOGTERM bits from flags and
// sends the owner the "commdlg_FindReplace" message; with FR_DIALOGTERM the dialog is
// destroyed afterwards. Both on the windows' thread.
bool ClickButton(HWND button);
bool PressFindDialog(HWND dialog, const std::wstring& text, DWORD flags);
// The open find dialog of an owner window, or null.
HWND FindDialogOf(HWND owner);

// The disjoint rectangles a region of <win/wingdi.h> covers; false for an unknown region.
bool RegionRectangles(HRGN region, std::vector<RECT>* rects);

}  // namespace kelwin
