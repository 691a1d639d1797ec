// Image XObjects and their loaders, and the JBIG2 groups that share a globals stream.
#include "document/Image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "document/Document.h"
#include "document/Jbig2Global.h"
#include "document/Pages.h"
#include "objects/Stream.h"
#include "pictor/BgraFrame.h"
#include "pictor/Jbig2.h"

using namespace Scribo;
using ScriboTest::Contents;
using ScriboTest::RunTool;
using ScriboTest::ScratchDir;

namespace {

// Null and objects of other types both give null, so lookups can be chained without a type check
// at each step.
CDictObject* Dict(CObjectBase* object) {
  return object && object->GetType() == object_type_DICT ? static_cast<CDictObject*>(object)
                                                         : nullptr;
}

// An image without a mask gives an empty vector, so a comparison with expected alphas fails there
// instead of dereferencing null.
std::vector<uint8_t> MaskBytes(CImageDict* image) {
  CDictObject* mask = Dict(image->Get("SMask"));
  if (!mask || !mask->GetStream()) return {};
  const std::string bytes = Contents(mask->GetStream());
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// A JPEG of one grey colour, with `text` written into its first bytes at `at` (inside the
// JFIF segment, which readers do not interpret beyond its identifier).
void WriteMarkedJpeg(const std::filesystem::path& path, const std::string& text, size_t at) {
  CBgraFrame frame;
  auto* pixels = new uint8_t[4 * 8 * 8];
  std::fill(pixels, pixels + 4 * 8 * 8, 200);
  frame.put_Data(pixels);
  frame.put_Width(8);
  frame.put_Height(8);
  uint8_t* jpeg = nullptr;
  int size = 0;
  ASSERT_TRUE(frame.Encode(jpeg, size, 3));
  std::string bytes(reinterpret_cast<char*>(jpeg), size_t(size));
  delete[] jpeg;
  // A comment segment after SOI carries the mark where the test wants it.
  std::string comment = std::string(at > 6 ? at - 6 : 0, ' ') + text;
  // The segment length counts its own two bytes but not the FF FE marker. With `at` 8 and
  // "photoshop" the comment is 2 spaces plus 9 letters, so the length is 13 and is written high
  // byte first as 00 0D.
  const size_t length = comment.size() + 2;
  const std::string segment = std::string("\xFF\xFE", 2) + char(length >> 8) + char(length & 0xFF) + comment;
  // Offset 2 is just behind the SOI marker. Marker and length take bytes 2 to 5, so the comment
  // text starts at byte 6, which is why `at - 6` spaces put the mark at `at`.
  bytes.insert(2, segment);
  ScriboTest::WriteFile(path, bytes);
}

}  // namespace

TEST(Image, SoftMaskFromARasterScalesAndFlips) {
  CDocument doc;
  ASSERT_TRUE(doc.CreateNew());
  // Two rows of two pixels; alphas 255, 1 / 10, 20.
  const uint8_t bgra[] = {0, 0, 0, 255, 0, 0, 0, 1, 0, 0, 0, 10, 0, 0, 0, 20};
  const uint8_t rgb[12] = {};
  CImageDict* halved = doc.CreateImage();
  halved->LoadRaw(rgb, sizeof rgb, 2, 2);
  // Each mask byte is alpha * 128 / 255 rounded down: 255 gives 128, 1 gives 0 (0.502), 10 gives 5
  // and 20 gives 10. The 1 is there to tell rounding down from rounding to nearest.
  halved->LoadSMaskFromBGRA(bgra, 2, 2, 128, false);
  EXPECT_EQ(MaskBytes(halved), (std::vector<uint8_t>{128, 0, 5, 10}));
  CImageDict* flipped = doc.CreateImage();
  flipped->LoadRaw(rgb, sizeof rgb, 2, 2);
  // An opacity of 255 leaves the alphas unchanged, so this case shows the flip alone: the rows
  // swap places while the pixels within a row keep their order.
  flipped->LoadSMaskFromBGRA(bgra, 2, 2, 255, true);
  EXPECT_EQ(MaskBytes(flipped), (std::vector<uint8_t>{10, 20, 255, 1}));
  EXPECT_EQ(std::vector<uint8_t>(bgra, bgra + 4)[3], 255) << "the raster is only read";

  CDocument pdfa;
  // The mode is set before CreateNew. In a PDF/A document the same call has to leave the image
  // without a soft mask.
  pdfa.SetPDFA(true);
  ASSERT_TRUE(pdfa.CreateNew());
  CImageDict* none = pdfa.CreateImage();
  none->LoadRaw(rgb, sizeof rgb, 2, 2);
  none->LoadSMaskFromBGRA(bgra, 2, 2, 255, false);
  EXPECT_FALSE(none->HaveSMask());
}

TEST(Image, ConstantAlphaScalesTheMaskOrMakesOne) {
  CDocument doc;
  ASSERT_TRUE(doc.CreateNew());
  const uint8_t rgb[3 * 6] = {};
  CImageDict* bare = doc.CreateImage();
  bare->LoadRaw(rgb, sizeof rgb, 3, 2);
  // With no mask to scale, one is made at the image's size: 3 x 2 pixels, each holding the
  // constant alpha.
  bare->AddTransparency(0);
  EXPECT_EQ(MaskBytes(bare), std::vector<uint8_t>(6, 0));
  const uint8_t alphas[] = {255, 200, 100, 0, 51, 255};
  CImageDict* masked = doc.CreateImage();
  masked->LoadRaw(rgb, sizeof rgb, 3, 2);
  masked->LoadSMask(alphas, sizeof alphas, 3, 2);
  // An existing mask is scaled in place, again rounding down: 200 * 128 / 255 is 100.4 and becomes
  // 100, and 51 gives 25.6 and becomes 25. Fully transparent pixels stay 0.
  masked->AddTransparency(128);
  EXPECT_EQ(MaskBytes(masked), (std::vector<uint8_t>{128, 100, 50, 0, 25, 128}));
}

TEST(Image, PhotoshopJpegsAreEncodedAgainOthersEmbeddedAsTheyStand) {
  ScratchDir dir;
  // The mark counts in either case when it lies near the start of the file, as at bytes 8 and 10.
  // At byte 25 it no longer does, so the search covers just the first bytes.
  const struct Row {
    const char* name;
    std::string mark;
    size_t at;
    bool reencoded;
  } rows[] = {{"marked early", "photoshop", 8, true},
              {"marked early, capital", "Photoshop", 10, true},
              {"marked at byte 25", "Photoshop", 25, false},
              {"no mark", "", 0, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto path = dir / (std::string(row.name) + ".jpg");
    WriteMarkedJpeg(path, row.mark, row.at);
    const std::string original = ScriboTest::ReadFile(path);
    CDocument doc;
    ASSERT_TRUE(doc.CreateNew());
    CImageDict* image = doc.CreateImage();
    // The picture is really 8 x 8. The size passed in is wrong on purpose, so that the width and
    // height read back reveal which path the loader took.
    image->LoadJpeg(path.wstring(), 99, 77, true);
    ASSERT_TRUE(image->GetStream());
    EXPECT_EQ(image->GetFilter(), uint32_t(STREAM_FILTER_DCT_DECODE));
    CStream* stream = image->GetStream();
    std::string data(size_t(stream->Size()), '\0');
    size_t length = data.size();
    // The stream is rewound first so that the comparison with the file starts at its first byte.
    stream->Seek(0, SeekSet);
    stream->Read(reinterpret_cast<uint8_t*>(&data[0]), &length);
    EXPECT_EQ(data == original, !row.reencoded);
    // A new encoding carries the decoded size; an embedded file keeps the caller's.
    EXPECT_EQ(image->GetWidth(), row.reencoded ? 8 : 99);
    EXPECT_EQ(image->GetHeight(), row.reencoded ? 8 : 77);
  }
  const auto tiny = dir / "tiny.jpg";
  // Three marker bytes and nine letters make 12 bytes. The mark is present, yet this is no
  // decodable picture, so an attempt to encode it again could not succeed.
  ScriboTest::WriteFile(tiny, "\xFF\xD8\xFFphotoshop");
  CDocument doc;
  ASSERT_TRUE(doc.CreateNew());
  CImageDict* image = doc.CreateImage();
  image->LoadJpeg(tiny.wstring(), 1, 1, false);
  ASSERT_TRUE(image->GetStream());
  EXPECT_EQ(image->GetStream()->Size(), 12) << "a file under 20 bytes goes in as it stands";
}

// Six 1-bit pictures: the first five share one JBIG2Globals stream, the sixth starts another;
// every picture decodes (through mutool) to its bitmap.
TEST(Image, OneBitPicturesShareGlobalsInGroupsOfFive) {
  ScratchDir dir;
  CDocument doc;
  ASSERT_TRUE(doc.CreateNew());
  CPage* page = doc.AddPage();
  std::vector<CImageDict*> images;
  for (int i = 0; i < 6; ++i) {
    NSImages::CPixJbig2 pix;
    ASSERT_TRUE(pix.Create(24, 24));
    // Picture i has one black column at x = 4i, from 0 to 20. The pictures thus all differ, and a
    // decoder given the wrong data would show a column in the wrong place.
    for (uint32_t y = 0; y < 24; ++y) pix.SetPixel(uint32_t(i) * 4, y, true);
    CImageDict* image = doc.CreateImage();
    // `pix` ends with each turn of the loop, long before the save, so the image must not rely on
    // it after this call.
    image->LoadBW(&pix, 24, 24);
    page->DrawImage(image, 30.0 * i, 0, 24, 24);
    images.push_back(image);
  }
  // Looks in the first entry of the DecodeParms array and gives null when the image has no such
  // array.
  auto globalsOf = [](CImageDict* image) {
    auto* parms = static_cast<CArrayObject*>(image->Get("DecodeParms"));
    return parms ? Dict(Dict(parms->Get(0))->Get("JBIG2Globals")) : nullptr;
  };
  for (int i = 1; i < 5; ++i) EXPECT_EQ(globalsOf(images[i]), globalsOf(images[0]));
  EXPECT_NE(globalsOf(images[5]), globalsOf(images[0]));
  // Needed beside the inequality above, which a null for the sixth picture would satisfy as well.
  ASSERT_TRUE(globalsOf(images[5]));
  const auto pdf = dir / "bits.pdf";
  ASSERT_TRUE(doc.SaveToFile(pdf.wstring()));
  EXPECT_EQ(RunTool("qpdf --check " + pdf.string()).exitCode, 0);
  const auto info = RunTool("mutool info -I " + pdf.string());
  size_t count = 0;
  // The first match must have the full size, depth and colour text; later ones are found by the
  // filter name. Searching on from `at + 1` keeps a match from being counted twice.
  for (size_t at = info.output.find("[ JBIG2 ] 24x24 1bpc DevGray"); at != std::string::npos;
       at = info.output.find("[ JBIG2 ]", at + 1))
    ++count;
  EXPECT_EQ(count, 6u) << info.output;
  // Drawn at 72 dpi, each picture's one black column lies where it was set.
  const auto drawn = RunTool("mutool draw -q -r 72 -c gray -o " + (dir / "bits.pgm").string() +
                             " " + pdf.string());
  ASSERT_EQ(drawn.exitCode, 0) << drawn.output;
  std::istringstream pgm(ScriboTest::ReadFile(dir / "bits.pgm"));
  std::string magic;
  size_t width = 0, height = 0, max = 0;
  pgm >> magic >> width >> height >> max;
  // One whitespace byte ends the PGM header. It is dropped by hand because the stream iterator
  // below skips nothing and would take it as the first pixel.
  pgm.get();
  const std::string pixels((std::istreambuf_iterator<char>(pgm)), {});
  // Holds just when each pixel is one byte, which the indexing below depends on.
  ASSERT_EQ(pixels.size(), width * height);
  // 12 points above the bottom edge, inside every picture.
  const size_t row = width * (height - 12);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    // Picture i starts at x = 30i and its column lies 4i further in, so i = 3 is read at 90 + 12 =
    // 102. Two pixels to the right must be light; for i = 5 that is 172, still inside the picture,
    // which ends at 174. The limits 64 and 192 leave room for smoothing at the edges.
    EXPECT_LT(uint8_t(pixels[row + size_t(30 * i + 4 * i)]), 64);
    EXPECT_GT(uint8_t(pixels[row + size_t(30 * i + 4 * i + 2)]), 192);
  }
}
