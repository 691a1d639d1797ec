// Steps a pull reader through arbitrary bytes, reading every node and attribute.
#include <cstddef>
#include <cstdint>

#include "tessel/XmlLiteReader.h"

// The reader is used in two passes over the same input: node by node with attributes, then along
// siblings.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  XmlUtils::CXmlLiteReader reader;
  if (!reader.FromStringA(reinterpret_cast<const char*>(data), size)) return 0;
  XmlUtils::XmlNodeType type;
  while (reader.Read(type)) {
    reader.GetName();
    reader.GetText();
    reader.GetDepth();
    reader.GetOuterXml();
    if (reader.MoveToFirstAttribute()) {
      do reader.GetTextA();
      while (reader.MoveToNextAttribute());
      // The loop leaves the reader on an attribute; go back to its element before the next Read.
      reader.MoveToElement();
    }
  }
  // The first pass has used up the reader, so load the bytes again.
  reader.FromStringA(reinterpret_cast<const char*>(data), size);
  if (reader.ReadNextNode()) {
    const int depth = reader.GetDepth();
    while (reader.ReadNextSiblingNode(depth)) reader.GetText2();
  }
  return 0;
}
