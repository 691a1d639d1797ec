// The image-extraction device over images drawn by the interpreter: file
// names and numbering, PBM, PGM and PPM contents (judged by their bytes and
// by ImageMagick's identify), JPEG bytes kept as they are, raw data, and an
// unwritable root.
#include "content/ImageOutputDev.h"

#include <gtest/gtest.h>
#include <kel_test/FileBytes.h>
#include <kel_test/RunCommand.h>
#include <kel_test/SaverChecks.h>
#include <kel_test/TempFolder.h>
#include <kel_test/WriteFaults.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "content/GfxInterpreter.h"
#include "content/tests/content_test_support.h"
#include "core/FilterChain.h"
#include "core/PdfRectangle.h"
#include "core/Stream.h"

namespace {

namespace fs = std::filesystem;
using contenttest::Objects;

class ImageOutputDevTest : public testing::Test {
 protected:
  // Image XObject named name with the dictionary given, over bytes decoded
  // through the filters the dictionary names, as the parser builds streams.
  void addImage(const char* name, const std::string& dict, const std::string& bytes) {
    PdfObject* raw = objects_.stream(dict, bytes);
    filtered_.push_back(std::make_unique<ScopedObject>());
    filtered_.back()->out()->initStream(
        addFilters(raw->getStream()->copy(), objects_.parse(dict), 0));
    addImage(name, filtered_.back()->get());
  }
  void addImage(const char* name, PdfObject* image) {
    entries_.push_back({name, image});
  }

  // Runs content with the images on a device over root; answers the reports.
  std::string run(const std::string& content, bool dumpJPEG, bool dumpRaw,
                  const std::string& root = "") {
    PdfObject* xObjects = objects_.parse("<< >>");
    for (const auto& entry : entries_) {
      PdfObject copy;
      entry.second->copy(&copy);
      xObjects->getDict()->add(copyCString(entry.first), &copy);
    }
    PdfObject* resources = objects_.dictWith("<< >>", "XObject", xObjects);
    PdfObject* stream = objects_.stream("<< >>", content);
    ImageOutputDev dev((root.empty() ? (folder_ / "img").string() : root).c_str(), dumpJPEG,
                       dumpRaw, false);
    EXPECT_TRUE(dev.isOk());
    const PdfRectangle box{0, 0, 100, 100};
    const std::string reports = contenttest::reportsOf([&] {
      GfxInterpreter gfx(nullptr, nullptr, &dev, 1, resources->getDict(), 72, 72, &box, nullptr,
                         0, nullptr, nullptr);
      gfx.saveState();
      gfx.display(stream);
      gfx.endOfPage();
    });
    lastOk_ = dev.isOk();
    return reports;
  }
  bool lastOk_ = false;  // the last run's device answered isOk

  std::string file(const char* name) { return kel_test::ReadBytes(folder_ / name); }

  std::string identify(const char* name) {
    return kel_test::RunCommand("identify -format '%m %w %h %[colorspace]' '" +
                                (folder_ / name).string() + "'")
        .output;
  }

  // A 4 x 2 red JPEG from ImageMagick, in RGB or CMYK.
  std::string jpeg(bool cmyk) {
    const fs::path path = folder_ / (cmyk ? "cmyk.jpg" : "rgb.jpg");
    kel_test::RunCommand(std::string("convert -size 4x2 xc:red ") +
                         (cmyk ? "-colorspace CMYK " : "") + "'" + path.string() + "'");
    return kel_test::ReadBytes(path);
  }

  kel_test::TempFolder folder_{"lectio-image-output"};
  Objects objects_;

 private:
  std::vector<std::pair<const char*, PdfObject*>> entries_;
  std::deque<std::unique_ptr<ScopedObject>> filtered_;
};

TEST_F(ImageOutputDevTest, DecodedFilesWithTheExtractionSettings) {
  addImage("Bits", "<< /Subtype /Image /Width 8 /Height 1 /ColorSpace /DeviceGray "
                   "/BitsPerComponent 1 >>", "\x0f");
  addImage("Mask", "<< /Subtype /Image /Width 8 /Height 1 /ImageMask true /Decode [1 0] >>",
           "\x0f");
  addImage("IxGray", "<< /Subtype /Image /Width 2 /Height 1 /BitsPerComponent 8 "
                     "/ColorSpace [/Indexed /DeviceGray 1 <00FF>] >>", std::string("\x00\x01", 2));
  addImage("IxRGB", "<< /Subtype /Image /Width 2 /Height 1 /BitsPerComponent 8 "
                    "/ColorSpace [/Indexed /DeviceRGB 1 <FF000000FF00>] >>",
           std::string("\x00\x01", 2));
  EXPECT_EQ(run("/Bits Do /Mask Do /IxGray Do /IxRGB Do BI /W 8 /H 1 /IM true ID \x0f EI",
                true, false),
            "");
  EXPECT_EQ(file("img-0000.pbm"), std::string("P4\n8 1\n\xf0", 8));
  EXPECT_EQ(file("img-0001.pbm"), std::string("P4\n8 1\n\x0f", 8));
  EXPECT_EQ(file("img-0002.pgm"), std::string("P5\n2 1\n255\n\x00\xff", 13));
  EXPECT_EQ(file("img-0003.ppm"), std::string("P6\n2 1\n255\n\xff\x00\x00\x00\xff\x00", 17));
  EXPECT_EQ(identify("img-0003.ppm"), "PPM 2 1 sRGB");
  // The inline mask is a PBM too, never raw.
  EXPECT_EQ(file("img-0004.pbm"), std::string("P4\n8 1\n\x0f", 8));
  EXPECT_FALSE(fs::exists(folder_ / "img-0005.pbm"));
}

TEST_F(ImageOutputDevTest, MaskedImagesGiveTwoFilesTheImageFirst) {
  const std::string rgb =
      "<< /Subtype /Image /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB >>";
  PdfObject* soft = objects_.stream(
      "<< /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray >>", "\x10\x20");
  addImage("Soft", objects_.streamOver(objects_.dictWith(rgb, "SMask", soft), "abcdef"));
  PdfObject* stencil = objects_.stream("<< /Width 8 /Height 1 /ImageMask true >>", "\x0f");
  addImage("Stencil", objects_.streamOver(objects_.dictWith(rgb, "Mask", stencil), "abcdef"));
  EXPECT_EQ(run("/Soft Do /Stencil Do", true, false), "");
  EXPECT_EQ(file("img-0000.ppm"), "P6\n2 1\n255\nabcdef");
  EXPECT_EQ(file("img-0001.pgm"), "P5\n2 1\n255\n\x10\x20");
  EXPECT_EQ(file("img-0002.ppm"), "P6\n2 1\n255\nabcdef");
  EXPECT_EQ(file("img-0003.pbm"), "P4\n8 1\n\x0f");
}

TEST_F(ImageOutputDevTest, JpegDataIsKeptForOneOrThreeComponentsAndRawDataOnRequest) {
  const std::string rgb = jpeg(false), cmyk = jpeg(true);
  if (rgb.empty() || cmyk.empty()) GTEST_SKIP() << "ImageMagick's convert made no JPEG";
  addImage("Rgb", "<< /Subtype /Image /Width 4 /Height 2 /BitsPerComponent 8 "
                  "/ColorSpace /DeviceRGB /Filter /DCTDecode >>", rgb);
  addImage("Cmyk", "<< /Subtype /Image /Width 4 /Height 2 /BitsPerComponent 8 "
                   "/ColorSpace /DeviceCMYK /Filter /DCTDecode >>", cmyk);
  addImage("Rle", "<< /Subtype /Image /Width 2 /Height 1 /BitsPerComponent 8 "
                  "/ColorSpace /DeviceGray /Filter /RunLengthDecode >>", "\x01\x07\x09\x80");
  EXPECT_EQ(run("/Rgb Do /Cmyk Do", true, false), "");
  EXPECT_EQ(file("img-0000.jpg"), rgb);
  EXPECT_EQ(identify("img-0001.ppm"), "PPM 4 2 sRGB");

  // Raw: the encoded bytes with their filter's name, whatever the kind.
  EXPECT_EQ(run("/Cmyk Do /Rle Do", false, true, (folder_ / "raw").string()), "");
  EXPECT_EQ(file("raw-0000.jpg"), cmyk);
  EXPECT_EQ(file("raw-0001.rle"), "\x01\x07\x09\x80");
}

// A stream shorter than its Width and Height gives the rows it holds, however large the
// image claims to be: nothing is written or allocated for rows that are not there, and
// the header (padded to the declared height's width) names the rows the file holds.
TEST_F(ImageOutputDevTest, ShortStreamsGiveTheRowsTheyHold) {
  addImage("Grey", "<< /Subtype /Image /Width 2 /Height 1500000 /BitsPerComponent 8 "
                   "/ColorSpace /DeviceGray >>", "abcde");
  addImage("Wide", "<< /Subtype /Image /Width 1000000000 /Height 1000000000 "
                   "/BitsPerComponent 8 /ColorSpace /DeviceRGB >>", "abcdef");
  addImage("Bits", "<< /Subtype /Image /Width 16 /Height 1000000 /BitsPerComponent 1 "
                   "/ColorSpace /DeviceGray >>", "\x0f\x0f\x0f");
  EXPECT_EQ(run("/Grey Do /Wide Do /Bits Do", true, false), "");
  EXPECT_EQ(file("img-0000.pgm"), "P5\n2       2\n255\nabcd");
  EXPECT_EQ(file("img-0001.ppm"), "P6\n1000000000          0\n255\n");
  EXPECT_EQ(file("img-0002.pbm"), std::string("P4\n16       1\n\xf0\xf0", 16));
  EXPECT_EQ(identify("img-0000.pgm"), "PGM 2 2 Gray");
  EXPECT_EQ(identify("img-0002.pbm"), "PBM 16 1 Gray");
}

TEST_F(ImageOutputDevTest, AnUnwritableRootSkipsTheImageAndUsesItsNumber) {
  addImage("Bits", "<< /Subtype /Image /Width 8 /Height 1 /ColorSpace /DeviceGray "
                   "/BitsPerComponent 1 >>", "\x0f");
  const std::string reports =
      run("/Bits Do /Bits Do", true, false, (folder_ / "missing" / "img").string());
  EXPECT_NE(reports.find("Couldn't open image file '" + (folder_ / "missing" / "img").string() +
                         "-0000.pbm'"),
            std::string::npos)
      << reports;
  EXPECT_NE(reports.find("img-0001.pbm"), std::string::npos);
}

// Each image file is whole or absent: under a full disk at several points, in a read-only
// folder, in place of a folder or a FIFO and through a link, the extraction answers success
// with ImageMagick reading the whole picture, or failure with an old file of the name kept.
TEST_F(ImageOutputDevTest, AnImageFileIsWholeOrTheExtractionFailsAndKeepsTheOldFile) {
  std::string samples(200 * 100, '\0');
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<char>(i * 31);
  addImage("Grey", "<< /Subtype /Image /Width 200 /Height 100 /ColorSpace /DeviceGray "
                   "/BitsPerComponent 8 >>", samples);
  const std::string expected = "P5\n200 100\n255\n" + samples;
  // The root of a target path ".../NAME-0000.pgm".
  const auto save = [&](const std::string& target) {
    run("/Grey Do", false, false, target.substr(0, target.size() - 9));
    return lastOk_;
  };
  const long long size = expected.size();
  kel_test::SWriteCase c;
  c.name = "img-0000.pgm";
  c.original = "old picture";
  c.write = save;
  c.isNew = [&](const std::string& bytes) { return bytes == expected; };
  c.judgeFile = [](const std::string& written) {
    EXPECT_EQ(kel_test::RunCommand("identify -format '%m %w %h' '" + written + "'").output,
              "PGM 200 100");
  };
  c.moreDiskFullLimits = {0, 1, 15, 4096, size / 2, size - 1, size};
  c.refusesFifo = true;
  kel_test::ExpectWholeOrNothing(c, kel_test::FullDiskAndOddTargetFaults());
  kel_test::ExpectSaveRefusedInReadOnlyFolder("ro-0000.pgm", save, "old picture");
  kel_test::ExpectSaveFollowsLink("ln-0000.pgm", save, [&](const std::string& saved) {
    EXPECT_TRUE(saved == expected);
  });
}

}  // namespace
