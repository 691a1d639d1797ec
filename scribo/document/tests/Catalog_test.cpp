/*
 * Checks how destinations, annotation borders and the catalog are written, by comparing serialised
 * entries with the expected PDF text. Each table row gets a fresh CXref numbered from 1, so the
 * first object added is always "1 0 R".
 */
#include "document/Catalog.h"

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "document/Annotation.h"
#include "document/Pages.h"
#include "objects/Xref.h"

using namespace Scribo;
using ScriboTest::Serialised;

// Zooms 0.05 and 40 are written as 0, which in PDF keeps the current zoom, while 32 is still
// accepted. Negative coordinates become 0.
TEST(Destination, ZoomOutsideItsRangeKeepsTheViewersZoom) {
  const struct {
    float left, top, zoom;
    const char* written;
  } rows[] = {
      {10, 20, 0.05f, "[ 1 0 R /XYZ 10 20 0 ]"},
      {10, 20, 40, "[ 1 0 R /XYZ 10 20 0 ]"},
      {10, 20, 32, "[ 1 0 R /XYZ 10 20 32 ]"},
      {-3, -1, 1, "[ 1 0 R /XYZ 0 0 1 ]"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.written);
    CXref xref(nullptr, 1);
    auto* page = new CPage(&xref, nullptr, nullptr);
    auto* destination = new CDestination(page, &xref);
    EXPECT_EQ(Serialised(static_cast<CArrayObject*>(destination)), "[ 1 0 R /Fit ]");
    EXPECT_TRUE(destination->IsValid());
    destination->SetXYZ(row.left, row.top, row.zoom);
    EXPECT_EQ(Serialised(static_cast<CArrayObject*>(destination)), row.written);
  }
  // A destination to a dictionary that is no page ignores SetXYZ and stays at Fit.
  CXref xref(nullptr, 1);
  auto* notAPage = new CDictObject();
  xref.Add(notAPage);
  auto* invalid = new CDestination(notAPage, &xref);
  invalid->SetXYZ(1, 2, 1);
  EXPECT_EQ(Serialised(static_cast<CArrayObject*>(invalid)), "[ 1 0 R /Fit ]");
}

// Width 1 is the PDF default and is left out, and the unknown style 7 writes no entry. The
// rectangle is given top first, 10 then 2, and comes out ordered.
TEST(Annotation, BorderStylesWriteTheirEntries) {
  const struct {
    int style;
    float width;
    int third;
    const char* written;
  } rows[] = {
      {0, 0, 0, "<<\n/W 0\n>>"},
      {0, 1, 0, "<<\n/S /S\n>>"},
      {1, 2, 1, "<<\n/D [ 3 1 1 ]\n/S /D\n/Type /Border\n/W 2\n>>"},
      {4, 1, 0, "<<\n/S /U\n>>"},
      {7, 1, 0, "<<\n>>"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.written);
    CXref xref(nullptr, 1);
    auto* annotation = new CAnnotation(&xref, AnnotLink, TRect{0, 10, 5, 2});
    annotation->SetBorder(row.style, row.width, 3, 1, row.third);
    EXPECT_EQ(Serialised(annotation->Get("BS")), row.written);
    EXPECT_EQ(Serialised(annotation->Get("Rect")), "[ 0 2 5 10 ]");
  }
}

TEST(Catalog, PdfAEntriesOnlyInPdfAMode) {
  CXref xref(nullptr, 0);
  auto* catalog = new CCatalog(&xref);
  ASSERT_NE(catalog->GetPages(), nullptr);
  EXPECT_EQ(catalog->Get("MarkInfo"), nullptr);
  catalog->SetPageMode(PageModeUseOutlines);
  catalog->SetPageLayout(PageLayoutTwoPageRight);
  EXPECT_EQ(Serialised(catalog->Get("PageMode")), "/UseOutlines");
  EXPECT_EQ(Serialised(catalog->Get("PageLayout")), "/TwoPageRight");

  // An ICC profile has a 128-byte header that starts with the profile's size in big-endian order
  // and holds the mark "acsp" at byte 36.
  const std::vector<uint8_t>& profile = SrgbIccProfile();
  ASSERT_GT(profile.size(), 128u);
  EXPECT_EQ(std::string(profile.begin() + 36, profile.begin() + 40), "acsp");
  const uint32_t size = (profile[0] << 24) | (profile[1] << 16) | (profile[2] << 8) | profile[3];
  EXPECT_EQ(size, profile.size());
}
