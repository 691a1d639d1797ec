// Not part of the interface: the window table shared by the window and queue code.
#pragma once

#include <win/winuser.h>

#include <thread>

namespace kelwin {

// The thread that owns a live window; false for an unknown window.
bool WindowOwner(HWND hwnd, std::thread::id* owner);

}  // namespace kelwin
