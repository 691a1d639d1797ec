// GetUserNameW: the login name of the current user.
#pragma once

#include <win/windef.h>

// Copies the name and its terminating zero; `size` is the buffer's size in characters on
// entry and the characters copied (with the zero) on success. FALSE when the buffer is
// too small (then `size` is the size needed) or the name is unknown.
BOOL GetUserNameW(LPWSTR buffer, DWORD* size);
