// W3C canonicalisation of an XML text, as XML signatures digest it.
//
// Thread-safe; nothing throws. The text is parsed with the same rules as CXmlNode (no DTD,
// no entity expansion, no network, DOCTYPE refused).
#pragma once

#include <string>

namespace XmlUtils {
namespace NSXmlCanonicalizator {

enum Mode {
  C14N_1_0 = 0,            // Canonical XML 1.0
  C14N_EXCLUSIVE_1_0 = 1,  // Exclusive XML Canonicalization 1.0, no inclusive prefixes
  C14N_1_1 = 2,            // Canonical XML 1.1
};

// The canonical form of the document in `utf8Xml` (its root element, and with comments
// also the comments and processing instructions around it) as UTF-8. An empty string when
// the text does not parse or the mode is unknown.
std::string Execute(const std::string& utf8Xml, int mode = C14N_1_0, bool withComments = false);

}  // namespace NSXmlCanonicalizator
}  // namespace XmlUtils
