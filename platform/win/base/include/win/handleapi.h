// Kernel handles: every area of the Windows layer that hands out a HANDLE wraps
// its object in a KelKernelObject, so that one CloseHandle serves them all.
#pragma once

#include <win/windef.h>

// Base of every object behind a HANDLE; the destructor releases the resource.
class KelKernelObject {
 public:
  virtual ~KelKernelObject() = default;
};

// Registers an object (taking ownership) and answers its handle.
HANDLE KelRegisterHandle(KelKernelObject* object);
// The object behind a live handle, or null. The pointer is borrowed: it stays valid
// only until CloseHandle on that handle.
KelKernelObject* KelLookupHandle(HANDLE handle);

// Destroys the object; FALSE with ERROR_INVALID_HANDLE for an unknown handle.
BOOL CloseHandle(HANDLE handle);
