#include "core/filter-dct.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "core/EmbedStream.h"
#include "core/filter-dct_p.h"
#include "core/tests/filter_test_support.h"

namespace {

using filtertest::decode;
using filtertest::Decoded;

std::function<Stream*(Stream*)> dct(int colorTransform = -1) {
  return [colorTransform](Stream* s) { return new DCTStream(s, colorTransform); };
}

// Our integer transform and libjpeg's differ by rounding; larger gaps mean a real fault.
constexpr int kMaxSampleDifference = 3;
constexpr double kMaxMeanDifference = 0.1;

// Smooth gradients, hard edges and a fine checker pattern, so that low and high
// frequencies and saturated colours all occur.
std::string makeImage(int width, int height, int comps) {
  std::string pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool checker = ((x / 2) + (y / 2)) % 2 == 0 && x > width / 2 && y < height / 2;
      const int values[3] = {x * 255 / width, y * 255 / height,
                             checker ? 255 : (x < width / 3 ? 30 : 200)};
      for (int c = 0; c < comps; ++c) pixels.push_back(static_cast<char>(values[c]));
    }
  }
  return pixels;
}

std::string pnm(int width, int height, int comps, const std::string& pixels) {
  return std::string(comps == 1 ? "P5\n" : "P6\n") + std::to_string(width) + " " +
         std::to_string(height) + "\n255\n" + pixels;
}

// The samples of a binary PGM or PPM.
std::string pnmSamples(const std::string& file) {
  size_t pos = 0;
  for (int fields = 0; fields < 4; ++fields) {
    while (std::isspace(static_cast<unsigned char>(file[pos]))) ++pos;
    while (!std::isspace(static_cast<unsigned char>(file[pos]))) ++pos;
  }
  return file.substr(pos + 1);
}

void expectClose(const std::string& got, const std::string& expected) {
  ASSERT_EQ(got.size(), expected.size());
  int worst = 0;
  double total = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    const int d = std::abs(static_cast<uint8_t>(got[i]) - static_cast<uint8_t>(expected[i]));
    worst = std::max(worst, d);
    total += d;
  }
  EXPECT_LE(worst, kMaxSampleDifference);
  EXPECT_LE(total / static_cast<double>(got.size()), kMaxMeanDifference);
}

TEST(DCTStream, DecodesCjpegFilesLikeDjpeg) {
  struct Case {
    const char* name;
    int comps;
    std::string options;
  };
  const Case cases[] = {
      {"baseline 2x2", 3, "-quality 75"},
      {"baseline 1x1", 3, "-quality 95 -sample 1x1"},
      {"baseline 2x1", 3, "-sample 2x1"},
      {"baseline 1x2", 3, "-sample 1x2"},
      {"baseline 4x1", 3, "-sample 4x1"},
      {"mixed factors per component", 3, "-sample 2x2,1x2,2x1"},
      {"progressive mixed factors", 3, "-progressive -sample 2x2,1x2,2x1"},
      {"optimized tables", 3, "-optimize -quality 50"},
      {"restart every row", 3, "-restart 1"},
      {"restart every 3 MCUs", 3, "-restart 3B"},
      {"progressive 2x2", 3, "-progressive"},
      {"progressive 1x1 restarts", 3, "-progressive -sample 1x1 -restart 2B"},
      {"sequential, one scan per component", 3, "-scans SCANS"},
      {"RGB with Adobe marker", 3, "-rgb"},
      {"grey", 1, "-grayscale"},
      {"grey progressive", 1, "-grayscale -progressive -quality 30"},
  };
  filtertest::TempDir dir;
  filtertest::writeFile(dir / "scans", "0;\n1;\n2;\n");
  for (const int width : {131, 16}) {
    const int height = width == 16 ? 16 : 77;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " width " + std::to_string(width));
      filtertest::writeFile(dir / "in.pnm",
                            pnm(width, height, c.comps, makeImage(width, height, c.comps)));
      std::string options = c.options;
      if (options == "-scans SCANS") options = "-scans " + (dir / "scans").string();
      filtertest::run("cjpeg " + options + " " + (dir / "in.pnm").string() + " > " +
                      (dir / "in.jpg").string());
      filtertest::run("djpeg -nosmooth -dct int -pnm " + (dir / "in.jpg").string() + " > " +
                      (dir / "out.pnm").string());
      const std::string jpeg = filtertest::readFile(dir / "in.jpg");
      const Decoded got = decode(jpeg, dct());
      EXPECT_EQ(got.errors, "");
      expectClose(got.bytes, pnmSamples(filtertest::readFile(dir / "out.pnm")));
      const Decoded bytewise = decode(jpeg, dct(), filtertest::ReadMode::Bytes);
      EXPECT_TRUE(bytewise.bytes == got.bytes);
    }
  }
}

// A decoder asked for samples reduced by factor, for a frame of width x height with comps
// components.
std::function<Stream*(Stream*)> reducedDct(int factor, int width, int height, int comps) {
  return [=](Stream* s) {
    auto* stream = new DCTStream(s, -1);
    stream->requestReduction(factor, width, height, comps);
    return stream;
  };
}

// Photo-like content: gradients, slow waves and a hard-edged box.
std::string makePhoto(int width, int height, int comps) {
  std::string pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool box = x > width / 3 && x < 2 * width / 3 && y > height / 4 && y < height / 2;
      const double wave = 50 * std::sin(x / 7.0) * std::cos(y / 11.0);
      const int values[3] = {static_cast<int>(x * 200 / width + wave / 2 + 20),
                             static_cast<int>(y * 200 / height - wave / 2 + 30),
                             box ? 240 : static_cast<int>(100 + wave)};
      for (int c = 0; c < comps; ++c)
        pixels.push_back(static_cast<char>(std::clamp(values[c], 0, 255)));
    }
  }
  return pixels;
}

// The mean of each factor x factor box of samples (boxes cut by the right and bottom
// edges over the samples they hold), rounded.
std::string areaMeans(const std::string& samples, int width, int height, int comps, int factor) {
  const int outWidth = (width + factor - 1) / factor, outHeight = (height + factor - 1) / factor;
  std::string out;
  for (int oy = 0; oy < outHeight; ++oy) {
    for (int ox = 0; ox < outWidth; ++ox) {
      for (int c = 0; c < comps; ++c) {
        int sum = 0, count = 0;
        for (int y = oy * factor; y < std::min(height, (oy + 1) * factor); ++y) {
          for (int x = ox * factor; x < std::min(width, (ox + 1) * factor); ++x, ++count)
            sum += static_cast<uint8_t>(samples[(static_cast<size_t>(y) * width + x) * comps + c]);
        }
        out.push_back(static_cast<char>((sum + count / 2) / count));
      }
    }
  }
  return out;
}

struct Differences {
  double mean = 0;
  int worst = 0;
};

Differences differences(const std::string& a, const std::string& b) {
  Differences d;
  for (size_t i = 0; i < a.size(); ++i) {
    const int diff = std::abs(static_cast<uint8_t>(a[i]) - static_cast<uint8_t>(b[i]));
    d.mean += diff;
    d.worst = std::max(d.worst, diff);
  }
  d.mean /= static_cast<double>(a.size());
  return d;
}

// A reduced decode is the full decode averaged over each box of samples, up to rounding
// (the full decode rounds and clamps each sample before the mean, the reduced one only
// the mean). djpeg's scaled decode is the independent judge of the samples where its
// components come out as ours do: it decodes a component subsampled more one way than
// the other no finer than its coarser way, ours each way as fine as the output.
TEST(DCTStream, ReducedDecodesAreAreaMeansOfTheFullDecode) {
  struct Case {
    const char* name;
    int comps;
    const char* options;
    bool squareSampling;
  };
  const Case cases[] = {
      {"baseline 2x2", 3, "-quality 85", true},
      {"baseline 1x1", 3, "-sample 1x1", true},
      {"baseline 2x1", 3, "-sample 2x1", false},
      {"baseline 4x1", 3, "-sample 4x1", false},
      {"mixed factors per component", 3, "-sample 2x2,1x2,2x1", false},
      {"restart every 3 MCUs", 3, "-restart 3B", true},
      {"progressive 2x2", 3, "-progressive", true},
      {"progressive 1x1", 3, "-progressive -sample 1x1", true},
      {"RGB with Adobe marker", 3, "-rgb", true},
      {"grey", 1, "-grayscale", true},
      {"grey progressive", 1, "-grayscale -progressive", true},
  };
  filtertest::TempDir dir;
  for (const int width : {203, 16}) {
    const int height = width == 16 ? 16 : 149;
    filtertest::writeFile(dir / "rgb.pnm", pnm(width, height, 3, makePhoto(width, height, 3)));
    filtertest::writeFile(dir / "grey.pnm", pnm(width, height, 1, makePhoto(width, height, 1)));
    for (const Case& c : cases) {
      filtertest::run(std::string("cjpeg ") + c.options + " " +
                      (dir / (c.comps == 1 ? "grey.pnm" : "rgb.pnm")).string() + " > " +
                      (dir / "in.jpg").string());
      const std::string jpeg = filtertest::readFile(dir / "in.jpg");
      const std::string full = decode(jpeg, dct()).bytes;
      ASSERT_EQ(full.size(), static_cast<size_t>(width) * height * c.comps);
      for (const int factor : {2, 4, 8}) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(width) + " wide, factor " +
                     std::to_string(factor));
        const Decoded got = decode(jpeg, reducedDct(factor, width, height, c.comps));
        EXPECT_EQ(got.errors, "");
        const std::string means = areaMeans(full, width, height, c.comps, factor);
        ASSERT_EQ(got.bytes.size(), means.size());
        const Differences fromMeans = differences(got.bytes, means);
        EXPECT_LE(fromMeans.mean, 1.0);
        EXPECT_LE(fromMeans.worst, 8);
        if (c.squareSampling) {
          filtertest::run("djpeg -nosmooth -dct int -scale 1/" + std::to_string(factor) + " -pnm " +
                          (dir / "in.jpg").string() + " > " + (dir / "out.pnm").string());
          const std::string judged = pnmSamples(filtertest::readFile(dir / "out.pnm"));
          ASSERT_EQ(got.bytes.size(), judged.size());
          const Differences fromDjpeg = differences(got.bytes, judged);
          EXPECT_LE(fromDjpeg.mean, 0.1);
          EXPECT_LE(fromDjpeg.worst, 3);
        }
        EXPECT_TRUE(
            decode(jpeg, reducedDct(factor, width, height, c.comps), filtertest::ReadMode::Bytes)
                .bytes == got.bytes);
      }
    }
  }
}

// Photo-like content with noise over it: long codes, large coefficients and many
// refinements.
std::string makeNoisyPhoto(int width, int height, int comps) {
  std::string pixels = makePhoto(width, height, comps);
  std::mt19937 random(97);
  std::uniform_int_distribution<int> noise(-40, 40);
  for (char& p : pixels)
    p = static_cast<char>(std::clamp(static_cast<uint8_t>(p) + noise(random), 0, 255));
  return pixels;
}

// Scan scripts for cjpeg -scans, colour and grey: libjpeg's own is -progressive.
struct ScanScript {
  const char* name;
  const char* colour;
  const char* grey;
};
const ScanScript kScanScripts[] = {
    {"spectral selection alone",
     "0,1,2: 0-0, 0, 0;\n0: 1-5, 0, 0;\n0: 6-63, 0, 0;\n1: 1-63, 0, 0;\n2: 1-63, 0, 0;\n",
     "0: 0-0, 0, 0;\n0: 1-5, 0, 0;\n0: 6-63, 0, 0;\n"},
    {"deep approximation, narrow and partial bands",
     "0,1,2: 0-0, 0, 3;\n0: 1-2, 0, 4;\n0: 3-63, 0, 4;\n1: 1-63, 0, 2;\n2: 1-63, 0, 1;\n"
     "0,1,2: 0-0, 3, 2;\n0,1,2: 0-0, 2, 1;\n0: 1-1, 4, 3;\n0: 2-63, 4, 3;\n0: 1-9, 3, 2;\n"
     "0: 10-63, 3, 2;\n0: 1-63, 2, 1;\n1: 1-20, 2, 1;\n1: 21-63, 2, 1;\n0: 1-63, 1, 0;\n"
     "1: 1-63, 1, 0;\n2: 1-63, 1, 0;\n0,1,2: 0-0, 1, 0;\n",
     "0: 0-0, 0, 3;\n0: 1-2, 0, 4;\n0: 3-63, 0, 4;\n0: 0-0, 3, 2;\n0: 0-0, 2, 1;\n"
     "0: 1-1, 4, 3;\n0: 2-63, 4, 3;\n0: 1-9, 3, 2;\n0: 10-63, 3, 2;\n0: 1-63, 2, 1;\n"
     "0: 1-63, 1, 0;\n0: 0-0, 1, 0;\n"},
    {"DC one component a scan, refinements ending early",
     "0: 0-0, 0, 1;\n1: 0-0, 0, 1;\n2: 0-0, 0, 1;\n0: 1-63, 0, 2;\n1: 1-63, 0, 1;\n"
     "2: 1-63, 0, 1;\n0: 1-30, 2, 1;\n0: 31-63, 2, 1;\n0: 1-6, 1, 0;\n0: 7-63, 1, 0;\n"
     "1: 1-63, 1, 0;\n2: 1-63, 1, 0;\n0: 0-0, 1, 0;\n1: 0-0, 1, 0;\n2: 0-0, 1, 0;\n",
     "0: 0-0, 0, 1;\n0: 1-63, 0, 2;\n0: 1-30, 2, 1;\n0: 31-63, 2, 1;\n0: 1-6, 1, 0;\n"
     "0: 7-63, 1, 0;\n0: 0-0, 1, 0;\n"},
};

// A decoder that notes, when it goes, whether it decoded in bands.
struct WatchedDct : DCTStream {
  WatchedDct(Stream* wrapped, bool* inBands) : DCTStream(wrapped, -1), inBands(inBands) {}
  ~WatchedDct() override { *inBands = decodedInBands(); }
  bool* inBands;
};

// A progressive file holds the same coefficients as the sequential file cjpeg makes with
// the same options, whatever its scan script: its decode must equal that file's to the
// byte, and djpeg judges the sequential decode. Without restart intervals the frame
// decodes in bands (anything the bands cannot take goes scan by scan, and would hide a
// fault of theirs).
TEST(DCTStream, ProgressiveScriptsDecodeExactlyAsTheSequentialFile) {
  struct Variant {
    const char* name;
    int comps;
    const char* options;
  };
  const Variant variants[] = {
      {"4:2:0 quality 90", 3, "-quality 90"},
      {"4:4:4 quality 100", 3, "-quality 100 -sample 1x1"},
      {"4:2:2 quality 30", 3, "-quality 30 -sample 2x1"},
      {"mixed factors, restart every row", 3, "-quality 75 -sample 2x2,1x2,2x1 -restart 1"},
      {"4:2:0 restart every 3 MCUs", 3, "-quality 85 -restart 3B"},
      {"grey quality 95", 1, "-grayscale -quality 95"},
      {"grey quality 10, restart every 2 MCUs", 1, "-grayscale -quality 10 -restart 2B"},
  };
  filtertest::TempDir dir;
  const int width = 203, height = 149;
  filtertest::writeFile(dir / "rgb.pnm", pnm(width, height, 3, makeNoisyPhoto(width, height, 3)));
  filtertest::writeFile(dir / "grey.pnm", pnm(width, height, 1, makeNoisyPhoto(width, height, 1)));
  for (const Variant& v : variants) {
    const std::string input = (dir / (v.comps == 1 ? "grey.pnm" : "rgb.pnm")).string();
    const std::string jpeg = (dir / "in.jpg").string();
    filtertest::run(std::string("cjpeg ") + v.options + " " + input + " > " + jpeg);
    filtertest::run("djpeg -nosmooth -dct int -pnm " + jpeg + " > " + (dir / "out.pnm").string());
    const std::string sequential = decode(filtertest::readFile(dir / "in.jpg"), dct()).bytes;
    {
      SCOPED_TRACE(std::string(v.name) + ", sequential");
      expectClose(sequential, pnmSamples(filtertest::readFile(dir / "out.pnm")));
    }
    std::vector<std::pair<std::string, std::string>> scripts = {{"libjpeg's", "-progressive"}};
    for (const ScanScript& script : kScanScripts) {
      const std::string file = (dir / (std::string(script.name) + ".scans")).string();
      filtertest::writeFile(file, v.comps == 1 ? script.grey : script.colour);
      scripts.emplace_back(script.name, "-scans '" + file + "'");
    }
    for (const auto& [name, option] : scripts) {
      SCOPED_TRACE(std::string(v.name) + ", " + name);
      filtertest::run(std::string("cjpeg ") + v.options + " " + option + " " + input + " > " +
                      jpeg);
      const std::string progressive = filtertest::readFile(dir / "in.jpg");
      bool inBands = false;
      const Decoded got =
          decode(progressive, [&inBands](Stream* s) { return new WatchedDct(s, &inBands); });
      EXPECT_EQ(got.errors, "");
      EXPECT_TRUE(got.bytes == sequential);
      EXPECT_EQ(inBands, std::string(v.options).find("-restart") == std::string::npos);
      EXPECT_TRUE(decode(progressive, dct(), filtertest::ReadMode::Bytes).bytes == sequential);
    }
  }
}

// The banded decode reads the data whole, but no more than about twice the frame's samples
// (a megabyte at least): behind that the frame goes scan by scan, as it decodes alike.
TEST(DCTStream, BandedDecodeReadsABoundedAmountAhead) {
  filtertest::TempDir dir;
  filtertest::writeFile(dir / "in.pnm", pnm(64, 48, 3, makeNoisyPhoto(64, 48, 3)));
  filtertest::run("cjpeg -progressive " + (dir / "in.pnm").string() + " > " +
                  (dir / "in.jpg").string());
  const std::string jpeg = filtertest::readFile(dir / "in.jpg");
  const std::string expected = decode(jpeg, dct()).bytes;
  for (const size_t trailing : {size_t{1000}, size_t{3} << 20}) {
    SCOPED_TRACE(std::to_string(trailing) + " bytes after the end of the image");
    bool inBands = false;
    const Decoded got = decode(jpeg + std::string(trailing, '\0'),
                               [&inBands](Stream* s) { return new WatchedDct(s, &inBands); });
    EXPECT_EQ(got.errors, "");
    EXPECT_TRUE(got.bytes == expected);
    EXPECT_EQ(inBands, trailing < (size_t{1} << 20));
  }
}

// Writes a JPEG of one 8x8 block per component, each flat (DC only) at the given sample
// value, with quantiser 1 and small hand-made Huffman tables.
struct FlatJpeg {
  std::vector<int> ids;
  std::vector<int> samples;
  int sampling = 0x11;
  bool jfif = false;
  int adobeFlag = -1;   // -1: no Adobe marker
  int dcOverride = -1;  // DC coefficient of the first block instead of the sample

  std::string bytes() const {
    std::string out("\xff\xd8", 2);
    auto segment = [&out](int marker, const std::string& body) {
      const size_t length = body.size() + 2;
      out += static_cast<char>(0xff);
      out += static_cast<char>(marker);
      out += static_cast<char>(length >> 8);
      out += static_cast<char>(length & 0xff);
      out += body;
    };
    if (jfif) segment(0xe0, std::string("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14));
    if (adobeFlag >= 0) {
      segment(0xee, std::string("Adobe\0\x64\0\0\0\0", 11) + static_cast<char>(adobeFlag));
    }
    segment(0xdb, std::string(1, '\0') + std::string(64, '\x01'));
    std::string frame("\x08\0\x08\0\x08", 5);
    frame += static_cast<char>(ids.size());
    for (int id : ids) frame += {static_cast<char>(id), static_cast<char>(sampling), '\0'};
    segment(0xc0, frame);
    // DC: sizes 0..11 as 4-bit codes 0000..1011. AC: only EOB, code "0".
    segment(0xc4, std::string("\0\0\0\0\x0c", 5) + std::string(12, '\0') +
                      std::string("\0\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b", 12));
    segment(0xc4, std::string("\x10\x01", 2) + std::string(15, '\0') + std::string(1, '\0'));
    std::string scan(1, static_cast<char>(ids.size()));
    for (int id : ids) scan += {static_cast<char>(id), '\0'};
    scan += std::string("\0\x3f\0", 3);
    segment(0xda, scan);

    // One block per component, so each DC difference is the DC value itself.
    std::string bits;
    for (size_t i = 0; i < samples.size(); ++i) {
      const int diff = i == 0 && dcOverride >= 0 ? dcOverride : 8 * (samples[i] - 128);
      int size = 0;
      while ((std::abs(diff) >> size) != 0) ++size;
      for (int b = 3; b >= 0; --b) bits += (size >> b & 1) ? '1' : '0';
      const int amplitude = diff >= 0 ? diff : diff + (1 << size) - 1;
      for (int b = size - 1; b >= 0; --b) bits += (amplitude >> b & 1) ? '1' : '0';
      bits += '0';
    }
    while (bits.size() % 8) bits += '1';
    for (size_t i = 0; i < bits.size(); i += 8) {
      const int byte = std::stoi(bits.substr(i, 8), nullptr, 2);
      out += static_cast<char>(byte);
      if (byte == 0xff) out += '\0';
    }
    out += "\xff\xd9";
    return out;
  }
};

// The JFIF conversion in floating point, as an independent reference.
std::vector<int> ycbcrToRgb(int y, int cb, int cr) {
  auto clamp = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0))); };
  return {clamp(y + 1.402 * (cr - 128)), clamp(y - 0.344136 * (cb - 128) - 0.714136 * (cr - 128)),
          clamp(y + 1.772 * (cb - 128))};
}

TEST(DCTStream, ChoosesTheColourTransformFromMarkersAndIds) {
  const std::vector<int> ycc = {90, 100, 200};
  const std::vector<int> rgb = ycbcrToRgb(90, 100, 200);
  const std::vector<int> inverted = {255 - rgb[0], 255 - rgb[1], 255 - rgb[2]};
  struct Case {
    const char* name;
    FlatJpeg jpeg;
    int colorTransform;
    std::vector<int> pixel;
  };
  const Case cases[] = {
      {"ids R G B, no marker", {{'R', 'G', 'B'}, ycc}, -1, ycc},
      {"ids 1 2 3, no marker", {{1, 2, 3}, ycc}, -1, rgb},
      {"ids R G B with JFIF", {{'R', 'G', 'B'}, ycc, 0x11, true}, -1, rgb},
      {"parameter 0", {{1, 2, 3}, ycc}, 0, ycc},
      {"Adobe flag 0 beats parameter 1", {{1, 2, 3}, ycc, 0x11, false, 0}, 1, ycc},
      {"Adobe flag 1", {{'R', 'G', 'B'}, ycc, 0x11, false, 1}, -1, rgb},
      {"Adobe flag 255 decides from ids", {{1, 2, 3}, ycc, 0x11, false, 255}, -1, rgb},
      {"CMYK, Adobe flag 0",
       {{1, 2, 3, 4}, {90, 100, 200, 40}, 0x11, false, 0},
       -1,
       {90, 100, 200, 40}},
      {"CMYK, Adobe flag 2",
       {{1, 2, 3, 4}, {90, 100, 200, 40}, 0x11, false, 2},
       -1,
       {inverted[0], inverted[1], inverted[2], 40}},
      {"grey with 2x2 sampling", {{1}, {77}, 0x22}, -1, {77}},
      {"DC 8 with quantiser 1", {{1}, {0}, 0x11, false, -1, 8}, -1, {129}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded got = decode(c.jpeg.bytes(), dct(c.colorTransform));
    EXPECT_EQ(got.errors, "");
    ASSERT_EQ(got.bytes.size(), 64 * c.pixel.size());
    for (size_t i = 0; i < got.bytes.size(); ++i) {
      ASSERT_NEAR(static_cast<uint8_t>(got.bytes[i]), c.pixel[i % c.pixel.size()], 1) << i;
    }
  }
}

// JFIF's conversion in 16-bit fixed point, the decoder's definition of its colours.
std::vector<int> fixedPointRgb(int y, int cb, int cr) {
  const int base = y * 65536 + 32768;
  auto clamp = [](int v) { return std::clamp(v, 0, 255); };
  return {clamp((base + 91881 * (cr - 128)) >> 16),
          clamp((base - 22553 * (cb - 128) - 46802 * (cr - 128)) >> 16),
          clamp((base + 116130 * (cb - 128)) >> 16)};
}

// Sixteen or eight pixels at a time where the machine allows and one at a time at the row's end:
// every pixel of every width must come out as the fixed-point definition says, compared
// with the same file decoded without the colour transform.
TEST(DCTStream, ColourConversionFollowsTheFixedPointDefinitionAtEveryWidth) {
  filtertest::TempDir dir;
  for (const int width : {131, 48, 40, 33, 17, 16, 9, 8, 7, 1}) {
    for (const char* sampling : {"1x1", "2x2"}) {
      SCOPED_TRACE(std::to_string(width) + " " + sampling);
      filtertest::writeFile(dir / "in.pnm", pnm(width, 19, 3, makeImage(width, 19, 3)));
      filtertest::run(std::string("cjpeg -quality 100 -sample ") + sampling + " " +
                      (dir / "in.pnm").string() + " > " + (dir / "in.jpg").string());
      const std::string jpeg = filtertest::readFile(dir / "in.jpg");
      const std::string rgb = decode(jpeg, dct(1)).bytes, ycc = decode(jpeg, dct(0)).bytes;
      ASSERT_EQ(rgb.size(), ycc.size());
      ASSERT_EQ(rgb.size(), static_cast<size_t>(width) * 19 * 3);
      for (size_t i = 0; i < ycc.size(); i += 3) {
        const std::vector<int> expected =
            fixedPointRgb(static_cast<uint8_t>(ycc[i]), static_cast<uint8_t>(ycc[i + 1]),
                          static_cast<uint8_t>(ycc[i + 2]));
        for (int k = 0; k < 3; ++k) ASSERT_EQ(static_cast<uint8_t>(rgb[i + k]), expected[k]) << i;
      }
    }
  }
  // YCCK: the inverted colours beside an untouched K, over the extremes of each input.
  for (const int y : {0, 1, 127, 128, 254, 255}) {
    for (const int cb : {0, 64, 128, 200, 255}) {
      for (const int cr : {0, 90, 128, 255}) {
        // The same samples with Adobe's flag 0 come out unconverted.
        const FlatJpeg ycck{{1, 2, 3, 4}, {y, cb, cr, 33}, 0x11, false, 2};
        const FlatJpeg untouched{{1, 2, 3, 4}, {y, cb, cr, 33}, 0x11, false, 0};
        const std::string got = decode(ycck.bytes(), dct()).bytes;
        const std::string raw = decode(untouched.bytes(), dct()).bytes;
        ASSERT_EQ(got.size(), 256u);
        for (size_t i = 0; i < got.size(); i += 4) {
          const std::vector<int> expected =
              fixedPointRgb(static_cast<uint8_t>(raw[i]), static_cast<uint8_t>(raw[i + 1]),
                            static_cast<uint8_t>(raw[i + 2]));
          for (int k = 0; k < 3; ++k)
            ASSERT_EQ(static_cast<uint8_t>(got[i + k]), 255 - expected[k]);
          ASSERT_EQ(got[i + 3], raw[i + 3]);
        }
      }
    }
  }
}

// The vector transforms (the one in use, eight lanes where the processor has AVX2, and the
// four-lane one) stand in for the plain one only if every block gives the same samples: sparse and
// dense blocks, coefficients and quantisers at and past every clamp. The same blocks check the
// dequantising of the reduced transforms.
TEST(DCTTransform, VectorAndPlainFormsGiveTheSameSamples) {
  std::mt19937 random(21);
  const int32_t extremes[] = {0,      1,     -1,      2047,       -2048,      8192,           -8192,
                              8193,   -8193, 8194,    -8194,      32767,      -32768,         40000,
                              -40000, 65535, 1 << 20, -(1 << 20), 2147483647, -2147483647 - 1};
  const uint16_t quantisers[] = {0, 1, 2, 16, 255, 8191, 8192, 8193, 8194, 32767, 32768, 65535};
  for (int block = 0; block < 20000; ++block) {
    int32_t coeffs[64] = {};
    uint16_t quant[64];
    const int kind = block % 4;
    for (int i = 0; i < 64; ++i) {
      quant[i] = kind == 3 ? quantisers[random() % 12] : static_cast<uint16_t>(1 + random() % 100);
      const bool set = kind == 0 ? random() % 8 == 0 : true;
      if (!set) continue;
      if (kind == 2 || kind == 3) {
        coeffs[i] = extremes[random() % 20];
      } else {
        coeffs[i] = static_cast<int32_t>(random() % 401) - 200;
      }
    }
    if (block % 50 == 0) std::fill(coeffs + 1, coeffs + 64, 0);  // DC only
    uint8_t vector[8 * 11], narrow[8 * 11], plain[8 * 11];
    std::memset(vector, 0xaa, sizeof vector);
    std::memset(narrow, 0xaa, sizeof narrow);
    std::memset(plain, 0xaa, sizeof plain);
    dctInverseTransform(coeffs, quant, vector, 11);
    dctInverseTransformNarrow(coeffs, quant, narrow, 11);
    dctInverseTransformPlain(coeffs, quant, plain, 11);
    ASSERT_EQ(0, std::memcmp(vector, plain, sizeof plain)) << "block " << block;
    ASSERT_EQ(0, std::memcmp(narrow, plain, sizeof plain)) << "block " << block;
    // The reduced transforms' dequantising: each value clamped, then its product.
    int32_t dequantised[64];
    const unsigned rows = dctDequantise(coeffs, quant, dequantised);
    for (int i = 0; i < 64; ++i) {
      const int64_t c = std::clamp<int64_t>(coeffs[i], -8193, 8193);
      const int64_t expected = std::clamp<int64_t>(c * quant[i], -8192, 8192);
      const int32_t* row = coeffs + i / 8 * 8;
      ASSERT_EQ((rows >> (i / 8)) & 1,
                std::any_of(row, row + 8, [](int32_t v) { return v != 0; }) ? 1u : 0u);
      if (rows & (1u << (i / 8))) {
        ASSERT_EQ(dequantised[i], expected) << "block " << block << " at " << i;
      }
    }
  }
}

// Replaces the first occurrence of from, which must be there.
std::string patched(std::string bytes, const std::string& from, const std::string& to) {
  const size_t pos = bytes.find(from);
  EXPECT_NE(pos, std::string::npos);
  if (pos != std::string::npos) bytes.replace(pos, from.size(), to);
  return bytes;
}

TEST(DCTStream, ReportsDamagedFiles) {
  filtertest::TempDir dir;
  const int width = 64, height = 48;
  filtertest::writeFile(dir / "in.ppm", pnm(width, height, 3, makeImage(width, height, 3)));
  const std::string ppm = (dir / "in.ppm").string();
  filtertest::run("cjpeg -sample 1x1 -restart 1B " + ppm + " > " + (dir / "r.jpg").string());
  filtertest::run("cjpeg -progressive " + ppm + " > " + (dir / "p.jpg").string());
  const std::string restarts = filtertest::readFile(dir / "r.jpg");
  const std::string progressive = filtertest::readFile(dir / "p.jpg");
  const std::string grey = FlatJpeg{{1}, {200}}.bytes();
  const std::string soi("\xff\xd8", 2);
  const std::string sof("\xff\xc0\x00\x0b\x08\x00\x08\x00\x08", 9);

  // Data after the DC scans of the progressive file: the first scan with Ss > 0.
  size_t acScan = 0;
  for (size_t pos = progressive.find("\xff\xda"); pos != std::string::npos;
       pos = progressive.find("\xff\xda", pos + 2)) {
    const int comps = static_cast<uint8_t>(progressive[pos + 4]);
    if (progressive[pos + 5 + 2 * comps] != 0) {
      acScan = pos;
      break;
    }
  }
  ASSERT_GT(acScan, 0u);

  const size_t scanStart = restarts.find("\xff\xda");
  struct Case {
    const char* name;
    std::string input;
    size_t minOutput;
    size_t maxOutput;
    std::string errors;
  };
  const size_t full = static_cast<size_t>(width) * height * 3;
  const Case cases[] = {
      {"comment and APP1 segments are skipped",
       soi + std::string("\xff\xfe\x00\x04hi\xff\xe1\x00\x02", 10) + grey.substr(2), 64, 64, ""},
      {"DAC marker", soi + std::string("\xff\xcc\x00\x02", 4) + grey.substr(2), 0, 0,
       "Unknown DCT marker <cc>"},
      {"12-bit precision",
       patched(grey, sof, std::string("\xff\xc0\x00\x0b\x0c\x00\x08\x00\x08", 9)), 0, 0,
       "Bad DCT precision 12"},
      {"width 0", patched(grey, sof, std::string("\xff\xc0\x00\x0b\x08\x00\x08\x00\x00", 9)), 0, 0,
       "Invalid image size in DCT stream"},
      {"header cut short", grey.substr(0, 30), 0, 0, "Bad DCT header"},
      {"second restart marker wrong", patched(restarts, "\xff\xd1", "\xff\xd2"), 0, full / 2,
       "Bad DCT data: incorrect restart marker"},
      {"progressive cut after DC scans", progressive.substr(0, acScan), full, full,
       "Bad DCT header"},
      {"scan data cut short", restarts.substr(0, scanStart + (restarts.size() - scanStart) / 2), 1,
       full - 1, "Bad DCT data: incorrect restart marker"},
      {"DC table defined as 1, scan naming 0",
       patched(grey, std::string("\xff\xc4\x00\x1f\x00", 5),
               std::string("\xff\xc4\x00\x1f\x01", 5)),
       0, 0, "Bad Huffman code in DCT stream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded got = decode(c.input, dct());
    EXPECT_GE(got.bytes.size(), c.minOutput);
    EXPECT_LE(got.bytes.size(), c.maxOutput);
    if (c.errors.empty()) {
      EXPECT_EQ(got.errors, "");
    } else {
      EXPECT_THAT(got.errors, testing::HasSubstr("Syntax Error"));
      EXPECT_THAT(got.errors, testing::HasSubstr(c.errors));
    }
    // Reduced (asked for the colour frame and for the grey one, whichever the case holds),
    // the same damage gives the same reports and no more than its share of bytes.
    for (const int factor : {2, 4, 8}) {
      const Decoded reduced = decode(c.input, reducedDct(factor, width, height, 3));
      const Decoded reducedGrey = decode(c.input, reducedDct(factor, 8, 8, 1));
      EXPECT_LE(std::max(reduced.bytes.size(), reducedGrey.bytes.size()), c.maxOutput);
      EXPECT_LE(std::min(reduced.bytes.size(), reducedGrey.bytes.size()), c.maxOutput / factor);
      EXPECT_EQ(reduced.errors, got.errors);
      EXPECT_EQ(reducedGrey.errors, got.errors);
    }
  }
}

// Decodes through an inline image's stream, which hands the decoder one byte at a time, so
// that every refill of its bit reservoir goes byte by byte.
Decoded decodeByteByByte(const std::string& input) {
  PdfObject none;
  none.initNull();
  MemStream source(input.data(), 0, static_cast<unsigned>(input.size()), &none);
  source.reset();
  PdfObject dict;
  dict.initNull();
  DCTStream image(new EmbedStream(&source, &dict, false, 0), -1);
  Decoded result;
  testing::internal::CaptureStderr();
  image.reset();
  char buffer[4093];
  int n;
  while ((n = image.readBlock(buffer, sizeof buffer)) > 0) result.bytes.append(buffer, n);
  image.close();
  result.errors = testing::internal::GetCapturedStderr();
  return result;
}

// The reports with their positions taken out: a decoder reading ahead stands further on.
std::string withoutPositions(const std::string& errors) {
  return std::regex_replace(errors, std::regex(" \\([0-9]+\\)"), "");
}

// Entropy-coded data are read eight bytes at a time where no 0xFF is near and byte by byte
// elsewhere; damage anywhere in them (stuffed and stray 0xFF bytes, markers, flipped bits,
// long codes, runs past the block's end, a scan that fails before the next) must decode the
// same either way.
TEST(DCTStream, DamagedDataDecodeAlikeReadAheadAndByteByByte) {
  filtertest::TempDir dir;
  const int width = 96, height = 64;
  filtertest::writeFile(dir / "in.ppm", pnm(width, height, 3, makePhoto(width, height, 3)));
  const std::string ppm = (dir / "in.ppm").string();
  filtertest::run("cjpeg -quality 98 -sample 1x1 " + ppm + " > " + (dir / "a.jpg").string());
  filtertest::run("cjpeg -restart 2B " + ppm + " > " + (dir / "b.jpg").string());
  filtertest::run("cjpeg -progressive " + ppm + " > " + (dir / "c.jpg").string());
  struct Damage {
    const char* name;
    std::function<void(std::string&, size_t)> apply;  // at a position inside the scan data
  };
  const Damage damages[] = {
      {"none", [](std::string&, size_t) {}},
      {"flipped bit", [](std::string& j, size_t at) { j[at] = static_cast<char>(j[at] ^ 0x10); }},
      {"stray 0xFF", [](std::string& j, size_t at) { j[at] = '\xff'; }},
      {"fill bytes before 00",
       [](std::string& j, size_t at) { j.insert(at, "\xff\xff\xff\x00", 4); }},
      {"end of image inside", [](std::string& j, size_t at) { j.insert(at, "\xff\xd9", 2); }},
      {"restart marker out of turn",
       [](std::string& j, size_t at) { j.insert(at, "\xff\xd5", 2); }},
      {"ones", [](std::string& j, size_t at) { j.replace(at, 6, "\xfe\xfe\xfe\xfe\xfe\xfe", 6); }},
      {"cut short", [](std::string& j, size_t at) { j.resize(at); }},
  };
  for (const char* file : {"a.jpg", "b.jpg", "c.jpg"}) {
    const std::string jpeg = filtertest::readFile(dir / file);
    const size_t scan = jpeg.find("\xff\xda");
    ASSERT_NE(scan, std::string::npos);
    for (const Damage& damage : damages) {
      for (const size_t at : {scan + 20, (scan + jpeg.size()) / 2, jpeg.size() - 40}) {
        SCOPED_TRACE(std::string(file) + " " + damage.name + " at " + std::to_string(at));
        std::string input = jpeg;
        damage.apply(input, at);
        const Decoded readAhead = decode(input, dct());
        const Decoded byteByByte = decodeByteByByte(input);
        EXPECT_TRUE(readAhead.bytes == byteByByte.bytes);
        EXPECT_EQ(withoutPositions(readAhead.errors), withoutPositions(byteByByte.errors));
      }
    }
  }
}

TEST(DCTStream, LeavesContentAfterAnInlineImageUnread) {
  const std::string jpeg = FlatJpeg{{1, 2, 3}, {90, 100, 200}}.bytes();
  const std::string content = jpeg + "\nEI Q";
  PdfObject none;
  none.initNull();
  MemStream source(content.data(), 0, static_cast<unsigned>(content.size()), &none);
  source.reset();
  PdfObject dict;
  dict.initNull();
  DCTStream image(new EmbedStream(&source, &dict, false, 0), -1);
  image.reset();
  char pixels[256];
  EXPECT_EQ(image.readBlock(pixels, sizeof pixels), 192);
  EXPECT_LE(source.getPos(), static_cast<int>(jpeg.size()));
}

TEST(DCTStream, RefusesFramesLargerThanTheirDataBeforeAllocating) {
  // Progressive frames decode whole, so their size decides the memory taken at once.
  const std::string sof = std::string("\xff\xc0\x00\x0b\x08\x00\x08\x00\x08", 9);
  const std::string grey = FlatJpeg{{1}, {200}}.bytes();
  struct Case {
    const char* name;
    std::string size;  // height and width, big-endian
  };
  const Case cases[] = {
      {"65535 x 65535, beyond any buffer", std::string("\xff\xff\xff\xff", 4)},
      {"8192 x 8192 from a few bytes", std::string("\x20\x00\x20\x00", 4)},
      // Frames this size from a few hundred bytes took seconds to decode.
      {"4096 x 4096 from a few bytes", std::string("\x10\x00\x10\x00", 4)},
      {"1024 x 2048 from a few bytes", std::string("\x04\x00\x08\x00", 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string jpeg = patched(grey, sof, std::string("\xff\xc2\x00\x0b\x08", 5) + c.size);
    const Decoded got = decode(jpeg, dct());
    EXPECT_EQ(got.bytes, "");
    EXPECT_THAT(got.errors, testing::HasSubstr("Invalid image size in DCT stream"));
  }
}

TEST(DCTStream, SmallFramesDecodeWhateverDataFollow) {
  const std::string sof = std::string("\xff\xc0\x00\x0b\x08\x00\x08\x00\x08", 9);
  const std::string grey = FlatJpeg{{1}, {200}}.bytes();
  const std::string jpeg =
      patched(grey, sof, std::string("\xff\xc2\x00\x0b\x08\x04\x00\x04\x00", 9));
  const Decoded got = decode(jpeg, dct());
  EXPECT_EQ(got.bytes.size(), size_t{1024} * 1024);
}

// A progressive grey frame of size x size: its DC scan (every block a zero difference)
// and then acScans scans of the AC band, each one end-of-band run over every block.
std::string manyScanJpeg(int size, int acScans) {
  std::string out("\xff\xd8", 2);
  auto segment = [&out](int marker, const std::string& body) {
    const size_t length = body.size() + 2;
    out += {static_cast<char>(0xff), static_cast<char>(marker), static_cast<char>(length >> 8),
            static_cast<char>(length & 0xff)};
    out += body;
  };
  segment(0xdb, std::string(1, '\0') + std::string(64, '\x01'));
  std::string frame("\x08", 1);
  frame += {static_cast<char>(size >> 8),
            static_cast<char>(size & 0xff),
            static_cast<char>(size >> 8),
            static_cast<char>(size & 0xff),
            '\x01',
            '\x01',
            '\x11',
            '\0'};
  segment(0xc2, frame);
  // DC: one 1-bit code for size 0. AC: one 1-bit code for an end-of-band run of 2^14 and more.
  segment(0xc4, std::string("\x00\x01", 2) + std::string(15, '\0') + std::string(1, '\0'));
  segment(0xc4, std::string("\x10\x01", 2) + std::string(15, '\0') + "\xe0");
  const int blocks = (size / 8) * (size / 8);
  segment(0xda, std::string("\x01\x01\x00\x00\x00\x00", 6));
  out += std::string(static_cast<size_t>(blocks) / 8, '\0');
  for (int i = 0; i < acScans; ++i) {
    segment(0xda, std::string("\x01\x01\x00\x01\x3f\x00", 6));
    out += "\x7f\xfe";  // the code 0, then 14 bits of run length: 16383 + 16383 blocks
  }
  out += "\xff\xd9";
  return out;
}

TEST(DCTStream, ScansVisitEachBlockABoundedNumberOfTimes) {
  // Each tiny scan walked the whole frame again: a few bytes per scan bought a pass
  // over every block.
  const Decoded few = decode(manyScanJpeg(256, 10), dct());
  EXPECT_EQ(few.errors, "");
  EXPECT_EQ(few.bytes, std::string(256 * 256, '\x80'));
  const Decoded many = decode(manyScanJpeg(256, 200), dct());
  EXPECT_THAT(many.errors, testing::HasSubstr("Too many scans in DCT stream"));
  EXPECT_EQ(many.bytes, std::string(256 * 256, '\x80')) << "what was decoded is kept";
}

// The reduction applies only to the frame it was asked for, at the next reset alone.
TEST(DCTStream, ReductionAppliesOnlyToTheFrameItWasAskedFor) {
  const std::string jpeg = FlatJpeg{{1, 2, 3}, {90, 100, 200}}.bytes();
  const struct {
    const char* name;
    int factor, width, height, comps;
    size_t bytes;
    int reduction;
  } cases[] = {
      {"matching frame, by 2", 2, 8, 8, 3, 4 * 4 * 3, 2},
      {"matching frame, by 8", 8, 8, 8, 3, 3, 8},
      {"another width", 2, 16, 8, 3, 64 * 3, 1},
      {"another height", 2, 8, 9, 3, 64 * 3, 1},
      {"other components", 2, 8, 8, 1, 64 * 3, 1},
      {"factor 3", 3, 8, 8, 3, 64 * 3, 1},
      {"factor 1", 1, 8, 8, 3, 64 * 3, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PdfObject dict;
    dict.initNull();
    DCTStream stream(new MemStream(jpeg.data(), 0, static_cast<unsigned>(jpeg.size()), &dict), -1);
    stream.requestReduction(c.factor, c.width, c.height, c.comps);
    char pixels[256];
    stream.reset();
    EXPECT_EQ(stream.reduction(), c.reduction);
    EXPECT_EQ(static_cast<size_t>(stream.readBlock(pixels, sizeof pixels)), c.bytes);
    stream.reset();
    EXPECT_EQ(stream.reduction(), 1);
    EXPECT_EQ(stream.readBlock(pixels, sizeof pixels), 64 * 3);
  }
}

}  // namespace

// ImageMagick writes CMYK as YCCK (Adobe flag 2), at full resolution or with the sampling
// asked for; djpeg turns each pixel's inverted CMYK into RGB as c * k / 255 and so on,
// which the same product of our four samples must match.
TEST(DCTStream, DecodesImageMagickCmykLikeDjpeg) {
  filtertest::TempDir dir;
  const std::vector<std::pair<int, std::string>> cases = {
      {131, "1x1,1x1,1x1,1x1"}, {16, "1x1,1x1,1x1,1x1"}, {131, "2x2,1x1,1x1,2x2"}};
  for (const auto& [width, sampling] : cases) {
    SCOPED_TRACE(std::to_string(width) + " sampled " + sampling);
    const int height = width == 16 ? 16 : 77;
    filtertest::writeFile(dir / "in.ppm", pnm(width, height, 3, makeImage(width, height, 3)));
    filtertest::run("convert " + (dir / "in.ppm").string() + " -colorspace CMYK -sampling-factor " +
                    sampling + " -quality 90 " + (dir / "in.jpg").string());
    filtertest::run("djpeg -nosmooth -dct int -pnm " + (dir / "in.jpg").string() + " > " +
                    (dir / "out.ppm").string());
    const Decoded got = decode(filtertest::readFile(dir / "in.jpg"), dct());
    EXPECT_EQ(got.errors, "");
    const std::string expected = pnmSamples(filtertest::readFile(dir / "out.ppm"));
    ASSERT_EQ(got.bytes.size(), static_cast<size_t>(width) * height * 4);
    std::string rgb;
    for (size_t i = 0; i < got.bytes.size(); i += 4) {
      const int k = static_cast<uint8_t>(got.bytes[i + 3]);
      for (int c = 0; c < 3; ++c)
        rgb.push_back(static_cast<char>((static_cast<uint8_t>(got.bytes[i + c]) * k + 127) / 255));
    }
    expectClose(rgb, expected);
  }
}
