/*
 * Checks how an image tile pattern lays out a 10 by 20 image: plain, mirrored in x, mirrored in y
 * or both, with optional gaps. Each table row builds a pattern and compares its box, steps,
 * placement operators and resources as exact text. A mode outside the table must give a pattern
 * without box or content.
 */
#include "document/Pattern.h"

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "objects/Xref.h"

using namespace Scribo;
using ScriboTest::Serialised;

TEST(ImageTilePattern, ModesSetTheBoxStepsAndPlacements) {
  // In mode 0 the gaps are split over both sides of the box: 4 and 6 give -2 to 12 and -3 to 23,
  // while the steps grow to 10 + 4 and 20 + 6.
  const struct {
    int mode;
    double gapX, gapY;
    const char* bbox;
    const char* xStep;
    const char* yStep;
    const char* content;
  } rows[] = {
      {0, 0, 0, "[ 0 0 10 20 ]", "10", "20", "10 0 0 20 0 0 cm\n/X1 Do\n"},
      {0, 4, 6, "[ -2 -3 12 23 ]", "14", "26", "10 0 0 20 0 0 cm\n/X1 Do\n"},
      {1, 0, 0, "[ 0 0 20 20 ]", "20", "20",
       "q\n10 0 0 20 0 0 cm\n/X1 Do\nQ\n-10 0 0 20 20 0 cm\n/X1 Do\n"},
      {2, 1, 1, "[ 0 0 10 40 ]", "11", "41",
       "q\n10 0 0 20 0 0 cm\n/X1 Do\nQ\n10 0 0 -20 0 40 cm\n/X1 Do\n"},
      {3, 0, 0, "[ 0 0 20 40 ]", "20", "40",
       "q\n10 0 0 20 0 0 cm\n/X1 Do\nQ\nq\n10 0 0 -20 0 40 cm\n/X1 Do\nQ\n"
       "q\n-10 0 0 20 20 0 cm\n/X1 Do\nQ\n-10 0 0 -20 20 40 cm\n/X1 Do\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.mode);
    CXref xref(nullptr, 0);
    auto* image = new CDictObject();
    // Being the first object added, the image gets number 1, hence "1 0 R" in the resources.
    xref.Add(image);
    const double matrix[6] = {1, 0, 0, 1, 5, 5};
    auto* pattern = new CImageTilePattern(&xref, 10, 20, image, row.mode == 0 ? matrix : nullptr,
                                          row.mode, row.gapX, row.gapY);
    EXPECT_EQ(Serialised(pattern->Get("BBox")), row.bbox);
    EXPECT_EQ(Serialised(pattern->Get("XStep")), row.xStep);
    EXPECT_EQ(Serialised(pattern->Get("YStep")), row.yStep);
    EXPECT_EQ(ScriboTest::Contents(pattern->GetStream()), row.content);
    EXPECT_EQ(Serialised(pattern->Get("Resources")), "<<\n/XObject <<\n/X1 1 0 R\n>>\n>>");
    EXPECT_EQ(pattern->Get("Matrix") != nullptr, row.mode == 0);
  }
  CXref xref(nullptr, 0);
  auto* odd = new CImageTilePattern(&xref, 10, 20, nullptr, nullptr, 9, 0, 0);
  EXPECT_EQ(odd->Get("BBox"), nullptr);
  EXPECT_EQ(odd->GetStream()->Size(), 0);
}
