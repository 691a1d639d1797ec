// The keyboard layout of a thread, as the system reports it: the low word is the input
// language, the high word the device. Every thread types with the one layout of the
// settable table below (United States English, 0x04090409, until a test or host sets it).
// Thread-safe.
#pragma once

#include <win/windef.h>

#include <cstdint>

typedef struct HKL__* HKL;

// The layout of the thread (0: the calling thread); every thread has the same.
HKL GetKeyboardLayout(DWORD threadId);

// Sets the layout every thread reports (not a Windows call).
void KelSetKeyboardLayout(uint32_t layout);
