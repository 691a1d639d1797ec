// Sizes a picture file only claims: every decoder of the drawing layer, and the header
// reader of the writers, fed a header claiming 65,500 x 65,500, 2^31 x 1 or 0 x 0 pixels
// with a few bytes behind it. Each refuses the picture or decodes it within the picture
// bound: no single allocation beyond it, no exception, and a decoded size that fits.
#include <gtest/gtest.h>

#include <kel_test/FailingAllocations.h>

#include <string>

#include "ClaimedPictures.h"
#include "pictor/Image.h"
#include "pictor/PictureInfo.h"
#include "pictor/PictureLimits.h"

namespace {

constexpr size_t kLargestAllowed = size_t(NSPictor::kMaxPicturePixels) * 4 + (size_t(64) << 20);

struct Format {
  const char* name;
  std::string (*make)(const kel_test::ClaimedSize&);
};

const Format kFormats[] = {{"JPEG", kel_test::JpegClaiming}, {"PNG", kel_test::PngClaiming},
                           {"BMP", kel_test::BmpClaiming},   {"GIF", kel_test::GifClaiming},
                           {"TIFF", kel_test::TiffClaiming}, {"JPEG 2000", kel_test::JpxClaiming}};

}  // namespace

TEST(ClaimedSizes, PicturesAreRefusedOrDecodedWithinTheBound) {
  for (const Format& format : kFormats) {
    for (const kel_test::ClaimedSize& claim : kel_test::kClaimedSizes) {
      SCOPED_TRACE(std::string(format.name) + ", " + claim.name);
      const std::string file = format.make(claim);
      const auto limit = kel_test::FailingAllocations::AboveSize(kLargestAllowed);
      try {
        Aggplus::CImage image;
        if (image.Decode(reinterpret_cast<const uint8_t*>(file.data()), file.size())) {
          EXPECT_TRUE(NSPictor::PictureSizeFits(image.GetWidth(), image.GetHeight()));
        }
        NSImages::CPictureInfo info;
        if (NSImages::ReadPictureInfo(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &info)) {
          EXPECT_EQ(uint64_t(info.width), claim.width);
          EXPECT_EQ(uint64_t(info.height), claim.height);
        }
      } catch (const std::exception& error) {
        ADD_FAILURE() << "an exception left the decoder: " << error.what();
      }
      EXPECT_LE(limit.Largest(), kLargestAllowed);
    }
  }
}

// The rows above mean something only if the same files claiming a size their bytes have
// are pictures the decoders read.
TEST(ClaimedSizes, TheFilesAreRealPicturesAtTheSizeOfTheirBytes) {
  const kel_test::ClaimedSize one{"1 x 1", 1, 1};
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    const std::string file = format.make(one);
    NSImages::CPictureInfo info;
    if (NSImages::ReadPictureInfo(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &info)) {
      EXPECT_EQ(info.width, 1);
      continue;
    }
    Aggplus::CImage image;
    EXPECT_TRUE(image.Decode(reinterpret_cast<const uint8_t*>(file.data()), file.size()));
    EXPECT_EQ(image.GetWidth(), 1u);
  }
}
