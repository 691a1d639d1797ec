// The folder of the loaded file (shared library or program) that holds some code, so that a
// library finds the files installed beside it.
//
// Thread: any. Failure: an empty string when the loader does not know the address.
#ifndef TESSEL_MODULEFOLDER_H
#define TESSEL_MODULEFOLDER_H

#include <string>

namespace NSFile {

// The folder of the file that holds `address` (a function or object of the caller's), no
// trailing separator.
std::wstring GetModuleDirectory(const void* address);

}  // namespace NSFile

#endif  // TESSEL_MODULEFOLDER_H
