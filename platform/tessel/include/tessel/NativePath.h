// The one place a path of the API becomes the bytes the Linux kernel takes: wide paths become
// UTF-8. A path holding a NUL character names no file on Linux: the kernel would stop reading
// at the NUL and act on another file ("victim.pdf\0.tmp" would reach "victim.pdf"), so such a
// path has no native form and every file call refuses it. So has a path holding a value that
// is no character (a surrogate, a value past U+10FFFF): UTF-8 has no form for it, and the
// stand-in U+FFFD would name another file.
//
// Threads: any; no state. Nothing throws.
#pragma once

#include <string>

namespace NSFile {

// The UTF-8 bytes of the path in `native`; false (and `native` empty) when the path holds a NUL
// or a value that is no character.
bool ToNativePath(const std::wstring& path, std::string& native);
// Whether a path reaches the kernel whole: false when it holds a NUL (or, wide, a value that is
// no character). For callers that hand a path on as a C string (the Windows layer's calls),
// which would end it at the NUL.
bool IsWholeNativePath(const std::string& path);
bool IsWholeNativePath(const std::wstring& path);

}  // namespace NSFile
