/*
 * Parses XML text into a tree and has libxml2 write it in canonical form; an unknown mode, refused
 * input or a failed dump gives an empty string.
 */
#include "tessel/XmlCanonicalizator.h"

#include <libxml/c14n.h>

#include "XmlDocument_p.h"

namespace XmlUtils {
namespace NSXmlCanonicalizator {

namespace {

bool LibxmlMode(int mode, int& out) {
  switch (mode) {
    case C14N_1_0:
      out = XML_C14N_1_0;
      return true;
    case C14N_EXCLUSIVE_1_0:
      out = XML_C14N_EXCLUSIVE_1_0;
      return true;
    case C14N_1_1:
      out = XML_C14N_1_1;
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string Execute(const std::string& utf8Xml, int mode, bool withComments) {
  int libxmlMode = 0;
  if (!LibxmlMode(mode, libxmlMode)) return std::string();
  // White space between elements is part of the canonical text, so the parser is told to keep it.
  auto document =
      Detail::ParseDocument(utf8Xml.data(), utf8Xml.size(), Detail::InputEncoding::Detect, false);
  if (!document) return std::string();
  xmlChar* raw = nullptr;
  // The null node set selects the whole document.
  const int length = xmlC14NDocDumpMemory(document->doc.get(), nullptr, libxmlMode, nullptr,
                                          withComments ? 1 : 0, &raw);
  // Taking ownership before the check frees the buffer on the failure return too.
  Detail::XmlCharPtr output(raw);
  if (length < 0 || !output) return std::string();
  return std::string(reinterpret_cast<const char*>(output.get()), static_cast<size_t>(length));
}

}  // namespace NSXmlCanonicalizator
}  // namespace XmlUtils
