// Sizes a DjVu file only claims: a small page made by c44 whose page information, picture
// header or chunk lengths then claim 65,500 x 65,500, 2^31 x 1 (cut to the field) or 0 x 0.
// The reader refuses the page or draws it within the page-picture bound: no allocation
// above it, no exception, and a page size it answers that is the one claimed.
#include <gtest/gtest.h>
#include <kel_test/FailingAllocations.h>
#include <kel_test/FileBytes.h>
#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <fstream>
#include <memory>
#include <string>

#include "pictor/PagePicture.h"
#include "scanleaf/Scanleaf.h"

namespace {

constexpr size_t kBound = size_t(NSPictor::kMaxPagePicturePixels) * 4 + (size_t(64) << 20);

struct Claim {
  const char* name;
  uint64_t width, height;
};

const Claim kClaims[] = {{"65500 x 65500", 65500, 65500},
                         {"2^31 x 1", uint64_t(1) << 31, 1},
                         {"0 x 0", 0, 0}};

void PutBe(std::string& bytes, size_t at, uint64_t value, int width) {
  const uint64_t most = (uint64_t(1) << (8 * width)) - 1;
  value = std::min(value, most);
  for (int i = 0; i < width; ++i) bytes[at + i] = char(value >> (8 * (width - 1 - i)) & 0xFF);
}

// A grey 24 x 16 page at 100 dots per inch, encoded by c44.
std::string SmallPage(const kel_test::TempFolder& folder) {
  const std::string pgm = (folder / "page.pgm").string(), djvu = (folder / "page.djvu").string();
  {
    std::ofstream out(pgm, std::ios::binary);
    out << "P5\n24 16\n255\n";
    for (int i = 0; i < 24 * 16; ++i) out << char(i * 7);
  }
  if (kel_test::RunCommand("c44 -dpi 100 " + pgm + " " + djvu).exitCode != 0) return "";
  return kel_test::ReadBytes(djvu);
}

// Where a chunk's data start, or npos.
size_t ChunkData(const std::string& page, const char* id) {
  const size_t at = page.find(id, 12);
  return at == std::string::npos ? at : at + 8;
}

struct Place {
  const char* name;
  std::string (*claim)(std::string, const Claim&);
};

const Place kPlaces[] = {
    {"page information",
     [](std::string page, const Claim& c) {
       PutBe(page, ChunkData(page, "INFO"), c.width, 2);
       PutBe(page, ChunkData(page, "INFO") + 2, c.height, 2);
       return page;
     }},
    {"picture header",
     [](std::string page, const Claim& c) {
       PutBe(page, ChunkData(page, "BG44") + 4, c.width, 2);
       PutBe(page, ChunkData(page, "BG44") + 6, c.height, 2);
       return page;
     }},
    {"page information and picture header",
     [](std::string page, const Claim& c) {
       PutBe(page, ChunkData(page, "INFO"), c.width, 2);
       PutBe(page, ChunkData(page, "INFO") + 2, c.height, 2);
       PutBe(page, ChunkData(page, "BG44") + 4, c.width, 2);
       PutBe(page, ChunkData(page, "BG44") + 6, c.height, 2);
       return page;
     }},
    {"document length",
     [](std::string page, const Claim& c) {
       PutBe(page, 8, c.width * c.height, 4);
       return page;
     }},
    {"page information length",
     [](std::string page, const Claim& c) {
       PutBe(page, ChunkData(page, "INFO") - 4, c.width * c.height, 4);
       return page;
     }},
    {"picture length",
     [](std::string page, const Claim& c) {
       PutBe(page, ChunkData(page, "BG44") - 4, c.width * c.height, 4);
       return page;
     }},
};

}  // namespace

TEST(ScanleafClaims, PagesAreRefusedOrDrawnWithinTheBound) {
  kel_test::TempFolder folder("scanleaf-claims");
  const std::string page = SmallPage(folder);
  ASSERT_FALSE(page.empty());
  ASSERT_NE(ChunkData(page, "BG44"), std::string::npos);
  for (const Place& place : kPlaces) {
    for (const Claim& claim : kClaims) {
      SCOPED_TRACE(std::string(place.name) + ", " + claim.name);
      std::string bytes = place.claim(page, claim);
      const auto limit = kel_test::FailingAllocations::AboveSize(kBound);
      try {
        CScanleaf reader(nullptr);
        if (reader.LoadFromMemory(reinterpret_cast<unsigned char*>(bytes.data()),
                                  unsigned(bytes.size()))) {
          for (int i = 0; i < reader.GetPagesCount(); ++i) {
            double width = 0, height = 0;
            reader.GetPageInfo(i, &width, &height, nullptr, nullptr);
            EXPECT_LE(width, 65535);
            EXPECT_LE(height, 65535);
            delete[] reader.ConvertToPixels(i, 40, 30);
          }
        }
      } catch (const std::exception& error) {
        ADD_FAILURE() << "an exception left the reader: " << error.what();
      }
      EXPECT_LE(limit.Largest(), kBound);
    }
  }
}

// The rows mean something only if the page they change is one the reader draws.
TEST(ScanleafClaims, TheUnchangedPageReads) {
  kel_test::TempFolder folder("scanleaf-claims");
  std::string page = SmallPage(folder);
  CScanleaf reader(nullptr);
  ASSERT_TRUE(reader.LoadFromMemory(reinterpret_cast<unsigned char*>(page.data()),
                                    unsigned(page.size())));
  double width = 0, height = 0;
  reader.GetPageInfo(0, &width, &height, nullptr, nullptr);
  EXPECT_EQ(width, 24);
  EXPECT_EQ(height, 16);
  std::unique_ptr<unsigned char[]> pixels(reader.ConvertToPixels(0, 24, 16));
  EXPECT_NE(pixels, nullptr);
}
