/*
 * Builds shading and pattern dictionaries as text, packs mesh data bit by bit, parses both through
 * GfxShading::parse or GfxPattern::parse, and checks the decoded geometry, colours and refusals.
 * The usual path is BitWriter to bytes, bytes to a stream object, the stream to a parsed shading,
 * then a static_cast to the concrete class that the ShadingType in the dictionary implies. The
 * expected numbers come from hand-worked Decode arithmetic or, for some meshes, from the pixels an
 * outside renderer paints. Malformed input is judged by a null result together with the text that
 * reportsOf collects while parsing runs.
 */
#include "content/shading/GfxShading.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Memory.h"
#include "core/PdfDict.h"
#include "content/shading/GfxPattern.h"
#include "content/tests/content_test_support.h"
#include "content/tests/render_judges.h"

namespace {

using contenttest::Objects;
using contenttest::reportsOf;
using Triangle = std::array<int, 3>;

// Mesh data as the shading reads it: values of any width, most significant bit
// first, each vertex or patch padded to a byte boundary.
class BitWriter {
 public:
  // Bits go in from bit bits-1 down to bit 0, so a field may straddle bytes: put(0, 2) then
  // put(15, 4) leaves 001111 pending. Bits of value above the given width are dropped, and the
  // 64-bit parameter leaves room for full 32-bit coordinates.
  BitWriter& put(uint64_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      current_ = static_cast<uint8_t>((current_ << 1) | ((value >> i) & 1));
      if (++used_ == 8) flush();
    }
    return *this;
  }
  // Does nothing on a byte boundary, so calling it after whole-byte fields adds no stray byte.
  // With 6 bits pending it writes two zero bits, which completes the byte and flushes it.
  BitWriter& pad() {
    if (used_) put(0, 8 - used_);
    return *this;
  }
  // Returns finished bytes only. Bits still pending in current_ are left out, so data whose fields
  // do not add up to whole bytes needs pad() first. The result is a copy, which lets a temporary
  // writer be used in a case table.
  std::string bytes() const { return bytes_; }

 private:
  // Runs only when put() has filled the eighth bit, and resets both fields so that the next bit
  // starts a new byte.
  void flush() {
    bytes_.push_back(static_cast<char>(current_));
    current_ = 0;
    used_ = 0;
  }
  std::string bytes_;
  // Pending bits sit at the low end until eight have arrived. Between calls used_ stays in 0..7.
  uint8_t current_ = 0;
  int used_ = 0;
};

// Collects vertex indices in the mesh's own order, so a comparison checks the sequence of
// triangles and the corner order inside each one, not just the set.
std::vector<Triangle> trianglesOf(const GfxGouraudTriangleShading& shading) {
  std::vector<Triangle> out;
  for (int i = 0; i < shading.getNTriangles(); ++i) out.push_back(shading.getTriangleIndices(i));
  return out;
}

// Raw bytes decode to easy numbers here: x is the byte itself, y is twice the byte, and the colour
// is the byte over 255. A vertex written as 1, 2, 3 reads back as x 1, y 4, colour 3/255.
const char* const grayMesh =
    "/ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 /Decode [0 255 0 510 0 1]";

// There is one flag per vertex, so the length of flags is also the number of vertices written. The
// triangles hold indices into that same sequence.
struct FreeFormCase {
  const char* name;
  std::vector<unsigned> flags;
  std::vector<Triangle> triangles;
};

// Flag 0 starts a triangle and takes the next two vertices whatever their flags say. Flag 1 keeps
// the last two corners of the previous triangle, flag 2 its first and last. With flags 0 0 0 1 2
// the triangles are 0 1 2, then 1 2 3, then 1 and 3 joined by vertex 4.
TEST(GfxShading, FreeFormTrianglesFollowTheirFlags) {
  const FreeFormCase cases[] = {
      {"edge sharing", {0, 0, 0, 1, 2}, {{0, 1, 2}, {1, 2, 3}, {1, 3, 4}}},
      {"a new strip", {0, 0, 0, 0, 0, 0}, {{0, 1, 2}, {3, 4, 5}}},
      {"first flags not examined", {2, 1, 0, 1, 1}, {{0, 1, 2}, {1, 2, 3}, {2, 3, 4}}},
      {"too few vertices", {0, 0}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BitWriter data;
    for (size_t v = 0; v < c.flags.size(); ++v) {
      data.put(c.flags[v], 8).put(v, 8).put(v * 2, 8).put(255 - v, 8);
    }
    Objects objects;
    std::unique_ptr<GfxShading> shading = GfxShading::parse(objects.stream(
        std::string("<</ShadingType 4 /BitsPerFlag 8 ") + grayMesh + ">>", data.bytes()));
    ASSERT_TRUE(shading);
    auto* mesh = static_cast<GfxGouraudTriangleShading*>(shading.get());
    EXPECT_EQ(trianglesOf(*mesh), c.triangles);
    // Vertices are kept even when they form no triangle: the case with two vertices expects both
    // of them here and an empty triangle list above.
    ASSERT_EQ(mesh->getNVertices(), static_cast<int>(c.flags.size()));
    for (int v = 0; v < mesh->getNVertices(); ++v) {
      double x, y, color[gfxColorMaxComps];
      mesh->getVertex(v, &x, &y, color);
      // Exact comparison works because the 8-bit range maps onto 0..255 and 0..510 with whole
      // factors of 1 and 2. The colour is a true fraction, so it gets the tolerant comparison.
      EXPECT_EQ(x, v);
      EXPECT_EQ(y, 4 * v);  // y decodes over 0..510
      EXPECT_DOUBLE_EQ(color[0], (255 - v) / 255.0);
    }
  }
}

TEST(GfxShading, MeshDataOfEveryWidth) {
  const struct {
    const char* name;
    std::string dict;
    std::string data;
    std::vector<std::array<double, 3>> vertices;  // x, y, first colour value
  } cases[] = {
      {"4-bit fields padded to bytes",
       "<</ShadingType 4 /ColorSpace /DeviceGray /BitsPerFlag 2 /BitsPerCoordinate 4 "
       "/BitsPerComponent 4 /Decode [0 15 0 30 0 1]>>",
       BitWriter().put(0, 2).put(15, 4).put(1, 4).put(5, 4).pad().put(0, 2).put(0, 4).put(2, 4).put(0, 4).pad().bytes(),
       {{15, 2, 5 / 15.0}, {0, 4, 0}}},
      {"32-bit coordinates, 16-bit colours",
       "<</ShadingType 4 /ColorSpace /DeviceGray /BitsPerFlag 8 /BitsPerCoordinate 32 "
       "/BitsPerComponent 16 /Decode [0 1 -1 1 0 1]>>",
       BitWriter().put(0, 8).put(0xffffffff, 32).put(0, 32).put(0x8000, 16).bytes(),
       {{1, -1, 32768 / 65535.0}}},
      {"data ending inside a vertex",
       std::string("<</ShadingType 4 /BitsPerFlag 8 ") + grayMesh + ">>",
       BitWriter().put(0, 8).put(1, 8).put(2, 8).put(3, 8).put(0, 8).put(9, 8).bytes(),
       {{1, 4, 3 / 255.0}}},
      {"lattice", std::string("<</ShadingType 5 /VerticesPerRow 2 ") + grayMesh + ">>",
       BitWriter().put(7, 8).put(8, 8).put(255, 8).bytes(), {{7, 16, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Objects objects;
    std::unique_ptr<GfxShading> shading = GfxShading::parse(objects.stream(c.dict, c.data));
    ASSERT_TRUE(shading);
    auto* mesh = static_cast<GfxGouraudTriangleShading*>(shading.get());
    ASSERT_EQ(mesh->getNVertices(), static_cast<int>(c.vertices.size()));
    for (size_t v = 0; v < c.vertices.size(); ++v) {
      double x, y, color[gfxColorMaxComps];
      mesh->getVertex(static_cast<int>(v), &x, &y, color);
      EXPECT_DOUBLE_EQ(x, c.vertices[v][0]);
      EXPECT_DOUBLE_EQ(y, c.vertices[v][1]);
      EXPECT_DOUBLE_EQ(color[0], c.vertices[v][2]);
    }
  }
}

// With three vertices a row, seven make two full rows and a leftover that no triangle uses. Each
// cell between neighbouring rows gives two triangles: the cell 0 1 / 3 4 becomes 0 1 3 and 1 3 4.
// Two vertices are less than a row and five complete only one, so neither yields a triangle.
TEST(GfxShading, LatticeTrianglesUseCompleteRows) {
  const struct {
    int vertices;
    std::vector<Triangle> triangles;
  } cases[] = {
      {7, {{0, 1, 3}, {1, 3, 4}, {1, 2, 4}, {2, 4, 5}}},
      {2, {}},
      {5, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vertices);
    BitWriter data;
    for (int v = 0; v < c.vertices; ++v) data.put(v, 8).put(v, 8).put(v, 8);
    Objects objects;
    std::unique_ptr<GfxShading> shading = GfxShading::parse(objects.stream(
        std::string("<</ShadingType 5 /VerticesPerRow 3 ") + grayMesh + ">>", data.bytes()));
    ASSERT_TRUE(shading);
    EXPECT_EQ(trianglesOf(*static_cast<GfxGouraudTriangleShading*>(shading.get())), c.triangles);
  }
}

// The boundary of a patch on the grid pij = (10 j + dx, 10 i), in data order.
void putBoundary(BitWriter* data, int first, int dx, bool inner) {
  // Row i and column j of each control point in the order the data stores them: twelve points
  // round the boundary, then the four inner ones that only type 7 carries. Starting at first = 4
  // would skip the edge a continuing patch takes from its predecessor.
  const int order[16][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 3}, {3, 2},
                            {3, 1}, {3, 0}, {2, 0}, {1, 0}, {1, 1}, {1, 2}, {2, 2}, {2, 1}};
  for (int k = first; k < (inner ? 16 : 12); ++k) {
    data->put(10 * order[k][1] + dx, 8).put(10 * order[k][0], 8);
  }
}

// Decode maps each byte to itself, so every expected value is the byte written. A patch with flag
// 0 carries all its points and four colours. One with flag 1 carries four points and two colours
// fewer, because it takes those from the edge it shares.
TEST(GfxShading, PatchesShareEdgesAndCorners) {
  for (int type : {6, 7}) {
    SCOPED_TRACE(type);
    BitWriter data;
    data.put(0, 8);
    putBoundary(&data, 0, 0, type == 7);
    data.put(10, 8).put(20, 8).put(30, 8).put(40, 8);
    // Flag 1: the new patch's p00..p03 are the first patch's p03, p13, p23, p33;
    // the points read fill the rest of the data order.
    data.put(1, 8);
    // The values stay below 256 even for k = 15 (115 and 215), so they fit 8 bits. They differ for
    // each k, so a point stored in the wrong cell shows up.
    for (int k = 4; k < (type == 7 ? 16 : 12); ++k) data.put(100 + k, 8).put(200 + k, 8);
    data.put(50, 8).put(60, 8);
    Objects objects;
    std::unique_ptr<GfxShading> shading = GfxShading::parse(objects.stream(
        "<</ShadingType " + std::to_string(type) +
            " /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
            "/Decode [0 255 0 255 0 255]>>",
        data.bytes()));
    ASSERT_TRUE(shading);
    auto* mesh = static_cast<GfxPatchMeshShading*>(shading.get());
    ASSERT_EQ(mesh->getNPatches(), 2);
    GfxPatch first, second;
    mesh->getPatch(0, &first);
    mesh->getPatch(1, &second);
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) {
        // Inner points of Coons patches, computed from a regular boundary,
        // land on the same regular grid.
        EXPECT_DOUBLE_EQ(first.x[i][j], 10 * j) << i << j;
        EXPECT_DOUBLE_EQ(first.y[i][j], 10 * i) << i << j;
      }
    }
    for (int j = 0; j < 4; ++j) {
      // Row 0 of the second patch is column 3 of the first, running the same way: second p01 is
      // first p13.
      EXPECT_EQ(second.x[0][j], first.x[j][3]);
      EXPECT_EQ(second.y[0][j], first.y[j][3]);
    }
    const int order[16][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 3}, {3, 2},
                              {3, 1}, {3, 0}, {2, 0}, {1, 0}, {1, 1}, {1, 2}, {2, 2}, {2, 1}};
    for (int k = 4; k < (type == 7 ? 16 : 12); ++k) {
      EXPECT_EQ(second.x[order[k][0]][order[k][1]], 100 + k) << k;
      EXPECT_EQ(second.y[order[k][0]][order[k][1]], 200 + k) << k;
    }
    // Corner colours follow the data round the patch, not row by row: the third value belongs to
    // p33 and the fourth to p30. That is why 30 is expected at [1][1] and 40 at [1][0].
    EXPECT_EQ(first.color[0][0][0], 10);
    EXPECT_EQ(first.color[0][1][0], 20);
    EXPECT_EQ(first.color[1][1][0], 30);
    EXPECT_EQ(first.color[1][0][0], 40);
    // The shared corners are the first patch's p03 and p33.
    EXPECT_EQ(second.color[0][0][0], 20);
    EXPECT_EQ(second.color[0][1][0], 30);
    // The two colours read for a continuing patch fill the far corners in the same round order,
    // p33 first and then p30.
    EXPECT_EQ(second.color[1][1][0], 50);
    EXPECT_EQ(second.color[1][0][0], 60);
    // The copy must hold the decoded patches as well. Reading patch 1 rather than patch 0 shows
    // that more than the first one came across.
    std::unique_ptr<GfxShading> copy = shading->copy();
    GfxPatch copied;
    static_cast<GfxPatchMeshShading*>(copy.get())->getPatch(1, &copied);
    EXPECT_EQ(copied.x[3][3], second.x[3][3]);
  }
}

// The colour of the shading's own decoding at a point, as 0..255 RGB.
std::array<int, 3> rgb255(const GfxShading& shading, const double* values, int nValues) {
  // The values go straight to the colour space without passing through any shading function, so
  // this suits only meshes whose data holds colour components. Full intensity is 65536 in
  // RGBValue, which gives 255; a half, 32768, gives 127 after integer division.
  ColorValue color = {};
  for (int i = 0; i < nValues; ++i) color.c[i] = dblToCol(values[i]);
  RGBValue rgb;
  shading.getColorSpace()->getRGB(color, &rgb);
  return {rgb.r * 255 / 65536, rgb.g * 255 / 65536, rgb.b * 255 / 65536};
}

// Four steps of 255 per channel leave room for rounding and for the pixel centre lying off the
// exact point judged.
void expectNearPixel(const std::array<int, 3>& ours, const std::array<int, 3>& judged) {
  for (int channel = 0; channel < 3; ++channel) EXPECT_NEAR(ours[channel], judged[channel], 4);
}

// mutool paints each triangle; at its centroid the colour is the mean of the
// vertex colours, which only a matching decoding of coordinates, colours and
// flags reproduces.
TEST(GfxShading, TriangleMeshesDecodeAsOutsideRenderersPaintThem) {
  // Whole bytes per vertex: where padding falls is not what is judged here.
  BitWriter freeForm;
  // The coordinates 50, 100 and 150 scale to 21845, 43690 and 65535 without a remainder, so
  // integer division shifts no vertex. The flags give three triangles that do not overlap, so a
  // later one cannot cover an earlier one's centroid.
  const int vertices[5][6] = {// flag, x, y (of 150), r, g, b (of 255)
                              {0, 0, 0, 255, 0, 0},
                              {0, 100, 0, 0, 255, 0},
                              {0, 0, 100, 0, 0, 255},
                              {1, 100, 100, 255, 255, 0},
                              {2, 150, 50, 30, 90, 120}};
  for (const auto& v : vertices) {
    freeForm.put(v[0], 8).put(v[1] * 65535 / 150, 16).put(v[2] * 65535 / 150, 16);
    freeForm.put(v[3], 8).put(v[4], 8).put(v[5], 8);
  }
  BitWriter lattice;
  // The vertices lie at 10, 70 and 130 on both axes, and the gray rises by 7000 per vertex to
  // 56000, inside 16 bits. Three rows of three make eight triangles.
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      lattice.put(column * 60 + 10, 8).put(row * 60 + 10, 8).put((row * 3 + column) * 7000, 16);
    }
  }
  // Sub-byte fields, each vertex padded to a byte boundary; mutool reads such
  // data unpadded, ghostscript as this reader does.
  BitWriter packed;
  // The same positions as the free-form mesh above in 4-bit units: 10 of 15 over 0..150 is 100.
  // Each vertex takes 2 + 5 * 4 = 22 bits and is padded to three bytes.
  const int small[5][6] = {{0, 0, 0, 15, 0, 0},
                           {0, 10, 0, 0, 15, 0},
                           {0, 0, 10, 0, 0, 15},
                           {1, 10, 10, 15, 15, 0},
                           {2, 15, 5, 3, 9, 12}};
  for (const auto& v : small) {
    packed.put(v[0], 2);
    for (int k = 1; k < 6; ++k) packed.put(v[k], 4);
    packed.pad();
  }
  const struct {
    const char* name;
    std::string dict;
    std::string data;
    contenttest::Renderer judge;
  } cases[] = {
      {"free-form, 4-bit fields",
       "/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerFlag 2 /BitsPerCoordinate 4 "
       "/BitsPerComponent 4 /Decode [0 150 0 150 0 1 0 1 0 1]",
       packed.bytes(), contenttest::Renderer::ghostscript},
      {"free-form, 16-bit coordinates",
       "/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerFlag 8 /BitsPerCoordinate 16 "
       "/BitsPerComponent 8 /Decode [0 150 0 150 0 1 0 1 0 1]",
       freeForm.bytes(), contenttest::Renderer::mutool},
      {"lattice, 16-bit gray",
       "/ShadingType 5 /ColorSpace /DeviceGray /VerticesPerRow 3 /BitsPerCoordinate 8 "
       "/BitsPerComponent 16 /Decode [0 255 0 255 0 1]",
       lattice.bytes(), contenttest::Renderer::mutool},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Objects objects;
    std::unique_ptr<GfxShading> shading = GfxShading::parse(objects.stream("<<" + c.dict + ">>", c.data));
    ASSERT_TRUE(shading);
    auto* mesh = static_cast<GfxGouraudTriangleShading*>(shading.get());
    // Guards the loop below, which would pass without judging anything if the mesh had decoded to
    // no triangles.
    ASSERT_GT(mesh->getNTriangles(), 2);
    const contenttest::Raster judged = contenttest::renderShading(c.dict, c.data, 160, c.judge);
    // Stops here when no picture came back, before any pixel is asked for.
    ASSERT_GT(judged.width, 0);
    for (int t = 0; t < mesh->getNTriangles(); ++t) {
      SCOPED_TRACE(t);
      double x[3], y[3], colors[3][gfxColorMaxComps];
      // Positions come back in the decoded units of the Decode array, and the same numbers are
      // used to look up the judged pixel. For the last free-form triangle the centroid is x = (100
      // + 100 + 150) / 3, about 116.7, and y = 50.
      mesh->getTriangle(t, &x[0], &y[0], colors[0], &x[1], &y[1], colors[1], &x[2], &y[2], colors[2]);
      double mean[gfxColorMaxComps];
      for (int i = 0; i < mesh->getNComps(); ++i) {
        mean[i] = (colors[0][i] + colors[1][i] + colors[2][i]) / 3;
      }
      expectNearPixel(rgb255(*shading, mean, mesh->getNComps()),
                      judged.at((x[0] + x[1] + x[2]) / 3, (y[0] + y[1] + y[2]) / 3));
    }
  }
}

// Square patches, the second continuing the first's right edge (flag 1): at
// each patch's centre mutool paints the mean of its corner colours.
TEST(GfxShading, PatchMeshesDecodeAsMutoolPaintsThem) {
  const int order[16][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 3}, {3, 2},
                            {3, 1}, {3, 0}, {2, 0}, {1, 0}, {1, 1}, {1, 2}, {2, 2}, {2, 1}};
  for (int type : {6, 7}) {
    SCOPED_TRACE(type);
    const int nPoints = type == 6 ? 12 : 16;
    BitWriter data;
    // First patch: pij = (10 + 20 j, 10 + 20 i).
    data.put(0, 8);
    for (int k = 0; k < nPoints; ++k) data.put(10 + 20 * order[k][1], 8).put(10 + 20 * order[k][0], 8);
    // Corners come in the order p00, p03, p33, p30. Their colours are (255, 0, 40), (0, 80, 40),
    // (0, 160, 255) and (0, 240, 40), so the first patch's mean is about (64, 120, 94).
    for (int corner : {0, 1, 2, 3}) data.put(corner == 0 ? 255 : 0, 8).put(corner * 80, 8).put(corner == 2 ? 255 : 40, 8);
    // Second patch: its row 0 is the shared edge x = 70; pij = (70 + 20 i, 10 + 20 j).
    data.put(1, 8);
    for (int k = 4; k < nPoints; ++k) data.put(70 + 20 * order[k][0], 8).put(10 + 20 * order[k][1], 8);
    // Only p33 and p30 of the second patch get colours here. Its other two corners inherit (0, 80,
    // 40) and (0, 160, 255) from the first patch, giving a mean near (65, 173, 159). A wrong
    // choice of shared corners would move that mean past the tolerance.
    data.put(10, 8).put(200, 8).put(90, 8).put(250, 8).put(250, 8).put(250, 8);
    const std::string dict = "/ShadingType " + std::to_string(type) +
                             " /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 "
                             "/BitsPerFlag 8 /Decode [0 255 0 255 0 1 0 1 0 1]";
    Objects objects;
    std::unique_ptr<GfxShading> shading = GfxShading::parse(objects.stream("<<" + dict + ">>", data.bytes()));
    ASSERT_TRUE(shading);
    auto* mesh = static_cast<GfxPatchMeshShading*>(shading.get());
    ASSERT_EQ(mesh->getNPatches(), 2);
    const contenttest::Raster judged = contenttest::renderShading(dict, data.bytes(), 160);
    ASSERT_GT(judged.width, 0);
    for (int p = 0; p < 2; ++p) {
      SCOPED_TRACE(p);
      GfxPatch patch;
      mesh->getPatch(p, &patch);
      double mean[3];
      for (int i = 0; i < 3; ++i) {
        mean[i] = (patch.color[0][0][i] + patch.color[0][1][i] + patch.color[1][0][i] +
                   patch.color[1][1][i]) / 4;
      }
      // Both patches are squares with evenly spaced control points, so the mean of the corners is
      // the true centre: (40, 40) for the first and (100, 40) for the second.
      const double cx = (patch.x[0][0] + patch.x[0][3] + patch.x[3][0] + patch.x[3][3]) / 4;
      const double cy = (patch.y[0][0] + patch.y[0][3] + patch.y[3][0] + patch.y[3][3]) / 4;
      expectNearPixel(rgb255(*shading, mean, 3), judged.at(cx, cy));
    }
  }
}

// With a Function present each vertex stores one parameter t instead of three RGB components, so
// Decode has a single colour pair. The slot getTriangle fills for the colour then holds t, and
// getColor runs it through the function.
TEST(GfxShading, ParameterizedMeshesColourThroughTheirFunctions) {
  BitWriter data;
  for (int v = 0; v < 3; ++v) data.put(0, 8).put(v, 8).put(v, 8).put(v * 100, 8);
  Objects objects;
  std::unique_ptr<GfxShading> shading = GfxShading::parse(objects.stream(
      "<</ShadingType 4 /ColorSpace /DeviceRGB /BitsPerFlag 8 /BitsPerCoordinate 8 "
      "/BitsPerComponent 8 /Decode [0 255 0 255 0 255] "
      "/Function <</FunctionType 2 /Domain [0 255] /C0 [0 0 0] /C1 [1 0.5 0.25] /N 1>>>>",
      data.bytes()));
  ASSERT_TRUE(shading);
  auto* mesh = static_cast<GfxGouraudTriangleShading*>(shading.get());
  EXPECT_TRUE(mesh->isParameterized());
  double x0, y0, c0[gfxColorMaxComps], x1, y1, c1[gfxColorMaxComps], x2, y2, c2[gfxColorMaxComps];
  mesh->getTriangle(0, &x0, &y0, c0, &x1, &y1, c1, &x2, &y2, c2);
  EXPECT_EQ(c2[0], 200);
  ColorValue color;
  mesh->getColor(c2, &color);
  // The function is not normalised to its domain: t itself scales C1.
  EXPECT_EQ(color.c[0], 200 * 65536);
  // The results are 0.5 * 200 and 0.25 * 200. They lie far above 1 and are kept as they are, not
  // clamped to the colour range.
  EXPECT_EQ(color.c[1], 100 * 65536);
  EXPECT_EQ(color.c[2], 50 * 65536);
}

// The functions must together give as many outputs as the colour space has components: either one
// function with three outputs or three with one output each. A lone one-output function for
// DeviceRGB is refused.
TEST(GfxShading, AxialFunctionsMustMatchTheColourSpace) {
  const std::string exp1 = "<</FunctionType 2 /Domain [0 1] /N 1>>";
  const std::string exp3 = "<</FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0.5 0] /N 1>>";
  const std::string axial = "/ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] ";
  Objects objects;
  std::unique_ptr<GfxShading> three =
      GfxShading::parse(objects.parse("<<" + axial + "/Function " + exp3 + ">>"));
  ASSERT_TRUE(three);
  ColorValue color;
  // Halfway along, C1 [1 0.5 0] gives 0.5, 0.25 and 0, which are 32768, 16384 and 0 in units of
  // 1/65536.
  static_cast<GfxAxialShading*>(three.get())->getColor(0.5, &color);
  EXPECT_EQ(color.c[0], 32768);
  EXPECT_EQ(color.c[1], 16384);
  EXPECT_EQ(color.c[2], 0);

  std::unique_ptr<GfxShading> single;
  const std::string reports =
      reportsOf([&] { single = GfxShading::parse(objects.parse("<<" + axial + "/Function " + exp1 + ">>")); });
  EXPECT_FALSE(single);
  EXPECT_NE(reports.find("Invalid function in shading dictionary"), std::string::npos);

  const std::string gamma2 = "<</FunctionType 2 /Domain [0 1] /N 2>>";
  std::unique_ptr<GfxShading> perComponent = GfxShading::parse(objects.parse(
      "<<" + axial + "/Extend [true false] /Function [" + exp1 + " " + gamma2 + " " + exp1 + "]>>"));
  ASSERT_TRUE(perComponent);
  // The checks below run on a copy, so they also show that copying keeps the function array and
  // the extend flags. The released pointer belongs to owner from the next statement on.
  auto* axialShading = static_cast<GfxAxialShading*>(perComponent->copy().release());
  std::unique_ptr<GfxShading> owner(axialShading);
  axialShading->getColor(0.5, &color);
  // The middle function has exponent 2, so 0.5 becomes 0.25 there. A reader that used the first
  // function for all components would give 32768 three times.
  EXPECT_EQ(color.c[0], 32768);
  EXPECT_EQ(color.c[1], 16384);
  EXPECT_EQ(color.c[2], 32768);
  EXPECT_TRUE(axialShading->getExtend0());
  EXPECT_FALSE(axialShading->getExtend1());

  std::unique_ptr<GfxShading> function = GfxShading::parse(objects.parse(
      "<</ShadingType 1 /ColorSpace /DeviceGray /Domain [0 2 0 4] /Function "
      "<</FunctionType 4 /Domain [0 2 0 4] /Range [0 1]>>>>"));
  EXPECT_FALSE(function);  // a calculator function must be a stream
  PdfObject* calculator =
      objects.stream("<</FunctionType 4 /Domain [0 2 0 4] /Range [0 1]>>", "{ mul 8 div }");
  PdfObject* dict = objects.parse(
      "<</ShadingType 1 /ColorSpace /DeviceGray /Domain [0 2 0 4] /Background [0.5]>>");
  // A stream cannot be written inline in dictionary text, so the calculator is built on its own
  // and added to the parsed dictionary under a key made with copyCString. This has to happen
  // before GfxShading::parse reads the dictionary.
  PdfObject funcCopy;
  calculator->copy(&funcCopy);
  dict->getDict()->add(copyCString("Function"), &funcCopy);
  function = GfxShading::parse(dict);
  ASSERT_TRUE(function);
  auto* type1 = static_cast<GfxFunctionShading*>(function.get());
  // The dictionary lists the domain as x range then y range, [0 2 0 4], while getDomain gives the
  // two corners: lower x, lower y, upper x, upper y.
  EXPECT_EQ(std::vector<double>(type1->getDomain(), type1->getDomain() + 4),
            (std::vector<double>{0, 0, 2, 4}));
  type1->getColor(2, 2, &color);
  // The calculator computes 2 * 2 / 8 = 0.5.
  EXPECT_EQ(color.c[0], 32768);
  EXPECT_TRUE(type1->getHasBackground());
  EXPECT_EQ(type1->getBackground().c[0], 32768);
}

// When stream is false, dict is parsed as a plain dictionary and data is not used. The report need
// only occur somewhere in the collected text, since one input may cause several messages; the two
// CS0 rows check two messages from the same dictionary.
struct Refusal {
  const char* name;
  std::string dict;
  bool stream;
  std::string data;
  const char* report;
};

TEST(GfxShading, RefusesMalformedShadings) {
  const std::string exp1 = "/Function <</FunctionType 2 /Domain [0 1] /N 1>>";
  const std::string mesh = "/ColorSpace /DeviceGray /Decode [0 1 0 1 0 1] ";
  std::string thirtyThree;
  for (int i = 0; i < 33; ++i) thirtyThree += "<</FunctionType 2 /Domain [0 1] /N 1>> ";
  // The rows on bit widths and vertices per row spoil one field and keep the other mesh fields
  // valid, so the expected report can be pinned to that field. The short Decode has five numbers
  // where one component needs six. The last row starts with flag 2 and no patch before it. Its 20
  // further bytes exceed the 18 such a patch reads (8 points and 2 colours), so a lack of data is
  // not the cause.
  const Refusal cases[] = {
      {"no type", "<</ColorSpace /DeviceGray>>", false, "", "Invalid ShadingType in shading dictionary"},
      {"unknown type", "<</ShadingType 8>>", false, "", "Unknown shading type 8"},
      {"mesh as dictionary", "<</ShadingType 4>>", false, "", "Invalid Type 4 shading object"},
      {"patch mesh as dictionary", "<</ShadingType 7>>", false, "", "Invalid Type 7 shading object"},
      {"resource name as colour space", "<</ShadingType 2 /ColorSpace /CS0 /Coords [0 0 1 1] " + exp1 + ">>",
       false, "", "Bad color space 'CS0'"},
      {"resource name, the shading's report", "<</ShadingType 2 /ColorSpace /CS0 /Coords [0 0 1 1] " + exp1 + ">>",
       false, "", "Bad color space in shading dictionary"},
      {"axial coords", "<</ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1] " + exp1 + ">>", false,
       "", "Missing or invalid Coords in shading dictionary"},
      {"radial coords", "<</ShadingType 3 /ColorSpace /DeviceGray /Coords [0 0 1 1] " + exp1 + ">>", false,
       "", "Missing or invalid Coords in shading dictionary"},
      {"too many functions", "<</ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 1] /Function [" +
       thirtyThree + "]>>", false, "", "Invalid Function array in shading dictionary"},
      {"coordinate bits 0", "<</ShadingType 4 /BitsPerCoordinate 0 /BitsPerComponent 8 /BitsPerFlag 8 " + mesh + ">>",
       true, "", "Invalid BitsPerCoordinate in shading dictionary"},
      {"coordinate bits 33", "<</ShadingType 5 /BitsPerCoordinate 33 /BitsPerComponent 8 /VerticesPerRow 2 " + mesh + ">>",
       true, "", "Invalid BitsPerCoordinate in shading dictionary"},
      {"component bits 17", "<</ShadingType 6 /BitsPerCoordinate 8 /BitsPerComponent 17 /BitsPerFlag 8 " + mesh + ">>",
       true, "", "Invalid BitsPerComponent in shading dictionary"},
      {"no component bits", "<</ShadingType 6 /BitsPerCoordinate 8 /BitsPerFlag 8 " + mesh + ">>", true, "",
       "Missing or invalid BitsPerComponent in shading dictionary"},
      {"flag bits 1", "<</ShadingType 4 /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 1 " + mesh + ">>",
       true, "", "Invalid BitsPerFlag in shading dictionary"},
      {"one vertex a row", "<</ShadingType 5 /BitsPerCoordinate 8 /BitsPerComponent 8 /VerticesPerRow 1 " + mesh + ">>",
       true, "", "Invalid VerticesPerRow in shading dictionary"},
      {"short decode", "<</ShadingType 4 /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
                       "/ColorSpace /DeviceGray /Decode [0 1 0 1 0]>>",
       true, "", "Missing or invalid Decode array in shading dictionary"},
      {"first patch continuing", "<</ShadingType 6 /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 " + mesh + ">>",
       true, std::string("\x02", 1) + std::string(20, '\0'), "Invalid patch in patch mesh shading"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Objects objects;
    std::unique_ptr<GfxShading> shading;
    const std::string reports = reportsOf([&] {
      shading = GfxShading::parse(c.stream ? objects.stream(c.dict, c.data) : objects.parse(c.dict));
    });
    EXPECT_FALSE(shading);
    EXPECT_NE(reports.find(c.report), std::string::npos) << reports;
  }
}

// Background and BBox are optional, so a wrong count of numbers is reported and the entry dropped
// while the shading itself survives. Two background values do not fit one-component DeviceGray,
// and three numbers make no box.
TEST(GfxShading, ReportsAndIgnoresABadBackground) {
  Objects objects;
  std::unique_ptr<GfxShading> shading;
  const std::string reports = reportsOf([&] {
    shading = GfxShading::parse(objects.parse(
        "<</ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 1] /Background [0 0] /BBox [0 0 5] "
        "/Function <</FunctionType 2 /Domain [0 1] /N 1>>>>"));
  });
  ASSERT_TRUE(shading);
  EXPECT_FALSE(shading->getHasBackground());
  EXPECT_FALSE(shading->getHasBBox());
  EXPECT_NE(reports.find("Bad Background in shading dictionary"), std::string::npos);
  EXPECT_NE(reports.find("Bad BBox in shading dictionary"), std::string::npos);
}

// An unknown pattern type, or a tiling pattern given as a dictionary without content, yields null
// and no report. Missing entries in a real tiling stream are reported instead and replaced, so
// that a usable pattern still comes back.
TEST(GfxPattern, ParsesTilingAndShadingPatterns) {
  Objects objects;
  EXPECT_EQ(reportsOf([&] { EXPECT_FALSE(GfxPattern::parse(objects.parse("<</PatternType 3>>"))); }), "");
  EXPECT_EQ(reportsOf([&] {
              EXPECT_FALSE(GfxPattern::parse(objects.parse(
                  "<</PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1>>")));
            }),
            "");

  std::unique_ptr<GfxPattern> pattern;
  std::string reports = reportsOf([&] {
    pattern = GfxPattern::parse(objects.stream(
        "<</PatternType 1 /TilingType 2 /BBox [0 0 /x 8] /YStep 4 /Matrix [2 0 0 2 5 6]>>", "0 0 1 1 re f"));
  });
  ASSERT_TRUE(pattern);
  auto* tiling = static_cast<GfxTilingPattern*>(pattern.get());
  // PaintType and XStep are absent and both fall back to 1. The name /x in the box likewise reads
  // as 1, while its neighbours keep their own values.
  EXPECT_EQ(tiling->getPaintType(), 1);
  EXPECT_EQ(tiling->getTilingType(), 2);
  EXPECT_EQ(tiling->getXStep(), 1);
  EXPECT_EQ(tiling->getYStep(), 4);
  EXPECT_EQ(std::vector<double>(tiling->getBBox(), tiling->getBBox() + 4),
            (std::vector<double>{0, 0, 1, 8}));
  EXPECT_EQ(tiling->getMatrix()[4], 5);
  EXPECT_EQ(tiling->getResDict(), nullptr);
  EXPECT_TRUE(tiling->getContentStream()->isStream());
  EXPECT_NE(reports.find("Syntax Warning: Invalid or missing PaintType in pattern"), std::string::npos);
  EXPECT_NE(reports.find("Syntax Error: Invalid or missing XStep in pattern"), std::string::npos);
  EXPECT_NE(reports.find("Syntax Error: Invalid or missing Resources in pattern"), std::string::npos);
  EXPECT_TRUE(pattern->copy());

  for (const char* steps : {"/XStep 0 /YStep 1", "/XStep 1 /YStep -0.000000001"}) {
    SCOPED_TRACE(steps);
    reports = reportsOf([&] {
      // Assigning here destroys the earlier pattern, so the tiling pointer taken from it must not
      // be used from this loop on.
      pattern = GfxPattern::parse(objects.stream(
          std::string("<</PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 1 1] /Resources <<>> ") +
              steps + ">>",
          ""));
    });
    // A tiny step is refused like zero, whichever its sign. Substituting 1, as for a missing step,
    // would not pass here.
    EXPECT_FALSE(pattern);
    EXPECT_NE(reports.find("Pattern step of zero or nearly zero"), std::string::npos);
  }

  pattern = GfxPattern::parse(objects.parse(
      "<</PatternType 2 /Matrix [1 0 0 1 3 4] /Shading <</ShadingType 3 /ColorSpace /DeviceGray "
      "/Coords [0 0 0 0 0 5] /Function <</FunctionType 2 /Domain [0 1] /N 1>>>>>>"));
  ASSERT_TRUE(pattern);
  auto* shadingPattern = static_cast<GfxShadingPattern*>(pattern.get());
  EXPECT_EQ(shadingPattern->getShading()->getType(), 3);
  EXPECT_EQ(shadingPattern->getMatrix()[5], 4);
  // The temporary copy lives until the end of this full expression, long enough for the nested
  // calls. A pointer saved from it would dangle on the next line.
  EXPECT_EQ(static_cast<GfxShadingPattern*>(pattern->copy().get())->getShading()->getType(), 3);
}

}  // namespace
