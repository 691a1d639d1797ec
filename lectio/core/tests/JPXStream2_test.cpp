#include "core/JPXStream2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/JpxDecode.h"
#include "core/MemStream.h"
#include "core/PdfDict.h"
#include "core/tests/filter_test_support.h"

namespace {

// A picture in the netpbm forms opj_compress reads and opj_decompress writes: P5 and
// P6 for one and three channels, P7 (PAM) for others.
struct Pnm {
  int width = 0;
  int height = 0;
  int channels = 0;
  int maxval = 255;
  std::vector<int> samples;  // interleaved

  std::string bytes() const {
    std::string out;
    if (channels == 1 || channels == 3) {
      out = std::string(channels == 1 ? "P5\n" : "P6\n") + std::to_string(width) + " " +
            std::to_string(height) + "\n" + std::to_string(maxval) + "\n";
    } else {
      out = "P7\nWIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) +
            "\nDEPTH " + std::to_string(channels) + "\nMAXVAL " + std::to_string(maxval) +
            "\nTUPLTYPE " + (channels == 2 ? "GRAYSCALE_ALPHA" : "RGB_ALPHA") + "\nENDHDR\n";
    }
    for (int v : samples) {
      if (maxval > 255) out += static_cast<char>(v >> 8);
      out += static_cast<char>(v & 0xff);
    }
    return out;
  }
};

// The next header token, past comment lines.
std::string token(std::istream& in) {
  std::string t;
  while (in >> t && t[0] == '#') {
    std::string rest;
    std::getline(in, rest);
  }
  return t;
}

Pnm parsePnm(const std::string& file) {
  Pnm pnm;
  std::istringstream in(file);
  const std::string magic = token(in);
  if (magic == "P7") {
    for (std::string key = token(in); !key.empty() && key != "ENDHDR"; key = token(in)) {
      const std::string value = token(in);
      if (key == "WIDTH") pnm.width = std::stoi(value);
      if (key == "HEIGHT") pnm.height = std::stoi(value);
      if (key == "DEPTH") pnm.channels = std::stoi(value);
      if (key == "MAXVAL") pnm.maxval = std::stoi(value);
    }
  } else {
    pnm.width = std::stoi(token(in));
    pnm.height = std::stoi(token(in));
    pnm.maxval = std::stoi(token(in));
    pnm.channels = magic == "P5" ? 1 : 3;
  }
  in.get();
  const size_t count = static_cast<size_t>(pnm.width) * pnm.height * pnm.channels;
  for (size_t i = 0; i < count; ++i) {
    int v = static_cast<unsigned char>(in.get());
    if (pnm.maxval > 255) v = (v << 8) | static_cast<unsigned char>(in.get());
    pnm.samples.push_back(v);
  }
  return pnm;
}

// Gradients and a hard-edged block, so that every sample value range occurs.
Pnm makePicture(int width, int height, int channels, int maxval) {
  Pnm pnm{width, height, channels, maxval, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c) {
        const bool block = x > width / 2 && y < height / 3;
        const long v = block ? maxval - c : (long(x) * (c + 1) * maxval / width +
                                             long(y) * maxval / height) % (maxval + 1);
        pnm.samples.push_back(static_cast<int>(v));
      }
  return pnm;
}

int bitsOf(int maxval) {
  int bits = 0;
  while ((1 << bits) <= maxval) ++bits;
  return bits;
}

// What our 8-bit channels should hold for opj_decompress's samples.
struct Expected {
  std::string colour;
  std::string alpha;
};

Expected expectedFrom(const Pnm& decoded, int colourChannels) {
  Expected e;
  const int shift = decoded.maxval > 255 ? bitsOf(decoded.maxval) - 8 : 0;
  for (size_t i = 0; i < decoded.samples.size(); ++i) {
    const char v = static_cast<char>(decoded.samples[i] >> shift);
    if (static_cast<int>(i % decoded.channels) < colourChannels) e.colour += v;
    else e.alpha += v;
  }
  return e;
}

// A stream dictionary with the image size the PDF announces, and a ColorSpace name
// when given.
struct ImageStream {
  ImageStream(const std::string& coded, int width, int height, const char* space = nullptr)
      : coded_(coded) {
    PdfObject dict;
    dict.initDict(static_cast<XRefTable*>(nullptr));
    PdfObject value;
    dict.getDict()->add(copyString("Width"), value.initInt(width));
    dict.getDict()->add(copyString("Height"), value.initInt(height));
    if (space) dict.getDict()->add(copyString("ColorSpace"), value.initName(copyString(space)));
    jpx.reset(new JPXStream2(
        new MemStream(coded_.data(), 0, static_cast<unsigned>(coded_.size()), &dict)));
  }
  static char* copyString(const char* s) {
    char* out = static_cast<char*>(std::malloc(std::strlen(s) + 1));
    std::strcpy(out, s);
    return out;
  }
  // Resets and reads everything, capturing what is reported.
  std::string readAll(std::string* errors = nullptr) {
    testing::internal::CaptureStderr();
    jpx->reset();
    std::string out;
    char buffer[1000];
    int n;
    while ((n = jpx->readBlock(buffer, sizeof buffer)) > 0) out.append(buffer, n);
    const std::string reported = testing::internal::GetCapturedStderr();
    if (errors) *errors = reported;
    return out;
  }

  std::string coded_;
  std::unique_ptr<JPXStream2> jpx;
};

class JPXStream2Test : public testing::Test {
 protected:
  // Compresses the picture with opj_compress into name (its extension chooses JP2 or
  // a raw codestream) and answers the coded bytes.
  std::string compress(const Pnm& picture, const std::string& name, const std::string& options) {
    const std::string ext = picture.channels == 1 ? ".pgm" : picture.channels == 3 ? ".ppm" : ".pam";
    filtertest::writeFile(dir_ / ("in" + ext), picture.bytes());
    filtertest::run("opj_compress -i " + (dir_ / ("in" + ext)).string() + " -o " +
                    (dir_ / name).string() + " " + options + " > /dev/null");
    return filtertest::readFile(dir_ / name);
  }
  Pnm decompress(const std::string& name, const std::string& options = "") {
    filtertest::run("opj_decompress -quiet -i " + (dir_ / name).string() + " -o " +
                    (dir_ / "out.pnm").string() + " " + options + " > /dev/null");
    return parsePnm(filtertest::readFile(dir_ / "out.pnm"));
  }

  filtertest::TempDir dir_;
};

TEST_F(JPXStream2Test, DecodesOpjCompressFilesToOpjDecompressPixels) {
  struct Case {
    const char* name;
    int width, height, channels, maxval;
    const char* file;
    const char* options;
    int colourMode;
  };
  const Case cases[] = {
      {"grey codestream", 61, 37, 1, 255, "a.j2k", "-n 3", 1},
      {"grey JP2", 61, 37, 1, 255, "a.jp2", "-n 3", 1},
      {"RGB JP2", 45, 29, 3, 255, "a.jp2", "-n 3", 2},
      {"RGB lossy 9-7", 45, 29, 3, 255, "a.jp2", "-n 3 -I -r 20", 2},
      {"16-bit grey", 33, 21, 1, 65535, "a.jp2", "-n 3", 1},
      {"12-bit RGB", 33, 21, 3, 4095, "a.j2k", "-n 3", 2},
      {"RGB with alpha", 37, 23, 4, 255, "a.jp2", "-n 3", 2},
      {"grey with alpha", 37, 23, 2, 255, "a.jp2", "-n 3", 1},
      {"tiled RGB", 70, 50, 3, 255, "a.jp2", "-n 2 -t 16,16", 2},
      {"tiled precincts and RPCL", 70, 50, 3, 255, "a.jp2", "-n 3 -t 32,32 -p RPCL -c [16,16]", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string coded =
        compress(makePicture(c.width, c.height, c.channels, c.maxval), c.file, c.options);
    ASSERT_FALSE(coded.empty());
    const Pnm reference = decompress(c.file);
    ASSERT_EQ(reference.width, c.width);
    const int colourChannels = c.channels == 2 ? 1 : c.channels == 4 ? 3 : c.channels;
    const Expected expected = expectedFrom(reference, colourChannels);

    ImageStream image(coded, c.width, c.height);
    int bits = 0, mode = 0;
    image.jpx->getImageParams(&bits, &mode);
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(mode, c.colourMode);
    std::string errors;
    EXPECT_TRUE(image.readAll(&errors) == expected.colour);
    EXPECT_EQ(errors, "");
    EXPECT_TRUE(std::string(image.jpx->alphaSamples().begin(), image.jpx->alphaSamples().end()) ==
                expected.alpha);
    // A second reset decodes again to the same samples; a copy decodes alike.
    EXPECT_TRUE(image.readAll() == expected.colour);
    std::unique_ptr<Stream> copy(image.jpx->copy());
    copy->reset();
    std::string copied;
    for (int ch; (ch = copy->getChar()) != EOF;) copied += static_cast<char>(ch);
    EXPECT_TRUE(copied == expected.colour);
  }
}

TEST_F(JPXStream2Test, AnnouncedHalfSizeDecodesAtReducedResolution) {
  const std::string coded = compress(makePicture(83, 61, 3, 255), "a.jp2", "-n 4");
  for (int reduce : {1, 2}) {
    SCOPED_TRACE(reduce);
    const Pnm reference = decompress("a.jp2", "-r " + std::to_string(reduce));
    ImageStream image(coded, reference.width, reference.height);
    EXPECT_EQ(reference.width, (83 + (1 << reduce) - 1) >> reduce);
    EXPECT_TRUE(image.readAll() == expectedFrom(reference, 3).colour);
  }
}

// Mean difference of reduced samples from the means of the full-size samples in their
// factor x factor boxes (parts of boxes at the edges).
double offBoxMeans(const std::string& reduced, const Pnm& full, int factor) {
  const int width = (full.width + factor - 1) / factor, height = (full.height + factor - 1) / factor;
  double off = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < full.channels; ++c) {
        double sum = 0;
        int n = 0;
        for (int sy = y * factor; sy < std::min(full.height, (y + 1) * factor); ++sy)
          for (int sx = x * factor; sx < std::min(full.width, (x + 1) * factor); ++sx, ++n)
            sum += full.samples[(size_t(sy) * full.width + sx) * full.channels + c];
        off += std::abs(sum / n - uint8_t(reduced[(size_t(y) * width + x) * full.channels + c]));
      }
  return off / (double(width) * height * full.channels);
}

// A reduction the drawing asks for: as many halvings as requested and held by the data,
// served at opj_decompress -r's size, each sample nearer the mean of its box than
// opj_decompress's (whose samples stand at the box's corner); the reset after it decodes
// whole again.
TEST_F(JPXStream2Test, RequestedReductionsDecodeAtLowerResolutionLevels) {
  const struct {
    int levels;  // -n: resolution levels coded
    int factor, applied;
  } cases[] = {{4, 4, 4}, {4, 8, 8}, {3, 8, 4}, {1, 4, 1}, {4, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.factor);
    const std::string coded =
        compress(makePicture(160, 120, 3, 255), "a.jp2", "-n " + std::to_string(c.levels));
    int halvings = 0;
    while ((1 << halvings) < c.applied) ++halvings;
    const Pnm full = decompress("a.jp2");
    const Pnm reference = decompress("a.jp2", "-r " + std::to_string(halvings));
    ImageStream image(coded, 160, 120);
    image.jpx->requestReduction(c.factor);
    const std::string reduced = image.readAll();
    EXPECT_EQ(image.jpx->reduction(), c.applied);
    ASSERT_EQ(reduced.size(), size_t(reference.width) * reference.height * 3);
    EXPECT_EQ(image.jpx->servedPixels(), size_t(reference.width) * reference.height);
    if (c.applied == 1) {
      EXPECT_TRUE(reduced == expectedFrom(full, 3).colour);
    } else {
      const std::string uncentred = expectedFrom(reference, 3).colour;
      EXPECT_LT(offBoxMeans(reduced, full, c.applied), 0.7 * offBoxMeans(uncentred, full, c.applied));
    }
    EXPECT_EQ(image.readAll().size(), 160u * 120u * 3u);
    EXPECT_EQ(image.jpx->reduction(), 1);
  }
  // An announced size that is not the coded one keeps its meaning: no request applies.
  const std::string coded = compress(makePicture(83, 61, 3, 255), "a.jp2", "-n 4");
  ImageStream half(coded, 42, 31);
  half.jpx->requestReduction(4);
  EXPECT_EQ(half.readAll().size(), 42u * 31u * 3u);
  EXPECT_EQ(half.jpx->reduction(), 1);
}

// Components sub-sampled on the reference grid (4:2:0, 4:2:2, all of them), image origins,
// whole and at a reduced resolution the announced size asks for: a flat
// picture (Y 200, Cb 90, Cr 160) serves its colour at every pixel, the last column and
// row too. A codestream's samples are served as they are; a JP2 file says sYCC, whose
// colour is served as RGB (BT.601: 245, 190, 133).
TEST_F(JPXStream2Test, SubSampledComponentsAreWidenedToTheImageGrid) {
  const struct {
    const char* name;
    int width, height;
    const char* sampling;  // opj_compress -F's, per component
    const char* origin;    // opj_compress -d
    int reduce;
  } cases[] = {
      // Sizes whose planes opj_compress reads as the grid has them (it reads some others a
      // column short or wants more); odd origins are left to the drawing test.
      {"4:2:0", 64, 48, "1x1:2x2:2x2", "0,0", 0},
      {"4:2:0, even origin", 62, 38, "1x1:2x2:2x2", "2,4", 0},
      {"4:2:2, even origin", 46, 30, "1x1:2x1:2x1", "2,0", 0},
      {"every component halved, even origin", 46, 30, "2x2:2x2:2x2", "2,2", 0},
      {"4:2:0, even origin, halved", 62, 38, "1x1:2x2:2x2", "2,4", 1},
      {"4:2:0, even origin, quartered", 62, 38, "1x1:2x2:2x2", "2,4", 2},
  };
  for (const auto& c : cases)
    for (const char* file : {"a.j2k", "a.jp2"}) {
      SCOPED_TRACE(std::string(c.name) + " " + file);
      int x0 = 0, y0 = 0;
      ASSERT_EQ(std::sscanf(c.origin, "%d,%d", &x0, &y0), 2);
      int dx[3], dy[3];
      ASSERT_EQ(std::sscanf(c.sampling, "%dx%d:%dx%d:%dx%d", &dx[0], &dy[0], &dx[1], &dy[1], &dx[2],
                            &dy[2]),
                6);
      // Planar samples, each plane as many as its component has on the reference grid.
      std::string planes;
      const char values[3] = {char(200), char(90), char(160)};
      for (int k = 0; k < 3; ++k) {
        const int w = (x0 + c.width + dx[k] - 1) / dx[k] - (x0 + dx[k] - 1) / dx[k];
        const int h = (y0 + c.height + dy[k] - 1) / dy[k] - (y0 + dy[k] - 1) / dy[k];
        planes += std::string(size_t(w) * h, values[k]);
      }
      filtertest::writeFile(dir_ / "in.raw", planes);
      filtertest::run("opj_compress -i " + (dir_ / "in.raw").string() + " -o " +
                      (dir_ / file).string() + " -F " + std::to_string(c.width) + "," +
                      std::to_string(c.height) + ",3,8,u@" + c.sampling + " -d " + c.origin +
                      " -n 3 > /dev/null 2>&1");
      // At r halvings the grid's edges are halved and rounded up.
      const int f = 1 << c.reduce;
      const int width = (x0 + c.width + f - 1) / f - (x0 + f - 1) / f;
      const int height = (y0 + c.height + f - 1) / f - (y0 + f - 1) / f;
      ImageStream image(filtertest::readFile(dir_ / file), width, height);
      std::string errors;
      const std::string got = image.readAll(&errors);
      EXPECT_EQ(errors, "");
      ASSERT_EQ(got.size(), size_t(width) * height * 3);
      const bool ycc = std::string(file) == "a.jp2";
      const int expected[3] = {ycc ? 245 : 200, ycc ? 190 : 90, ycc ? 133 : 160};
      int off = 0;
      for (size_t i = 0; i < got.size(); ++i)
        off = std::max(off, std::abs(uint8_t(got[i]) - expected[i % 3]));
      EXPECT_LE(off, 2);
    }
}

// A reduction the drawing asks for of an image whose origin is odd: the decoder's grid is a
// column and a row short of the size halved, which is served with the edge samples carried
// out to it, not zeros: the last column and row are near the picture's edge.
TEST_F(JPXStream2Test, RequestedReductionsOfAnOffsetImageFillTheHalvedSize) {
  const Pnm picture = makePicture(61, 37, 3, 255);
  const std::string coded = compress(picture, "a.j2k", "-n 3 -d 3,5");
  const Pnm reference = decompress("a.j2k", "-r 1");
  // ceil(64 / 2) - ceil(3 / 2) and ceil(42 / 2) - ceil(5 / 2): one less than 61 and 37 halved
  ASSERT_EQ(reference.width, 30);
  ASSERT_EQ(reference.height, 18);
  ImageStream image(coded, 61, 37);
  image.jpx->requestReduction(2);
  const std::string reduced = image.readAll();
  EXPECT_EQ(image.jpx->reduction(), 2);
  ASSERT_EQ(reduced.size(), 31u * 19u * 3u);
  // The mean distance of the last column and of the last row from the reference's.
  auto off = [&](bool column) {
    double sum = 0;
    const int n = column ? 19 : 31;
    for (int i = 0; i < n; ++i)
      for (int k = 0; k < 3; ++k) {
        const int x = column ? 30 : i, y = column ? i : 18;
        const size_t ref = (size_t(std::min(y, 17)) * 30 + std::min(x, 29)) * 3 + k;
        sum += std::abs(uint8_t(reduced[(size_t(y) * 31 + x) * 3 + k]) - reference.samples[ref]);
      }
    return sum / (n * 3);
  };
  EXPECT_LT(off(true), 20);
  EXPECT_LT(off(false), 20);
}

TEST_F(JPXStream2Test, OtherSizeMismatchesAreCroppedOrPaddedWithZeros) {
  const Pnm picture = makePicture(20, 10, 1, 255);
  const std::string coded = compress(picture, "a.j2k", "-n 2");
  ImageStream image(coded, 25, 8);  // wider and shorter than the data
  const std::string got = image.readAll();
  ASSERT_EQ(got.size(), 25u * 8u);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 25; ++x) {
      const int expected = x < 20 ? picture.samples[y * 20 + x] : 0;
      ASSERT_EQ(static_cast<unsigned char>(got[y * 25 + x]), expected) << x << "," << y;
    }
  }
}

TEST_F(JPXStream2Test, LargeImagesDecodeInStripsLikeWhole) {
  // 2600 x 2000 pixels is above the strip threshold: two strips of 1923 and 77 rows.
  ASSERT_GT(2600u * 2000u, kJpxStripPixels);
  const std::string coded = compress(makePicture(2600, 2000, 1, 255), "big.j2k", "-n 2");
  const Pnm reference = decompress("big.j2k");
  ImageStream image(coded, 2600, 2000);
  EXPECT_TRUE(image.readAll() == expectedFrom(reference, 1).colour);
}

TEST_F(JPXStream2Test, RefusedDataIsReportedAndReadsAsAZeroImageOfTheAnnouncedSize) {
  const std::string good = compress(makePicture(40, 30, 3, 255), "a.j2k", "-n 3");
  std::string hugeHeader = good;
  // Image and tile size 60000 x 60000 in the SIZ marker: refused before any allocation.
  for (int offset : {8, 12, 24, 28}) {
    const char big[4] = {0, 0, static_cast<char>(0xEA), 0x60};
    hugeHeader.replace(offset, 4, big, 4);
  }
  std::string tinyTiles = good;
  // 200 x 200 pixels in tiles of one pixel: 40,000 tiles.
  const char sizes[4][4] = {{0, 0, 0, static_cast<char>(200)}, {0, 0, 0, static_cast<char>(200)},
                            {0, 0, 0, 1}, {0, 0, 0, 1}};
  for (int i = 0; i < 4; ++i) tinyTiles.replace(i < 2 ? 8 + 4 * i : 24 + 4 * (i - 2), 4, sizes[i], 4);
  struct Case {
    const char* name;
    std::string coded;
    const char* space;
    size_t channels;
  };
  const Case cases[] = {
      {"no signature", std::string("not JPEG 2000 at all, not even close"), nullptr, 3},
      {"no signature, grey space", std::string("not JPEG 2000 at all"), "DeviceGray", 1},
      {"no signature, CMYK space", std::string("not JPEG 2000 at all"), "DeviceCMYK", 4},
      {"truncated codestream", good.substr(0, good.size() / 3), nullptr, 3},
      {"header only", good.substr(0, 60), nullptr, 3},
      {"huge header", hugeHeader, nullptr, 3},
      {"tens of thousands of tiles", tinyTiles, nullptr, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageStream image(c.coded, 40, 30, c.space);
    std::string errors;
    const std::string got = image.readAll(&errors);
    EXPECT_EQ(got, std::string(40 * 30 * c.channels, '\0'));
    EXPECT_NE(errors.find("JPX stream"), std::string::npos) << errors;
    if (c.coded == tinyTiles) {
      EXPECT_NE(errors.find("too many tiles"), std::string::npos);
    }
  }
  // Without an announced size nothing can be drawn, and nothing is served.
  ImageStream unsized("garbage", 0, 0);
  EXPECT_EQ(unsized.readAll(), "");
}

TEST(JpxFormat, RecognisesJp2FilesAndCodestreams) {
  const std::string signature("\x00\x00\x00\x0cjP  \r\n\x87\n", 12);
  const std::string fileType("\x00\x00\x00\x14" "ftypjp2 \x00\x00\x00\x00", 16);
  const std::string motion("\x00\x00\x00\x14" "ftypmjp2\x00\x00\x00\x00", 16);
  struct Case {
    std::string data;
    int kind;
  };
  const Case cases[] = {
      {signature + fileType + std::string(4, 'x'), 2},
      {signature + fileType + std::string(3, 'x'), -1},  // 31 bytes
      {signature + motion + std::string(8, 'x'), -1},
      {std::string("\xff\x4f\xff\x51", 4), 0},
      {std::string("\xff\x4f\xff", 3), -1},
      {std::string("\xff\xd8\xff\xe0", 4), -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DetectJpxFormat(reinterpret_cast<const unsigned char*>(c.data.data()),
                              c.data.size()),
              c.kind)
        << c.data.size();
  }
}

TEST(JPXStream2Params, UnreadableHeaderAnswersEightBitRgb) {
  ImageStream image("garbage", 4, 4);
  EXPECT_EQ(image.jpx->getKind(), streamKindJPX);
  int bits = 0, mode = 0;
  image.jpx->getImageParams(&bits, &mode);
  EXPECT_EQ(bits, 8);
  EXPECT_EQ(mode, 2);
}

}  // namespace

namespace {

TEST_F(JPXStream2Test, TheAlphaStreamServesTheOpacityOrFullOpacity) {
  for (const int channels : {4, 3}) {
    SCOPED_TRACE(channels);
    const std::string coded = compress(makePicture(19, 7, channels, 255), "a.jp2", "-n 2");
    const Expected expected = expectedFrom(decompress("a.jp2"), 3);
    ImageStream image(coded, 19, 7);
    std::unique_ptr<Stream> alpha(image.jpx->makeAlphaStream());
    alpha->reset();
    std::string got;
    for (int c; (c = alpha->getChar()) != EOF;) got += static_cast<char>(c);
    EXPECT_TRUE(got == (channels == 4 ? expected.alpha : std::string(19 * 7, '\xff')));
    std::unique_ptr<Stream> copy(alpha->copy());
    copy->reset();
    EXPECT_EQ(copy->lookChar(), static_cast<unsigned char>(got[0]));
  }
}

}  // namespace
