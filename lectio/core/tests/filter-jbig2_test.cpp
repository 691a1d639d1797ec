#include "core/filter-jbig2.h"

#include <gtest/gtest.h>

#include <kel_test/RunCommand.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/FilterChain.h"
#include "core/Memory.h"
#include "core/PdfDict.h"
#include "core/filter-jbig2_p.h"
#include "core/tests/filter_test_support.h"
#include "core/tests/jbig2_test_encoder.h"
#include "core/tests/tiff_strip.h"

namespace {

using namespace jbig2test;
using filtertest::Decoded;

// What the stream delivers (black = 0) turned back into 1 = black, row padding cleared.
std::string blackIs1(const std::string& delivered, int width) {
  std::string out = delivered;
  const int line = (width + 7) / 8;
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<char>(~out[i]);
    if (width % 8 && i % line == static_cast<size_t>(line - 1))
      out[i] = static_cast<char>(out[i] & (0xff00 >> (width % 8)));
  }
  return out;
}

// Decodes page (with globals when not empty) through the filter chain, as a PDF stream
// dictionary naming JBIG2Decode with its JBIG2Globals would.
Decoded decodeJbig2(const std::string& globals, const std::string& page) {
  return filtertest::decode(page, [&](Stream* s) {
    PdfObject params;
    params.initDict(static_cast<XRefTable*>(nullptr));
    if (!globals.empty()) {
      PdfObject none, globalsStream;
      none.initNull();
      globalsStream.initStream(new MemStream(globals.data(), 0,
                                             static_cast<unsigned>(globals.size()), &none));
      params.getDict()->add(copyCString("JBIG2Globals"), &globalsStream);
    }
    Stream* decoder = makeDecoder("JBIG2Decode", s, &params, 0, 0);
    params.free();
    return decoder;
  });
}

// jbig2dec's page for the same data, as raw PBM rows.
std::string judge(const std::string& globals, const std::string& page) {
  filtertest::TempDir dir;
  const std::string g = (dir.Path() / "globals").string(), p = (dir.Path() / "page").string(),
                    out = (dir.Path() / "out.pbm").string();
  filtertest::writeFile(p, page);
  if (!globals.empty()) filtertest::writeFile(g, globals);
  const kel_test::CommandResult r = kel_test::RunCommand(
      "jbig2dec -q -e -t pbm -o " + out + " " + (globals.empty() ? "" : g + " ") + p +
      " 2>&1");
  EXPECT_EQ(0, r.exitCode) << r.output;
  const std::string pbm = filtertest::readFile(out);
  // "P4\n<w> <h>\n" then the rows.
  size_t pos = 0;
  for (int fields = 0; fields < 3 && pos < pbm.size(); ++fields) {
    pos = pbm.find_first_of(" \n", pos);
    if (pos == std::string::npos) return "";
    ++pos;
  }
  return pbm.substr(pos);
}

struct JudgedCase {
  const char* name;
  std::string globals;
  std::string page;
  Image expected;  // the page as drawn
  bool judged = true;  // false where jbig2dec lacks the segment type
};

void expectDecodesAsJudged(const JudgedCase& c) {
  SCOPED_TRACE(c.name);
  const Decoded ours = decodeJbig2(c.globals, c.page);
  EXPECT_EQ("", ours.errors);
  EXPECT_EQ(c.expected.packed(), blackIs1(ours.bytes, c.expected.width)) << "against the image";
  if (c.judged) {
    EXPECT_EQ(judge(c.globals, c.page), blackIs1(ours.bytes, c.expected.width))
        << "against jbig2dec";
  }
}

Image rowsRepeating(int w, int h, unsigned seed) {
  Image im = pageImage(w, h, seed);
  for (int y = 1; y < h; ++y)
    if (y % 5 != 0)
      for (int x = 0; x < w; ++x) im.set(x, y, im.at(x, y - 1));
  return im;
}

TEST(JBIG2Stream, GenericRegionsDecodeAsJbig2decDoes) {
  std::vector<JudgedCase> cases;
  for (int templ = 0; templ < 4; ++templ) {
    for (bool tpgdon : {false, true}) {
      const Image im = tpgdon ? rowsRepeating(203, 61, templ) : pageImage(203, 61, templ);
      cases.push_back({tpgdon ? "typical prediction" : "template",
                       "",
                       pageInfo(1, 203, 61) + genericRegion(2, 38, im, 0, 0, nominalGeneric(templ, tpgdon)) +
                           endOfPage(3),
                       im});
    }
  }
  // Adaptive pixels away from their nominal places take the general path.
  GenericOptions moved;
  moved.atx[0] = -1, moved.aty[0] = -3;
  moved.atx[1] = 4, moved.aty[1] = -1;
  moved.atx[3] = -5, moved.aty[3] = 0;
  const Image movedImage = pageImage(150, 40, 9);
  cases.push_back({"moved adaptive pixels", "",
                   pageInfo(1, 150, 40) + genericRegion(2, 39, movedImage, 0, 0, moved), movedImage});
  GenericOptions moved2 = nominalGeneric(2);
  moved2.atx[0] = -2, moved2.aty[0] = -2;
  cases.push_back({"moved adaptive pixel, template 2", "",
                   pageInfo(1, 150, 40) + genericRegion(2, 39, movedImage, 0, 0, moved2), movedImage});
  // Regions placed with combination operators on a black page, one clipped at the edge.
  Image combined(120, 50);
  for (size_t i = 0; i < combined.pixels.size(); ++i) combined.pixels[i] = 1;
  const Image a = pageImage(60, 30, 4), b = pageImage(70, 15, 5);
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) combined.set(x + 10, y + 5, combined.at(x + 10, y + 5) ^ a.at(x, y));
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width && x + 90 < 120; ++x) combined.set(x + 90, y + 35, b.at(x, y));
  cases.push_back({"combination operators and clipping", "",
                   pageInfo(1, 120, 50, 4) + genericRegion(2, 38, a, 10, 5, nominalGeneric(0), 2) +
                       genericRegion(3, 38, b, 90, 35, nominalGeneric(1), 4),
                   combined});
  // A region over the whole blank page with each operator on either default pixel (the
  // decoder may take such a region as the page), then a region drawn over it by XOR. Whole
  // bytes wide: jbig2dec leaves some operators' bits in the padding of a row.
  const Image whole = pageImage(80, 23, 11), over = pageImage(20, 9, 12);
  for (int defaultPixel = 0; defaultPixel < 2; ++defaultPixel) {
    for (int op = 0; op <= 4; ++op) {
      Image page(80, 23);
      for (int y = 0; y < page.height; ++y) {
        for (int x = 0; x < page.width; ++x) {
          const int s = whole.at(x, y), d = defaultPixel;
          const int drawn[5] = {d | s, d & s, d ^ s, d == s ? 1 : 0, s};
          page.set(x, y, drawn[op]);
        }
      }
      for (int y = 0; y < over.height; ++y)
        for (int x = 0; x < over.width; ++x) page.set(x + 5, y + 6, page.at(x + 5, y + 6) ^ over.at(x, y));
      cases.push_back({"whole blank page, then XOR", "",
                       pageInfo(1, 80, 23, defaultPixel ? 4 : 0) +
                           genericRegion(2, 38, whole, 0, 0, nominalGeneric(0), op) +
                           genericRegion(3, 38, over, 5, 6, nominalGeneric(1), 2),
                       page});
    }
  }
  for (const JudgedCase& c : cases) expectDecodesAsJudged(c);
}

TEST(JBIG2Stream, RefinementRegionsDecodeAsJbig2decDoes) {
  const Image base = pageImage(90, 40, 21);
  Image changed = base;
  for (int x = 10; x < 80; x += 3) changed.set(x, 20, 1 - changed.at(x, 20));
  for (int templ = 0; templ < 2; ++templ) {
    for (bool tpgron : {false, true}) {
      SCOPED_TRACE(templ);
      SCOPED_TRACE(tpgron);
      RefinementOptions o;
      o.templ = templ;
      o.tpgron = tpgron;
      // Refining an intermediate region (which jbig2dec does not decode), and refining the
      // page where it stands.
      expectDecodesAsJudged({"refined intermediate region", "",
                             pageInfo(1, 100, 50) + genericRegion(2, 36, base, 0, 0, nominalGeneric(0)) +
                                 refinementRegion(3, 42, {2}, changed, base, 5, 5, o),
                             [&] {
                               Image page(100, 50);
                               page.draw(changed, 5, 5);
                               return page;
                             }(),
                             false});
      expectDecodesAsJudged({"refined page", "",
                             pageInfo(1, 90, 40) + genericRegion(2, 38, base, 0, 0, nominalGeneric(0)) +
                                 refinementRegion(3, 42, {}, changed, base, 0, 0, o, 4),
                             changed});
    }
  }
}

// Regions placed so far out that their right edge passes the largest offset the field
// holds are refused with a report, and refinement with adaptive pixels at the farthest
// offsets decodes: the page is what jbig2dec makes of the same data.
TEST(JBIG2Stream, RegionsFarOutsideThePageDecodeAsJbig2decDoes) {
  const Image base = pageImage(90, 40, 21);
  Image changed = base;
  for (int x = 10; x < 80; x += 3) changed.set(x, 20, 1 - changed.at(x, 20));
  RefinementOptions farAt;
  farAt.atx[0] = -128;
  farAt.aty[0] = -128;
  farAt.atx[1] = 127;
  farAt.aty[1] = 127;
  const std::string page = pageInfo(1, 90, 40) + genericRegion(2, 38, base, 0, 0, nominalGeneric(0));
  const struct {
    const char* what;
    std::string segments;
    Image expected;
    const char* errors;
  } cases[] = {
      {"refinement far right and down",
       refinementRegion(3, 42, {}, changed, base, 0x7ffffff0, 0x7ffffff0, {}, 4), base,
       "Syntax Error (147): Bad size or position in JBIG2 generic refinement region segment\n"},
      {"generic region far right", genericRegion(3, 38, changed, 0x7fffff00, 0, nominalGeneric(0), 4),
       base, "Syntax Error (147): Bad size or position in JBIG2 generic region segment\n"},
      {"refinement with far adaptive pixels",
       refinementRegion(3, 42, {}, changed, base, 0, 0, farAt, 4), changed, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Decoded ours = decodeJbig2("", page + c.segments);
    EXPECT_EQ(c.errors, ours.errors);
    EXPECT_EQ(c.expected.packed(), blackIs1(ours.bytes, c.expected.width));
    EXPECT_EQ(judge("", page + c.segments), blackIs1(ours.bytes, c.expected.width));
  }
}

std::vector<Image> someSymbols(unsigned seed, int count) {
  std::mt19937 random(seed);
  std::vector<Image> symbols;
  for (int i = 0; i < count; ++i)
    symbols.push_back(glyph(4 + static_cast<int>(random() % 9), 6 + static_cast<int>(random() % 4), random));
  return symbols;
}

// Symbols in dictionary order, and a page of instances of them.
struct TextPage {
  std::vector<Image> exported;
  std::vector<Instance> instances;
  Image page;
};

TextPage textPage(const std::vector<Image>& symbols, int w, int h, unsigned seed) {
  TextPage t;
  for (size_t i : dictionaryOrder(symbols)) t.exported.push_back(symbols[i]);
  std::mt19937 random(seed);
  t.page = Image(w, h);
  for (int y = 2; y + 12 < h; y += 13) {
    for (int x = 1 + static_cast<int>(random() % 4); x + 12 < w; x += 13 + static_cast<int>(random() % 5)) {
      const size_t id = random() % t.exported.size();
      t.instances.push_back({id, x, y + static_cast<int>(random() % 3), nullptr});
      t.page.draw(t.exported[id], x, t.instances.back().y);
    }
  }
  return t;
}

TEST(JBIG2Stream, TextRegionsWithSymbolDictionariesDecodeAsJbig2decDoes) {
  const std::vector<Image> symbols = someSymbols(31, 12);
  const TextPage t = textPage(symbols, 170, 60, 32);
  struct Variant {
    const char* name;
    TextOptions text;
    SymbolDictOptions dict;
  };
  std::vector<Variant> variants;
  for (int corner = 0; corner < 4; ++corner) {
    for (bool transposed : {false, true}) {
      TextOptions o;
      o.refCorner = corner;
      o.transposed = transposed;
      variants.push_back({"corner and transposition", o, {}});
    }
  }
  TextOptions strips;
  strips.logStrips = 2;
  strips.dsOffset = -3;
  variants.push_back({"strips of four and an S offset", strips, {false, 2, false}});
  TextOptions huff;
  huff.huff = true;
  huff.logStrips = 1;
  variants.push_back({"Huffman-coded", huff, {true, 0, false}});
  for (const Variant& v : variants) {
    expectDecodesAsJudged({v.name, symbolDictionary(1, symbols, v.dict),
                           pageInfo(2, 170, 60) +
                               textRegion(3, 6, {1}, 170, 60, t.exported, t.instances, v.text),
                           t.page});
  }

  // A Huffman text region whose strip deltas use a table of its own.
  std::vector<HuffTableEntry> userTable;
  const std::string table = codeTable(3, {{1, 2, 3}, {9, 2, 4}, {25, 3, 5}, {57, 3, 3}}, 65, 4, 4, &userTable);
  TextOptions user = huff;
  user.dtTable = &userTable;
  expectDecodesAsJudged({"Huffman with a user table", symbolDictionary(1, symbols, {true, 0, false}),
                         pageInfo(2, 170, 60) + table +
                             textRegion(4, 6, {3, 1}, 170, 60, t.exported, t.instances, user),
                         t.page});

  // Refined instances, and an aggregate dictionary built on the first.
  TextPage refined = t;
  std::vector<Image> variantsOf;
  for (size_t i = 0; i < refined.instances.size(); i += 3) {
    Image grown(refined.exported[refined.instances[i].symbol].width + 2,
                refined.exported[refined.instances[i].symbol].height + 1);
    grown.draw(refined.exported[refined.instances[i].symbol], 1, 0);
    grown.set(0, grown.height - 1, 1);
    variantsOf.push_back(grown);
  }
  refined.page = Image(170, 60);
  for (size_t i = 0, v = 0; i < refined.instances.size(); ++i) {
    if (i % 3 == 0) refined.instances[i].refined = &variantsOf[v++];
    const Instance& in = refined.instances[i];
    refined.page.draw(in.refined ? *in.refined : refined.exported[in.symbol], in.x, in.y);
  }
  TextOptions refine;
  refine.refine = true;
  expectDecodesAsJudged({"refined instances", symbolDictionary(1, symbols, {}),
                         pageInfo(2, 170, 60) +
                             textRegion(3, 6, {1}, 170, 60, refined.exported, refined.instances, refine),
                         refined.page});

  std::vector<AggregateSymbol> aggregates;
  Image pair(t.exported[0].width + t.exported[1].width + 1,
             std::max(t.exported[0].height, t.exported[1].height));
  pair.draw(t.exported[0], 0, 0);
  pair.draw(t.exported[1], t.exported[0].width + 1, 0);
  aggregates.push_back({pair, {{0, 0, 0, nullptr}, {1, t.exported[0].width + 1, 0, nullptr}}});
  Image touched = t.exported[2];
  touched.set(touched.width - 1, 0, 1);
  aggregates.push_back({touched, {{2, 0, 0, nullptr}}});
  std::vector<Image> aggregateImages;
  for (size_t i : dictionaryOrder({pair, touched})) aggregateImages.push_back(i == 0 ? pair : touched);
  Image aggregatePage(80, 30);
  std::vector<Instance> aggregateInstances;
  for (size_t i = 0; i < aggregateImages.size(); ++i) {
    aggregateInstances.push_back({i, 5 + 30 * static_cast<int>(i), 8, nullptr});
    aggregatePage.draw(aggregateImages[i], 5 + 30 * static_cast<int>(i), 8);
  }
  expectDecodesAsJudged(
      {"aggregate symbols",
       symbolDictionary(1, symbols, {}) + aggregateDictionary(2, 1, t.exported, aggregates),
       pageInfo(3, 80, 30) + textRegion(4, 6, {2}, 80, 30, aggregateImages, aggregateInstances, {}),
       aggregatePage});
}

TEST(JBIG2Stream, HalftoneRegionsDecodeAsJbig2decDoes) {
  const int p = 4;
  std::vector<Image> patterns;
  for (int k = 0; k <= p * p; k += 2) {  // 9 patterns of growing darkness
    Image pattern(p, p);
    for (int i = 0; i < k; ++i) pattern.set((i * 3) % p, i / p, 1);
    patterns.push_back(pattern);
  }
  for (int templ = 0; templ < 4; ++templ) {
    for (bool skip : {false, true}) {
      const int w = 60, h = 36, gridX = -6, gridY = -2, gridW = 18, gridH = 11;
      std::vector<uint32_t> values;
      Image page(w, h);
      for (int m = 0; m < gridH; ++m)
        for (int n = 0; n < gridW; ++n) {
          values.push_back(static_cast<uint32_t>((m * 3 + n * 5 + m * n) % patterns.size()));
          page.draw(patterns[values.back()], gridX + n * p, gridY + m * p);
        }
      expectDecodesAsJudged({skip ? "halftone with skipping" : "halftone", patternDictionary(1, patterns),
                             pageInfo(2, w, h) + halftoneRegion(3, 22, 1, w, h, gridX, gridY, gridW, gridH, p,
                                                                static_cast<int>(patterns.size()), values,
                                                                skip, templ, 0),
                             page});
    }
  }
}

// Grids far larger than their region of 24 x 16 pixels, of which only 6 x 4 cells can reach
// it: 169 x 65,284 cells (the rows past the reaching ones once cost 11 million decoded
// pixels a draw), and, skipping, 4,000,000 x 4. The data code the reaching rows and columns
// only: all that a skipping grid codes, and all that a single bit plane needs of a tall grid.
TEST(JBIG2Stream, HalftoneGridsAreDecodedOnlyAsFarAsTheyReachTheRegion) {
  const int p = 4, w = 24, h = 16;
  const struct {
    const char* name;
    int codedW, codedH;
    uint32_t gridW, gridH;
    bool wholeRowsCoded;  // without skipping, the cells of a row past the region are coded
  } grids[] = {{"tall", 169, 4, 169, 65284, true}, {"wide", 6, 4, 4000000, 4, false}};
  for (const auto& grid : grids) {
    for (const int numPatterns : {2, 9}) {
      for (const bool skip : {false, true}) {
        // Upper planes, and wide rows, are coded whole without skipping: not bounded.
        if (!skip && (numPatterns > 2 || !grid.wholeRowsCoded)) continue;
        SCOPED_TRACE(std::string(grid.name) + ", " + std::to_string(numPatterns) +
                     (skip ? " patterns, skipping" : " patterns"));
        std::vector<Image> patterns;
        for (int k = 0; k < numPatterns; ++k) {
          Image pattern(p, p);
          for (int i = 0; i <= k; ++i) pattern.set((i * 3) % p, (i / p) % p, 1);
          patterns.push_back(pattern);
        }
        std::vector<uint32_t> values;
        Image page(w, h);
        for (int m = 0; m < grid.codedH; ++m)
          for (int n = 0; n < grid.codedW; ++n) {
            values.push_back(static_cast<uint32_t>((m * 7 + n * 3) % numPatterns));
            page.draw(patterns[values.back()], n * p, m * p);
          }
        std::string region = halftoneRegion(3, 22, 1, w, h, 0, 0, grid.codedW, grid.codedH, p,
                                            numPatterns, values, skip, 0, 0);
        std::string size;
        put32(size, grid.gridW);
        put32(size, grid.gridH);
        region.replace(12 + 18, 8, size);
        const std::string stream = pageInfo(2, w, h) + region;
        expectDecodesAsJudged({"a large grid", patternDictionary(1, patterns), stream, page});

        const std::string all = patternDictionary(1, patterns) + stream;
        PdfObject none;
        none.initNull();
        MemStream source(all.data(), 0, static_cast<unsigned>(all.size()), &none);
        source.reset();
        JBIG2PageDecoder decoder;
        decoder.decodeSegments(&source, false);
        ASSERT_NE(nullptr, decoder.page());
        EXPECT_LT(decoder.workDone(), uint64_t{300000}) << "work of the reaching cells only";
      }
    }
  }
}

// The image as a PBM, through pnmtotiff and tiffcp -c g4, back as the strip's bytes.
std::string groupFourData(const Image& im, const filtertest::TempDir& dir) {
  const std::string pbm = (dir.Path() / "in.pbm").string(), raw = (dir.Path() / "raw.tif").string(),
                    g4 = (dir.Path() / "g4.tif").string();
  filtertest::writeFile(pbm, "P4\n" + std::to_string(im.width) + " " + std::to_string(im.height) +
                                 "\n" + im.packed());
  filtertest::run("pnmtotiff -none -miniswhite " + pbm + " > " + raw + " 2>/dev/null");
  filtertest::run("tiffcp -c g4 -r 100000 " + raw + " " + g4);
  return tifftest::firstStrip(filtertest::readFile(g4));
}

TEST(JBIG2Stream, MmrRegionsDecodeAsJbig2decDoes) {
  filtertest::TempDir dir;
  for (const Image& im : {pageImage(300, 80, 41), pageImage(37, 23, 42)}) {
    const std::string data = groupFourData(im, dir);
    ASSERT_FALSE(data.empty());
    expectDecodesAsJudged({"MMR", "", pageInfo(1, im.width, im.height) + mmrRegion(2, im.width, im.height, data),
                           im});
  }
}

TEST(JBIG2Stream, UnknownLengthsAndHeightsDecodeAsJbig2decDoes) {
  const Image im = pageImage(120, 45, 51);
  // A generic region whose length is given by its end marker and row count.
  std::string region = genericRegion(2, 38, im, 0, 0, nominalGeneric(0));
  region.replace(7, 4, std::string(4, '\xff'));
  jbig2test::put32(region, static_cast<uint32_t>(im.height));
  expectDecodesAsJudged({"unknown segment length", "", pageInfo(1, 120, 45) + region, im});
  // A page of unknown height grows with the regions placed on it.
  Image striped(120, 60);
  striped.draw(im, 0, 0);
  striped.draw(im, 0, 15);
  expectDecodesAsJudged({"unknown page height", "",
                         pageInfo(1, 120, 0xffffffff, 0, 0x8000 | 45) +
                             genericRegion(2, 38, im, 0, 0, nominalGeneric(0)) +
                             genericRegion(3, 38, im, 0, 15, nominalGeneric(0)),
                         striped});
}

TEST(JBIG2Stream, DamagedStreamsEndWithTheirMessage) {
  const Image im = pageImage(64, 20, 61);
  const std::string page = pageInfo(1, 64, 20);
  const std::string region = genericRegion(2, 38, im, 0, 0, nominalGeneric(0));
  std::string badPosition = region;
  badPosition.replace(11 + 12, 4, "\x00\x01\x00\x00");  // y far below the page
  std::string hugeRegion = region;
  hugeRegion.replace(11, 8, std::string("\x00\x01\x00\x00\x00\x01\x86\xa0", 8));
  std::string manyRefs = segment(2, 4, {}, "");
  manyRefs[5] = '\xff';  // long form: a referred-to count of 2^29 - 1 with no data
  struct Case {
    const char* name;
    std::string stream;
    const char* message;
    bool hasPage;
  };
  const std::vector<Case> cases = {
      {"region before the page", region, "First JBIG2 segment associated with a page must be a page information segment", false},
      {"page of zero width", pageInfo(1, 0, 20), "Bad page size in JBIG2 stream", false},
      {"page wider than allowed", pageInfo(1, 50000, 20), "Bad page size in JBIG2 stream", false},
      {"page too large to hold", pageInfo(1, 46000, 46000), "Bad page size in JBIG2 stream", false},
      {"header cut short", page + region.substr(0, 9), "Unexpected EOF in JBIG2 stream", true},
      {"data cut short", page + region.substr(0, region.size() - 20), "", true},
      {"region below the page", page + badPosition, "Bad size or position in JBIG2 generic region segment", true},
      {"region too large to hold", pageInfo(1, 10000, 10000) + hugeRegion, "Bad bitmap size in JBIG2 generic region segment", true},
      {"unknown segment type", page + segment(2, 33, {}, "abc") + region, "Unknown segment type in JBIG2 stream", true},
      {"refinement of a missing region", page + refinementRegion(3, 42, {9}, im, im, 0, 0, {}), "Bad bitmap reference in JBIG2 generic refinement segment", true},
      {"text region naming a missing dictionary", page + textRegion(3, 6, {7}, 10, 10, {}, {}, {}), "Invalid segment reference in JBIG2 text region", true},
      {"halftone without patterns", page + halftoneRegion(3, 22, 1, 8, 8, 0, 0, 2, 2, 4, 2, {0, 1, 1, 0}, false, 0, 0), "Bad symbol dictionary reference in JBIG2 halftone segment", true},
      {"referred-to count beyond the data", page + manyRefs, "Unexpected EOF in JBIG2 stream", true},
      {"unknown length outside generic regions", page + segment(2, 52, {}, "", true), "Invalid segment length in JBIG2 stream", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded d = decodeJbig2("", c.stream);
    EXPECT_NE(std::string::npos, d.errors.find(c.message)) << d.errors;
    EXPECT_EQ(c.hasPage, !d.bytes.empty());
  }
}

TEST(JBIG2Stream, ArithmeticDataCutShortDecodeToTheEnd) {
  // The missing bytes read as markers: every row is still delivered.
  const Image im = pageImage(64, 20, 71);
  std::string stream = pageInfo(1, 64, 20) + genericRegion(2, 38, im, 0, 0, nominalGeneric(0));
  stream.resize(stream.size() - 30);
  const Decoded d = decodeJbig2("", stream);
  EXPECT_EQ(size_t{8 * 20}, d.bytes.size());
}

// Arithmetic data of one strip of instances (all of symbol 0, with no symbol code bits)
// placed side by side.
std::string badInstanceData(int count) {
  TextCoders c(0);
  c.enc.encodeInt(c.ints[iaDT], 0);
  c.enc.encodeInt(c.ints[iaDT], 0);
  c.enc.encodeInt(c.ints[iaFS], 0);
  for (int k = 1; k < count; ++k) c.enc.encodeInt(c.ints[iaDS], 1);
  c.enc.encodeInt(c.ints[iaDS], 0, true);
  return c.enc.finish();
}

// A text region whose instances name symbols of no dictionary: it refers to none.
std::string textRegionOfBadSymbols(uint32_t instances) {
  std::string region = textRegion(2, 6, {}, 64, 64, {}, {}, {});
  region.resize(11 + 17 + 2);  // header, region information and flags
  put32(region, instances);
  region += badInstanceData(static_cast<int>(instances));
  const uint32_t length = static_cast<uint32_t>(region.size() - 11);
  for (int i = 0; i < 4; ++i) region[7 + i] = static_cast<char>(length >> (24 - 8 * i));
  return region;
}

size_t occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

TEST(JBIG2Stream, TextInstancesThatDrawNothingEndTheRegionAndCostWork) {
  // Each bad instance was reported and passed over for free, so a short segment could
  // announce millions of them; a short run of them now ends the region.
  const Decoded d = decodeJbig2("", pageInfo(1, 64, 64) + textRegionOfBadSymbols(5000));
  EXPECT_EQ(size_t{8 * 64}, d.bytes.size()) << "the page is still delivered";
  EXPECT_GE(size_t{16}, occurrences(d.errors, "Invalid symbol number in JBIG2 text region"));
  EXPECT_EQ(size_t{1}, occurrences(d.errors, "Too many bad symbol instances in JBIG2 text region"));

  // Bad instances spend the budget like drawn ones: one that allows the region and a
  // few instances gives out before the run of bad ones ends it.
  std::vector<const JBIG2Bitmap*> none;
  TextRegionParams p;
  p.width = 64;
  p.height = 64;
  p.numInstances = 5000;
  p.symbols = &none;
  const std::string coded = badInstanceData(5000);
  std::vector<uint8_t> bytes(coded.begin(), coded.end());
  JBIG2Bytes data{bytes.data(), bytes.size(), 0};
  JBIG2Coders coders;
  coders.resetIntegerContexts(0);
  coders.arith.start(&data);
  coders.workLeft = 8 * 64 + 4 * 64;
  testing::internal::CaptureStderr();
  EXPECT_EQ(nullptr, decodeTextRegion(coders, &data, p)) << "the budget is spent";
  testing::internal::GetCapturedStderr();
}

// Huffman text regions with refinement whose codes end early: past the end the bits read
// as 1s, which decode as valid instances refined from data that are not there (a 170-byte
// region ran 0.62 s, until the work budget was spent).
TEST(JBIG2Stream, HuffmanTextRegionsStopWhereTheirDataEnd) {
  const std::unique_ptr<JBIG2Bitmap> a = JBIG2Bitmap::make(0, 4, 4), b = JBIG2Bitmap::make(0, 3, 5);
  a->fill(1);
  b->fill(1);
  const std::vector<const JBIG2Bitmap*> symbols = {a.get(), b.get()};
  TextRegionParams p;
  p.huff = true;
  p.refine = true;
  p.width = 64;
  p.height = 32;
  p.numInstances = 4000000;
  p.symbols = &symbols;
  p.symCodeLength = 1;
  const int standard[8] = {6, 8, 11, 14, 14, 14, 14, 1};
  for (int i = 0; i < 8; ++i) p.tables[i] = &standardHuffTable(standard[i]);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    int drawn;  // black pixels of the instances wholly inside the data
  } cases[] = {
      {"no data at all", {}, 0},
      // DT 1 and 1 (B.11 "0"), FS 0 (B.6 "00" and 7 bits), symbol 0 unrefined (bits
      // "0" and "0"), an S delta of 0 (B.8 "00" and 1 bit): the next symbol ID lies past
      // the end.
      {"one instance, then the end", {0x00, 0x00}, 16},
      {"codes cut inside the first instance", {0x00}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    JBIG2Bytes data{c.bytes.data(), c.bytes.size(), 0};
    JBIG2Coders coders;
    coders.huff.setSource(&data);
    coders.resetRefinementContexts(0, nullptr);
    testing::internal::CaptureStderr();
    const std::unique_ptr<JBIG2Bitmap> region = decodeTextRegion(coders, &data, p);
    const std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_NE(nullptr, region) << "the region as far as decoded";
    EXPECT_NE(std::string::npos, errors.find("Unexpected EOF in JBIG2 stream")) << errors;
    int black = 0;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) black += region->pixelAt(x, y);
    EXPECT_EQ(c.drawn, black);
    EXPECT_LT(kWorkFloor - coders.workLeft, uint64_t{4096}) << "work ends with the data";
  }
}

// Every operator at every byte phase, partly outside on either side, against the same
// drawing done pixel by pixel.
TEST(JBIG2Bitmap, BlendAgreesWithPixelByPixelDrawing) {
  std::mt19937 random(31);
  for (int trial = 0; trial < 3000; ++trial) {
    const int dw = 1 + static_cast<int>(random() % 70), dh = 1 + static_cast<int>(random() % 5);
    const int sw = 1 + static_cast<int>(random() % 70), sh = 1 + static_cast<int>(random() % 5);
    std::unique_ptr<JBIG2Bitmap> dst = JBIG2Bitmap::make(0, dw, dh);
    const std::unique_ptr<JBIG2Bitmap> src = JBIG2Bitmap::make(0, sw, sh);
    for (int y = 0; y < dh; ++y)
      for (int x = 0; x < dw; ++x)
        if (random() % 2) dst->setPixel(x, y);
    for (int y = 0; y < sh; ++y)
      for (int x = 0; x < sw; ++x)
        if (random() % 2) src->setPixel(x, y);
    const int64_t at = static_cast<int64_t>(random() % 160) - 80;
    const int64_t row = static_cast<int64_t>(random() % 9) - 4;
    const int op = static_cast<int>(random() % 5);
    const std::unique_ptr<JBIG2Bitmap> before = dst->clone(0);
    dst->blend(*src, at, row, op);
    for (int y = 0; y < dh; ++y) {
      for (int x = 0; x < dw; ++x) {
        const int d = before->pixelAt(x, y);
        const bool inside = x - at >= 0 && x - at < sw && y - row >= 0 && y - row < sh;
        const int s = src->pixelAt(x - at, y - row);
        const int combined[5] = {d | s, d & s, d ^ s, 1 - (d ^ s), s};
        ASSERT_EQ(dst->pixelAt(x, y), inside ? combined[op] : d)
            << "trial " << trial << " pixel " << x << "," << y;
      }
    }
  }
}

TEST(JBIG2Arith, DecoderGivesUpSoonAfterItsDataEnd) {
  // Past the end it feeds 1 bits; in a skewed state each fed byte lasts up to some
  // 260,000 decisions, so 4,096 of them let a short segment run on for a billion (a
  // 142-byte fuzz input spent 100 s in one symbol dictionary). Four marker bytes feed
  // from the start; two contexts decide in turn.
  const uint8_t bytes[4] = {0xff, 0xff, 0xff, 0xff};
  JBIG2Bytes data{bytes, sizeof bytes, 0};
  ArithDecoder decoder;
  decoder.start(&data);
  ArithContexts contexts(2, 0);
  uint64_t decisions = 0;
  while (!decoder.starved() && decisions < (uint64_t{1} << 26)) {
    decoder.decodeBit(static_cast<uint32_t>(decisions % 2), contexts);
    ++decisions;
  }
  EXPECT_TRUE(decoder.starved());
  EXPECT_LT(decisions, uint64_t{1} << 23);
}

TEST(JBIG2Huffman, StandardTablesAreCompleteAndContiguous) {
  for (int number = 1; number <= 15; ++number) {
    SCOPED_TRACE(number);
    const std::vector<HuffTableEntry>& table = standardHuffTable(number);
    double kraft = 0;
    std::vector<std::pair<int64_t, int64_t>> ranges;
    for (const HuffTableEntry& e : table) {
      if (e.rangeLen == kHuffTableEnd) break;
      kraft += 1.0 / static_cast<double>(uint64_t{1} << e.prefixLen);
      if (e.rangeLen >= 0 && e.rangeLen < 32) ranges.push_back({e.value, e.value + (int64_t{1} << e.rangeLen)});
    }
    EXPECT_DOUBLE_EQ(1.0, kraft);
    std::sort(ranges.begin(), ranges.end());
    for (size_t i = 1; i < ranges.size(); ++i) EXPECT_EQ(ranges[i - 1].second, ranges[i].first);
  }
}

TEST(JBIG2Huffman, CodesAreAssignedByPrefixLengthInTableOrder) {
  std::vector<HuffTableEntry> table = {{10, 3, 0, 0}, {20, 0, 0, 0}, {30, 1, 0, 0}, {40, 3, 0, 0}};
  buildHuffTable(table);
  ASSERT_EQ(4u, table.size());
  EXPECT_EQ(30, table[0].value);
  EXPECT_EQ(0u, table[0].prefix);
  EXPECT_EQ(10, table[1].value);
  EXPECT_EQ(4u, table[1].prefix);
  EXPECT_EQ(40, table[2].value);
  EXPECT_EQ(5u, table[2].prefix);
  EXPECT_EQ(kHuffTableEnd, table[3].rangeLen);
}

std::string bits(const JBIG2Bitmap& bm) {
  std::string out;
  for (int y = 0; y < bm.height(); ++y) {
    for (int x = 0; x < bm.width(); ++x) out += bm.pixelAt(x, y) ? '#' : '.';
    out += '/';
  }
  return out;
}

TEST(JBIG2Bitmap, BlendClipsAndCombines) {
  auto make = [](int w, int h, const char* rows) {
    std::unique_ptr<JBIG2Bitmap> bm = JBIG2Bitmap::make(0, w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (rows[y * (w + 1) + x] == '#') bm->setPixel(x, y);
    return bm;
  };
  struct Case {
    int64_t x, y;
    int op;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {0, 0, 0, "##.#.#.##.##/.##.###.###./"},
      {-3, 0, 0, "#.####.##.#./.###.#.#.##./"},
      {9, 1, 2, "#..#......#./.#........../"},
      {2, 0, 1, "#..#......#./.#........#./"},
      {0, 0, 3, "#.###.#..##./##.#...#..##/"},
      {-9, 0, 4, ".##.......#./.#.#.....##./"},
      {0, 0, 5, "#..#......#./.#.......##./"},
      {0, INT64_C(-2147483648), 0, "#..#......#./.#.......##./"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    std::unique_ptr<JBIG2Bitmap> dst = make(12, 2, "#..#......#./.#.......##./");
    const std::unique_ptr<JBIG2Bitmap> src = make(13, 2, "##.#.#.##.##./.##.###.#.#.#/");
    dst->blend(*src, c.x, c.y, c.op);
    EXPECT_EQ(c.expected, bits(*dst)) << c.x << "," << c.y;
  }
}

TEST(JBIG2Bitmap, CutOutAndGrowHeight) {
  std::unique_ptr<JBIG2Bitmap> bm = JBIG2Bitmap::make(0, 10, 2);
  bm->fill(1);
  EXPECT_EQ("####......./####......./.........../", bits(*bm->cutOut(6, 0, 11, 3)));
  bm->growHeight(1, 0);
  EXPECT_EQ(2, bm->height());
  bm->growHeight(3, 1);
  EXPECT_EQ("##########/##########/##########/", bits(*bm));
  EXPECT_EQ(nullptr, JBIG2Bitmap::make(0, 0, 5));
  EXPECT_EQ(nullptr, JBIG2Bitmap::make(0, 100000, 100000));
}

}  // namespace
