// The child elements of a document's root, read so that their number costs linear time
// however many distinct names they carry.
#pragma once

#include "tessel/Xml.h"

#include <cstddef>

namespace XmlUtils {

// The child elements of the root of the document in `data`, in document order: what
// GetChilds gives after FromXmlStringA, at a cost that stays linear when the children carry
// many distinct names (a settings file has one element name per key). libxml2 2.9 interns
// every name of one parse in a dictionary that stops growing at 16,384 buckets, so each new
// name past that costs a walk through all the names before it. A document whose encoding
// lets '<' and '>' be read as bytes (UTF-8, ASCII, ISO-8859, windows-125x) is therefore
// parsed in slices of a few hundred children, each slice under the document's own prolog
// and root start tag; any other document is parsed whole. False (and `out` empty) when the
// document is not well-formed, as FromXmlStringA answers. Thread: any; nothing is kept.
bool GetRootChildren(const char* data, size_t length, CXmlNodes& out);

}  // namespace XmlUtils
