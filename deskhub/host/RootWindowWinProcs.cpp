// The root window's messages: its own window procedure, the address bar's and the find
// dialog's, the find steps and the draggable regions' hit test.
#include "RootWindowWin.h"

#include <cef/cef_app.h>

#include "MainMessageLoop.h"
#include "WindowUtil.h"

namespace client {
namespace {

// Names of the window properties in which a subclassed child keeps its former procedure and the
// region. The first one also marks the child as subclassed.
constexpr wchar_t kParentWndProc[] = L"CefParentWndProc";
constexpr wchar_t kDraggableRegion[] = L"CefDraggableRegion";
constexpr UINT kCommandAbout = 104;
constexpr UINT kCommandExit = 105;
// The ids CreateControls gives to its buttons; both places must change together.
constexpr UINT kCommandBack = 200;
constexpr UINT kCommandForward = 201;
constexpr UINT kCommandReload = 202;
constexpr UINT kCommandStop = 203;
constexpr UINT kCommandFind = 32501;
constexpr UINT kFirstTestCommand = 32700;
constexpr UINT kLastTestCommand = 32715;
constexpr int kAddressLineLimit = 255;

// The macros keep the sign, which screen positions left of or above the primary monitor need: an x
// of -5 read as an unsigned word would be 65531.
POINT PointOf(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

// A child of a window with draggable regions: its client hits inside a region go through
// to the top-level window, which answers them as its caption.
LRESULT DraggableChildWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto previous = reinterpret_cast<WNDPROC>(GetPropW(hwnd, kParentWndProc));
  auto region = static_cast<HRGN>(GetPropW(hwnd, kDraggableRegion));
  const LRESULT result = CallWindowProcW(previous, hwnd, msg, wParam, lParam);
  if (msg != WM_NCHITTEST || result != HTCLIENT) return result;
  POINT point = PointOf(lParam);
  ScreenToClient(hwnd, &point);
  return PtInRegion(region, point.x, point.y) ? HTTRANSPARENT : result;
}

// A child already subclassed is skipped: saving its procedure again would store
// DraggableChildWndProc as its own predecessor, and it would call itself without end. Its region
// property needs no update, since the region is changed in place. TRUE keeps the enumeration
// going, even after a failure.
BOOL SubclassDraggableChild(HWND hwnd, LPARAM region) {
  if (GetPropW(hwnd, kParentWndProc)) return TRUE;
  // A result of 0 can mean failure or a previous value of 0; only a last error cleared beforehand
  // tells them apart.
  SetLastError(ERROR_SUCCESS);
  const LONG_PTR previous =
      SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DraggableChildWndProc));
  if (previous == 0 && GetLastError() != ERROR_SUCCESS) return TRUE;
  SetPropW(hwnd, kParentWndProc, reinterpret_cast<HANDLE>(previous));
  SetPropW(hwnd, kDraggableRegion, reinterpret_cast<HANDLE>(region));
  return TRUE;
}

// A child that was never subclassed has no saved procedure and keeps the one it has. The property
// must be read before it is removed.
BOOL UnsubclassDraggableChild(HWND hwnd, LPARAM) {
  if (HANDLE previous = GetPropW(hwnd, kParentWndProc))
    SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
  RemovePropW(hwnd, kParentWndProc);
  RemovePropW(hwnd, kDraggableRegion);
  return TRUE;
}

}  // namespace

void RootWindowWin::DraggableRegionsChanged(const std::vector<CefDraggableRegion>& regions) {
  // Empties the region without replacing it, so the handle stored with the children stays valid.
  SetRectRgn(draggable_region_, 0, 0, 0, 0);
  for (const CefDraggableRegion& r : regions) {
    HRGN part = CreateRectRgn(r.bounds.x, r.bounds.y, r.bounds.x + r.bounds.width,
                              r.bounds.y + r.bounds.height);
    // Regions apply in the order given. A draggable strip 400 wide followed by a non-draggable
    // part from 350 to 400 leaves 0 to 350; in the reverse order the whole strip would drag.
    // CombineRgn copies the shape, so the part can be deleted at once.
    CombineRgn(draggable_region_, draggable_region_, part, r.draggable ? RGN_OR : RGN_DIFF);
    DeleteObject(part);
  }
  if (!hwnd_) return;
  // Before the window exists only the region is kept. The enumeration reaches children of children
  // too, which matters because a browser nests its windows.
  EnumChildWindows(hwnd_, regions.empty() ? UnsubclassDraggableChild : SubclassDraggableChild,
                   reinterpret_cast<LPARAM>(draggable_region_));
}

// The default procedure answers first, so borders and the title bar keep their own results. Only a
// client hit inside the region becomes caption, and the system then drags the window by it. The
// position arrives in screen coordinates.
LRESULT RootWindowWin::OnHitTest(WPARAM wParam, LPARAM lParam) {
  const LRESULT hit = DefWindowProcW(hwnd_, WM_NCHITTEST, wParam, lParam);
  if (hit != HTCLIENT) return hit;
  POINT point = PointOf(lParam);
  ScreenToClient(hwnd_, &point);
  return PtInRegion(draggable_region_, point.x, point.y) ? HTCAPTION : hit;
}

// True means the command is dealt with, even when there is no browser to act on; false sends it on
// to the default procedure.
bool RootWindowWin::OnCommand(UINT id) {
  CefRefPtr<CefBrowser> browser = GetBrowser();
  switch (id) {
    case kCommandAbout:
      // The about box is a dialog resource of the host executable, which has none here.
      return true;
    case kCommandExit:
      if (delegate_) delegate_->ExitAll(this);
      return true;
    case kCommandBack:
      if (browser) browser->GoBack();
      return true;
    case kCommandForward:
      if (browser) browser->GoForward();
      return true;
    case kCommandReload:
      if (browser) browser->Reload();
      return true;
    case kCommandStop:
      if (browser) browser->StopLoad();
      return true;
    case kCommandFind:
      OnFind();
      return true;
    default:
      if (id < kFirstTestCommand || id > kLastTestCommand) return false;
      if (delegate_) delegate_->RunTestCommand(this, static_cast<int>(id));
      return true;
  }
}

void RootWindowWin::OnFind() {
  // One dialog per window: a second request only brings the open one to the front.
  if (find_hwnd_) {
    SetFocus(find_hwnd_);
    return;
  }
  // The dialog is modeless and goes on using this structure and find_buff_ after the call, so both
  // are members and not locals. The buffer is not cleared, so the previous text is offered again.
  find_state_ = FINDREPLACEW{};
  find_state_.lStructSize = sizeof(find_state_);
  find_state_.hwndOwner = hwnd_;
  find_state_.lpstrFindWhat = find_buff_;
  find_state_.wFindWhatLen = sizeof(find_buff_);
  find_state_.Flags = FR_HIDEWHOLEWORD | FR_DOWN;
  find_hwnd_ = FindTextW(&find_state_);
  if (!find_hwnd_) KelCheckFailed("find_hwnd_", __FILE__, __LINE__);
  find_wndproc_old_ = ReplaceWindowProcedure(find_hwnd_, FindWndProc);
  SetWindowUserData(find_hwnd_, this);
}

void RootWindowWin::OnFindEvent() {
  CefRefPtr<CefBrowser> browser = GetBrowser();
  CefRefPtr<CefBrowserHost> host = browser ? browser->GetHost() : nullptr;
  // The dialog is closing: the search ends, and the remembered text is dropped so that the same
  // word starts a new search next time.
  if (find_state_.Flags & FR_DIALOGTERM) {
    if (host) host->StopFinding(true);
    find_what_last_.clear();
    find_next_ = false;
    return;
  }
  if (!(find_state_.Flags & FR_FINDNEXT) || !host) return;
  const bool matchCase = (find_state_.Flags & FR_MATCHCASE) != 0;
  const std::wstring findWhat = find_buff_;
  // Only a change of text or case starts a new search; a change of direction goes on from the
  // current match. Searching "abc" twice first differs from the empty remembered text and calls
  // Find with find_next_ false, then matches it and steps on with true.
  if (matchCase != find_match_case_last_ || findWhat != find_what_last_) {
    // A new search starts from the top.
    if (!findWhat.empty()) {
      host->StopFinding(true);
      find_next_ = false;
    }
    find_match_case_last_ = matchCase;
    find_what_last_ = findWhat;
  }
  host->Find(0, findWhat, (find_state_.Flags & FR_DOWN) != 0, matchCase, find_next_);
  find_next_ = true;
}

LRESULT RootWindowWin::RootWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = static_cast<RootWindowWin*>(GetWindowUserData(hwnd));
  // There is no object while the window is being created and after OnNcDestroy has cleared the
  // user data.
  if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
  // The number is assigned at run time, so it cannot be a case label below.
  if (self->find_message_id_ && msg == self->find_message_id_) {
    if (reinterpret_cast<FINDREPLACEW*>(lParam) != &self->find_state_)
      KelCheckFailed("lpfr == &self->find_state_", __FILE__, __LINE__);
    self->OnFindEvent();
    return 0;
  }
  CefRefPtr<CefBrowser> browser = self->GetBrowser();
  switch (msg) {
    case WM_MOVE:
    case WM_MOVING:
      if (browser && browser->GetHost()) browser->GetHost()->NotifyMoveOrResizeStarted();
      return 0;
    case WM_SIZE:
      self->LayOut(wParam == SIZE_MINIMIZED);
      break;
    case WM_SETFOCUS:
      if (self->browser_window_) self->browser_window_->SetFocus(true);
      return 0;
    case WM_PAINT:
      return 0;
    case WM_CLOSE:
      if (self->TryClose()) return 0;
      break;
    case WM_ERASEBKGND:
      if (browser) return 0;
      break;
    case WM_NCDESTROY:
      // This may release the last reference to the object, so self must not be used after it.
      self->OnNcDestroy();
      return 0;
    case WM_NCHITTEST:
      return self->OnHitTest(wParam, lParam);
    case WM_COMMAND:
      if (self->OnCommand(LOWORD(wParam))) return 0;
      break;
    case WM_ENTERMENULOOP:
      // The menu bar runs a message loop of its own, and CEF has to be told for as long as it
      // lasts. wParam is true for a shortcut menu, which is left out; both cases must test it
      // alike to stay paired.
      if (!wParam) CefSetOSModalLoop(true);
      break;
    case WM_EXITMENULOOP:
      if (!wParam) CefSetOSModalLoop(false);
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT RootWindowWin::AddressBarWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = static_cast<RootWindowWin*>(GetWindowUserData(hwnd));
  if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
  const WNDPROC previous = self->edit_wndproc_old_;
  if (msg == WM_CHAR && wParam == VK_RETURN) {
    if (CefRefPtr<CefBrowser> browser = self->GetBrowser()) {
      WCHAR line[kAddressLineLimit + 1];
      // EM_GETLINE reads the buffer's size in characters from its first element and adds no
      // terminator, so one is written after the returned length. A longer address is cut at 255
      // characters, which leaves the last element for the terminator.
      line[0] = kAddressLineLimit;
      const LRESULT length = SendMessageW(hwnd, EM_GETLINE, 0, reinterpret_cast<LPARAM>(line));
      line[length] = L'\0';
      if (length > 0) browser->GetMainFrame()->LoadURL(CefString(std::wstring(line)));
      return 0;
    }
  } else if (msg == WM_NCDESTROY) {
    SetWindowUserData(hwnd, nullptr);
    self->edit_hwnd_ = nullptr;
  }
  return CallWindowProcW(previous, hwnd, msg, wParam, lParam);
}

LRESULT RootWindowWin::FindWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = static_cast<RootWindowWin*>(GetWindowUserData(hwnd));
  if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
  const WNDPROC previous = self->find_wndproc_old_;
  if (msg == WM_ACTIVATE) {
    // The main loop hands the active dialog its keys.
    if (MainMessageLoop* loop = MainMessageLoop::Get())
      loop->SetModelessDialog(wParam == WA_INACTIVE ? nullptr : hwnd);
    return 0;
  }
  if (msg == WM_NCDESTROY) {
    // Clearing the handle lets OnFind open a new dialog. The message still goes on to the dialog's
    // former procedure, read before this point.
    SetWindowUserData(hwnd, nullptr);
    self->find_hwnd_ = nullptr;
  }
  return CallWindowProcW(previous, hwnd, msg, wParam, lParam);
}

}  // namespace client
