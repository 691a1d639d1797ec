// The page's signature list: whatever records the verifier hands out, the text is JSON
// (judged by Python's json module) and its count is the number of signatures it lists.
#include "signatures/SignatureTexts_p.h"

#include <sealkit/OOXMLVerifier.h>

#include <gtest/gtest.h>

#include <MetafileWriter.h>
#include <RenamedFont.h>

#include <kel_test/FileBytes.h>
#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>
#include <kel_test/WriteFaults.h>

#include <pictor/Fonts.h>
#include <pictor/GrObjectPtr.h>

#include <tessel/Base64.h>
#include <tessel/File.h>
#include <tessel/StringExt.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

// "count N, listed M" as Python reads the text, or its complaint.
std::string ReadByPython(const kel_test::TempFolder& folder, const std::wstring& json) {
  const std::filesystem::path file = folder / "signatures.json";
  std::ofstream(file, std::ios::binary) << NSStringExt::WideToUtf8(json);
  return kel_test::RunCommand("/usr/bin/python3 -c \"import json, sys; d = json.load(open("
                              "sys.argv[1])); print('count %d, listed %d' % (d['count'], "
                              "len(d['data'])))\" '" + file.string() + "' 2>&1")
      .output;
}

TEST(SignatureTexts, NullRecordsAreLeftOutOfTheListAndTheCount) {
  kel_test::TempFolder folder("kel-signature-texts");
  CSealkit first, second;
  const struct {
    std::vector<CSealkit*> records;
    const char* read;  // nullptr: no text at all
  } cases[] = {{{nullptr, &first}, "count 1, listed 1\n"},
               {{&first, nullptr, &second}, "count 2, listed 2\n"},
               {{&first, &second}, "count 2, listed 2\n"},
               {{nullptr}, nullptr},
               {{}, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.records.size());
    const std::wstring json = SignatureListJson(c.records, nullptr);
    if (!c.read) {
      EXPECT_TRUE(json.empty()) << NSStringExt::WideToUtf8(json);
      continue;
    }
    EXPECT_EQ(ReadByPython(folder, json), c.read) << NSStringExt::WideToUtf8(json);
    EXPECT_EQ(json.rfind(L"{\"count\":", 0), 0u);
  }
}

std::string Base64Of(const std::filesystem::path& file) {
  const std::string bytes = kel_test::ReadBytes(file);
  return NSBase64::Encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                          NSBase64::B64_BASE64_FLAG_NOCRLF);
}

// Raster signature lines come out as PNG of their own size and pixels (ImageMagick judges);
// whatever is no such picture is handed on as it came.
TEST(SignatureTexts, SignatureLinePicturesBecomePngOrStayAsTheyCame) {
  kel_test::TempFolder folder("kel-signature-texts");
  const std::string base = folder.Path().string();
  ASSERT_EQ(kel_test::RunCommand("convert -size 37x23 gradient:red-blue " + base +
                                 "/line.png && convert -size 41x17 plasma:fractal -quality 90 " +
                                 base + "/line.jpg").exitCode, 0);
  for (const char* name : {"line.png", "line.jpg"}) {
    SCOPED_TRACE(name);
    const std::filesystem::path input = folder / name;
    const std::string png = SignatureImageToPng(Base64Of(input), nullptr);
    EXPECT_EQ(png.find_first_of("\r\n"), std::string::npos);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(NSBase64::Decode(png, bytes));
    const std::filesystem::path output = folder / (std::string(name) + ".out");
    std::ofstream(output, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    EXPECT_EQ(kel_test::RunCommand("identify -format '%m %wx%h' '" + output.string() + "'").output,
              kel_test::RunCommand("identify -format 'PNG %wx%h' '" + input.string() + "'").output);
    EXPECT_EQ(kel_test::RunCommand("compare -metric AE -fuzz 1% '" + input.string() + "' '" +
                                   output.string() + "' null: 2>&1").output, "0");
  }
  const std::string notAPicture = NSBase64::Encode(std::vector<uint8_t>{1, 0, 9, 0, 0, 0, 3});
  const std::string notBase64 = "data:not base64 at all!";
  for (const std::string& picture : {notAPicture, notBase64})
    EXPECT_EQ(SignatureImageToPng(picture, nullptr), picture);
  EXPECT_EQ(SignatureImageToPng("", nullptr), "");
}

// The PNG of a signature line made while the disk fills at several points: the answer is a
// whole PNG (ending with its end chunk) or the picture as it came, and no temporary file stays.
TEST(SignatureTexts, ASignatureLineUnderAFullDiskIsAWholePngOrAsItCame) {
  kel_test::TempFolder folder("kel-signature-texts");
  ASSERT_EQ(kel_test::RunCommand("convert -size 300x120 plasma:fractal '" +
                                 (folder / "line.png").string() + "'")
                .exitCode,
            0);
  const std::string picture = Base64Of(folder / "line.png");
  const long long size = static_cast<long long>(kel_test::ReadBytes(folder / "line.png").size());
  for (const long long limit : {0LL, 1000LL, size / 2, size - 1}) {
    SCOPED_TRACE("file-size limit " + std::to_string(limit));
    kel_test::TempFolder temporary("kel-signature-temp");
    NSFile::CFileBinary::SetTempPath(temporary.Path().wstring());
    kel_test::SChildLimits limits;
    limits.fileSizeLimit = limit;
    const int answer = kel_test::RunCallInChild(
        [&] {
          const std::string png = SignatureImageToPng(picture, nullptr);
          if (png == picture) return 0;
          std::vector<uint8_t> bytes;
          const std::string end("IEND\xAE\x42\x60\x82", 8);
          return NSBase64::Decode(png, bytes) && bytes.size() > end.size() &&
                         std::equal(end.begin(), end.end(), bytes.end() - end.size())
                     ? 0
                     : 1;
        },
        limits);
    NSFile::CFileBinary::SetTempPath(std::wstring());
    EXPECT_EQ(answer, 0) << "a cut PNG was answered";
    EXPECT_TRUE(kel_test::FolderSnapshot(temporary.Path()).empty()) << "a temporary file stays";
  }
}

// WMF and EMF signature lines come out as PNG 300 pixels wide, the height following the
// picture's frame, drawn as ImageMagick draws the same shapes.
TEST(SignatureTexts, MetafileSignatureLinesAreRasteredThreeHundredPixelsWide) {
  kel_test::TempFolder folder("kel-signature-metafiles");
  const std::string base = folder.Path().string();
  kel_test::WmfWriter wmf;
  wmf.Record(0x020B, {0, 0}).Record(0x020C, {500, 1000});
  wmf.Pen(0, 0, 5).Select(0).Brush(0x0000FF).Select(1).Rectangle(100, 100, 400, 400);
  wmf.Brush(0xFF0000).Select(2).Rectangle(500, 50, 900, 450);
  kel_test::EmfWriter emf;
  emf.Pen(1, 0, 0, 5).Select(1).Brush(2, 0xFF0000).Select(2).Ellipse(10, 10, 90, 90);
  emf.Brush(3, 0x0000FF).Select(3).Rectangle(110, 10, 190, 90);
  std::ofstream(folder / "line.wmf", std::ios::binary) << wmf.File(0, 0, 1000, 500, 3);
  std::ofstream(folder / "line.emf", std::ios::binary) << emf.File(200, 100);
  ASSERT_EQ(kel_test::RunCommand("convert -size 300x150 xc:white -stroke none -fill red -draw "
                                 "'rectangle 30,30 120,120' -fill blue -draw "
                                 "'rectangle 150,15 270,135' " + base + "/wmf.judge.png").exitCode, 0);
  ASSERT_EQ(kel_test::RunCommand("convert -size 300x150 xc:white -stroke none -fill blue -draw "
                                 "'ellipse 75,75 60,60 0,360' -fill red -draw "
                                 "'rectangle 165,15 285,135' " + base + "/emf.judge.png").exitCode, 0);
  for (const char* kind : {"wmf", "emf"}) {
    SCOPED_TRACE(kind);
    const std::string input = base + "/line." + kind;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(NSBase64::Decode(SignatureImageToPng(Base64Of(input), nullptr), bytes));
    const std::string output = base + "/" + kind + ".png";
    std::ofstream(output, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    EXPECT_EQ(kel_test::RunCommand("identify -format '%m %wx%h' " + output).output, "PNG 300x150");
    const std::string judge = base + "/" + kind + ".judge.png";
    ASSERT_EQ(kel_test::RunCommand("convert " + output + " -scale 10% " + output + ".small.png && "
                                   "convert " + judge + " -scale 10% " + judge + ".small.png")
                  .exitCode, 0);
    const std::string differing =
        kel_test::RunCommand("compare -metric AE -fuzz 30% " + output + ".small.png " + judge +
                             ".small.png null: 2>&1").output;
    EXPECT_LE(std::stoi(differing), 8) << differing;
  }
}

// Application fonts that note the most references held on them at once.
class CountingFonts : public NSFonts::IApplicationFonts {
 public:
  CountingFonts() : m_installed(NSFonts::NSApplicationFontsWorker::Create()) {}
  ~CountingFonts() override { m_installed->Release(); }
  int AddRef() override {
    const int count = NSFonts::IApplicationFonts::AddRef();
    most = std::max(most, count);
    return count;
  }
  NSFonts::IFontManager* GenerateFontManager() override {
    return m_installed->GenerateFontManager();
  }
  NSFonts::IFontStreams* GetStreams() override { return m_installed->GetStreams(); }
  std::wstring GetFontBySymbol(int code) override { return m_installed->GetFontBySymbol(code); }
  int most = 1;

 private:
  NSFonts::IApplicationFonts* m_installed;
};

// A metafile signature line is read over the fonts it is given (the manager's), not over
// none; the reader lets them go when the line is done.
TEST(SignatureTexts, MetafileSignatureLinesAreReadOverTheGivenFonts) {
  kel_test::TempFolder folder("kel-signature-fonts");
  kel_test::EmfWriter emf;
  emf.Pen(1, 0, 0, 5).Select(1).Brush(2, 0x0000FF).Select(2).Rectangle(10, 10, 90, 40);
  std::ofstream(folder / "line.emf", std::ios::binary) << emf.File(100, 50);
  CountingFonts fonts;
  const std::string png = SignatureImageToPng(Base64Of(folder / "line.emf"), &fonts);
  EXPECT_NE(png, Base64Of(folder / "line.emf"));
  EXPECT_GT(fonts.most, 1);
  EXPECT_EQ(fonts.AddRef(), 2);  // only this test's own reference is left
  fonts.Release();
}

// The PNG a signature line of `wmf` becomes over `fonts`, written to `path`.
void SignaturePng(const std::string& wmf, NSFonts::IApplicationFonts* fonts,
                  const std::filesystem::path& path) {
  const std::string picture = NSBase64::Encode(std::vector<uint8_t>(wmf.begin(), wmf.end()),
                                               NSBase64::B64_BASE64_FLAG_NOCRLF);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(NSBase64::Decode(SignatureImageToPng(picture, fonts), bytes));
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A metafile signature line's text in a face only the given fonts hold (a folder's) is drawn
// in that face: as the line naming the copied face's installed family, not as the fallback
// face drawn without those fonts.
TEST(SignatureTexts, MetafileSignatureLineTextIsDrawnInTheGivenFontsFace) {
  kel_test::TempFolder folder("kel-signature-face");
  ASSERT_TRUE(kel_test::WriteRenamedFont(kel_test::kCopiedFontFile, folder / "fonts/face.ttf",
                                         kel_test::kFolderOnlyFamily));
  const NSPictor::GrObjectPtr<NSFonts::IApplicationFonts> fonts(
      NSFonts::NSApplicationFontsWorker::Create({(folder / "fonts").wstring()}));
  SignaturePng(kel_test::TextWmf(kel_test::kFolderOnlyFamily), fonts.get(), folder / "given.png");
  SignaturePng(kel_test::TextWmf(kel_test::kFolderOnlyFamily), nullptr, folder / "none.png");
  SignaturePng(kel_test::TextWmf(kel_test::kCopiedFontFamily), nullptr, folder / "installed.png");
  EXPECT_EQ(kel_test::RunCommand("identify -format '%m %wx%h' '" + (folder / "given.png").string() + "'")
                .output,
            "PNG 300x75");
  EXPECT_EQ(kel_test::DifferingPixels(folder / "given.png", folder / "installed.png"), 0);
  EXPECT_GT(kel_test::DifferingPixels(folder / "none.png", folder / "installed.png"), 30);
}

}  // namespace
