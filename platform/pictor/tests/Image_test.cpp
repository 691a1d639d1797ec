/*
 * Checks a picture class from three sides: decoding files, refusing bad input and wrapping a pixel
 * buffer. The first test writes a small PPM, has command-line encoders turn it into PNG and JPEG,
 * and compares the decoded bytes with the source array. The others look at the status, size and
 * data pointer left after a refusal, and at the signed stride.
 */
#include "pictor/Image.h"

#include <gtest/gtest.h>

#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>

#include <fstream>
#include <string>

namespace {

// A 3 x 2 picture: red, green, blue over white, black, grey.
const unsigned char kPixels[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 128, 128, 128};

// Widens byte by byte, which is right only for ASCII paths; a UTF-8 sequence would become several
// wrong characters.
std::wstring Wide(const std::string& text) {
  return std::wstring(text.begin(), text.end());
}

}  // namespace

TEST(Image, DecodesPicturesOtherToolsWrote) {
  kel_test::TempFolder folder("pictor-image");
  const std::string ppm = (folder / "in.ppm").string();
  std::ofstream(ppm, std::ios::binary)
      << "P6\n3 2\n255\n" << std::string(reinterpret_cast<const char*>(kPixels), sizeof kPixels);
  const struct {
    const char* name;
    const char* command;
    int tolerance;
  } rows[] = {{"a.png", "pnmtopng", 0}, {"a.jpg", "cjpeg -quality 100 -sample 1x1", 40}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string out = (folder / row.name).string();
    // Redirections apply left to right: stderr joins the captured output first, then stdout goes
    // to the picture file. Swapped, error messages would end up inside the picture.
    const auto made =
        kel_test::RunCommand(std::string(row.command) + " " + ppm + " 2>&1 > " + out);
    ASSERT_EQ(made.exitCode, 0) << made.output;
    Aggplus::CImage image(Wide(out));
    ASSERT_EQ(image.GetLastStatus(), Aggplus::Ok);
    ASSERT_EQ(image.GetWidth(), 3u);
    ASSERT_EQ(image.GetHeight(), 2u);
    EXPECT_EQ(image.GetStride(), 12);
    for (int i = 0; i < 6; ++i) {
      // Decoded pixels are blue, green, red, alpha, so the red one at i = 0 must read 0, 0, 255,
      // 255.
      const unsigned char* bgra = image.GetData() + 4 * i;
      EXPECT_NEAR(bgra[0], kPixels[3 * i + 2], row.tolerance) << i;
      EXPECT_NEAR(bgra[1], kPixels[3 * i + 1], row.tolerance) << i;
      EXPECT_NEAR(bgra[2], kPixels[3 * i], row.tolerance) << i;
      EXPECT_EQ(bgra[3], 255);
    }
  }
}

TEST(Image, DamagedOrUnknownPicturesLeaveItEmpty) {
  // Explicit lengths keep the embedded zero bytes; the PNG stops right after its width field.
  const std::string rows[] = {
      std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\0\x10", 20),
      std::string("\xFF\xD8\xFF\xE0\0\x10JFIF", 10),
      "GIF89a",
      "",
  };
  for (const std::string& bytes : rows) {
    Aggplus::CImage image;
    EXPECT_FALSE(image.Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_EQ(image.GetData(), nullptr);
    EXPECT_EQ(image.GetWidth(), 0u);
  }
  // Files that are none to read: missing, a device without end, a folder.
  for (const wchar_t* path : {L"/nonexistent/picture.png", L"/dev/zero", L"/"}) {
    Aggplus::CImage image{std::wstring(path)};
    EXPECT_EQ(image.GetLastStatus(), Aggplus::InvalidParameter);
  }
}

TEST(Image, WrapsBuffersWithTheirRowOrder) {
  auto* image = new Aggplus::CImage();
  image->Create(new uint8_t[4 * 3 * 2](), 3, 2, -12);
  EXPECT_EQ(image->GetLastStatus(), Aggplus::Ok);
  EXPECT_EQ(image->GetStride(), -12);
  uint8_t external[8] = {};
  // A row of 3 pixels needs 12 bytes, so a stride of 4 must be refused.
  image->Create(external, 3, 2, 4, true);
  EXPECT_EQ(image->GetLastStatus(), Aggplus::InvalidParameter);
  EXPECT_EQ(image->Release(), 0);
}
