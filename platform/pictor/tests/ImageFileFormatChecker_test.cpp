/*
 * Checks how pictures are recognised, first from hand-made leading bytes in memory, then from
 * files written by command-line converters. The last test hands paths that are not regular files
 * to the format check and to the readers that open pictures by path, each wrapped in a function
 * that returns whether it accepted the path.
 */
#include "pictor/ImageFileFormatChecker.h"

#include "pictor/BgraFrame.h"
#include "pictor/GrObjectPtr.h"
#include "pictor/Image.h"
#include "pictor/MetaFile.h"
#include "pictor/PictureInfo.h"
#include "tessel/StringExt.h"

#include <gtest/gtest.h>

#include <kel_test/ReaderFaults.h>
#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

int FormatOf(const std::string& bytes) {
  return CImageFileFormatChecker::FormatOfBuffer(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                 bytes.size());
}

}  // namespace

TEST(ImageFileFormatChecker, KnowsFormatsByTheirFirstBytes) {
  // 44 bytes are just enough to hold the signature, which takes bytes 40 to 43. The row below with
  // the same first four bytes and nothing more must stay unknown.
  std::string emf(44, '\0');
  emf[0] = 1;
  emf.replace(40, 4, " EMF");
  // Rows with zero bytes give their length, since a string built from the bare literal would end
  // at the first zero.
  const struct {
    std::string bytes;
    int format;
  } rows[] = {
      {std::string("\xFF\xD8\xFF\xE0", 4), c_nImageFormatJpeg},
      {std::string("\x89PNG\r\n\x1A\n", 8), c_nImageFormatPng},
      {std::string("\0\0\0\x0CjP  \r\n\x87\n", 12), c_nImageFormatJp2},
      {std::string("\xD7\xCD\xC6\x9A\0\0", 6), c_nImageFormatWmf},
      {emf, c_nImageFormatEmf},
      {"VCLMTF\x01", c_nImageFormatSvm},
      {"\xEF\xBB\xBF <?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>",
       c_nImageFormatSvg},
      {"<?xml version=\"1.0\"?><html/>", c_nImageFormatUnknown},
      {std::string("\x01\0\0\0", 4), c_nImageFormatUnknown},
      {"", c_nImageFormatUnknown},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.format);
    EXPECT_EQ(FormatOf(row.bytes), row.format);
  }
  // The length claims ten bytes, so the null pointer itself has to be refused before anything is
  // read.
  EXPECT_EQ(CImageFileFormatChecker::FormatOfBuffer(nullptr, 10), c_nImageFormatUnknown);
}

TEST(ImageFileFormatChecker, ReadsFilesMadeByOtherTools) {
  kel_test::TempFolder folder("pictor-formats");
  const std::string ppm = (folder / "in.ppm").string();
  // Four pixels of three bytes make the 12 sample bytes. The stream is a temporary, closed at the
  // end of this statement, so the file is complete before a converter opens it.
  std::ofstream(ppm, std::ios::binary) << "P6\n2 2\n255\n" << std::string(12, '\x7F');
  const struct {
    const char* name;
    const char* command;
    int format;
  } rows[] = {
      {"a.jpg", "cjpeg", c_nImageFormatJpeg},
      {"a.bmp", "ppmtobmp", c_nImageFormatBmp},
      {"a.tif", "pnmtotiff", c_nImageFormatTiff},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string out = (folder / row.name).string();
    // The order of the redirections matters: stderr first joins the captured output, then stdout
    // alone moves to the file. The other way round, a tool's messages would be written into the
    // picture.
    const auto made =
        kel_test::RunCommand(std::string(row.command) + " " + ppm + " 2>&1 > " + out);
    ASSERT_EQ(made.exitCode, 0) << made.output;
    CImageFileFormatChecker checker;
    EXPECT_TRUE(checker.isImageFile(std::wstring(out.begin(), out.end())));
    EXPECT_EQ(checker.eFileType, row.format);
  }
  CImageFileFormatChecker checker;
  EXPECT_FALSE(checker.isImageFile(L"/nonexistent/picture.png"));
  EXPECT_EQ(checker.eFileType, c_nImageFormatUnknown);
}

// A FIFO with no writer or /dev/zero named like a picture is refused soon by every reader of a
// picture's path: the format check, the size reader, the picture, the metafile and the frame.
TEST(PictureReaders, RefuseAFifoAndADevice) {
  using kel_test::SReaderCase;
  const auto wide = [](const std::string& path) { return NSStringExt::Utf8ToWide(path); };
  // The functions hold `wide` by reference, so they must run while this scope lives, as they do in
  // the call below.
  const std::vector<SReaderCase> cases = {
      {"CImageFileFormatChecker::isImageFile", "picture.png",
       [&](const std::string& path) { return CImageFileFormatChecker().isImageFile(wide(path)); }},
      {"NSImages::ReadPictureInfo", "picture.jpg",
       [&](const std::string& path) {
         NSImages::CPictureInfo info;
         return NSImages::ReadPictureInfo(wide(path), &info);
       }},
      {"Aggplus::CImage", "picture.bmp",
       [&](const std::string& path) {
         // A constructor returns nothing, so success is read from the status it leaves.
         return Aggplus::CImage(wide(path)).GetLastStatus() == Aggplus::Ok;
       }},
      {"CBgraFrame::OpenFile", "picture.png",
       [&](const std::string& path) { return CBgraFrame().OpenFile(wide(path)); }},
      {"IMetaFile::LoadFromFile", "drawing.svg",
       [&](const std::string& path) {
         NSPictor::GrObjectPtr<MetaFile::IMetaFile> meta(MetaFile::Create(nullptr));
         // The converted string is a temporary that lasts until the call returns, which keeps the
         // pointer valid during the load.
         return meta->LoadFromFile(wide(path).c_str());
       }},
  };
  kel_test::ExpectNoDocumentsRefused(cases);
}
