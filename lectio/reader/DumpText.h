// Strings and names of the object dump as element text that reads back as the very value.
//
// A string is written "(" + its text + ")" when it is a text string (UTF-16 or UTF-8 with its
// mark, else PDFDocEncoding) whose characters XML can carry and which encodes back to the
// same bytes; any other string (binary data, a lone surrogate, a control character, an
// undefined PDFDocEncoding byte) is written in PDF's hexadecimal form "<...>", so nothing of
// it is dropped or read as another text. A name is "/" + its UTF-8 characters, with "#xx"
// (as PDF writes names) for '#', for bytes that are not valid UTF-8 and for characters XML
// cannot carry. Both are appended XML-escaped, for element content.
//
// Thread: any (pure functions). Failure: none.
#ifndef LECTIO_READER_DUMPTEXT_H
#define LECTIO_READER_DUMPTEXT_H

#include <string>

class GString;

void AppendDumpString(std::wstring& out, const GString& string);
// name: NUL-terminated bytes (a name or a command).
void AppendDumpName(std::wstring& out, const char* name);
// A dictionary key as an element name of its UTF-8 characters; false for keys that are not
// UTF-8 or not XML names (without ':'), which the dump leaves out.
bool DumpKeyName(const char* key, std::wstring& name);

#endif  // LECTIO_READER_DUMPTEXT_H
