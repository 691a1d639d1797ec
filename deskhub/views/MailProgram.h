// The desktop mail program that sends a local document: where it is and the command
// line that opens a new message with the document attached. The core starts no
// process itself; the host does. Pure functions of the file system; any thread.
//
// Threads: any.
#pragma once

#include <string>
#include <vector>

// The Windows folder's program folders are searched for "outlook", then the suite's
// own "k4", then "thunderbird"; kind is set to the kind found. Both are empty when
// none is installed. The Windows folder is the environment's "SystemRoot" (or
// "windir") on this platform.
std::wstring FindMailProgram(std::wstring& kind);

// Appends the arguments for the kind; nothing for an unknown kind.
void BuildMailArguments(std::vector<std::wstring>& arguments, const std::wstring& kind,
                        const std::wstring& attachment);

// Percent-encodes every byte of the UTF-8 text outside A-Z, a-z, 0-9 and "-_.!~*'()"
// (a space becomes "%20").
std::wstring UriEncode(const std::wstring& text);
