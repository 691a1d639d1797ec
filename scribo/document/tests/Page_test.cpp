/*
 * Covers a page's own dictionary: its defaults, size and rotation limits, resource names, graphics
 * state entries, and how a page is written and rebuilt. Resource names are handed out on request
 * and entered in the page's Resources, so what is already there decides the next name. A rebuilt
 * page starts from stored text that may lack entries or hold unusable ones, and is brought into a
 * shape the other calls can work with. Writing adds closing operators to the output without
 * changing the open page.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "TestSupport.h"
#include "document/Document.h"
#include "document/GraphicsState.h"
#include "document/Pages.h"
#include "objects/Xref.h"

using namespace Scribo;
using ScriboTest::Serialised;

TEST(Page, NewPagesCarryTheDefaultBoxContentsAndResources) {
  CXref xref(nullptr, 0);
  auto* page = new CPage(&xref, nullptr, nullptr);
  // The default is A4 in points.
  EXPECT_EQ(Serialised(page->Get("MediaBox")), "[ 0 0 595.276 841.89 ]");
  EXPECT_EQ(Serialised(page->Get("Contents")), "[ 2 0 R ]");
  EXPECT_EQ(Serialised(page->Get("Resources")),
            "<<\n/ProcSet [ /PDF /Text /ImageB /ImageC /ImageI ]\n>>");
  EXPECT_EQ(page->Get("Parent"), nullptr);
  page->AddContents(&xref);
  // A further content stream is appended, so what was drawn before stays and comes first.
  EXPECT_EQ(Serialised(page->Get("Contents")), "[ 2 0 R 4 0 R ]");
}

TEST(Page, SidesAndRotationFollowTheirLimits) {
  CXref xref(nullptr, 0);
  auto* page = new CPage(&xref, nullptr, nullptr);
  const struct {
    // Sides are held between 1 and 14400 points.
    double value;
    double stored;
  } sides[] = {{0.5, 1}, {20000, 14400}, {612, 612}};
  for (const auto& row : sides) {
    SCOPED_TRACE(row.value);
    page->SetWidth(row.value);
    page->SetHeight(row.value);
    EXPECT_FLOAT_EQ(page->GetWidth(), row.stored);
    EXPECT_FLOAT_EQ(page->GetHeight(), row.stored);
  }
  // Each angle is added to the rotation left by the row before, so the order matters and one page
  // serves all rows. 270 + 90 makes a full turn and gives 0; 45 is no multiple of 90 and -90 is
  // negative, so both change nothing; 450 is reduced to 90; adding 0 keeps it.
  const struct {
    int angle;
    int rotate;
  } turns[] = {{270, 270}, {90, 0}, {45, 0}, {-90, 0}, {450, 90}, {0, 90}};
  for (const auto& row : turns) {
    SCOPED_TRACE(row.angle);
    page->SetRotate(row.angle);
    EXPECT_EQ(page->GetRotate(), row.rotate);
  }
}

TEST(Page, ResourceNamesAreStableAndNeverReplaceAnExistingEntry) {
  CXref xref(nullptr, 0);
  auto* page = new CPage(&xref, nullptr, nullptr);
  auto* font = new CDictObject();
  auto* other = new CDictObject();
  xref.Add(font);
  xref.Add(other);
  EXPECT_STREQ(page->GetFontName(font), "F1");
  // Asking again for the same object must give its existing name, not a second entry.
  EXPECT_STREQ(page->GetFontName(font), "F1");
  EXPECT_STREQ(page->GetFontName(other), "F2");

  // A resources dictionary that already names E1 and E3 (as a rebuilt page may).
  auto* states = new CDictObject();
  states->Add("E1", new CDictObject());
  states->Add("E3", new CDictObject());
  static_cast<CDictObject*>(page->Get("Resources"))->Add("ExtGState", states);
  auto* state = new CExtGrState(&xref);
  auto* second = new CExtGrState(&xref);
  // The results fit a search that starts at the number of entries. With two present E2 is tried
  // first and is free; with three, E3 is tried, found taken, and E4 follows.
  EXPECT_STREQ(page->GetExtGrStateName(state), "E2");
  EXPECT_STREQ(page->GetExtGrStateName(second), "E4");
  EXPECT_EQ(states->GetSize(), 4u);

  // Each category has its own letter and its own numbering, so one object can be the first in
  // several.
  EXPECT_STREQ(page->GetXObjectName(font), "X1");
  EXPECT_STREQ(page->GetShadingName(font), "S1");
  EXPECT_STREQ(page->GetPatternName(font), "P1");
  page->Remove("Resources");
  // With no Resources dictionary there is nowhere to enter a name, and the caller gets null.
  EXPECT_EQ(page->GetFontName(second), nullptr);
}

TEST(Page, FirstStateEntryStartsWithTheDefaultTextState) {
  // An entry without a parent takes the initial values of PDF text state: horizontal scaling is a
  // percentage and so starts at 100, and most others at 0.
  CGrState root(nullptr);
  const double text[] = {root.m_dFontSize,  root.m_dCharSpace,
                         root.m_dWordSpace, root.m_dHorizontalScaling,
                         root.m_dLeading,   static_cast<double>(root.m_nRenderingMode),
                         root.m_dRise};
  EXPECT_EQ(std::vector<double>(std::begin(text), std::end(text)),
            (std::vector<double>{1, 0, 0, 100, 0, 0, 0}));
  root.m_dHorizontalScaling = 50;
  // A child starts with its parent's current values, here the changed 50 and not the default, and
  // keeps a link to the parent.
  CGrState child(&root);
  EXPECT_EQ(child.m_dHorizontalScaling, 50);
  EXPECT_EQ(child.m_pPrev, &root);
}

TEST(Page, WritingClosesOpenTextAndSavedStates) {
  CDocument doc;
  ASSERT_TRUE(doc.CreateNew());
  CPage* page = doc.AddPage();
  page->GrRestore();  // nothing saved: nothing written
  page->GrSave();
  page->GrSave();
  // The dash belongs to the inner state, so the restore that follows must bring back the outer
  // one, which has none.
  page->GetGrState()->m_vDash = {3, 2};
  page->GrRestore();
  EXPECT_TRUE(page->GetGrState()->m_vDash.empty());
  page->GrSave();
  page->SetFillAlpha(128);
  page->SetStrokeAlpha(255);
  // This sets the mode without writing BT, yet the output below contains ET: the closing operators
  // follow the page's mode and not the bytes in its stream. Three saves less one restore leave two
  // Q to write.
  page->SetDrawingMode(3);
  // The file gets the closing operators after the stream's bytes; the page stays open.
  CMemoryStream out;
  out.Write(page, nullptr);
  auto* contents = static_cast<CArrayObject*>(page->Get("Contents"));
  out.Write(static_cast<CDictObject*>(contents->Get(0)), nullptr);
  EXPECT_NE(ScriboTest::Contents(&out).find("stream\r\nq\nq\nQ\nq\n/E1 gs\n/E2 gs\nET\nQ\nQ\n\nendstream"),
            std::string::npos);
  // The page's own stream has none of the closing operators and the mode is still set, so drawing
  // can continue after a save.
  EXPECT_EQ(ScriboTest::Contents(page->GetStream()), "q\nq\nQ\nq\n/E1 gs\n/E2 gs\n");
  EXPECT_EQ(page->GetDrawingMode(), 3);

  CDocument pdfa;
  pdfa.SetPDFA(true);
  ASSERT_TRUE(pdfa.CreateNew());
  CPage* plain = pdfa.AddPage();
  // In a PDF/A document a fill alpha is dropped before it reaches the content or needs a state
  // entry.
  plain->SetFillAlpha(10);
  EXPECT_EQ(ScriboTest::Contents(plain->GetStream()), "");
}

// Pages rebuilt from the reader's text take a box of four reals (US Letter where the text
// gives none, as the reader and mutool take such a page), a rotation below 360 and resources
// they can name into; what they cannot read is never replaced.
TEST(Page, RebuiltPagesAreNormalised) {
  const std::wstring placeholder = L" type=\"Ref\" gen=\"0\" num=\"9\">";
  // Missing box elements are filled from 0 0 612 792 by position, and an element that is no number
  // counts as 0, so "5.5, name" becomes 5.5 0 612 792. Rotation keeps the sign of its remainder:
  // 450 gives 90 and -450 gives -90.
  const struct {
    const char* name;
    std::wstring entries;
    const char* box;
    int rotate;
  } rows[] = {
      {"integers", L"<MediaBox type=\"Array\"><item type=\"Int\" num=\"0\"></item><item "
                   L"type=\"Int\" num=\"0\"></item><item type=\"Int\" num=\"612\"></item><item "
                   L"type=\"Int\" num=\"792\"></item></MediaBox>",
       "[ 0 0 612 792 ]", 0},
      {"two elements", L"<MediaBox type=\"Array\"><item type=\"Real\" num=\"5.5\"></item><item "
                       L"type=\"Name\" num=\"x\"></item></MediaBox><Rotate type=\"Int\" "
                       L"num=\"450\"></Rotate>",
       "[ 5.5 0 612 792 ]", 90},
      {"a reference", L"<MediaBox" + placeholder + L"</MediaBox><Rotate type=\"Int\" "
                      L"num=\"-450\"></Rotate>",
       "[ 0 0 612 792 ]", -90},
      {"none", L"", "[ 0 0 612 792 ]", 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    CXref xref(nullptr, 7);
    auto* page = new CPage(&xref, nullptr, L"<Page num=\"7\" gen=\"0\" type=\"Dict\">" +
                                               row.entries + L"</Page>");
    EXPECT_EQ(Serialised(page->Get("MediaBox")), row.box);
    EXPECT_EQ(page->GetRotate(), row.rotate);
    // No resources: an empty dictionary to name new ones into.
    ASSERT_TRUE(page->Get("Resources"));
    EXPECT_STREQ(page->GetExtGrStateName(new CExtGrState(&xref)), "E1");
  }

  // A category the page holds by reference cannot be extended: nothing is named into it, and
  // the reference stays for the page's old content.
  CXref xref(nullptr, 7);
  auto* page = new CPage(&xref, nullptr,
                         L"<Page num=\"7\" gen=\"0\" type=\"Dict\"><Resources type=\"Dict\"><Font" +
                             placeholder + L"</Font><ExtGState type=\"Dict\"><A type=\"Int\" "
                             L"num=\"1\"></A><E2 type=\"Int\" num=\"1\"></E2></ExtGState>"
                             L"</Resources></Page>");
  auto* font = new CDictObject();
  xref.Add(font);
  EXPECT_EQ(page->GetFontName(font), nullptr);
  // GetRaw returns the entry itself without following it, which shows that the reference is still
  // in place.
  EXPECT_EQ(Serialised(static_cast<CDictObject*>(page->Get("Resources"))->GetRaw("Font")),
            "9 0 R");
  // Two states already: the next name counts on from them, past the one taken.
  EXPECT_STREQ(page->GetExtGrStateName(new CExtGrState(&xref)), "E3");
}
