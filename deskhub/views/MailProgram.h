// The desktop mail program that sends a local document: where it is and the command
// line that opens a new message with the document attached. The core starts no
// process itself; the host does. Pure functions of the file system; any thread.
//
// Threads: any.
#pragma once

#include <string>
#include <vector>

// "outlook", then the suite's own "k4", then "thunderbird"; kind is set to the kind
// found. Both are empty when none is installed. Each is looked for in the Windows
// folder's program folders (the Windows folder is the environment's "SystemRoot" or
// "windir" on this platform); "k4" ("k4mail") and "thunderbird" then on $PATH and
// through desktop entries (MailProgramDesktop.h).
std::wstring FindMailProgram(std::wstring& kind);

// Appends the arguments for the kind; nothing for an unknown kind. An attachment path
// holding a quote, an apostrophe, a line break or a NUL is refused (false, nothing
// appended): it could end the quoted parts the programs read and add arguments of its
// own, or end the path; so is one holding a lone surrogate or longer than 4096 bytes,
// which names no Linux file. A local attachment is a percent-encoded file address; the
// subject is the path's part after its last '/'.
bool BuildMailArguments(std::vector<std::wstring>& arguments, const std::wstring& kind,
                        const std::wstring& attachment);

// Percent-encodes every byte of the UTF-8 text outside A-Z, a-z, 0-9 and "-_.!~*'()"
// (a space becomes "%20").
std::wstring UriEncode(const std::wstring& text);
