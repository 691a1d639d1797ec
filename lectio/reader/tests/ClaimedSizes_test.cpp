// Sizes a file only claims: pictures of every kind the reader decodes (raw samples, DCT,
// JPX, JBIG2, CCITT, inline) whose dictionary and data claim 65,500 x 65,500, 2^31 x 1 or
// 0 x 0 pixels with a few bytes behind them. Each page must draw (the picture refused or
// drawn from what is there) without any single allocation beyond the picture bound and
// without an exception leaving the reader.
#include <lectio/Lectio.h>

#include <gtest/gtest.h>

#include <kel_test/FailingAllocations.h>

#include <pictor/Fonts.h>
#include <pictor/GrObjectPtr.h>
#include <pictor/PictureLimits.h>

#include <cstdint>
#include <memory>
#include <string>

#include "ClaimedPictures.h"
#include "reader/tests/ReaderFixtures.h"

namespace {

// Slack over the picture bound for the page raster and the decoders' own buffers.
constexpr size_t kLargestAllowed = size_t(NSPictor::kMaxPicturePixels) * 4 + (size_t(64) << 20);

std::string Size(const kel_test::ClaimedSize& claim) {
  return "/Width " + std::to_string(claim.width) + " /Height " + std::to_string(claim.height);
}

// A page drawing /Im, an image XObject of `dict` entries over `data`.
std::string ImagePage(const std::string& dict, const std::string& data) {
  return readertest::squarePage("q 100 0 0 100 0 0 cm /Im Do Q", "/XObject << /Im 5 0 R >>",
                                {readertest::streamObject("/Type /XObject /Subtype /Image " + dict, data)});
}

struct Reader {
  const char* name;
  std::string (*page)(const kel_test::ClaimedSize&);
};

const Reader kReaders[] = {
    {"raw samples",
     [](const kel_test::ClaimedSize& c) { return ImagePage(Size(c) + " /BitsPerComponent 8 /ColorSpace /DeviceRGB", "abc"); }},
    {"DCT",
     [](const kel_test::ClaimedSize& c) {
       return ImagePage(Size(c) + " /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /DCTDecode", kel_test::JpegClaiming(c));
     }},
    {"JPX", [](const kel_test::ClaimedSize& c) { return ImagePage(Size(c) + " /Filter /JPXDecode", kel_test::JpxClaiming(c)); }},
    {"JBIG2",
     [](const kel_test::ClaimedSize& c) {
       return ImagePage(Size(c) + " /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /JBIG2Decode", kel_test::Jbig2Claiming(c));
     }},
    {"CCITT",
     [](const kel_test::ClaimedSize& c) {
       return ImagePage(Size(c) + " /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /CCITTFaxDecode"
                        " /DecodeParms << /K -1 /Columns " + std::to_string(c.width) + " /Rows " +
                        std::to_string(c.height) + " >>", std::string(8, '\0'));
     }},
    {"inline",
     [](const kel_test::ClaimedSize& c) {
       return readertest::squarePage("q 100 0 0 100 0 0 cm BI /W " + std::to_string(c.width) + " /H " +
                                     std::to_string(c.height) + " /BPC 8 /CS /G ID abc EI Q", "");
     }},
};

}  // namespace

TEST(ClaimedSizes, PicturesOfAClaimedSizeAreRefusedOrDrawnWithinTheBound) {
  const NSPictor::GrObjectPtr<NSFonts::IApplicationFonts> fonts(
      NSFonts::NSApplicationFontsWorker::Create());
  for (const Reader& reader : kReaders) {
    for (const kel_test::ClaimedSize& claim : kel_test::kClaimedSizes) {
      SCOPED_TRACE(std::string(reader.name) + ", " + claim.name);
      std::string pdf = reader.page(claim);
      Lectio::CLectio lectio(fonts.get());
      ASSERT_TRUE(lectio.LoadFromMemory(reinterpret_cast<unsigned char*>(pdf.data()),
                                        unsigned(pdf.size())));
      const auto limit = kel_test::FailingAllocations::AboveSize(kLargestAllowed);
      std::unique_ptr<unsigned char[]> pixels;
      try {
        pixels.reset(lectio.ConvertToPixels(0, 40, 40));
      } catch (const std::exception& error) {
        ADD_FAILURE() << "an exception left the reader: " << error.what();
      }
      EXPECT_TRUE(pixels) << "the page itself is drawn";
      EXPECT_LE(limit.Largest(), kLargestAllowed);
    }
  }
}

// The rows above mean something only if the same pages with sizes their bytes have show
// the picture: dark samples where the picture is drawn.
TEST(ClaimedSizes, PagesWithTrueSizesShowThePicture) {
  const NSPictor::GrObjectPtr<NSFonts::IApplicationFonts> fonts(
      NSFonts::NSApplicationFontsWorker::Create());
  const kel_test::ClaimedSize one{"1 x 1", 1, 1}, eight{"8 x 8", 8, 8};
  const struct Row {
    const char* name;
    const Reader& reader;
    const kel_test::ClaimedSize& size;
  } rows[] = {{"raw samples", kReaders[0], one}, {"DCT", kReaders[1], eight}, {"inline", kReaders[5], one}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string pdf = row.reader.page(row.size);
    Lectio::CLectio lectio(fonts.get());
    ASSERT_TRUE(lectio.LoadFromMemory(reinterpret_cast<unsigned char*>(pdf.data()), unsigned(pdf.size())));
    std::unique_ptr<unsigned char[]> pixels(lectio.ConvertToPixels(0, 40, 40));
    ASSERT_TRUE(pixels);
    EXPECT_LT(pixels[(size_t(30) * 40 + 10) * 4 + 1], 128);
  }
}
