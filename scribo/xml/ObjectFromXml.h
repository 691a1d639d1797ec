// Scribo's objects from PdfObjectXml, the text in which the reader hands existing objects
// over when a file is edited in place (see lectio/xml/PdfObjectXml.h for the format).
//
// An "Entry" element with a "key" attribute is a dictionary entry under that key (a key that
// is no XML name). A real whose text Scribo's five-decimal form would change keeps its text.
//
// References become owning references to placeholders that carry only the number and
// generation, so they are written back unchanged without loading anything. Name bytes come
// back from their units (0xFF80 and above to 0x80 and above, '#' escapes decoded); string
// text that is not ASCII is kept as Unicode, so it is written as UTF-16 with its mark and
// means what it meant.
//
// Values are kept whole: names, strings, arrays and dictionaries past the bounds of what this
// library builds, and integers past 32 bits (as their digits).
//
// One thread at a time. Failure: false for text that does not parse, a number that is not
// decimal or nesting too deep; values read before the fault stay in the object.
#pragma once

#include <string>

#include "tessel/XmlLiteReader.h"

namespace Scribo {

class CObjectBase;

// Nesting below this depth is not read (and fails the text): the reader writes no deeper.
constexpr int kMaxXmlValueDepth = 512;

// Fills `object` from the root element: "num" and "gen" give its number and generation
// (when num is not 0), then every child element is read into it.
bool ReadObjectFromXml(CObjectBase* object, const std::wstring& text);

// A new empty dictionary or array, as the root element's "type" names; null for other
// types and for text that does not parse. The caller owns it.
CObjectBase* NewContainerOfXml(const std::wstring& text);

// Reads the element at the reader's position into the parent: a dictionary stores it under
// the element's name, an array appends it, any other parent drops it.
bool ReadValueFromXml(XmlUtils::CXmlLiteReader& reader, CObjectBase* parent, int depth = 0);

}  // namespace Scribo
