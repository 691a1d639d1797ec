/*
 * Opens small documents built in memory and checks what the optional content settings make of
 * groups, membership dictionaries, visibility expressions and the order tree. openWithGroups()
 * supplies three groups and puts the first extra object at number 6, which is the object
 * visibility() asks about. The large and heavily shared inputs show that the work stays bounded: a
 * walk that grew exponentially would not finish.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/GString.h"
#include "core/PdfTextString.h"
#include "document/OptionalContentConfig.h"
#include "document/tests/DocumentTestSupport.h"

namespace {

// Objects 3, 4 and 5 are groups a, b and c; objects from 6 on are the extra ones.
std::unique_ptr<doctest::OpenedDocument> openWithGroups(const std::string& defaults,
                                                        const std::vector<std::string>& extra = {},
                                                        const std::string& groupA = "") {
  // Objects are numbered by their place in this vector, counted from 1, so the references hold
  // only while the order stays as it is. The text in defaults follows /D directly, which lets a
  // test pass something that is no dictionary.
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [3 0 R 4 0 R 5 0 R] /D " + defaults + " >> >>",
      "<< /Type /Pages /Kids [] /Count 0 >>",
      "<< /Type /OCG /Name (a) " + groupA + " >>",
      "<< /Type /OCG /Name (b) >>",
      "<< /Type /OCG /Name (c) >>"};
  objects.insert(objects.end(), extra.begin(), extra.end());
  return doctest::openBytes(doctest::buildPdf(objects));
}

// "v" visible, "i" invisible, "-" not evaluated, for OC entry 6 0 R.
std::string visibility(OptionalContentConfig* oc) {
  PdfObject ref;
  ref.initRef(6, 0);
  bool visible = true;
  if (!oc->evaluateVisibility(&ref, &visible)) return "-";
  return visible ? "v" : "i";
}

TEST(OptionalContentConfig, StatesAndMembership) {
  struct Case {
    const char* what;
    std::string defaults;
    std::string membership;  // object 6
    std::string groupA;
    const char* expected;
  };
  // An Or without terms is false and an And without terms is true, hence i and v for the two
  // operators alone. In the Not case group 3 is on and group 4 off, so And(on, Not off) is
  // visible. AnyOn holds with group 3 off because group 4 is still on.
  const Case cases[] = {
      {"group on", "<< >>", "<< /Type /OCMD /OCGs 3 0 R >>", "", "v"},
      {"group off", "<< /OFF [3 0 R] >>", "<< /Type /OCMD /OCGs 3 0 R >>", "", "i"},
      {"view usage turns it on again", "<< /OFF [3 0 R] /AS [<< /Event /View /OCGs [3 0 R] >>] >>",
       "<< /Type /OCMD /OCGs 3 0 R >>", "/Usage << /View << /ViewState /ON >> >>", "v"},
      {"AllOff, both off", "<< /OFF [3 0 R 4 0 R] >>", "<< /Type /OCMD /P /AllOff /OCGs [3 0 R 4 0 R] >>", "", "v"},
      {"AllOff, one on", "<< /OFF [3 0 R] >>", "<< /Type /OCMD /P /AllOff /OCGs [3 0 R 4 0 R] >>", "", "i"},
      {"AnyOn by default", "<< /OFF [3 0 R] >>", "<< /Type /OCMD /OCGs [3 0 R 4 0 R] >>", "", "v"},
      {"no known group", "<< >>", "<< /Type /OCMD /OCGs [9 0 R] >>", "", "-"},
      {"not a membership dictionary", "<< >>", "<< /Type /Other /OCGs 3 0 R >>", "", "-"},
      {"VE Or alone", "<< >>", "<< /Type /OCMD /VE [/Or] >>", "", "i"},
      {"VE And alone", "<< >>", "<< /Type /OCMD /VE [/And] >>", "", "v"},
      {"VE Not", "<< /OFF [4 0 R] >>", "<< /Type /OCMD /VE [/And 3 0 R [/Not 4 0 R]] >>", "", "v"},
      {"VE malformed", "<< /OFF [3 0 R] >>", "<< /Type /OCMD /VE [/Not 3 0 R 4 0 R] >>", "", "v"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto opened = openWithGroups(c.defaults, {c.membership}, c.groupA);
    ASSERT_TRUE(opened->doc->isOk()) << opened->reports;
    EXPECT_EQ(visibility(opened->doc->getOptionalContent()), c.expected);
  }
}

// The outermost Not is at depth 0, so the Nots at depths 0 to 50 apply and the one at depth 51
// counts as visible. That makes 51 negations of visible, which is invisible; all 60 would have
// cancelled out and given v.
TEST(OptionalContentConfig, DeepAndSharedExpressions) {
  // 60 nested Not arrays: the innermost part past depth 50 counts visible.
  std::string nested = "3 0 R";
  for (int i = 0; i < 60; ++i) nested = "[/Not " + nested + "]";
  auto deep = openWithGroups("<< >>", {"<< /Type /OCMD /VE " + nested + " >>"});
  testing::internal::CaptureStderr();
  EXPECT_EQ(visibility(deep->doc->getOptionalContent()), "i");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Loop detected in optional content visibility expression"),
            std::string::npos);

  // Each level refers twice to the next one: 2^45 terms on paper.
  std::vector<std::string> extra = {"<< /Type /OCMD /VE 7 0 R >>"};
  // Object 7 is the first And and object 51 the last; level 44 names object 52, the Or pushed
  // after the loop. That Or is at depth 45, within the bound of 50, so the depth limit does not
  // shorten the walk and only evaluating a shared term once lets it finish.
  for (int level = 0; level < 45; ++level) {
    int next = 8 + level;
    extra.push_back("[/And " + std::to_string(next) + " 0 R " + std::to_string(next) + " 0 R]");
  }
  extra.push_back("[/Or 3 0 R]");
  auto shared = openWithGroups("<< >>", extra);
  EXPECT_EQ(visibility(shared->doc->getOptionalContent()), "v");
}

TEST(OptionalContentConfig, ASharedTermCutByDepthKeepsItsValueElsewhere) {
  // Under 49 Nots object 7 sits at depth 50, where its group is past the bound
  // and counts visible; as the last Or term it is at depth 1 and its group is off.
  std::string nots = "7 0 R";
  for (int i = 0; i < 49; ++i) nots = "[/Not " + nots + "]";
  auto opened = openWithGroups("<< /OFF [3 0 R] >>",
                               {"<< /Type /OCMD /VE [/Or " + nots + " 7 0 R] >>", "[/And 3 0 R]"});
  testing::internal::CaptureStderr();
  // 49 Nots turn the visible group into invisible, and group 3 is off for the last term, so the Or
  // has no visible term. Had the value found at depth 50 been kept for object 7, the last term
  // would have given v.
  EXPECT_EQ(visibility(opened->doc->getOptionalContent()), "i");
  // The text is dropped, but the capture has to be ended: Google Test allows one capture of stderr
  // at a time.
  testing::internal::GetCapturedStderr();
}

TEST(OptionalContentConfig, OrderTree) {
  auto opened = openWithGroups("<< /Order [(Label) 3 0 R [4 0 R 5 0 R]] >>");
  OptionalContentOrderNode* root = opened->doc->getOptionalContent()->getOrderRoot();
  GString* label = root->getName()->toUtf8();
  EXPECT_STREQ(label->cstr(), "Label");
  delete label;
  // The leading string names the root and is no child, and the array after 3 0 R holds that
  // group's children, not its siblings. That leaves one child here.
  ASSERT_EQ(root->getChildren().size(), 1u);
  OptionalContentOrderNode* a = root->getChildren()[0].get();
  EXPECT_EQ(a->getGroup()->getRef().num, 3);
  ASSERT_EQ(a->getChildren().size(), 2u);
  EXPECT_EQ(a->getChildren()[1]->getGroup()->getRef().num, 5);
  EXPECT_EQ(a->getChildren()[1]->getParent(), a);

  auto noDefaults = openWithGroups("5");
  EXPECT_NE(noDefaults->reports.find("Missing or invalid default viewing OCCD"), std::string::npos);
  EXPECT_EQ(noDefaults->doc->getOptionalContent()->getGroups().size(), 3u);
  EXPECT_TRUE(noDefaults->doc->getOptionalContent()->getOrderRoot()->getChildren().empty());
}

// 100,000 groups, each named in "OFF", in "Order" and in a view usage: each name finds
// its group at once (a search of every group for every name took 10^10 steps).
TEST(OptionalContentConfig, ManyGroupsEachNamedOnce) {
  constexpr int kGroups = 100000;
  std::string refs;
  refs.reserve(size_t(kGroups) * 10);
  for (int i = 0; i < kGroups; ++i) refs += std::to_string(3 + i) + " 0 R ";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [" + refs + "] /D << /OFF [" + refs +
          "] /Order [" + refs + "] /AS [<< /Event /View /OCGs [" + refs + "] >>] >> >> >>",
      "<< /Type /Pages /Kids [] /Count 0 >>"};
  for (int i = 0; i < kGroups; ++i) objects.push_back("<< /Type /OCG /Name (g) >>");
  auto opened = doctest::openBytes(doctest::buildPdf(objects));
  ASSERT_TRUE(opened->doc->isOk()) << opened->reports;
  OptionalContentConfig* oc = opened->doc->getOptionalContent();
  ASSERT_EQ(oc->getGroups().size(), size_t(kGroups));
  int on = 0;
  // A group that is on adds 1. The view usage names the groups too, but they have no Usage entry
  // that could turn them on again, so OFF decides.
  for (const auto& group : oc->getGroups()) on += group->getState();
  EXPECT_EQ(on, 0);
  EXPECT_EQ(oc->getOrderRoot()->getChildren().size(), size_t(kGroups));
  EXPECT_EQ(oc->findGroup(PdfRef{3 + kGroups - 1, 0}), oc->getGroups().back().get());
  // Three lists name each group, 300,000 names in all, so 400,000 steps leave room for little more
  // than one step a name.
  EXPECT_LE(oc->getGroupLookupSteps(), 4LL * kGroups);
}

}  // namespace
