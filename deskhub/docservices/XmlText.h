// XML text of values that must read back unchanged, in element text and in attributes.
//
// Threads: any; the functions keep no state.
#pragma once

#include <string>

namespace NSXmlText {

// XML escaping that also keeps a file well-formed for any text: characters XML
// cannot hold are dropped, and CR, LF and TAB are written as references so that they
// read back unchanged, in an attribute too.
std::wstring EscapeXml(const std::wstring& text);
// True when every character can stand in an XML file, so EscapeXml keeps the text whole.
bool HoldsOnlyXmlChars(const std::wstring& text);

}  // namespace NSXmlText
