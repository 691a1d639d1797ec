// The raster frame's writer, judged by Debian's decoders: djpeg, pngcheck, tiffinfo,
// opj_decompress/opj_compress, ImageMagick's identify and Pillow.
#include "pictor/BgraFrame.h"

#include <kel_test/RunCommand.h>
#include <kel_test/SaverChecks.h>
#include <kel_test/TempFolder.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using kel_test::RunCommand;

// The sample formulas fit a byte for at most 6 columns and 3 rows. In a fourth row alpha would be
// 255 - 300 = -45, which wraps in Samples but not in ExpectedPixels.
constexpr int kWidth = 4;
constexpr int kHeight = 3;

// Pixel (x, y) in blue, green, red, alpha order: distinct colours, alpha falling by row.
std::vector<uint8_t> Samples(int bytesPerPixel, int padding = 0) {
  std::vector<uint8_t> out;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      out.push_back(uint8_t(40 * x));        // blue
      out.push_back(uint8_t(200 - 60 * y));  // green
      out.push_back(uint8_t(250 - 50 * x));  // red
      // Any other count gives three samples a pixel, so the refusal case with 2 bytes per pixel
      // gets 36 bytes, more than the 24 its stride of 8 covers.
      if (bytesPerPixel == 4) out.push_back(uint8_t(255 - 100 * y));
    }
    out.insert(out.end(), size_t(padding), 0);
  }
  return out;
}

// bytesPerPixel and padding only shape the buffer. The frame is told no more than width, height
// and stride, so a caller must pass a stride that agrees with them.
bool Save(const std::filesystem::path& path, uint32_t type, int32_t stride, int bytesPerPixel,
          int padding = 0) {
  const std::vector<uint8_t> samples = Samples(bytesPerPixel, padding);
  CBgraFrame frame;
  frame.put_Width(kWidth);
  frame.put_Height(kHeight);
  frame.put_Stride(stride);
  // The frame gets an array of its own, since the vector frees its storage on return. After
  // put_Data the array is left to the frame and not deleted here.
  auto* buffer = new uint8_t[samples.size()];
  std::copy(samples.begin(), samples.end(), buffer);
  frame.put_Data(buffer);
  return frame.SaveFile(path.wstring(), type);
}

// "r,g,b,a r,g,b,a ..." rows top first, as Pillow reads the file.
std::string PillowPixels(const std::filesystem::path& path) {
  // convert('RGBA') gives the pixels of a file without alpha the value 255, which ExpectedPixels
  // writes when withAlpha is false. The path goes in single quotes, so it must hold none.
  return RunCommand("/usr/bin/python3 -c \"import sys; from PIL import Image; "
                    "im = Image.open(sys.argv[1]).convert('RGBA'); "
                    "print(' '.join('%d,%d,%d,%d' % p for p in im.getdata()))\" '" +
                    path.string() + "'")
      .output;
}

// Works out the text for PillowPixels from the formulas in Samples. Flipped, the top row is y = 2,
// so the text begins 250,80,0,55 instead of 250,200,0,255. The final newline is the one Python's
// print adds.
std::string ExpectedPixels(bool flipped, bool withAlpha) {
  std::string out;
  for (int row = 0; row < kHeight; ++row) {
    const int y = flipped ? kHeight - 1 - row : row;
    for (int x = 0; x < kWidth; ++x) {
      if (!out.empty()) out += ' ';
      out += std::to_string(250 - 50 * x) + "," + std::to_string(200 - 60 * y) + "," +
             std::to_string(40 * x) + "," + std::to_string(withAlpha ? 255 - 100 * y : 255);
    }
  }
  return out + "\n";
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct FormatCase {
  uint32_t type;
  const char* name;
  const char* judge;     // shell command with {} for the file; must exit 0
  const char* expected;  // text its output must hold
};

// Every format the viewer's extension table can reach, and the kit's others.
const FormatCase kFormats[] = {
    {1, "a.bmp", "identify -format '%m %wx%h %A' {}", "BMP 4x3 True"},
    {2, "a.gif", "identify -format '%m %wx%h' {}", "GIF 4x3"},
    {3, "a.jpg", "djpeg -verbose {} 2>&1 >/dev/null; identify -format 'Q%Q' {}", "Q90"},
    {4, "a.png", "pngcheck -v {}", "RGB+alpha"},
    {5, "a.ico", "identify -format '%m %wx%h' {}", "ICO 4x3"},
    {6, "a.tif", "tiffinfo {}", "Compression Scheme: JPEG"},
    {7, "a.tga", "identify -format '%m %wx%h' {}", "TGA 4x3"},
    {8, "a.pcx", "identify -format '%m %wx%h' {}", "PCX 4x3"},
    {11, "a.jp2", "opj_decompress -i {} -o {}.png && identify -format '%wx%h' {}.png", "4x3"},
    {12, "a.j2k", "opj_decompress -i {} -o {}.png && identify -format '%wx%h' {}.png", "4x3"},
    {14, "a.pnm", "identify -format '%m %wx%h' {}", "PPM 4x3"},
    {17, "a.mng", "identify -format '%m %wx%h' {}", "MNG 4x3"},
};

TEST(BgraFrameTest, EachFormatNumberWritesAFileItsDecoderAccepts) {
  kel_test::TempFolder folder("lumaview-frame");
  for (const FormatCase& c : kFormats) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path path = folder / c.name;
    ASSERT_TRUE(Save(path, c.type, 4 * kWidth, 4));
    std::string command = c.judge;
    // Repeats until no {} is left, as some commands name the file two or three times. The shell
    // joins the quoted path and a following .png into one word. A path that itself held {} would
    // keep the loop going for ever.
    for (size_t at; (at = command.find("{}")) != std::string::npos;)
      command.replace(at, 2, "'" + path.string() + "'");
    const kel_test::CommandResult judged = RunCommand(command);
    EXPECT_EQ(judged.exitCode, 0) << judged.output;
    EXPECT_NE(judged.output.find(c.expected), std::string::npos) << judged.output;
  }
}

// Looks at the tags alone: the TIFF is JPEG-compressed, so its pixels need not come back exactly.
TEST(BgraFrameTest, TiffKeepsAlphaAsFourthSample) {
  kel_test::TempFolder folder("lumaview-frame");
  ASSERT_TRUE(Save(folder / "a.tif", 6, 4 * kWidth, 4));
  const std::string info = RunCommand("tiffinfo '" + (folder / "a.tif").string() + "'").output;
  EXPECT_NE(info.find("Samples/Pixel: 4"), std::string::npos) << info;
  EXPECT_NE(info.find("Extra Samples: 1<unassoc-alpha>"), std::string::npos) << info;
}

struct LayoutCase {
  const char* name;
  int32_t stride;
  int bytesPerPixel;
  int padding;
  bool flipped;
  bool withAlpha;
};

// Lossless formats, so the pixels must come back exactly.
TEST(BgraFrameTest, RowOrderAndDepthFollowTheStride) {
  // The stride alone has to tell the depth: over 4 pixels, 16 means 4 bytes each, 12 means 3, and
  // 14 still means 3, with 2 bytes of padding. A negative stride means that the buffer starts with
  // the bottom row.
  const LayoutCase cases[] = {
      {"top row first", 4 * kWidth, 4, 0, false, true},
      {"bottom row first", -4 * kWidth, 4, 0, true, true},
      {"stride 0 is 32 bits", 0, 4, 0, false, true},
      {"24 bits", 3 * kWidth, 3, 0, false, false},
      {"24 bits with row padding", 3 * kWidth + 2, 3, 2, false, false},
  };
  kel_test::TempFolder folder("lumaview-frame");
  for (const char* file : {"a.png", "a.tga", "a.bmp"}) {
    // The letter after the dot picks the format number: p gives 4, t gives 7 and anything else 1,
    // so another file name here may need its own branch.
    const uint32_t type = file[2] == 'p' ? 4 : file[2] == 't' ? 7 : 1;
    for (const LayoutCase& c : cases) {
      SCOPED_TRACE(std::string(file) + ": " + c.name);
      const std::filesystem::path path = folder / file;
      ASSERT_TRUE(Save(path, type, c.stride, c.bytesPerPixel, c.padding));
      EXPECT_EQ(PillowPixels(path), ExpectedPixels(c.flipped, c.withAlpha));
    }
  }
}

TEST(BgraFrameTest, RefusalsLeaveAnExistingFileAsItWas) {
  kel_test::TempFolder folder("lumaview-frame");
  const std::filesystem::path path = folder / "keep.png";
  std::ofstream(path, std::ios::binary) << "original bytes";
  struct Refusal {
    const char* name;
    uint32_t type;
    int32_t stride;
    int bytesPerPixel;
  };
  // Number 13 is refused here for its colour samples; the grey test below saves with the same
  // number.
  const Refusal refusals[] = {
      {"PSD has no writer", 20, 4 * kWidth, 4},
      {"unknown number", 99, 4 * kWidth, 4},
      {"PGX of a colour picture", 13, 4 * kWidth, 4},
      {"16 bits per pixel", 4, 2 * kWidth, 2},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    EXPECT_FALSE(Save(path, r.type, r.stride, r.bytesPerPixel));
    EXPECT_EQ(ReadFile(path), "original bytes");
  }
  // Only keep.png may be in the folder, so a leftover from any of the refused saves fails the
  // count, whatever its name.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                          std::filesystem::directory_iterator()),
            1)
      << "a temporary file was left behind";
}

TEST(BgraFrameTest, SaveFollowsALinkAndRefusesAReadOnlyFolder) {
  const auto save = [](const std::string& target) {
    return Save(target, 4, 4 * kWidth, 4);
  };
  kel_test::ExpectSaveFollowsLink("picture.png", save, [](const std::string& saved) {
    // These eight bytes are the PNG signature. A shorter file gives a shorter substr, which fails
    // the comparison without throwing.
    EXPECT_EQ(saved.substr(0, 8), "\x89PNG\r\n\x1a\n");
  });
  kel_test::ExpectSaveRefusedInReadOnlyFolder("picture.png", save);
}

TEST(BgraFrameTest, FolderThatDoesNotExistAnswersFalse) {
  kel_test::TempFolder folder("lumaview-frame");
  EXPECT_FALSE(Save(folder / "missing" / "a.png", 4, 4 * kWidth, 4));
  EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

TEST(BgraFrameTest, GreyPictureWritesPgxThatOpenJpegReads) {
  kel_test::TempFolder folder("lumaview-frame");
  CBgraFrame frame;
  frame.put_Width(kWidth);
  frame.put_Height(kHeight);
  // A stride equal to the width means one byte per pixel. The grey values run from 0 to 20 * 11 =
  // 220, so none wraps.
  frame.put_Stride(kWidth);
  auto* grey = new uint8_t[kWidth * kHeight];
  for (int i = 0; i < kWidth * kHeight; ++i) grey[i] = uint8_t(20 * i);
  frame.put_Data(grey);
  const std::filesystem::path path = folder / "a.pgx";
  ASSERT_TRUE(frame.SaveFile(path.wstring(), 13));
  const kel_test::CommandResult judged = RunCommand(
      "opj_compress -i '" + path.string() + "' -n 1 -o '" + (folder / "b.j2k").string() + "' 2>&1");
  EXPECT_EQ(judged.exitCode, 0) << judged.output;
}

// No size, stride or data is set, so the frame is also destroyed without ever having been given a
// buffer.
TEST(BgraFrameTest, EmptyFrameReleasesNothingAndSavesNothing) {
  kel_test::TempFolder folder("lumaview-frame");
  CBgraFrame frame;
  EXPECT_FALSE(frame.SaveFile((folder / "a.png").wstring(), 4));
  EXPECT_FALSE(std::filesystem::exists(folder / "a.png"));
}

}  // namespace
