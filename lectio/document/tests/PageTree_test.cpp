// The page tree's lookups, bounded by counting: a page of a large tree costs one
// descent (objects parsed grow with the depth, not with the page number), loading every
// page in order costs linear work, in classic and object-stream files; and trees whose
// counts or kids lie give the pages they gave when every kid was read.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/XRefTable.h"
#include "document/PdfCatalog.h"
#include "document/PdfPage.h"
#include "document/tests/DocumentTestSupport.h"

namespace {

using doctest::buildPdf;
using doctest::buildPdfWithObjectStreams;
using doctest::openBytes;

std::string page(int n) {
  // Each page's own box tells which leaf a lookup reached.
  return "<< /Type /Page /MediaBox [0 0 " + std::to_string(n) + " 10] >>";
}

// 1 catalog, 2 root over `pages` leaves in one flat "Kids" list, leaves 3 on.
std::vector<std::string> flatTree(int pages) {
  std::string kids;
  kids.reserve(size_t(pages) * 10);
  for (int n = 1; n <= pages; ++n) kids += std::to_string(n + 2) + " 0 R ";
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                      "<< /Type /Pages /Count " + std::to_string(pages) +
                                          " /Kids [" + kids + "] >>"};
  for (int n = 1; n <= pages; ++n) objects.push_back(page(n));
  return objects;
}

// 1 catalog, 2 root, a tree of `fanout` kids a node over `pages` leaves.
std::vector<std::string> balancedTree(int pages, int fanout) {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
  std::vector<int> level, counts;
  for (int n = 1; n <= pages; ++n) {
    objects.push_back(page(n));
    level.push_back(static_cast<int>(objects.size()));
    counts.push_back(1);
  }
  auto node = [](const std::vector<int>& kids, size_t from, size_t to, int count) {
    std::string dict = "<< /Type /Pages /Count " + std::to_string(count) + " /Kids [";
    for (size_t k = from; k < to; ++k) dict += std::to_string(kids[k]) + " 0 R ";
    return dict + "] >>";
  };
  while (level.size() > size_t(fanout)) {
    std::vector<int> up, upCounts;
    for (size_t i = 0; i < level.size(); i += size_t(fanout)) {
      const size_t end = std::min(level.size(), i + size_t(fanout));
      int count = 0;
      for (size_t k = i; k < end; ++k) count += counts[k];
      objects.push_back(node(level, i, end, count));
      up.push_back(static_cast<int>(objects.size()));
      upCounts.push_back(count);
    }
    level.swap(up);
    counts.swap(upCounts);
  }
  objects[1] = node(level, 0, level.size(), pages);
  return objects;
}

int leafOf(PdfPage* page) { return page ? static_cast<int>(page->getMediaBox()->x2) : -1; }

// 100,000 pages, above the count the catalog takes on trust without looking: the count,
// the last page and a middle one each parse a number of objects that grows with the
// depth, and loading every page in order steps through the tree a linear number of times.
TEST(PageTree, LookupsCostOneDescentInLargeTrees) {
  constexpr int kPages = 100000;
  const struct {
    const char* what;
    std::vector<std::string> objects;
    long long perLookup;  // objects parsed for the count and one page, at most
  } trees[] = {
      {"flat", flatTree(kPages), 4},
      {"balanced, 4 kids a node", balancedTree(kPages, 4), 4 * 10 + 4},
  };
  for (const auto& tree : trees) {
    for (const bool objectStreams : {false, true}) {
      SCOPED_TRACE(std::string(tree.what) + (objectStreams ? ", object streams" : ", classic"));
      const std::string bytes = objectStreams ? buildPdfWithObjectStreams(tree.objects, 5000)
                                              : buildPdf(tree.objects);
      for (const int n : {kPages, kPages / 2 + 1}) {
        auto opened = openBytes(bytes);
        ASSERT_TRUE(opened->doc->isOk()) << opened->reports;
        XRefTable* xref = opened->doc->getXRef();
        const long long before = xref->getObjectsParsed();
        EXPECT_EQ(leafOf(opened->doc->getCatalog()->getPage(n)), n);
        EXPECT_EQ(opened->doc->getNumPages(), kPages);
        EXPECT_LE(xref->getObjectsParsed() - before, tree.perLookup) << "page " << n;
      }
      auto opened = openBytes(bytes);
      PdfCatalog* catalog = opened->doc->getCatalog();
      const long long before = opened->doc->getXRef()->getObjectsParsed();
      int wrong = 0;
      for (int n = 1; n <= kPages; ++n) wrong += leafOf(catalog->getPage(n)) != n;
      EXPECT_EQ(wrong, 0);
      EXPECT_LE(opened->doc->getXRef()->getObjectsParsed() - before, 2LL * kPages);
      EXPECT_LE(catalog->getPageTreeSteps(), 12LL * kPages);
    }
  }
}

// A root "Count" above the trusted range that its kids do not bear out: the leaves are
// counted as far as the pages asked, and asking every page in order weighs the root's kids
// once, not once for each time the count grows.
TEST(PageTree, AnUnprovenCountIsWeighedOnce) {
  constexpr int kPages = 10000;
  std::vector<std::string> objects = flatTree(kPages);
  objects[1].replace(objects[1].find("/Count 10000"), 12, "/Count 60000");
  auto opened = openBytes(buildPdf(objects));
  ASSERT_TRUE(opened->doc->isOk()) << opened->reports;
  PdfCatalog* catalog = opened->doc->getCatalog();
  const long long before = opened->doc->getXRef()->getObjectsParsed();
  int wrong = 0;
  for (int n = 1; n <= kPages; ++n) wrong += leafOf(catalog->getPage(n)) != n;
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(catalog->getNumPages(), kPages);
  EXPECT_LE(opened->doc->getXRef()->getObjectsParsed() - before, 7LL * kPages);
}

// A node without a "Count" of its own under the root: its leaves are counted only as far as
// the page asked needs, and further (twice as far) for later pages, so that asking every
// page in order costs linear work; its first page costs its first leaf.
TEST(PageTree, ANodeWithoutACountIsCountedAsFarAsThePagesAsked) {
  constexpr int kPages = 10000;
  std::vector<std::string> objects = flatTree(kPages);
  const int node = static_cast<int>(objects.size()) + 1;
  objects.push_back(objects[1]);  // the list of leaves, now under a node without a count
  objects.back().replace(objects.back().find("/Count 10000"), 12, "");
  objects[1] = "<< /Type /Pages /Kids [" + std::to_string(node) + " 0 R] /Count 10000 >>";
  auto opened = openBytes(buildPdf(objects));
  ASSERT_TRUE(opened->doc->isOk()) << opened->reports;
  PdfCatalog* catalog = opened->doc->getCatalog();
  long long before = opened->doc->getXRef()->getObjectsParsed();
  EXPECT_EQ(leafOf(catalog->getPage(1)), 1);
  EXPECT_LE(opened->doc->getXRef()->getObjectsParsed() - before, 8);
  before = opened->doc->getXRef()->getObjectsParsed();
  int wrong = 0;
  for (int n = 2; n <= kPages; ++n) wrong += leafOf(catalog->getPage(n)) != n;
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(catalog->getNumPages(), kPages);
  EXPECT_LE(opened->doc->getXRef()->getObjectsParsed() - before, 6LL * kPages);
}

// Trees whose counts or kids lie: asked in order, each number gives the page (the leaf's
// width, 50 for a blank page) a lookup reading every kid gives. Asked last page first, a
// flat list is read by place until a kid disagrees with it: only a kid that is no
// dictionary, sitting before the page asked, goes unseen (its place is taken as a page).
TEST(PageTree, LyingTreesGiveThePagesEveryKidGives) {
  const struct {
    const char* what;
    std::vector<std::string> objects;  // from object 2, the root
    std::vector<int> inOrder;
    std::vector<int> lastFirst;  // the last page asked first, then the others in order
  } cases[] = {
      {"a flat count over an intermediate kid and an empty one",
       {"<< /Type /Pages /Count 3 /Kids [3 0 R 4 0 R 5 0 R] >>",
        "<< /Type /Pages /Count 2 /Kids [6 0 R 7 0 R] >>", "<< /Type /Pages /Count 0 /Kids [] >>",
        page(3), page(1), page(2)},
       {1, 2, 3},
       {1, 2, 3}},
      {"a dangling kid in a flat list",
       {"<< /Type /Pages /Count 3 /Kids [3 0 R 99 0 R 4 0 R] >>", page(1), page(2)},
       {1, 2, 50},
       {1, 2, 50}},
      {"a kid of the wrong generation in a flat list",
       {"<< /Type /Pages /Count 3 /Kids [3 0 R 4 1 R 5 0 R] >>", page(1), page(9), page(2)},
       {1, 2, 50},
       {1, 2, 50}},
      {"a flat list naming its own node",
       {"<< /Type /Pages /Count 2 /Kids [3 0 R 2 0 R] >>", page(1)},
       {1, 50},
       {1, 50}},
      {"a kid naming the root before later pages",
       {"<< /Type /Pages /Count 2 /Kids [3 0 R 2 0 R 4 0 R] >>", page(1), page(2)},
       {1, 2},
       {1, 2}},
      {"a kid naming an ancestor before later pages",
       {"<< /Type /Pages /Count 3 /Kids [3 0 R 6 0 R] >>",
        "<< /Type /Pages /Count 2 /Kids [4 0 R 2 0 R 5 0 R] >>", page(1), page(2), page(3)},
       {1, 2, 3},
       {1, 2, 3}},
      {"a leaf claiming two pages",
       {"<< /Type /Pages /Count 3 /Kids [3 0 R 4 0 R] >>",
        "<< /Type /Page /Count 2 /MediaBox [0 0 1 10] >>", page(2)},
       {1, 1, 2},
       {1, 1, 2}},
      {"a kid that is no dictionary in a flat list",
       {"<< /Type /Pages /Count 3 /Kids [3 0 R 5 0 R 4 0 R] >>", page(1), page(2), "42"},
       {1, 2, 50},
       {1, 2, 2}},
  };
  for (const auto& c : cases) {
    for (const bool lastFirst : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (lastFirst ? ", last page first" : ", in order"));
      std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>"};
      objects.insert(objects.end(), c.objects.begin(), c.objects.end());
      auto opened = openBytes(buildPdf(objects));
      ASSERT_TRUE(opened->doc->isOk()) << opened->reports;
      PdfCatalog* catalog = opened->doc->getCatalog();
      const int pages = static_cast<int>(c.inOrder.size());
      ASSERT_EQ(catalog->getNumPages(), pages);
      testing::internal::CaptureStderr();
      if (lastFirst) catalog->getPage(pages);
      std::vector<int> seen;
      for (int n = 1; n <= pages; ++n) seen.push_back(leafOf(catalog->getPage(n)));
      testing::internal::GetCapturedStderr();
      EXPECT_EQ(seen, lastFirst ? c.lastFirst : c.inOrder);
    }
  }
}

}  // namespace
