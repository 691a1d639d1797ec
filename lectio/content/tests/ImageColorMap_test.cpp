/*
 * Checks how ImageColorMap turns raw image samples into colour for device, Lab, Indexed,
 * Separation and ICC-based spaces. Colour spaces and Decode arrays are parsed from PDF text
 * through Objects, so a case reads like an image dictionary. One test looks into the component
 * tables, one converts single samples to RGB, and one sees which direct format a profile's
 * component count leads to. Table values and RGB are fixed point, with 65536 standing for 1.0.
 */
#include "content/colour/ImageColorMap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/tests/content_test_support.h"

namespace {

using contenttest::Objects;
using contenttest::reportsOf;

// When ok is false the fields after it are never compared, so such rows leave them zero or empty.
struct TableCase {
  const char* name;
  std::string space;
  int bits;
  std::string decode;  // "null" for none
  bool ok;
  int comps;
  // Two to the power of bits up to eight (2 for one bit, 16 for four); sixteen-bit samples still
  // get 256 entries.
  int tableSize;
  // (component, sample, expected table value)
  std::vector<std::vector<int>> entries;
  int directFormat;
};

// With [1 0], sample 51 decodes to 1 - 51/255 = 0.8, and 0.8 * 65536 is cut to 52428. With [0 2],
// sample 128 decodes to 1.004 and is held at 65536.
TEST(ImageColorMap, BuildsTablesFromTheDecodeArray) {
  const TableCase cases[] = {
      {"inverted gray", "/DeviceGray", 8, "[1 0]", true, 1, 256,
       {{0, 0, 65536}, {0, 255, 0}, {0, 51, 52428}}, 1},
      {"one bit", "/DeviceGray", 1, "null", true, 1, 2, {{0, 0, 0}, {0, 1, 65536}}, 1},
      {"sixteen bits", "/DeviceGray", 16, "null", true, 1, 256, {{0, 255, 65536}}, 1},
      {"decode beyond one clamps", "/DeviceGray", 8, "[0 2]", true, 1, 256,
       {{0, 127, static_cast<int>(127 * 2 / 255.0 * 65536)}, {0, 128, 65536}}, 1},
      {"RGB with a short decode", "/DeviceRGB", 8, "[0 1 0 1]", false, 0, 0, {}, 0},
      {"RGB with a long decode", "/DeviceRGB", 8, "[0 1 0 1 1 0 0 1]", true, 3, 256,
       {{2, 0, 65536}}, 2},
      {"decode of the wrong type", "/DeviceGray", 8, "/Decode", false, 0, 0, {}, 0},
      {"decode with a name", "/DeviceGray", 8, "[0 /One]", false, 0, 0, {}, 0},
      {"CMYK", "/DeviceCMYK", 8, "null", true, 4, 256, {{3, 255, 65536}}, 0},
      {"Lab ranges", "[/Lab <<>>]", 8, "null", true, 3, 256,
       {{0, 255, 100 * 65536}, {1, 0, -100 * 65536}}, 0},
      {"Indexed, four bits", "[/I /G 15 <00112233445566778899aabbccddeeff>]", 4, "null", true,
       1, 16, {{0, 15, 15 * 65536}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before map, so it is destroyed after the map built from its parsed values.
    Objects objects;
    std::unique_ptr<ImageColorMap> map;
    // The map is built inside the lambda so that messages from its constructor are captured.
    const std::string reports = reportsOf([&] {
      map = std::make_unique<ImageColorMap>(c.bits, objects.parse(c.decode),
                                            GfxColorSpace::parse(objects.parse(c.space)));
    });
    ASSERT_EQ(map->isOk(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(map->getNumPixelComps(), c.comps);
    EXPECT_EQ(map->getTableSize(), c.tableSize);
    for (const auto& e : c.entries) {
      EXPECT_EQ(map->getComponentTable(e[0]).at(e[1]), e[2]) << e[0] << "," << e[1];
    }
    EXPECT_EQ(map->getDirectFormat(), c.directFormat);
    // Eight numbers for three components are two too many: the map still builds but must say so,
    // and the other maps that build must not.
    EXPECT_EQ(reports.find("Too many elements in Decode array") != std::string::npos,
              std::string(c.name) == "RGB with a long decode");
  }
}

// Tint 255 decodes to 1 and picks C1, (0, 0.5, 1), hence 0, 32768, 65536; under [1 0] it decodes
// to 0 and picks C0, white.
TEST(ImageColorMap, IndexedAndSeparationGoStraightToTheirBase) {
  Objects objects;
  const struct {
    std::string space;
    int bits;
    std::string decode;
    unsigned char sample;
    RGBValue rgb;
  } cases[] = {
      // Index 15 is clamped to the highest index, 1.
      {"[/I /DeviceRGB 1 <0000000000ff>]", 4, "[0 15]", 15, {0, 0, 65536}},
      {"[/I /DeviceRGB 1 <0000000000ff>]", 8, "null", 0, {0, 0, 0}},
      {"[/I /DeviceRGB 1 <ff00000000ff>]", 1, "[1 0]", 0, {0, 0, 65536}},
      {"[/Separation /Spot /DeviceRGB <</FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [0 0.5 1] "
       "/N 1>>]",
       8, "null", 255, {0, 32768, 65536}},
      {"[/Separation /Spot /DeviceRGB <</FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [0 0.5 1] "
       "/N 1>>]",
       8, "[1 0]", 255, {65536, 65536, 65536}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.space + " " + c.decode);
    ImageColorMap map(c.bits, objects.parse(c.decode), GfxColorSpace::parse(objects.parse(c.space)));
    ASSERT_TRUE(map.isOk());
    EXPECT_EQ(map.getDirectFormat(), 0);
    RGBValue rgb;
    map.getRGB(&c.sample, &rgb);
    EXPECT_EQ(rgb.r, c.rgb.r);
    EXPECT_EQ(rgb.g, c.rgb.g);
    EXPECT_EQ(rgb.b, c.rgb.b);
  }
}

TEST(ImageColorMap, ICCBasedImagesReadTheirAlternate) {
  Objects objects;
  for (const auto& [dict, format] : {std::pair<std::string, int>{"<</N 3>>", 2},
                                     {"<</N 1>>", 1},
                                     {"<</N 4>>", 0}}) {
    // The dictionaries name no Alternate, so N alone tells the cases apart.
    PdfObject* profile = objects.stream(dict, "profile");
    ImageColorMap map(8, objects.parse("null"),
                      GfxColorSpace::parse(objects.arrayWith("[/ICCBased]", profile)));
    ASSERT_TRUE(map.isOk());
    EXPECT_EQ(map.getDirectFormat(), format) << dict;
  }
}

}  // namespace
