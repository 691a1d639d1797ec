// Part names as URI references (RFC 3986); not part of the interface.
//
// A signature names a part by its URI: the part name with every character that a URI path
// cannot hold as it is percent-encoded as UTF-8 bytes, and only those, so that ordinary names
// read as Office writes them. Reading takes any form back to the part name. Stateless.
#pragma once

#include <string>

namespace NSPartUri {

// The part name as a URI path (UTF-8): unreserved characters, sub-delimiters, ":", "@" and "/"
// stay, every other byte of the name's UTF-8 becomes "%XX" (upper-case hexadecimal).
std::string Encode(const std::wstring& name);

// The part name of a URI path: "%XX" sequences decoded as UTF-8 bytes, other characters kept.
// False for a broken "%" sequence, bytes that are no UTF-8 text or a decoded NUL character.
bool Decode(const std::wstring& uri, std::wstring& name);

}  // namespace NSPartUri
