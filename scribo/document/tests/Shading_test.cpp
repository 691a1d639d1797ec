/*
 * Checks shadings on two levels. The first tests build axial and radial shadings directly and look
 * at the functions made from the colour stops and at the tolerant comparisons. The later ones ask
 * a document for gradients: it returns an existing shading when an equal one was made before, and
 * carries transparency in a separate soft mask state handed back through the last argument.
 */
#include "document/Shading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "TestSupport.h"
#include "document/Document.h"
#include "document/GraphicsState.h"
#include "document/Pages.h"
#include "objects/Stream.h"
#include "objects/Xref.h"

using namespace Scribo;
using ScriboTest::Serialised;

TEST(Shading, TwoStopsGiveOneLinearFunctionAndMoreAStitchingOne) {
  CXref xref(nullptr, 0);
  auto* axial = new CAxialShading(&xref, 0, 0, 100, 0);
  const uint8_t two[] = {255, 0, 0, 0, 0, 255};
  const double ends[] = {0, 1};
  // Colour bytes are divided by 255, so 255 becomes 1. Two stops need just one function of type 2,
  // and its exponent 1 makes the blend linear.
  axial->SetRgbColors(two, ends, 2);
  EXPECT_EQ(Serialised(axial->Get("Function")),
            "<<\n/C0 [ 1 0 0 ]\n/C1 [ 0 0 1 ]\n/Domain [ 0 1 ]\n/FunctionType 2\n/N 1\n>>");

  auto* radial = new CRadialShading(&xref, 0, 0, 0, 10, 10, 5);
  const uint8_t three[] = {0, 0, 0, 128, 128, 128, 255, 255, 255};
  const double stops[] = {0, 0.4, 1};
  // Three stops give two functions joined by one of type 3. Only the inner stop 0.4 is a bound,
  // and each part is encoded to its own 0 to 1.
  radial->SetRgbColors(three, stops, 3);
  const std::string stitching = Serialised(radial->Get("Function"));
  EXPECT_NE(stitching.find("/Bounds [ 0.4 ]\n/Domain [ 0 1 ]\n/Encode [ 0 1 0 1 ]\n"),
            std::string::npos);
  EXPECT_NE(stitching.find("/FunctionType 3\n"), std::string::npos);
  EXPECT_EQ(static_cast<CArrayObject*>(
                static_cast<CDictObject*>(radial->Get("Function"))->Get("Functions"))
                ->GetCount(),
            2u);
  EXPECT_EQ(Serialised(radial->Get("Coords")), "[ 0 0 0 10 10 5 ]");
  EXPECT_EQ(Serialised(radial->Get("ShadingType")), "3");
}

TEST(Shading, IncompleteStopsChangeNothing) {
  CXref xref(nullptr, 0);
  auto* shading = new CAxialShading(&xref, 0, 0, 1, 1);
  const uint8_t one[] = {1, 2, 3};
  const double at[] = {0};
  // One stop spans no range, and colours without positions cannot be placed. Both calls must
  // return before anything is stored, the colour space included.
  shading->SetRgbColors(one, at, 1);
  shading->SetRgbColors(one, nullptr, 2);
  EXPECT_EQ(shading->Get("Function"), nullptr);
  EXPECT_EQ(shading->Get("ColorSpace"), nullptr);
}

TEST(Shading, ComparesWithinAHundredth) {
  CXref xref(nullptr, 0);
  auto* shading = new CAxialShading(&xref, 0, 0, 100, 0);
  // Coordinates that differ by 0.005 count as equal, by 0.02 as different.
  EXPECT_TRUE(shading->Compare(0, 0, 100.005, 0));
  EXPECT_FALSE(shading->Compare(0, 0, 100.02, 0));
  const uint8_t colors[] = {1, 2, 3, 4, 5, 6};
  const double positions[] = {0, 1};
  shading->SetRgbColors(colors, positions, 2);
  shading->SetExtend(true, false);
  // Stop positions have the same tolerance as coordinates, but colours must match exactly: a last
  // byte of 7 instead of 6 is already another gradient.
  const double near[] = {0.005, 0.995};
  const uint8_t other[] = {1, 2, 3, 4, 5, 7};
  EXPECT_TRUE(shading->CompareColors(colors, near, 2, true));
  EXPECT_FALSE(shading->CompareColors(other, positions, 2, true));
  // Stops set with SetRgbColors match only when the last argument is true, even if colours and
  // positions agree.
  EXPECT_FALSE(shading->CompareColors(colors, positions, 2, false));
  EXPECT_TRUE(shading->CompareExtend(true, false));
  EXPECT_FALSE(shading->CompareExtend(true, true));
  EXPECT_EQ(Serialised(shading->Get("Extend")), "[ true false ]");
}

TEST(Shading, FunctionsWithoutValuesStayUnregistered) {
  CXref xref(nullptr, 0);
  // The function lives on the stack and must stay out of the table.
  CLinearFuntion empty(&xref, nullptr, nullptr, 0);
  EXPECT_FALSE(empty.IsIndirect());
  EXPECT_EQ(Serialised(&empty), "<<\n>>");
  // The count is already 1 with nothing added, which is why the first object added gets number 1.
  EXPECT_EQ(xref.GetCount(), 1u);
}

namespace {

// Opaque red to blue. Tests change single bytes of it to get a gradient that is transparent or
// just different.
struct Gradient {
  uint8_t colors[6] = {255, 0, 0, 0, 0, 255};
  uint8_t alphas[2] = {255, 255};
  double positions[2] = {0, 1};
};

}  // namespace

TEST(GradientShading, OpaqueStopsNeedNoSoftMask) {
  CDocument doc;
  ASSERT_TRUE(doc.CreateNew());
  CPage* page = doc.AddPage();
  Gradient g;
  // The pointer starts as a value that is not null and is never followed, so the check below
  // proves that the call itself sets it to null.
  CExtGrState* mask = reinterpret_cast<CExtGrState*>(1);
  CShading* shading = doc.CreateLinearGradientShading(page, 0, 0, 100, 0, g.colors, g.alphas,
                                                      g.positions, 2, &mask);
  ASSERT_TRUE(shading);
  EXPECT_EQ(mask, nullptr);
  // Without transparency the page needs no transparency group either.
  EXPECT_EQ(page->Get("Group"), nullptr);
  // The same gradient 0.005 away is the same shading; 0.02 away a new one.
  EXPECT_EQ(doc.CreateLinearGradientShading(page, 0.005, 0, 100, 0.005, g.colors, g.alphas,
                                            g.positions, 2, &mask),
            shading);
  EXPECT_NE(doc.CreateLinearGradientShading(page, 0.02, 0, 100, 0, g.colors, g.alphas,
                                            g.positions, 2, &mask),
            shading);
}

TEST(GradientShading, AlphaTravelsInALuminositySoftMask) {
  CDocument doc;
  ASSERT_TRUE(doc.CreateNew());
  CPage* page = doc.AddPage();
  Gradient g;
  // The smallest possible step below opaque must already lead to a soft mask.
  g.alphas[1] = 254;
  CExtGrState* state = nullptr;
  CShading* colour = doc.CreateRadialGradientShading(page, 50, 50, 0, 50, 50, 40, g.colors,
                                                     g.alphas, g.positions, 2, &state);
  ASSERT_TRUE(colour);
  ASSERT_TRUE(state);
  EXPECT_EQ(Serialised(page->Get("Group")),
            "<<\n/CS /DeviceRGB\n/S /Transparency\n/Type /Group\n>>");
  auto* mask = static_cast<CDictObject*>(state->Get("SMask"));
  ASSERT_TRUE(mask);
  EXPECT_EQ(Serialised(mask->Get("S")), "/Luminosity");
  auto* form = static_cast<CDictObject*>(mask->Get("G"));
  ASSERT_TRUE(form);
  const std::string content = ScriboTest::Contents(form->GetStream());
  // rfind from position 0 tests that the content starts with this text. The mask's form is clipped
  // to the whole page, A4 in points, before the grey shading is painted.
  EXPECT_EQ(content.rfind("0 0 595.276 841.89", 0), 0u) << content;
  EXPECT_NE(content.find(" re\nW\nn\n/S1 sh\n"), std::string::npos) << content;
  auto* resources = static_cast<CDictObject*>(form->Get("Resources"));
  auto* grey = static_cast<CShading*>(static_cast<CDictObject*>(resources->Get("Shading"))->Get("S1"));
  // Each alpha becomes a grey with three equal bytes, 254 giving 254, 254, 254, so that the
  // luminosity of the mask equals the alpha.
  const uint8_t greyStops[] = {255, 255, 255, 254, 254, 254};
  EXPECT_TRUE(grey->CompareColors(greyStops, g.positions, 2, true));
  // A second fill shares both shadings but gets its own mask.
  CExtGrState* again = nullptr;
  EXPECT_EQ(doc.CreateRadialGradientShading(page, 50, 50, 0, 50, 50, 40, g.colors, g.alphas,
                                            g.positions, 2, &again),
            colour);
  EXPECT_NE(again, state);

  CDocument pdfa;
  // In PDF/A mode the same alpha gives neither mask nor page group, but the colour shading is
  // still made.
  pdfa.SetPDFA(true);
  ASSERT_TRUE(pdfa.CreateNew());
  CPage* pdfaPage = pdfa.AddPage();
  state = reinterpret_cast<CExtGrState*>(1);
  EXPECT_TRUE(pdfa.CreateLinearGradientShading(pdfaPage, 0, 0, 1, 1, g.colors, g.alphas,
                                               g.positions, 2, &state));
  EXPECT_EQ(state, nullptr);
  EXPECT_EQ(pdfaPage->Get("Group"), nullptr);
}

// Shadings are found through cells of their coordinates: a match across a cell's edge, in
// every coordinate, is still found, the first made wins, and a different stop is no match.
TEST(GradientShading, EqualGradientsAreFoundAcrossCellEdges) {
  CDocument doc;
  ASSERT_TRUE(doc.CreateNew());
  CPage* page = doc.AddPage();
  Gradient g;
  CExtGrState* mask = nullptr;
  // The request below moves every coordinate by 0.002 over a multiple of 0.01, such as 0.019 to
  // 0.021 and -0.001 to 0.001. Looking only in the request's own cell could miss the match.
  CShading* axial = doc.CreateLinearGradientShading(page, 0.019, -0.001, 9.999, 20.019,
                                                    g.colors, g.alphas, g.positions, 2, &mask);
  CShading* radial = doc.CreateRadialGradientShading(page, 0.019, 0.039, 5.999, 1, 2, 3,
                                                     g.colors, g.alphas, g.positions, 2, &mask);
  ASSERT_TRUE(axial && radial);
  EXPECT_EQ(doc.CreateLinearGradientShading(page, 0.021, 0.001, 10.001, 20.021, g.colors,
                                            g.alphas, g.positions, 2, &mask),
            axial);
  EXPECT_EQ(doc.CreateRadialGradientShading(page, 0.021, 0.041, 6.001, 0.999, 1.999, 3.001,
                                            g.colors, g.alphas, g.positions, 2, &mask),
            radial);
  // Two shadings 0.015 apart both match a request between them: the first made is taken.
  CShading* later = doc.CreateLinearGradientShading(page, 0.034, -0.001, 9.999, 20.019,
                                                    g.colors, g.alphas, g.positions, 2, &mask);
  ASSERT_NE(later, axial);
  // 0.026 is 0.007 from the first shading and 0.008 from the later one, so both are within the
  // tolerance.
  EXPECT_EQ(doc.CreateLinearGradientShading(page, 0.026, -0.001, 9.999, 20.019, g.colors,
                                            g.alphas, g.positions, 2, &mask),
            axial);
  uint8_t other[6];
  std::copy(std::begin(g.colors), std::end(g.colors), other);
  // Changes the last blue from 255 to 254 and leaves the coordinates alone, so only the colours
  // can tell the two apart.
  other[5] ^= 1;
  EXPECT_NE(doc.CreateLinearGradientShading(page, 0.019, -0.001, 9.999, 20.019, other,
                                            g.alphas, g.positions, 2, &mask),
            axial);
}
