// Pictures, metafiles, brushes and downloads through CPdfRenderer, read back with pikepdf and
// mutool.
#include <gtest/gtest.h>

#include <kel_test/LoopbackServer.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>
#include <string>

#include "ClaimedPictures.h"
#include "MetafileWriter.h"
#include "RenamedFont.h"
#include "RendererFixture.h"
#include "pictor/BgraFrame.h"
#include "pictor/Fonts.h"
#include "pictor/GrObjectPtr.h"
#include "pictor/Image.h"
#include "scribo/PdfRenderer.h"

namespace fs = std::filesystem;
using ScriboTest::RendererFixture;

namespace {

std::wstring Wide(const std::string& text) {
  return std::wstring(text.begin(), text.end());
}

// Runs a pikepdf script over the saved file (as sys.argv[1]) and answers its output.
std::string Pike(const std::string& pdf, const std::string& script) {
  const auto result = kel_test::RunCommand("/usr/bin/python3 -c \"import pikepdf,sys\n"
                                           "pdf = pikepdf.open(sys.argv[1])\n" +
                                           script + "\" " + pdf + " 2>&1");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  return result.output;
}

// The page's image XObjects: "<has SMask> <red> <green> <blue>" of the first pixel each.
const char* const kFirstPixels =
    "from pikepdf import PdfImage\n"
    "for name, x in pdf.pages[0].Resources.XObject.items():\n"
    "  p = PdfImage(x).as_pil_image().convert('RGB').getpixel((0, 0))\n"
    "  print('/SMask' in x, *p)\n";

// One pixel of colour (b, g, r) with the alpha.
Aggplus::CImage* Pixel(uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
  auto* image = new Aggplus::CImage();
  image->Create(new uint8_t[4]{b, g, r, a}, 1, 1, 4);
  return image;
}

bool NearPixel(const std::string& line, bool mask, int r, int g, int b) {
  std::istringstream in(line);
  std::string hasMask;
  int pr = 0, pg = 0, pb = 0;
  in >> hasMask >> pr >> pg >> pb;
  return hasMask == (mask ? "True" : "False") && std::abs(pr - r) < 8 && std::abs(pg - g) < 8 &&
         std::abs(pb - b) < 8;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

TEST(PdfRendererImage, TransparentPixelsTurnWhiteAndCarryASoftMask) {
  RendererFixture f;
  ASSERT_EQ(f.renderer.NewPage(), 0);
  const NSPictor::GrObjectPtr<Aggplus::CImage> clear(Pixel(0, 0, 200, 0));
  EXPECT_EQ(f.renderer.DrawImage(clear.get(), 10, 10, 10, 10), 0);
  EXPECT_EQ(clear->GetData()[2], 200) << "the caller's pixel is left as it was";
  const auto lines = Lines(Pike(f.SavedPath(), kFirstPixels));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(NearPixel(lines[0], true, 255, 255, 255)) << lines[0];
}

TEST(PdfRendererImage, PdfAHasAWhiteMatteInPlaceOfSoftMasks) {
  kel_test::TempFolder folder("scribo-pdfa");
  CPdfRenderer renderer(nullptr, true);
  ASSERT_EQ(renderer.NewPage(), 0);
  for (uint8_t alpha : {31, 32}) {
    const NSPictor::GrObjectPtr<Aggplus::CImage> pixel(Pixel(0, 0, 200, alpha));
    EXPECT_EQ(renderer.DrawImage(pixel.get(), 10, 10, 10, 10), 0);
  }
  const std::string pdf = (folder / "a.pdf").string();
  ASSERT_EQ(renderer.SaveToFile(Wide(pdf)), 0);
  const auto lines = Lines(Pike(pdf, kFirstPixels));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(NearPixel(lines[0], false, 255, 255, 255)) << "alpha 31: " << lines[0];
  EXPECT_TRUE(NearPixel(lines[1], false, 200, 0, 0)) << "alpha 32: " << lines[1];
}

TEST(PdfRendererImage, HatchesGetASoftMaskOnlyWhenTranslucent) {
  RendererFixture f;
  ASSERT_EQ(f.renderer.NewPage(), 0);
  f.renderer.put_BrushType(c_BrushTypeHatch1);
  f.renderer.put_BrushTexturePath(L"horz");
  for (long alpha : {255, 100}) {
    f.renderer.put_BrushAlpha2(alpha);
    f.renderer.PathCommandMoveTo(10, 10);
    f.renderer.PathCommandLineTo(30, 10);
    f.renderer.PathCommandLineTo(30, 30);
    f.renderer.DrawPath(c_nWindingFillMode);
    f.renderer.PathCommandEnd();
  }
  const std::string out = Pike(f.SavedPath(),
                               "for name, p in sorted(pdf.pages[0].Resources.Pattern.items()):\n"
                               "  x = p.Resources.XObject.X1\n"
                               "  print(name, '/SMask' in x, p.XStep, p.YStep)\n");
  EXPECT_EQ(out, "/P1 False 6 6\n/P2 True 6 6\n");
}

TEST(PdfRendererImage, GradientWithoutStopsFillsWithTheColourInForce) {
  RendererFixture f;
  ASSERT_EQ(f.renderer.NewPage(), 0);
  f.renderer.SetLinearGradient(0, 0, 10, 0);
  f.renderer.PathCommandMoveTo(10, 10);
  f.renderer.PathCommandLineTo(30, 10);
  f.renderer.PathCommandLineTo(30, 30);
  f.renderer.DrawPath(c_nWindingFillMode);
  const std::string page = f.SavedContents();
  EXPECT_EQ(page.find(" sh\n"), std::string::npos) << page;
  EXPECT_EQ(page.find(" rg\n"), std::string::npos) << page;
  EXPECT_NE(page.find("f\n"), std::string::npos) << page;
}

namespace {

// The bytes of a 2 x 2 blue PNG written at the path; empty when it could not be written.
std::string BluePng(const fs::path& png) {
  CBgraFrame frame;
  frame.put_Data(new uint8_t[16]{255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255});
  frame.put_Width(2);
  frame.put_Height(2);
  if (!frame.SaveFile(png.wstring(), 4)) return std::string();
  std::ifstream in(png, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

}  // namespace

// Downloads are off unless the caller turns them on: a picture named by an address is then
// neither fetched nor drawn.
TEST(PdfRendererImage, FetchesAddressesOnlyWhenAllowed) {
  RendererFixture f;
  const std::string body = BluePng(f.folder / "blue.png");
  ASSERT_FALSE(body.empty());
  kel_test::LoopbackServer server([&body](int fd, const std::string&, const std::atomic<bool>&) {
    kel_test::LoopbackServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: " +
                                           std::to_string(body.size()) +
                                           "\r\nConnection: close\r\n\r\n" + body);
  });
  ASSERT_EQ(f.renderer.NewPage(), 0);
  const std::wstring url = Wide(server.Url("/blue.png"));
  EXPECT_EQ(f.renderer.DrawImageFromFile(url, 10, 10, 10, 10), 1);
  EXPECT_TRUE(server.Requests().empty());
  f.renderer.SetDownloadAllowed(true);
  EXPECT_EQ(f.renderer.DrawImageFromFile(url, 10, 10, 10, 10), 0);
  EXPECT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(f.renderer.DrawImageFromFile(L" " + Wide(server.Url("/missing")).substr(7), 0, 0, 5, 5), 1)
      << "a local path with \"127.0.0.1\" only later is not an address";
  // The downloaded copy is gone again; only the renderer's working folder remains.
  int files = 0;
  for (const auto& entry : fs::directory_iterator(f.renderer.GetTempDirectory()))
    files += entry.is_regular_file();
  EXPECT_EQ(files, 0);
  const auto lines = Lines(Pike(f.SavedPath(), kFirstPixels));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(NearPixel(lines[0], false, 0, 0, 255)) << lines[0];
}

// A fetch nobody chose keeps the bounds of such fetches: an answer past 64 MiB (a picture
// followed by 65 MiB of padding, which the decoder would pass over) is dropped, for a picture
// and for a texture, and nothing of it stays in the working folder.
TEST(PdfRendererImage, DownloadsStopAtTheBoundOfFetchesNobodyChose) {
  RendererFixture f;
  const std::string picture = BluePng(f.folder / "blue.png");
  ASSERT_FALSE(picture.empty());
  const size_t padding = size_t{65} << 20;
  kel_test::LoopbackServer server([&](int fd, const std::string&, const std::atomic<bool>& stop) {
    kel_test::LoopbackServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: " +
                                           std::to_string(picture.size() + padding) +
                                           "\r\nConnection: close\r\n\r\n" + picture);
    const std::string chunk(size_t{1} << 20, '\0');
    for (size_t sent = 0; sent < padding && !stop; sent += chunk.size()) {
      if (::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) < 0) return;
    }
  });
  ASSERT_EQ(f.renderer.NewPage(), 0);
  f.renderer.SetDownloadAllowed(true);
  const std::wstring url = Wide(server.Url("/padded.png"));
  EXPECT_EQ(f.renderer.DrawImageFromFile(url, 10, 10, 10, 10), 1);
  f.renderer.put_BrushType(c_BrushTypeTexture);
  f.renderer.put_BrushTexturePath(url);
  ScriboTest::FillRect(f.renderer, 30, 30, 10, 10);
  EXPECT_EQ(server.Requests().size(), 2u);
  int files = 0;
  for (const auto& entry : fs::directory_iterator(f.renderer.GetTempDirectory()))
    files += entry.is_regular_file();
  EXPECT_EQ(files, 0);
  EXPECT_EQ(Pike(f.SavedPath(), "print(len(pdf.pages[0].Resources.get('/XObject', {})),"
                                " len(pdf.pages[0].Resources.get('/Pattern', {})))\n"),
            "0 0\n");
}

namespace {

constexpr uint32_t kRedRef = 0x0000FF, kBlueRef = 0xFF0000;

// 1000 x 500 units: a red square on the left half and a blue one on the right, clipped to
// the frame (a clip the player resets at the end).
std::string TwoSquaresWmf() {
  kel_test::WmfWriter w;
  w.Record(0x0416, {500, 1000, 0, 0});
  w.Pen(0, 0, 5).Select(0);  // no outline
  w.Brush(kRedRef).Select(1).Rectangle(100, 100, 400, 400);
  w.Brush(kBlueRef).Select(2).Rectangle(600, 100, 900, 400);
  return w.File(0, 0, 1000, 500, 3);
}

// The same picture as SVG, 200 x 100 CSS pixels.
const char kTwoSquaresSvg[] =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\">"
    "<rect x=\"20\" y=\"20\" width=\"60\" height=\"60\" fill=\"#ff0000\"/>"
    "<rect x=\"120\" y=\"20\" width=\"60\" height=\"60\" fill=\"#0000ff\"/></svg>";

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Whether "rrggbb" is within 8 of each of r, g and b (JPEG and mutool's colour conversion
// move colours a little).
bool NearRgb(const std::string& hex, int r, int g, int b) {
  if (hex.size() != 6) return false;
  const int wanted[3] = {r, g, b};
  for (int i = 0; i < 3; ++i) {
    if (std::abs(std::stoi(hex.substr(2 * i, 2), nullptr, 16) - wanted[i]) > 8) return false;
  }
  return true;
}

// Points of a 72 dpi drawing from mm.
int Px(double mm) {
  return int(mm * 72 / 25.4);
}

}  // namespace

// WMF and EMF pictures are drawn as their records (no image on the page), SVG ones and
// translucent ones as pictures; either way mutool shows the squares where the picture was
// put, and the caller's brush and clip are as they were before the picture.
TEST(PdfRendererImage, MetafilePicturesAreDrawnWhereTheyArePut) {
  RendererFixture f;
  const fs::path wmf = f.folder / "squares.wmf", svg = f.folder / "squares.svg";
  const fs::path svm = f.folder / "picture.svm";
  WriteBytes(wmf, TwoSquaresWmf());
  WriteBytes(svg, kTwoSquaresSvg);
  WriteBytes(svm, std::string("VCLMTF\x01\x00\x31\x00\x00\x00", 12));
  const struct {
    const char* name;
    const fs::path* file;
    unsigned char alpha;
    bool image;  // drawn as an image XObject
  } rows[] = {{"WMF", &wmf, 255, false}, {"SVG", &svg, 255, true}, {"WMF translucent", &wmf, 128, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(f.renderer.NewPage(), 0);
    // The caller clips to the top half and fills with green.
    f.renderer.PathCommandStart();
    f.renderer.PathCommandMoveTo(0, 0);
    f.renderer.PathCommandLineTo(210, 0);
    f.renderer.PathCommandLineTo(210, 100);
    f.renderer.PathCommandLineTo(0, 100);
    f.renderer.PathCommandClose();
    f.renderer.BeginCommand(c_nClipType);
    f.renderer.EndCommand(c_nClipType);
    f.renderer.PathCommandEnd();
    f.renderer.put_BrushColor1(0x00FF00);
    EXPECT_EQ(f.renderer.DrawImageFromFile(row.file->wstring(), 20, 20, 100, 50, row.alpha), 0);
    // Below the picture, half inside the clip: only the top half shows green.
    ScriboTest::FillRect(f.renderer, 20, 80, 30, 40);
  }
  ASSERT_EQ(f.renderer.NewPage(), 0);
  EXPECT_EQ(f.renderer.DrawImageFromFile(svm.wstring(), 20, 20, 100, 50), 1);

  const std::string pdf = f.SavedPath();
  const auto images = Lines(Pike(pdf, "for page in pdf.pages[:3]:\n"
                                      "  print(len(page.images))\n"));
  ASSERT_EQ(images.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(images[i], rows[i].image ? "1" : "0");
    const ScriboTest::TPicture page = ScriboTest::DrawPage(pdf, int(i) + 1, f.folder.Path());
    // The red square spans 30..60 mm across and 30..60 mm down, the blue one 80..110 mm.
    const std::string red = page.At(Px(45), Px(45)), blue = page.At(Px(95), Px(45));
    const int light = rows[i].alpha == 255 ? 0 : 127;
    EXPECT_TRUE(NearRgb(red, 255, light, light)) << red;
    EXPECT_TRUE(NearRgb(blue, light, light, 255)) << blue;
    EXPECT_EQ(page.At(Px(25), Px(25)), "ffffff");
    EXPECT_EQ(page.At(Px(35), Px(90)), "00ff00");
    EXPECT_EQ(page.At(Px(35), Px(110)), "ffffff");
  }
  EXPECT_EQ(kel_test::RunCommand("qpdf --check " + pdf).exitCode, 0);
}

// Metafile text in a family no font bears is still drawn, in the face a rastered
// metafile draws for it: mutool reads the word back, and the PDF names the substitute.
TEST(PdfRendererImage, MetafileTextInAnUnknownFamilyIsDrawnInTheSubstituteFace) {
  const NSPictor::GrObjectPtr<NSFonts::IApplicationFonts> fonts(
      NSFonts::NSApplicationFontsWorker::Create());
  RendererFixture f(fonts.get());
  const fs::path wmf = f.folder / "text.wmf";
  WriteBytes(wmf, kel_test::TextWmf("Kel No Such Family Anywhere"));
  ASSERT_EQ(f.renderer.NewPage(), 0);
  EXPECT_EQ(f.renderer.DrawImageFromFile(wmf.wstring(), 20, 20, 160, 40), 0);
  const std::string pdf = f.SavedPath();
  const auto text = kel_test::RunCommand("mutool draw -q -F txt " + pdf + " 1 2>&1");
  EXPECT_NE(text.output.find("Kel"), std::string::npos) << text.output;
  const std::string names = Pike(pdf, "for name, font in pdf.pages[0].Resources.Font.items():\n"
                                      "  print(font.BaseFont)\n");
  EXPECT_NE(names.find("Liberation Sans"), std::string::npos) << names;
}

// A path filled with a metafile texture shows the picture stretched over the path.
TEST(PdfRendererImage, MetafileTexturesFillThePath) {
  RendererFixture f;
  const fs::path wmf = f.folder / "squares.wmf", svg = f.folder / "squares.svg";
  WriteBytes(wmf, TwoSquaresWmf());
  WriteBytes(svg, kTwoSquaresSvg);
  for (const fs::path* file : {&wmf, &svg}) {
    ASSERT_EQ(f.renderer.NewPage(), 0);
    f.renderer.put_BrushType(c_BrushTypeTexture);
    f.renderer.put_BrushTexturePath(file->wstring());
    f.renderer.put_BrushTextureMode(0);
    ScriboTest::FillRect(f.renderer, 20, 20, 100, 50);
  }
  const std::string pdf = f.SavedPath();
  for (int page = 1; page <= 2; ++page) {
    SCOPED_TRACE(page);
    const ScriboTest::TPicture picture = ScriboTest::DrawPage(pdf, page, f.folder.Path());
    EXPECT_TRUE(NearRgb(picture.At(Px(45), Px(45)), 255, 0, 0)) << picture.At(Px(45), Px(45));
    EXPECT_TRUE(NearRgb(picture.At(Px(95), Px(45)), 0, 0, 255)) << picture.At(Px(95), Px(45));
    EXPECT_TRUE(NearRgb(picture.At(Px(70), Px(45)), 255, 255, 255));
  }
}

// A 2 x 2 picture of four colours inside an EMF keeps its colours on the page (stored with
// Flate, where JPEG's halved colour resolution turned it grey); a large picture of many
// colours stays JPEG.
TEST(PdfRendererImage, SmallPicturesInMetafilesKeepTheirColours) {
  RendererFixture f;
  const fs::path emf = f.folder / "four.emf";
  std::string dib;
  for (uint32_t v : {40u, 2u, 2u}) kel_test::PutLe(dib, v, 4);
  kel_test::PutLe(dib, 1, 2);
  kel_test::PutLe(dib, 24, 2);
  for (uint32_t v : {0u, 16u, 0u, 0u, 0u, 0u}) kel_test::PutLe(dib, v, 4);
  // Rows from the bottom (blue, yellow), then the top (red, green); blue-green-red bytes.
  const std::string bits("\xFF\x00\x00\x00\xFF\xFF\x00\x00"
                         "\x00\x00\xFF\x00\xFF\x00\x00\x00", 16);
  kel_test::EmfWriter e;
  e.Record(81, {0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 80, 40, 120, 16, 0, 0xCC0020, 200, 100}, dib + bits);
  WriteBytes(emf, e.File(200, 100));
  ASSERT_EQ(f.renderer.NewPage(), 0);
  ASSERT_EQ(f.renderer.DrawImageFromFile(emf.wstring(), 20, 20, 100, 50), 0);
  // 128 x 128 pixels of noise: a photograph for the encoder.
  std::vector<uint8_t> noise(128 * 128 * 4);
  uint32_t seed = 1;
  for (size_t i = 0; i < noise.size(); ++i) {
    seed = seed * 1103515245 + 12345;
    noise[i] = i % 4 == 3 ? 255 : uint8_t(seed >> 16);
  }
  auto* pixels = new uint8_t[noise.size()];
  std::copy(noise.begin(), noise.end(), pixels);
  NSPictor::GrObjectPtr<Aggplus::CImage> photo(new Aggplus::CImage());
  photo->Create(pixels, 128, 128, 128 * 4);
  ASSERT_EQ(f.renderer.DrawImage(photo.get(), 20, 100, 40, 40), 0);

  const std::string pdf = f.SavedPath();
  EXPECT_EQ(Pike(pdf, "for x in sorted(pdf.pages[0].images.values(), key=lambda x: int(x.Width)):\n"
                      "  print(x.Width, *[str(f) for f in x.Filter])\n"),
            "2 /FlateDecode\n128 /DCTDecode\n");
  const ScriboTest::TPicture page = ScriboTest::DrawPage(pdf, 1, f.folder.Path());
  const struct {
    double x, y;
    int r, g, b;
  } quarters[] = {{45, 32.5, 255, 0, 0}, {95, 32.5, 0, 255, 0}, {45, 57.5, 0, 0, 255}, {95, 57.5, 255, 255, 0}};
  for (const auto& q : quarters)
    EXPECT_TRUE(NearRgb(page.At(Px(q.x), Px(q.y)), q.r, q.g, q.b)) << q.x << "," << q.y << " " << page.At(Px(q.x), Px(q.y));
  EXPECT_EQ(kel_test::RunCommand("qpdf --check " + pdf).exitCode, 0);
}

// The header's size costs nothing: a constant alpha needs no mask of the claimed size. Each
// soft mask of the saved file is listed with its size.
TEST(PdfRendererImage, TranslucentJpegsOfAClaimedHugeSizeCostNothing) {
  const struct Row {
    const char* name;
    bool texture;
  } rows[] = {{"drawn from its file", false}, {"as a texture brush", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RendererFixture f;
    const fs::path jpeg = f.folder / "huge.jpg";
    std::ofstream(jpeg, std::ios::binary) << kel_test::JpegClaiming(kel_test::kClaimedSizes[0]);
    ASSERT_EQ(f.renderer.NewPage(), 0);
    if (row.texture) {
      f.renderer.put_BrushType(c_BrushTypeTexture);
      f.renderer.put_BrushTexturePath(jpeg.wstring());
      f.renderer.put_BrushTextureAlpha(128);
      ScriboTest::FillRect(f.renderer, 10, 10, 20, 20);
    } else {
      EXPECT_EQ(f.renderer.DrawImageFromFile(jpeg.wstring(), 10, 10, 10, 10, 128), 0);
    }
    const std::string masks = Pike(f.SavedPath(),
                                   "for o in pdf.objects:\n"
                                   "  if isinstance(o, pikepdf.Stream) and '/SMask' in o:\n"
                                   "    print(o.Width, o.Height, o.SMask.Width, o.SMask.Height)\n");
    EXPECT_EQ(masks, "65500 65500 1 1\n");
  }
}
