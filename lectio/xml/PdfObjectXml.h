// PdfObjectXml: one existing PDF object as an XML element in a wide string, the form in which
// the reader hands objects to the writer when a file is edited in place.
//
// Every value is an element whose "type" attribute names its kind (Bool, Int, Real, String,
// Binary, Name, Null, Array, Dict, Stream, Ref, Cmd, Error, EOF, None) and whose "num"
// attribute carries a scalar; array items are "item" elements, dictionary entries elements
// named after their key, binary strings one "i" element per byte (signed decimal). Streams
// are named but not written; references stay references, except the values of Resources
// (and every entry of a Resources dictionary: its Font, ExtGState, ... dictionaries),
// AcroForm, MediaBox, Rotate, Annots, Fields and Kids, and a Contents that leads to an
// array, which are written in place, so that the writer can read an edited page's box, add
// to its resources, content and form, and walk the page tree. An object already written in
// place within one element is written as its reference again, so shared or looping
// resources cost their size once.
//
// Name bytes 0x80 and above become the units 0xFF80 and above. Bytes XML cannot carry (0x00
// to 0x20 and 0xFE, 0xFF) and '#' itself are written as '#' and two hex digits. A string is
// written as String only when the writer makes the same bytes of its text again (printable
// ASCII, or UTF-16BE with its mark for other text); any other, and one whose text XML cannot
// carry, is written as Binary, byte for byte. An entry whose key is not an XML name
// ("1st", "x:y", "A#20B") is an "Entry" element whose first attribute "key" holds the key,
// written as a name is. Reals are written with six decimals ("%f") when that gives the value
// back, else as the shortest plain decimal that does; an integer past 32 bits is written as
// Int with its digits. Nesting deeper than kMaxObjectXmlDepth is written as Null.
//
// Pure functions of their input; any thread that owns the objects.
#pragma once

#include <string>

class PdfObject;

// As deep as the parser nests containers (500), with room for the few levels the writer
// resolves in place: nothing the file holds is written as Null.
constexpr int kMaxObjectXmlDepth = 512;

// Appends one character of text for an attribute value or element content: the double
// quote, ampersand, less-than and greater-than signs as entities, tab, line feed and
// carriage return as character references.
void AppendXmlEscaped(std::wstring& out, wchar_t c);
// Whether XML 1.0 can carry the code point at all.
bool XmlCanCarry(unsigned c);
// A dictionary key usable as an element name, as the units the writer gives its bytes;
// false for keys that are not XML names.
bool KeyAsElementName(const char* key, std::wstring& name);

// The element `name` of a top-level value, with "num" and "gen" first when num > 0.
std::wstring WriteObjectXml(const std::wstring& name, const PdfObject& object, int num, int gen,
                            bool binary);

// The "type" attribute, any further attribute, the end of the start tag and the content of a
// value; the caller writes the end tag.
void WriteObjectXmlContent(const PdfObject& object, std::wstring& out, bool binary,
                           int depth = 0);
