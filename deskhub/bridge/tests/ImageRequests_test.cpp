// Pictures brought into a local document's media folder, read back as Base64 and
// told apart, in real script contexts; base64 and cmp judge the bytes.
#include "EditorPageFixture.h"
#include "PictureFixtures.h"

#include <MetafileWriter.h>

#include <kel_test/FileBytes.h>
#include <kel_test/LoopbackServer.h>
#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>

#include <atomic>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using kel_test::ReadBytes;
using kel_test::RunCommand;


std::string Base64Of(const fs::path& path) {
  return RunCommand("base64 -w0 '" + path.string() + "'").output;
}

bool SameBytes(const fs::path& a, const fs::path& b) {
  return RunCommand("cmp -s '" + a.string() + "' '" + b.string() + "'").exitCode == 0;
}

size_t FilesIn(const fs::path& folder) {
  if (!fs::exists(folder)) return 0;
  return static_cast<size_t>(std::distance(fs::directory_iterator(folder), {}));
}

class ImagePageTest : public EditorPageTest {
 protected:
  void SetUp() override {
    EditorPageTest::SetUp();
    MakePicture(pictures / "a b.png", "7x5");
    MakePicture(pictures / "c.jpg", "8x6");
    MakePicture(pictures / "d.gif", "9x4");
    MakePicture(pictures / "e.bmp", "9x4");
    MakePicture(pictures / "f.tif", "6x7");
  }
  std::string Import(CefRefPtr<CefFrame> frame, const std::string& address) {
    SetGlobal(frame, "ADDRESS", address);
    return Eval(frame, "KelWorkbench.LocalFileGetImageUrl(ADDRESS)");
  }

  kel_test::TempFolder scratch{"kel-image-page"};
  const fs::path pictures = scratch.Path() / "pictures";
  const fs::path document = scratch.Path() / "doc";
  const fs::path media = document / "media";
};

// A local picture is stored once however the page names it; PNG and JPEG files are
// copied unchanged, and names run on from the document's media counter.
TEST_F(ImagePageTest, LocalPicturesAreStoredOnceAndCopiedUnchanged) {
  WriteTestFile(media / "image1.png", "P");
  Open("file:///opt/kel/editors/index.html", false);
  ShowLocalDocument(main, document.string());
  const std::string spaced = pictures.string() + "/a%20b.png";
  EXPECT_EQ(Import(main, "file://" + spaced), "image2.png");
  EXPECT_EQ(Import(main, "file://localhost" + spaced), "image2.png");
  EXPECT_EQ(Import(main, (pictures / "a b.png").string()), "image2.png");
  EXPECT_TRUE(SameBytes(media / "image2.png", pictures / "a b.png"));
  EXPECT_EQ(Import(main, (pictures / "c.jpg").string()), "image3.jpg");
  EXPECT_TRUE(SameBytes(media / "image3.jpg", pictures / "c.jpg"));
  // The same bytes under another name are the same picture.
  fs::copy_file(pictures / "c.jpg", pictures / "copy.jpg");
  EXPECT_EQ(Import(main, (pictures / "copy.jpg").string()), "image3.jpg");
  EXPECT_EQ(FilesIn(media), 3u);
  EXPECT_TRUE(Take().empty());
}

// The counter starts from the number of media files; a document whose own names do
// not run 1..n must keep them, and a new picture takes the next unused number.
TEST_F(ImagePageTest, ANewPictureNeverReplacesOneTheDocumentHas) {
  WriteTestFile(media / "image2.png", "OWN2");
  WriteTestFile(media / "image3.png", "OWN3");
  Open("file:///opt/kel/editors/index.html", false);
  ShowLocalDocument(main, document.string());
  EXPECT_EQ(Import(main, (pictures / "a b.png").string()), "image4.png");
  EXPECT_EQ(Import(main, (pictures / "c.jpg").string()), "image5.jpg");
  EXPECT_EQ(ReadBytes(media / "image2.png"), "OWN2");
  EXPECT_EQ(ReadBytes(media / "image3.png"), "OWN3");
  EXPECT_TRUE(SameBytes(media / "image4.png", pictures / "a b.png"));
  EXPECT_TRUE(SameBytes(media / "image5.jpg", pictures / "c.jpg"));
  EXPECT_EQ(FilesIn(media), 4u);
}

TEST_F(ImagePageTest, DataAndWebAddressesAreFetchedOnceAndNamesPassThrough) {
  const std::string png = ReadBytes(pictures / "a b.png");
  std::atomic<int> fetches{0};
  kel_test::LoopbackServer server([&](int fd, const std::string& request, const std::atomic<bool>&) {
    ++fetches;
    if (request.find("GET /missing") == 0) {
      kel_test::LoopbackServer::Send(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
      return;
    }
    kel_test::LoopbackServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: " +
                                           std::to_string(png.size()) + "\r\n\r\n" + png);
  });
  Open("file:///opt/kel/editors/index.html", false);
  ShowLocalDocument(main, document.string());
  const struct {
    std::string address;
    const char* answer;
  } cases[] = {
      {"data:image/png;base64," + Base64Of(pictures / "c.jpg"), "image1.jpg"},
      {server.Url("/p.png"), "image2.png"},
      {server.Url("/p.png"), "image2.png"},
      {server.Url("/missing.png"), "error"},
      {"data:image/png,abc", "error"},
      {"data:image/png;base64,@@@", "error"},
      {"data:text/plain;base64,aGVsbG8gd29ybGQ=", "error"},
      {"media/image3.png", "error"},
      {"image3.png", "image3.png"},
      {"display8image4.mp4", "display8image4.mp4"},
      {"ftp://example/x.png", "error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address.substr(0, 60));
    EXPECT_EQ(Import(main, c.address), c.answer);
  }
  EXPECT_EQ(fetches.load(), 2);
  EXPECT_TRUE(SameBytes(media / "image1.jpg", pictures / "c.jpg"));
  EXPECT_TRUE(SameBytes(media / "image2.png", pictures / "a b.png"));
  EXPECT_EQ(FilesIn(media), 2u);
}

// A page without a local document gets "error" before anything is fetched; an endless
// picture is given up at the download bound.
TEST_F(ImagePageTest, RemotePicturesAreFetchedOnlyForADocumentAndWithinBounds) {
  std::atomic<int> fetches{0};
  kel_test::LoopbackServer server([&](int fd, const std::string&, const std::atomic<bool>& stop) {
    ++fetches;
    kel_test::LoopbackServer::Send(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
    const std::string piece(65536, 'e');
    while (!stop && ::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL) > 0) {
    }
  });
  Open("file:///opt/kel/editors/index.html", false);
  EXPECT_EQ(Import(main, server.Url("/endless.png")), "error");
  EXPECT_EQ(fetches.load(), 0);
  ShowLocalDocument(main, document.string());
  EXPECT_EQ(Import(main, server.Url("/endless.png")), "error");
  EXPECT_EQ(fetches.load(), 1);
  EXPECT_EQ(FilesIn(media), 0u);
}

// An EMF that sets 255 clips and then draws 400 ellipses becomes an SVG that grows with
// the file: each clip is written once, and an ellipse is four curves.
TEST_F(ImagePageTest, AMetafileWithManyClipsGivesAnSvgOfItsOwnSize) {
  kel_test::EmfWriter emf;
  emf.Brush(1, 0x00FF00).Select(1);
  for (int i = 0; i < 255; ++i) emf.Record(30, {i % 10, 0, 200, 200});
  for (int i = 0; i < 400; ++i) emf.Ellipse(10 + i % 50, 10, 90 + i % 50, 90);
  const std::string bytes = emf.File(200, 200);
  WriteTestFile(pictures / "clips.emf", bytes);
  Open("file:///opt/kel/editors/index.html", false);
  ShowLocalDocument(main, document.string());
  ASSERT_EQ(Import(main, (pictures / "clips.emf").string()), "image1.svg");
  const auto svg = fs::file_size(media / "image1.svg");
  EXPECT_LT(svg, 20 * bytes.size()) << svg << " bytes from " << bytes.size();
  EXPECT_EQ(RunCommand("xmllint --noout '" + (media / "image1.svg").string() + "' 2>&1").output, "");
}

// BMP, GIF and TIFF pictures are stored as PNG files that hold the same pixels, as
// ImageMagick reads both (within 1%: ImageMagick writes this TIFF with 16-bit colours,
// which the PNG holds in 8 bits).
TEST_F(ImagePageTest, OtherRasterPicturesAreStoredAsPng) {
  Open("file:///opt/kel/editors/index.html", false);
  ShowLocalDocument(main, document.string());
  const struct {
    const char* file;
    const char* answer;
  } rows[] = {{"e.bmp", "image1.png"}, {"d.gif", "image2.png"}, {"f.tif", "image3.png"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    ASSERT_EQ(Import(main, (pictures / row.file).string()), row.answer);
    EXPECT_EQ(RunCommand("identify -format %m '" + (media / row.answer).string() + "'").output, "PNG");
    EXPECT_EQ(RunCommand("compare -metric AE -fuzz 1% '" + (media / row.answer).string() + "' '" +
                         (pictures / row.file).string() + "' null: 2>&1")
                  .output,
              "0");
  }
  EXPECT_EQ(FilesIn(media), 3u);
}

// WMF and EMF pictures are stored as SVG drawings 100000 units along their longer side:
// rsvg-convert's rendering of the stored drawing matches libwmf's of the WMF, and
// ImageMagick's drawing of the EMF's shapes (compared at a quarter size, where edges
// one pixel apart do not count).
TEST_F(ImagePageTest, MetafilesAreStoredAsSvgDrawings) {
  kel_test::WmfWriter wmf;
  wmf.Record(0x020B, {0, 0}).Record(0x020C, {500, 1000});
  wmf.Pen(0, 0, 5).Select(0).Brush(0xFFFF00).Select(1).Rectangle(0, 0, 1000, 500);
  wmf.Brush(0x0000FF).Select(2).Rectangle(100, 100, 400, 400);
  wmf.Brush(0xFF0000).Select(3).Points(0x0324, {500, 450, 900, 450, 700, 50});
  WriteTestFile(pictures / "shapes.wmf", wmf.File(0, 0, 1000, 500, 4));
  kel_test::EmfWriter emf;
  emf.Pen(1, 0, 0, 5).Select(1).Brush(2, 0xFF0000).Select(2).Ellipse(10, 10, 90, 90);
  emf.Brush(3, 0x0000FF).Select(3).Rectangle(110, 10, 190, 90);
  WriteTestFile(pictures / "shapes.emf", emf.File(200, 100));
  // A WMF whose frame is 2 by 1.
  kel_test::WmfWriter tiny;
  tiny.Pen(0, 0, 5).Select(0).Brush(0x0000FF).Select(1).Rectangle(0, 0, 2, 1);
  WriteTestFile(pictures / "tiny.wmf", tiny.File(0, 0, 2, 1, 2));
  ASSERT_EQ(RunCommand("wmf2gd -t png --maxwidth=200 --maxheight=100 --maxsize -o '" +
                       (scratch.Path() / "libwmf.png").string() + "' '" + (pictures / "shapes.wmf").string() + "'")
                .exitCode,
            0);
  ASSERT_EQ(RunCommand("convert -size 200x100 xc:white -stroke none -fill blue -draw 'ellipse 50,50 40,40 0,360' "
                       "-fill red -draw 'rectangle 110,10 190,90' '" + (scratch.Path() / "shapes.png").string() + "'")
                .exitCode,
            0);

  Open("file:///opt/kel/editors/index.html", false);
  ShowLocalDocument(main, document.string());
  const struct {
    const char* file;
    const char* answer;
    const char* size;
    const char* judge;
  } rows[] = {{"shapes.wmf", "image1.svg", "100000x50000", "libwmf.png"},
              {"shapes.emf", "image2.svg", "100000x50000", "shapes.png"},
              {"tiny.wmf", "image3.svg", "100000x50000", nullptr}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    ASSERT_EQ(Import(main, (pictures / row.file).string()), row.answer);
    const fs::path svg = media / row.answer;
    EXPECT_EQ(RunCommand("xmllint --noout '" + svg.string() + "' 2>&1").output, "");
    EXPECT_EQ(RunCommand("xmllint --xpath 'concat(substring-before(/*/@width, \"px\"), \"x\", "
                         "substring-before(/*/@height, \"px\"))' '" + svg.string() + "' | tr -d '\\n'").output,
              row.size);
    if (!row.judge) continue;
    const fs::path drawn = scratch.Path() / (std::string(row.answer) + ".png");
    ASSERT_EQ(RunCommand("rsvg-convert -w 200 -h 100 -b white -o '" + drawn.string() + "' '" + svg.string() + "'").exitCode, 0);
    for (const fs::path& picture : {drawn, scratch.Path() / row.judge})
      ASSERT_EQ(RunCommand("convert '" + picture.string() + "' -scale 25% '" + picture.string() + ".small.png'").exitCode, 0);
    const std::string differing =
        RunCommand("compare -metric AE -fuzz 30% '" + drawn.string() + ".small.png' '" +
                   (scratch.Path() / row.judge).string() + ".small.png' null: 2>&1").output;
    EXPECT_LE(std::stoi(differing), 6) << differing;
  }
  EXPECT_EQ(FilesIn(media), 3u);
}

// Nothing is stored for a file the page may not read, a picture pictor cannot
// decode, a file that is no picture, or a page without a local document.
TEST_F(ImagePageTest, RefusedImportsStoreNothingAndKeepTheCounter) {
  WriteTestFile(pictures / "text.png", std::string(100, 't'));
  const std::string bmp = ReadBytes(pictures / "e.bmp");
  WriteTestFile(pictures / "cut.bmp", bmp.substr(0, bmp.size() / 2));
  WriteTestFile(pictures / "bad.wmf", std::string("\xD7\xCD\xC6\x9A", 4) + std::string(60, 'w'));
  Open("file:///opt/kel/editors/index.html", false);
  EXPECT_EQ(Import(main, (pictures / "c.jpg").string()), "error");
  ShowLocalDocument(main, document.string());
  CefRefPtr<CefFrame> portal = NewFrame("https://portal.example/web-apps/index.html", "portal");
  ShowLocalDocument(portal, document.string());
  EXPECT_EQ(Import(portal, (pictures / "c.jpg").string()), "error");
  EXPECT_EQ(Import(main, (pictures / "cut.bmp").string()), "error");
  EXPECT_EQ(Import(main, (pictures / "bad.wmf").string()), "error");
  EXPECT_EQ(Import(main, (pictures / "text.png").string()), "error");
  EXPECT_EQ(FilesIn(media), 0u);
  EXPECT_EQ(Import(main, (pictures / "a b.png").string()), "image1.png");
}

TEST_F(ImagePageTest, PicturesReadAsBase64WithTheirKindOrBare) {
  WriteTestFile(pictures / "short.png", ReadBytes(pictures / "a b.png").substr(0, 49));
  WriteTestFile(pictures / "plain.txt", std::string(80, 'x'));
  Open("file:///opt/kel/editors/index.html", false);
  CefRefPtr<CefFrame> portal = NewFrame("https://portal.example/web-apps/index.html", "portal");
  const struct {
    CefRefPtr<CefFrame> frame;
    std::string call;
    std::string answer;
  } cases[] = {
      {main, "'" + (pictures / "a b.png").string() + "'", "data:image/png;base64," + Base64Of(pictures / "a b.png")},
      {main, "'file://" + (pictures / "c.jpg").string() + "'", "data:image/jpeg;base64," + Base64Of(pictures / "c.jpg")},
      {main, "'file:///" + (pictures / "e.bmp").string() + "'", "data:image/bmp;base64," + Base64Of(pictures / "e.bmp")},
      {main, "'" + (pictures / "d.gif").string() + "', true", Base64Of(pictures / "d.gif")},
      {main, "'" + (pictures / "d.gif").string() + "', false", "data:image/gif;base64," + Base64Of(pictures / "d.gif")},
      {main, "'" + (pictures / "plain.txt").string() + "'", ""},
      {main, "'" + (pictures / "plain.txt").string() + "', true", Base64Of(pictures / "plain.txt")},
      {main, "'" + (pictures / "short.png").string() + "'", ""},
      {main, "'" + (pictures / "none.png").string() + "'", ""},
      {main, "", ""},
      {portal, "'" + (pictures / "a b.png").string() + "'", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ(Eval(c.frame, "KelWorkbench.GetImageBase64(" + c.call + ")"), c.answer);
  }
  SetGlobal(main, "P", (pictures / "d.gif").string());
  EXPECT_EQ(Eval(main, "KelWorkbench.IsImageFile(P)"), "true");
  // A remote page may not learn what lies outside the files it may read.
  SetGlobal(portal, "P", (pictures / "d.gif").string());
  EXPECT_EQ(Eval(portal, "KelWorkbench.IsImageFile(P)"), "false");
  SetGlobal(main, "P", (pictures / "plain.txt").string());
  EXPECT_EQ(Eval(main, "KelWorkbench.IsImageFile(P)"), "false");
}

}  // namespace
