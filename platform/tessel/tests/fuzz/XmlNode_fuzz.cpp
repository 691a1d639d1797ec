// Parses arbitrary bytes as a document and reads everything a caller may read from it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tessel/Xml.h"
#include "tessel/XmlCanonicalizator.h"

namespace {

void Visit(const XmlUtils::CXmlNode& node, int depth) {
  // The root is depth 0, so levels 0 to 64 are read and level 65 returns at once; without the
  // limit, deeply nested input could exhaust the stack.
  if (depth > 64) return;
  std::vector<std::wstring> names, values;
  node.ReadAllAttributes(names, values);
  node.GetText();
  node.GetTextExt();
  node.GetXml();
  node.ReadAttributeInt(L"a", 0);
  node.ReadNodeNoNS(L"a");
  XmlUtils::CXmlNodes children;
  node.GetChilds(children);
  for (int i = 0; i < children.GetCount(); ++i) Visit(children[i], depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  XmlUtils::CXmlNode root;
  // Only a parsed document has a tree to visit; the two calls below take the raw bytes, so they
  // run on malformed input too.
  if (root.FromXmlStringA(text)) Visit(root, 0);
  XmlUtils::GetUtf8FromFileContent(data, size);
  for (int mode = 0; mode < 3; ++mode) XmlUtils::NSXmlCanonicalizator::Execute(text, mode, true);
  return 0;
}
