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

// A file or folder a library carries: where an installation puts it (`installedFromModule`,
// relative to the folder of the file holding `address`) when something is there; else, for
// code that runs from inside the build folder `buildTree`, the build's own `built`; else
// empty. An installed library never reaches into a build folder, even one still present.
std::wstring GetCarriedPath(const void* address, const std::wstring& installedFromModule,
                            const std::wstring& built, const std::wstring& buildTree);

}  // namespace NSFile

#endif  // TESSEL_MODULEFOLDER_H
