// Keeping a file that cannot be used now out of the way of the next write of its path.
//
// Threads: any; no state is kept. Nothing throws.
#pragma once

#include <string>

namespace NSFile {

// Moves the file to the first free name of "<path>.unreadable", "<path>.unreadable.1", ...
// (1000 names at most), so that a later write of the path does not destroy what may still
// be recovered from it. A name anything holds (a file, a folder, a link) is taken, never
// replaced. False when the file stays where it is: then the caller must not write the path.
bool SetAsideUnreadable(const std::wstring& path);

}  // namespace NSFile
