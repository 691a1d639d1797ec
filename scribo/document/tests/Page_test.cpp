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
  EXPECT_EQ(Serialised(page->Get("MediaBox")), "[ 0 0 595.276 841.89 ]");
  EXPECT_EQ(Serialised(page->Get("Contents")), "[ 2 0 R ]");
  EXPECT_EQ(Serialised(page->Get("Resources")),
            "<<\n/ProcSet [ /PDF /Text /ImageB /ImageC /ImageI ]\n>>");
  EXPECT_EQ(page->Get("Parent"), nullptr);
  page->AddContents(&xref);
  EXPECT_EQ(Serialised(page->Get("Contents")), "[ 2 0 R 4 0 R ]");
}

TEST(Page, SidesAndRotationFollowTheirLimits) {
  CXref xref(nullptr, 0);
  auto* page = new CPage(&xref, nullptr, nullptr);
  const struct {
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
  EXPECT_STREQ(page->GetFontName(font), "F1");
  EXPECT_STREQ(page->GetFontName(other), "F2");

  // A resources dictionary that already names E1 and E3 (as a rebuilt page may).
  auto* states = new CDictObject();
  states->Add("E1", new CDictObject());
  states->Add("E3", new CDictObject());
  static_cast<CDictObject*>(page->Get("Resources"))->Add("ExtGState", states);
  auto* state = new CExtGrState(&xref);
  auto* second = new CExtGrState(&xref);
  EXPECT_STREQ(page->GetExtGrStateName(state), "E2");
  EXPECT_STREQ(page->GetExtGrStateName(second), "E4");
  EXPECT_EQ(states->GetSize(), 4u);

  EXPECT_STREQ(page->GetXObjectName(font), "X1");
  EXPECT_STREQ(page->GetShadingName(font), "S1");
  EXPECT_STREQ(page->GetPatternName(font), "P1");
  page->Remove("Resources");
  EXPECT_EQ(page->GetFontName(second), nullptr);
}

TEST(Page, FirstStateEntryStartsWithTheDefaultTextState) {
  CGrState root(nullptr);
  const double text[] = {root.m_dFontSize,  root.m_dCharSpace,
                         root.m_dWordSpace, root.m_dHorizontalScaling,
                         root.m_dLeading,   static_cast<double>(root.m_nRenderingMode),
                         root.m_dRise};
  EXPECT_EQ(std::vector<double>(std::begin(text), std::end(text)),
            (std::vector<double>{1, 0, 0, 100, 0, 0, 0}));
  root.m_dHorizontalScaling = 50;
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
  page->GetGrState()->m_vDash = {3, 2};
  page->GrRestore();
  EXPECT_TRUE(page->GetGrState()->m_vDash.empty());
  page->GrSave();
  page->SetFillAlpha(128);
  page->SetStrokeAlpha(255);
  page->SetDrawingMode(3);
  CMemoryStream out;
  out.Write(page, nullptr);
  EXPECT_EQ(ScriboTest::Contents(page->GetStream()), "q\nq\nQ\nq\n/E1 gs\n/E2 gs\nET\nQ\nQ\n");
  EXPECT_EQ(page->GetDrawingMode(), 1);

  CDocument pdfa;
  pdfa.SetPDFA(true);
  ASSERT_TRUE(pdfa.CreateNew());
  CPage* plain = pdfa.AddPage();
  plain->SetFillAlpha(10);
  EXPECT_EQ(ScriboTest::Contents(plain->GetStream()), "");
}
