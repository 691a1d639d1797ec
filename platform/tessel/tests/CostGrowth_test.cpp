// The base library's entry points for outside text and bytes, driven at n and 2n with the
// shapes that break in-place work: deep "..", runs of one separator, many tiny records.
#include <tessel/Base64.h>
#include <tessel/File.h>
#include <tessel/JsonReader.h>
#include <tessel/SystemPath.h>
#include <tessel/Xml.h>
#include <tessel/XmlRootChildren.h>
#include <tessel/XmlLiteReader.h>
#include <tessel/ZipBuffer.h>

#include <kel_test/CostGrowth.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using kel_test::Repeated;

kel_test::CostPreparation NormalizedPath(const std::wstring& head, const std::wstring& tail) {
  return [=](size_t n) {
    return [path = L"/r/" + Repeated(head, n) + Repeated(tail, n)] {
      NSSystemPath::NormalizePath(path);
    };
  };
}

kel_test::CostPreparation ParsedXml(const std::string& record) {
  return [=](size_t n) {
    return [xml = "<r>" + Repeated(record, n) + "</r>"] {
      XmlUtils::CXmlNode root;
      root.FromXmlStringA(xml);
      root.GetNodes(L"e");
      XmlUtils::CXmlLiteReader reader;
      reader.FromStringA(xml);
      while (reader.ReadNextNode()) {
      }
    };
  };
}

// An archive of n entries with short names, made before the measured open.
std::shared_ptr<std::vector<unsigned char>> ArchiveOf(size_t n) {
  CZipBuffer zip;
  zip.create();
  const unsigned char byte = 'x';
  for (size_t i = 0; i < n; ++i) zip.addFile("d/" + std::to_string(i), &byte, 1);
  unsigned char* data = nullptr;
  unsigned int length = 0;
  zip.save(data, length);
  auto bytes = std::make_shared<std::vector<unsigned char>>(data, data + length);
  delete[] data;
  return bytes;
}

TEST(CostGrowth, BaseLibraryEntryPointsCostLinearTimeAndMemory) {
  kel_test::ExpectLinearGrowth({
      {"path with deep parents", NormalizedPath(L"a/", L"../"), 1 << 12, 1 << 21, true},
      {"path with a run of separators", NormalizedPath(L"\\", L"/"), 1 << 12, 1 << 21, true},
      {"path with dot segments", NormalizedPath(L"./", L"a/"), 1 << 12, 1 << 21, true},
      {"UTF-8 to wide and back", [](size_t n) {
         return [text = Repeated(std::string("a\xC3\xA9\xF0\x9F\x98\x80\xFF"), n)] {
           NSFile::CUtf8Converter::GetUtf8StringFromUnicode(
               NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(text));
         };
       }, 1 << 12, 1 << 22, true},
      {"Base64 with line breaks", [](size_t n) {
         return [text = Repeated(std::string("QUJD\r\n"), n)] {
           std::vector<uint8_t> bytes;
           NSBase64::Decode(text, bytes);
         };
       }, 1 << 12, 1 << 22, true},
      {"JSON of many tiny strings", [](size_t n) {
         return [text = "[" + Repeated(std::string("\"\\u00e9\","), n) + "1]"] {
           CJsonReader reader(text);
           std::string raw;
           reader.SkipValue(&raw);
         };
       }, 1 << 12, 1 << 22, true},
      {"XML of many tiny elements", ParsedXml("<e a=\"1\"/>"), 1 << 10, 1 << 20, true},
      {"XML of many references", ParsedXml("&amp;&#13;"), 1 << 10, 1 << 20, true},
      // Each child of a name of its own: one parse of them all grows quadratic.
      {"root children of many distinct names", [](size_t n) {
         std::string xml = "<r>";
         for (size_t i = 0; i < n; ++i) xml += "<k" + std::to_string(i) + "/>";
         return [xml = xml + "</r>"] {
           XmlUtils::CXmlNodes children;
           XmlUtils::GetRootChildren(xml.data(), xml.size(), children);
         };
       }, 1 << 12, 1 << 20, true},
      {"archive of many tiny entries", [](size_t n) {
         return [bytes = ArchiveOf(n)] {
           CZipBuffer zip(bytes->data(), static_cast<unsigned int>(bytes->size()));
           zip.getPaths();
           zip.getPathsUnder("d/");
         };
       }, 1 << 8, 1 << 17, true},
      {"archive built of many tiny entries", [](size_t n) {
         return [n] { ArchiveOf(n); };
       }, 1 << 8, 1 << 17, true},
  });
}

// The count sees each block made while the run runs, and none made before it.
TEST(CostGrowth, CountsTheBlocksARunMakes) {
  std::vector<std::unique_ptr<int>> before(5);
  for (auto& block : before) block = std::make_unique<int>(1);
  const long long none = kel_test::CountAllocations([] {});
  if (none < 0) GTEST_SKIP() << "this build cannot count allocations";
  EXPECT_EQ(none, 0);
  EXPECT_EQ(kel_test::CountAllocations([] {
              std::vector<std::unique_ptr<int>> blocks;
              blocks.reserve(7);
              for (int i = 0; i < 7; ++i) blocks.push_back(std::make_unique<int>(i));
            }), 8);
}

// The instrument itself, as every row uses it: linear work passes, with its memory in one
// large block (fresh pages at each size) or in many small ones; quadratic work fails, in
// time, or in memory where the build counts it (under the address sanitizer each block's
// own cost hides the quadratic copying of the prefixes at these sizes).
volatile char g_kept = 0;  // what the runs make is read, so that none is optimised away

void Keep(const std::string& text) { g_kept = text.empty() ? 0 : text.back(); }

TEST(CostGrowth, TheJudgePassesLinearWorkAndFailsQuadraticWork) {
  const kel_test::CostRow linear[] = {
      // Halves joined into a block that passes, at the largest sizes, the size above which
      // the allocator maps every block afresh: its pages are new at 2n, not at n.
      {"one large block, joined from its halves", [](size_t n) {
         return [text = std::string(2 * n, 'a')] {
           std::string joined = text.substr(0, text.size() / 2) + text.substr(text.size() / 2);
           Keep(joined);
         };
       }, 1 << 12, 1 << 24, true},
      {"many small blocks", [](size_t n) {
         return [n] {
           std::vector<std::unique_ptr<std::string>> blocks;
           for (size_t i = 0; i < n; ++i) blocks.push_back(std::make_unique<std::string>(40, 'a'));
           Keep(*blocks.back());
         };
       }, 1 << 10, 1 << 21, true},
  };
  const kel_test::CostRow quadratic[] = {
      {"erasing from the front", [](size_t n) {
         return [text = std::string(n, 'a')]() mutable {
           while (!text.empty()) text.erase(0, 1);
         };
       }, 1 << 10, 1 << 20, false},
      {"every prefix kept", [](size_t n) {
         return [text = std::string(n, 'a')] {
           std::vector<std::string> prefixes;
           for (size_t i = 0; i < text.size(); ++i) prefixes.push_back(text.substr(0, i));
           Keep(prefixes.back());
         };
       }, 1 << 8, 1 << 13, true},
  };
  for (const kel_test::CostRow& row : linear) {
    SCOPED_TRACE(row.name);
    const kel_test::CostGrowth growth = kel_test::BestGrowth(row, kel_test::kLinearLimit);
    EXPECT_TRUE(kel_test::WithinLimit(growth, kel_test::kLinearLimit, row.memory))
        << "n " << growth.n << ": work " << growth.WorkRatio() << " x, memory "
        << growth.MemoryRatio() << " x";
  }
  for (const kel_test::CostRow& row : quadratic) {
    SCOPED_TRACE(row.name);
    const kel_test::CostGrowth growth = kel_test::BestGrowth(row, kel_test::kLinearLimit);
    EXPECT_FALSE(kel_test::WithinLimit(growth, kel_test::kLinearLimit, row.memory))
        << "n " << growth.n << ": work " << growth.WorkRatio() << " x, memory "
        << growth.MemoryRatio() << " x";
  }
}

}  // namespace
