// Finding a mail program the way a Linux desktop does: an executable of the name on $PATH,
// then a desktop entry "<name>.desktop" in the applications folders of $XDG_DATA_HOME
// (default ~/.local/share) and $XDG_DATA_DIRS (default /usr/local/share:/usr/share),
// whose Exec line names the program.
//
// Threads: any; reads the environment and the file system only. Failure: an empty path.
#pragma once

#include <string>

// The first executable regular file named `name` in a $PATH folder; empty when none.
std::wstring FindOnSearchPath(const std::wstring& name);

// The program of the first desktop entry "<name>.desktop" found: its Exec line's first
// word, taken as it stands when it is a path and looked up on $PATH otherwise. Empty
// when no entry names an executable file.
std::wstring FindByDesktopEntry(const std::wstring& name);
