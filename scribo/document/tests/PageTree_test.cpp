/*
 * Exercises a page tree with nested nodes: finding, inserting and removing pages by index, and
 * replacing a node. An index counts pages depth first across all nodes, and each node's Count has
 * to equal the pages beneath it, so changes must reach every node on the path. Trees are put
 * together by hand where a test needs a shape that the normal calls would not give.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "document/Pages.h"
#include "objects/Xref.h"

using namespace Scribo;

namespace {

int Count(CDictObject* node) {
  return static_cast<CNumberObject*>(node->Get("Count"))->Get();
}

// root: [ A, N [ B, C ], D ]
struct Tree {
  // The pages are built from `xref`, `root` and `node`, so these have to be declared ahead of
  // them.
  CXref xref{nullptr, 0};
  CPageTree* root = new CPageTree(&xref);
  CPageTree* node = new CPageTree(&xref);
  CPage* a = new CPage(&xref, root, nullptr);
  CPage* b = new CPage(&xref, node, nullptr);
  CPage* c = new CPage(&xref, node, nullptr);
  CPage* d = new CPage(&xref, root, nullptr);
  Tree() {
    root->AddPage(a);
    // Putting the node straight into Kids sets neither its parent nor the root's count, so both
    // are filled in by hand.
    static_cast<CArrayObject*>(root->Get("Kids"))->Add(node);
    node->Add("Parent", root);
    node->AddPage(b);
    node->AddPage(c);
    root->Add("Count", 4);
    root->AddPage(d);
    // Count is the number of pages below, here A, B, C and D, and not the three entries in the
    // root's Kids.
    root->Add("Count", 4);
  }
};

}  // namespace

TEST(PageTree, FindsPagesThroughNestedNodes) {
  Tree tree;
  const CPage* expected[] = {tree.a, tree.b, tree.c, tree.d};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(tree.root->GetPage(i), expected[i]);
  }
  EXPECT_EQ(tree.root->GetPage(4), nullptr);
  EXPECT_EQ(tree.root->GetPage(-1), nullptr);
}

TEST(PageTree, RemovingAPageLowersTheCountsOnItsPath) {
  Tree tree;
  // Index 2 is C, inside the nested node, so the node drops from 2 to 1 and the root from 4 to 3.
  // D then moves up to index 2.
  EXPECT_EQ(tree.root->RemovePage(2), tree.c);
  EXPECT_EQ(Count(tree.node), 1);
  EXPECT_EQ(Count(tree.root), 3);
  EXPECT_EQ(tree.root->GetPage(2), tree.d);
  // An index past the end removes nothing and must leave the counts alone.
  EXPECT_EQ(tree.root->RemovePage(7), nullptr);
  EXPECT_EQ(Count(tree.root), 3);
}

TEST(PageTree, InsertingPlacesThePageBeforeTheOneAtTheIndex) {
  Tree tree;
  auto* page = new CPage(&tree.xref, nullptr, nullptr);
  ASSERT_TRUE(tree.root->InsertPage(2, page));
  EXPECT_EQ(tree.root->GetPage(2), page);
  EXPECT_EQ(tree.root->GetPage(3), tree.c);
  // The page joins the node that holds C, not the root on which the call was made.
  EXPECT_EQ(page->Get("Parent"), tree.node);
  EXPECT_EQ(Count(tree.node), 3);
  EXPECT_EQ(Count(tree.root), 5);

  CXref xref(nullptr, 0);
  auto* empty = new CPageTree(&xref);
  auto* first = new CPage(&xref, nullptr, nullptr);
  // An empty tree has no page to insert before, so index 0 makes this its first.
  ASSERT_TRUE(empty->InsertPage(0, first));
  EXPECT_EQ(first->Get("Parent"), empty);
  EXPECT_EQ(Count(empty), 1);
}

// A node lists at most 8191 kids: a page that a full node would have to hold is refused,
// and every count stays that of the pages the tree holds.
TEST(PageTree, AFullNodeRefusesPagesAndKeepsItsCounts) {
  Tree tree;
  int held = 4;
  while (tree.node->AddPage(new CPage(&tree.xref, tree.node, nullptr))) ++held;
  // Filling the node raised its own Count but not the root's. It took 8189 more pages, so `held`
  // is 4 + 8189 = 8193, with D last at index 8192.
  tree.root->Add("Count", held);
  EXPECT_EQ(Count(tree.node), 8191);
  EXPECT_FALSE(tree.root->InsertPage(2, new CPage(&tree.xref, nullptr, nullptr)));
  EXPECT_EQ(Count(tree.root), held);
  EXPECT_EQ(Count(tree.node), 8191);
  EXPECT_EQ(tree.root->GetPage(held - 1), tree.d);
  // The root's own Kids full: appending fails too, and inserting before D.
  while (tree.root->AddPage(new CPage(&tree.xref, tree.root, nullptr))) ++held;
  EXPECT_FALSE(tree.root->InsertPage(held, new CPage(&tree.xref, nullptr, nullptr)));
  EXPECT_FALSE(tree.root->InsertPage(8193, new CPage(&tree.xref, nullptr, nullptr)));
  // The root counted its own additions this time, and neither refused insertion changed the total.
  EXPECT_EQ(Count(tree.root), held);
}

TEST(PageTree, ReplacesThePlaceholderOfARebuiltNode) {
  CXref xref(nullptr, 0);
  auto* root = new CPageTree(&xref);
  auto* placeholder = new CObjectBase();
  placeholder->SetRef(77, 0);
  static_cast<CArrayObject*>(root->Get("Kids"))->Add(new CProxyObject(placeholder, true));
  auto* rebuilt = new CPageTree(&xref);
  // Kids are matched by object number, and the new node does not yet carry the placeholder's 77.
  EXPECT_FALSE(root->ReplaceKid(rebuilt));
  rebuilt->SetRef(77, 0);
  EXPECT_TRUE(root->ReplaceKid(rebuilt));
  EXPECT_EQ(static_cast<CArrayObject*>(root->Get("Kids"))->Get(0), rebuilt);
}

TEST(PageTree, ALoopingTreeEndsTheWalk) {
  CXref xref(nullptr, 0);
  auto* root = new CPageTree(&xref);
  auto* node = new CPageTree(&xref);
  static_cast<CArrayObject*>(root->Get("Kids"))->Add(node);
  static_cast<CArrayObject*>(node->Get("Kids"))->Add(root);
  // Root and node list each other and hold no page. The walk has to notice this and give null
  // instead of descending without end; the same goes for the search by object number below.
  EXPECT_EQ(root->GetPage(0), nullptr);
  auto* stray = new CPageTree(&xref);
  stray->SetRef(999, 0);
  EXPECT_FALSE(root->ReplaceKid(stray));
}
