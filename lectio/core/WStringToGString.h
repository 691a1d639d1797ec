// Conversion of the reader front's wide strings to the object layer's UTF-8 bytes.
#ifndef LECTIO_CORE_WSTRINGTOGSTRING_H
#define LECTIO_CORE_WSTRINGTOGSTRING_H

#include <string>

class GString;

// A new GString owned by the caller, never null. Surrogate pairs combine; any
// other unit or code point is written as it is, up to U+10FFFF (beyond is left out).
GString* WStringToGString(const std::wstring& text);

#endif  // LECTIO_CORE_WSTRINGTOGSTRING_H
