// File, path and encoding helpers of the PDF reader.
//
// Names are UTF-8 bytes; new GStrings belong to the caller. Nothing here reports:
// callers report failures in their own words. Thread: any, no shared state.
#ifndef LECTIO_CORE_FILEHELPERS_H
#define LECTIO_CORE_FILEHELPERS_H

#include <cstdio>

class GString;

// Opens a UTF-8 named file (only the first 7 bytes of mode count), whole however long
// the name: a name is never cut, and the system alone refuses one too long for it
// (errno ENAMETOOLONG). Null when it cannot be opened.
FILE* openFileUtf8(const char* name, const char* mode);

// Windows shell shortcuts have no meaning here: the name is left unchanged. A
// shortcut never ends the process.
void resolveShortcut(unsigned short* name, int capacity);

// At most size - 1 bytes, up to and including a LF, CR or CR LF; NUL-terminated.
// Null when not one byte could be read.
char* readLine(char* buffer, int size, FILE* file);

// int32 offsets; 0 on success for fileSeek, -1 on failure for both.
int fileSeek(FILE* file, int offset, int whence);
int fileTell(FILE* file);
// Up to size bytes from offset, in one system call where the system allows, leaving the
// file's own position alone; the count read (0 at the end or on failure).
size_t fileReadAt(FILE* file, long long offset, char* buffer, size_t size);

// $HOME, or "." when unset.
GString* homeFolder();
// dir becomes the full path of dir + "/" + name; returns dir.
GString* joinPath(GString* dir, const char* name);
// The bytes before the last '/', else before the last '\\', else up to and
// including the last ':', else empty.
GString* dirPart(const GString* path);
// path becomes its full path, or empty when none can be formed.
void fullPath(GString* path);

// 2- and 3-byte sequences become one unit each, every other byte one unit of its
// own value; stops at NUL or after count - 1 units; always 0-terminated.
void utf8ToUtf16(const char* utf8, unsigned short* out, int count);
GString* latin1ToUtf8(const char* s);
// Each unit up to the 0 unit as 1 to 3 bytes (surrogates one unit at a time).
GString* utf16ToUtf8(const unsigned short* units);

#endif  // LECTIO_CORE_FILEHELPERS_H
