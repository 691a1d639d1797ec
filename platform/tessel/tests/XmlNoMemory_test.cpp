// Parsing when memory runs out: a document whose elements carry attributes (which our start-tag
// handler records from inside libxml2) is parsed while the Nth allocation of the process
// fails, for N swept over the whole parse. The handler runs in libxml2's C frames, which no
// exception may cross: the parse stops by libxml2's own path, which frees the half-built
// tree, so the heap holds no more after the sweep than before it.
#include "tessel/Xml.h"

#include <gtest/gtest.h>
#include <kel_test/FailingAllocations.h>
#include <kel_test/HeapInUse.h>

#include <string>

namespace {

TEST(XmlNoMemory, AParseThatRunsOutOfMemoryKeepsNothing) {
  std::string text = "<?xml version=\"1.0\"?><list kind=\"a\">";
  for (int i = 0; i < 40; ++i)
    text += "<item id=\"" + std::to_string(i) + "\" name=\"entry\">text</item>";
  text += "</list>";
  XmlUtils::CXmlNode node;
  ASSERT_TRUE(node.FromXmlStringA(text.data(), text.size()));
  node.Clear();
  // A parse may answer false or throw std::bad_alloc, as any step of it may.
  const auto sweep = [&] {
    kel_test::EscapesWhileAllocationsFail([&] {
      XmlUtils::CXmlNode parsed;
      parsed.FromXmlStringA(text.data(), text.size());
    });
  };
  sweep();
  const size_t before = kel_test::HeapInUse();
  sweep();
  EXPECT_LT(kel_test::HeapInUse(), before + 1024);
  ASSERT_TRUE(node.FromXmlStringA(text.data(), text.size()));
}

}  // namespace
