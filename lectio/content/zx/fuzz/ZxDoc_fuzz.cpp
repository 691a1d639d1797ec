// Any bytes as an XML document: parsed, walked and written back.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "content/zx/ZxDoc.h"

namespace {

bool countBytes(void* stream, const char*, int length) {
  *static_cast<long long*>(stream) += length;
  return true;
}

// Reads every attribute value and visits every node, so that a bad link or length shows up under a
// sanitizer.
int countNodes(ZxNode* node, int depth) {
  int count = 1;
  if (node->isElement())
    for (ZxAttribute* a = static_cast<ZxElement*>(node)->getFirstAttr(); a; a = a->getNextAttr())
      count += a->getValue()->length() > 0;
  // The document is depth 0 and the deepest element 256, so its text or comment children may reach
  // 257.
  if (depth > kZxMaxDepth + 1) __builtin_trap();
  for (ZxNode* child = node->getFirstChild(); child; child = child->getNextChild())
    count += countNodes(child, depth + 1);
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The cap of 1 MiB also keeps the cast to int below exact.
  if (size > (1 << 20)) return 0;
  std::unique_ptr<ZxDoc> doc(
      ZxDoc::fromBuffer(reinterpret_cast<const char*>(data), static_cast<int>(size)));
  if (!doc) return 0;
  countNodes(doc.get(), 0);
  long long written = 0;
  doc->write(countBytes, &written);
  return 0;
}
