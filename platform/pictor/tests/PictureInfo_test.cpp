/*
 * Checks that ReadPictureInfo finds width, height and greyness in small JPEG 2000 and JPEG files,
 * and that it returns false for input it can't read. The damaged inputs are made here, by cutting
 * good files short or by building boxes around each other.
 */
#include "pictor/PictureInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// A file that can't be opened gives an empty vector, not an error, hence the check for emptiness
// in the first test.
std::vector<uint8_t> Seed(const std::string& name) {
  std::ifstream in(std::string(KEL_SOURCE_DIR) + "/platform/pictor/tests/fuzz/pictureinfo_corpus/" +
                       name,
                   std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The length is big-endian and counts its own four bytes and the four of the type: an empty body
// gives 00 00 00 08 and then the type. The type must have at least four characters.
void PutBox(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body) {
  const uint32_t length = uint32_t(body.size() + 8);
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(length >> shift));
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
}

}  // namespace

TEST(PictureInfo, ReadsSizesFromTheHeadersAlone) {
  struct Row {
    const char* file;
    int width, height;
    bool grey;
  } rows[] = {{"grey.jp2", 4, 3, true}, {"grey.j2k", 4, 3, true}, {"small.jpg", 3, 2, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    const std::vector<uint8_t> bytes = Seed(row.file);
    ASSERT_FALSE(bytes.empty());
    NSImages::CPictureInfo info;
    ASSERT_TRUE(NSImages::ReadPictureInfo(bytes.data(), bytes.size(), &info));
    EXPECT_EQ(info.width, row.width);
    EXPECT_EQ(info.height, row.height);
    EXPECT_EQ(info.grey, row.grey);
  }
}

TEST(PictureInfo, RefusesDamagedHeaders) {
  NSImages::CPictureInfo info;
  const std::vector<uint8_t> jp2 = Seed("grey.jp2");
  // Cut inside the header box, and inside the code stream's size segment.
  for (size_t cut : {size_t(40), size_t(60)}) {
    EXPECT_FALSE(NSImages::ReadPictureInfo(jp2.data(), std::min(cut, jp2.size()), &info)) << cut;
  }
  const std::vector<uint8_t> j2k = Seed("grey.j2k");
  EXPECT_FALSE(NSImages::ReadPictureInfo(j2k.data(), 30, &info));
  // Header boxes nested inside each other are not followed forever.
  std::vector<uint8_t> nested;
  // Each round wraps the last result in another box, adding 8 bytes, so the end is 800 bytes of
  // headers with nothing inside.
  for (int i = 0; i < 100; ++i) {
    std::vector<uint8_t> outer;
    PutBox(outer, "jp2h", nested);
    nested.swap(outer);
  }
  std::vector<uint8_t> file(jp2.begin(), jp2.begin() + 12);  // the signature box
  file.insert(file.end(), nested.begin(), nested.end());
  EXPECT_FALSE(NSImages::ReadPictureInfo(file.data(), file.size(), &info));
  const uint8_t noise[] = {1, 2, 3, 4};
  EXPECT_FALSE(NSImages::ReadPictureInfo(noise, sizeof noise, &info));
  EXPECT_FALSE(NSImages::ReadPictureInfo(nullptr, 0, &info));
  EXPECT_FALSE(NSImages::ReadPictureInfo(L"/nonexistent/picture.jp2", &info));
}
