// The metafile player. WMF shapes are judged against libwmf's wmf2gd; shapes libwmf does
// not fill (ellipses) and EMF pictures against ImageMagick drawing the same shapes. Both
// sides are compared after a 4x reduction, so that anti-aliased edges do not count. SVG
// pictures are judged against rsvg-convert.
#include "pictor/GrObjectPtr.h"
#include "pictor/Image.h"
#include "pictor/MetaFile.h"

#include <gtest/gtest.h>

#include <kel_test/FileBytes.h>
#include <kel_test/RunCommand.h>
#include <kel_test/Steps.h>
#include <kel_test/TempFolder.h>
#include <kel_test/WriteFaults.h>

#include <cctype>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "MetafileWriter.h"
#include "RecordingRenderer.h"
#include "RenamedFont.h"
#include "pictor/Fonts.h"
#include "pictor/NullRenderer.h"

namespace {

using kel_test::EmfWriter;
using kel_test::RunCommand;
using kel_test::WmfWriter;

using MetaPtr = NSPictor::GrObjectPtr<MetaFile::IMetaFile>;

MetaPtr Load(const std::string& bytes) {
  MetaPtr meta(MetaFile::Create(nullptr));
  meta->LoadFromBuffer(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return meta;
}

void Write(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Pixels that differ by more than 30% between two pictures reduced to a quarter: a shape
// edge one pixel apart moves a reduced pixel by a quarter, a misplaced shape by more.
int Differing(const std::filesystem::path& a, const std::filesystem::path& b) {
  const std::string smallA = a.string() + ".small.png", smallB = b.string() + ".small.png";
  if (RunCommand("convert '" + a.string() + "' -scale 25% '" + smallA + "'").exitCode != 0 ||
      RunCommand("convert '" + b.string() + "' -scale 25% '" + smallB + "'").exitCode != 0)
    return -1;
  const std::string count =
      RunCommand("compare -metric AE -fuzz 30% '" + smallA + "' '" + smallB + "' null: 2>&1").output;
  return count.empty() || !std::isdigit(static_cast<unsigned char>(count[0])) ? -1 : std::stoi(count);
}

// One pixel's "r,g,b" as ImageMagick reads it.
std::string PixelAt(const std::filesystem::path& path, int x, int y) {
  return RunCommand("convert '" + path.string() + "' -format '%[fx:int(255*p{" + std::to_string(x) + "," +
                    std::to_string(y) + "}.r)],%[fx:int(255*p{" + std::to_string(x) + "," + std::to_string(y) +
                    "}.g)],%[fx:int(255*p{" + std::to_string(x) + "," + std::to_string(y) + "}.b)]' info:")
      .output;
}

// Records the text drawn and the font and colour it was drawn in.
struct TextRecorder : CNullRenderer {
  struct Text {
    std::wstring text;
    double x, y;
  };
  std::vector<Text> texts;
  std::wstring fontName;
  double fontSize = 0;
  long fontStyle = 0, brushColour = -1;
  long put_FontName(const std::wstring& v) override { fontName = v; return 0; }
  long put_FontSize(const double& v) override { fontSize = v; return 0; }
  long put_FontStyle(const long& v) override { fontStyle = v; return 0; }
  long put_BrushColor1(const long& v) override { brushColour = v; return 0; }
  long CommandDrawText(const std::wstring& text, const double& x, const double& y, const double&,
                       const double&) override {
    texts.push_back({text, x, y});
    return 0;
  }
};

constexpr uint32_t kRed = 0x0000FF, kBlue = 0xFF0000, kCyan = 0xFFFF00, kBlack = 0, kGreen = 0x00FF00;

// A frame of 1000 x 500 units with a cyan background covering it (libwmf takes the frame
// from what is drawn), a red rectangle, a thick-edged blue triangle, a polyline and a
// square with a square hole (alternate filling).
std::string ShapesWmf() {
  WmfWriter w;
  w.Record(0x020B, {0, 0}).Record(0x020C, {500, 1000});
  w.Pen(kBlack, 0, 5).Select(0);  // no outline
  w.Brush(kCyan).Select(1).Rectangle(0, 0, 1000, 500);
  w.Brush(kRed).Select(2).Rectangle(100, 100, 400, 400);
  w.Brush(kBlue).Select(3).Pen(kBlack, 20).Select(4);
  w.Points(0x0324, {100, 480, 300, 420, 500, 480});
  w.Points(0x0325, {550, 50, 950, 50, 950, 200});
  // Poly-polygon: an outer square and an inner one, alternate fill leaves a hole.
  std::string raw;
  for (int v : {2, 4, 4, 600, 250, 900, 250, 900, 450, 600, 450, 700, 300, 800, 300, 800, 400, 700, 400})
    kel_test::PutLe(raw, uint16_t(v), 2);
  w.Record(0x0538, {}, raw);
  return w.File(0, 0, 1000, 500, 8);
}

}  // namespace

TEST(MetaFile, WmfShapesDrawAsLibwmfDrawsThem) {
  kel_test::TempFolder folder("pictor-wmf");
  const auto wmf = folder / "shapes.wmf", ours = folder / "ours.png", theirs = folder / "theirs.png";
  Write(wmf, ShapesWmf());
  MetaPtr meta(MetaFile::Create(nullptr));
  ASSERT_TRUE(meta->LoadFromFile(wmf.wstring().c_str()));
  EXPECT_EQ(meta->GetType(), MetaFile::c_lMetaWmf);
  double x, y, w, h;
  meta->GetBounds(&x, &y, &w, &h);
  EXPECT_EQ(std::vector<double>({x, y, w, h}), std::vector<double>({0, 0, 1000, 500}));
  meta->ConvertToRaster(ours.wstring().c_str(), 4, 200);
  ASSERT_EQ(RunCommand("identify -format %wx%h '" + ours.string() + "'").output, "200x100");
  ASSERT_EQ(RunCommand("wmf2gd -t png --maxwidth=200 --maxheight=100 --maxsize -o '" + theirs.string() +
                       "' '" + wmf.string() + "' 2>&1")
                .exitCode,
            0);
  // libwmf (through gd) draws thick joins squarer than the round joins of the pens' default:
  // a few reduced pixels at the corners of thick outlines differ, of 1250.
  const int differing = Differing(ours, theirs);
  EXPECT_GE(differing, 0);
  EXPECT_LT(differing, 20);
  // The hole of the poly-polygon shows the background.
  EXPECT_EQ(PixelAt(ours, 150, 70), "0,255,255");
  EXPECT_EQ(PixelAt(ours, 130, 70), "0,0,255");
}

// The raster of a metafile replaces its file whole or not at all (the call answers nothing,
// so the file tells): under a full disk at several points it holds the old bytes or the whole
// picture; a folder or a FIFO in its place is left as it was, without a hang.
TEST(MetaFile, ARasterReplacesItsFileWholeOrNotAtAll) {
  kel_test::TempFolder folder("pictor-raster-writes");
  const auto wmf = folder / "shapes.wmf", out = folder / "shapes.png";
  Write(wmf, ShapesWmf());
  MetaPtr meta(MetaFile::Create(nullptr));
  ASSERT_TRUE(meta->LoadFromFile(wmf.wstring().c_str()));
  const auto convert = [&](const std::filesystem::path& path) {
    meta->ConvertToRaster(path.wstring().c_str(), 4, 400);
  };
  convert(out);
  ASSERT_EQ(RunCommand("identify -format '%m %wx%h' '" + out.string() + "'").output, "PNG 400x200");
  const std::string whole = kel_test::ReadBytes(out);
  kel_test::SWriteCase c;
  c.name = "shapes.png";
  c.original = "old picture";
  // The call answers nothing: what the file holds answers for it.
  c.write = [&](const std::string& target) {
    convert(target);
    return std::filesystem::is_regular_file(target) && kel_test::ReadBytes(target) != c.original;
  };
  c.isNew = [&](const std::string& bytes) { return bytes == whole; };
  const long long size = whole.size();
  c.moreDiskFullLimits = {0, 1, 100, size / 2, size - 1};
  c.refusesFifo = true;
  kel_test::ExpectWholeOrNothing(c, kel_test::FullDiskAndOddTargetFaults());
}

// Without a placeable header the window is the frame; a flipped window turns the picture.
TEST(MetaFile, WmfWithoutPlaceableHeaderTakesItsWindow) {
  kel_test::TempFolder folder("pictor-wmf-window");
  WmfWriter w;
  w.Record(0x020B, {100, 0}).Record(0x020C, {-100, 200});  // y runs upwards from 100
  w.Pen(kBlack, 0, 5).Select(0).Brush(kRed).Select(1).Rectangle(0, 0, 100, 50);
  const auto out = folder / "window.png";
  MetaPtr meta = Load(w.File(0, 0, 0, 0, 2, false));
  ASSERT_EQ(meta->GetType(), MetaFile::c_lMetaWmf);
  meta->ConvertToRaster(out.wstring().c_str(), 4, 200);
  EXPECT_EQ(RunCommand("identify -format %wx%h '" + out.string() + "'").output, "200x100");
  EXPECT_EQ(PixelAt(out, 50, 75), "255,0,0");  // the bottom-left quarter
  EXPECT_EQ(PixelAt(out, 50, 25), "255,255,255");
  EXPECT_EQ(PixelAt(out, 150, 75), "255,255,255");
}

// Ellipses, pies and chords, WMF and EMF, against ImageMagick's drawing of the same shapes.
TEST(MetaFile, EllipsesArcsAndEmfShapesMatchImageMagicksDrawing) {
  kel_test::TempFolder folder("pictor-ellipses");
  const auto reference = folder / "reference.png";
  ASSERT_EQ(RunCommand("convert -size 200x100 xc:white -stroke none -fill blue -draw 'ellipse 50,50 40,40 0,360' "
                       "-fill red -draw 'path \"M 150,50 L 190,50 A 40,40 0 0,0 150,10 Z\"' "
                       "-fill lime -draw 'polygon 110,90 190,90 150,60' '" + reference.string() + "'")
                .exitCode,
            0);
  WmfWriter w;
  w.Record(0x020B, {0, 0}).Record(0x020C, {100, 200});
  w.Pen(kBlack, 0, 5).Select(0).Brush(kBlue).Select(1).Ellipse(10, 10, 90, 90);
  w.Brush(kRed).Select(2).Record(0x081A, {10, 150, 50, 190, 90, 190, 10, 110});  // pie: end, start, box
  w.Brush(kGreen).Select(3).Points(0x0324, {110, 90, 190, 90, 150, 60});
  EmfWriter e;
  e.Pen(1, kBlack, 0, 5).Select(1).Brush(2, kBlue).Select(2).Ellipse(10, 10, 90, 90);
  e.Brush(3, kRed).Select(3).Record(47, {110, 10, 190, 90, 190, 50, 150, 10});
  e.Brush(4, kGreen).Select(4).Poly16(86, {110, 90, 190, 90, 150, 60});
  const struct {
    const char* name;
    std::string bytes;
    int type;
  } rows[] = {{"shapes.wmf", w.File(0, 0, 200, 100, 4), MetaFile::c_lMetaWmf},
              {"shapes.emf", e.File(200, 100), MetaFile::c_lMetaEmf}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    MetaPtr meta = Load(row.bytes);
    ASSERT_EQ(meta->GetType(), row.type);
    const auto ours = folder / (std::string(row.name) + ".png");
    meta->ConvertToRaster(ours.wstring().c_str(), 4, 200);
    // ImageMagick puts coordinates on pixel centres, half a pixel from ours: a few
    // reduced pixels along curved edges may differ, of 1250.
    const int differing = Differing(ours, reference);
    EXPECT_GE(differing, 0);
    EXPECT_LE(differing, 6);
  }
}

// Clip rectangles intersect and exclude, a restored state drops them, the world transform
// moves what follows, and a DIB (a BMP ImageMagick wrote, less its file header) is stretched
// over its destination.
TEST(MetaFile, ClipsSavedStatesTransformsAndPictures) {
  kel_test::TempFolder folder("pictor-emf-state");
  const auto bmp = folder / "two.bmp";
  ASSERT_EQ(RunCommand("convert -size 2x1 xc:red -fill lime -draw 'point 1,0' -type truecolor BMP3:'" +
                       bmp.string() + "'")
                .exitCode,
            0);
  std::ifstream in(bmp, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string dib = file.substr(14);
  EmfWriter e;
  e.Pen(1, kBlack, 0, 5).Select(1).Brush(2, kBlue).Select(2);
  e.Record(33, {});                          // save
  e.Record(30, {0, 0, 100, 50});             // intersect: the top-left quarter
  e.Record(29, {0, 0, 50, 25});              // exclude its top-left corner
  e.Rectangle(0, 0, 200, 100);
  e.Record(34, {-1});                        // restore: no clip
  e.Brush(3, kRed).Select(3);
  e.Record(35, {EmfWriter::Float(1), 0, 0, EmfWriter::Float(1), EmfWriter::Float(150), EmfWriter::Float(60)});
  e.Rectangle(0, 0, 40, 30);                 // lands at 150..190 x 60..90
  e.Record(36, {0, 0, 0, 0, 0, 0, 1});       // identity again
  // Stretch DIB bits: 2 x 1 picture over 20..60 x 70..90.
  const uint32_t headerSize = 40, bitsSize = uint32_t(dib.size() - headerSize);
  e.Record(81, {0, 0, 0, 0, 20, 70, 0, 0, 2, 1, 80, headerSize, 80 + headerSize, bitsSize, 0, 0xCC0020, 40, 20},
           dib);
  MetaPtr meta = Load(e.File(200, 100));
  ASSERT_EQ(meta->GetType(), MetaFile::c_lMetaEmf);
  const auto out = folder / "state.png";
  meta->ConvertToRaster(out.wstring().c_str(), 4, 200);
  const struct {
    int x, y;
    const char* rgb;
  } probes[] = {{75, 40, "0,0,255"},   {25, 10, "255,255,255"}, {75, 10, "0,0,255"},
                {150, 40, "255,255,255"}, {25, 75, "255,0,0"},  {170, 75, "255,0,0"},
                {140, 75, "255,255,255"}, {30, 80, "255,0,0"},  {50, 80, "0,255,0"}};
  for (const auto& p : probes) EXPECT_EQ(PixelAt(out, p.x, p.y), p.rgb) << p.x << "," << p.y;
}

// Text reaches the renderer in the font the record selected, at its baseline, in the text
// colour; WMF text is Latin-1, EMF text UTF-16.
TEST(MetaFile, TextKeepsItsFontColourAndPlace) {
  WmfWriter w;
  w.Record(0x020B, {0, 0}).Record(0x020C, {100, 200});
  std::string face = "Liberation Serif";
  face.resize(32, '\0');
  w.Record(0x02FB, {-20, 0, 0, 0, 700, 1, 0, 0, 0}, face);  // 20 units high, bold, italic
  w.Select(0).Record(0x0209, {WmfWriter::Low(kRed), WmfWriter::High(kRed)}).Record(0x012E, {24});
  w.Record(0x0521, {3}, std::string("Caf\xE9", 4) + std::string("\x32\x00\x0A\x00", 4));  // y 50, x 10
  MetaPtr meta = Load(w.File(0, 0, 200, 100, 1));
  TextRecorder recorder;
  ASSERT_TRUE(meta->DrawOnRenderer(&recorder, 0, 0, 200, 100));
  ASSERT_EQ(recorder.texts.size(), 1u);
  EXPECT_EQ(recorder.texts[0].text, L"Caf");
  EXPECT_NEAR(recorder.texts[0].x, 10, 1e-9);
  EXPECT_NEAR(recorder.texts[0].y, 50, 1e-9);
  EXPECT_EQ(recorder.fontName, L"Liberation Serif");
  EXPECT_NEAR(recorder.fontSize, 20 * 72 / 25.4, 1e-6);
  EXPECT_EQ(recorder.fontStyle, 3);
  EXPECT_EQ(recorder.brushColour, long(kRed));
}

// Damaged files: headers that are no metafile are refused; records that claim more than the
// file holds, counts beyond their record, objects that were never made and restores without
// saves end or skip quietly.
TEST(MetaFile, DamagedFilesNeverReadPastTheirRecords) {
  const std::string good = ShapesWmf();
  WmfWriter huge;
  huge.Record(0x0324, {0x7FFF, 1, 2});               // 32767 points in 4 bytes
  huge.Record(0x0538, {0xFFFF, 3});                  // 65535 polygons
  huge.Record(0x012D, {4000}).Record(0x01F0, {60000}).Record(0x0127, {-30000});
  huge.Record(0x0F43, {0x20, 0xCC, 0, 1, 1, 0, 0, 100, 100, 0, 0, 40, 0});  // a DIB cut short
  std::string claims = huge.File(0, 0, 100, 100, 0);
  claims += std::string("\xFF\xFF\xFF\x7F\x24\x03", 6);  // a record of 4 GiB
  EmfWriter emf;
  emf.Record(3, {0, 0, 0, 0, 0x7FFFFFFF});            // polygon of 2^31 points
  emf.Record(91, {0, 0, 0, 0, 0x7FFFFFFF, 3, 1, 1, 1});
  emf.Record(84, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0x40000000, 0x7FFFFFF0});  // text far outside
  // A picture placed at 2^31 - 16 and as wide again (found by the fuzz target).
  emf.Record(81, {0, 0, 0, 0, 0x7FFFFFF0, 0, 0, 0, 1, 1, 0xFFFFFF00, 40, 0, 0, 0, 0, 0x7FFFFFF0, 1});
  emf.Record(35, {EmfWriter::Float(1e30f), 0, 0, 1, 0, 0});
  // Paths, curves, regions and palettes whose counts pass their records.
  emf.Record(59, {}).Record(88, {0, 0, 0, 0, 0x7FFFFFFF}).Record(2, {0, 0, 0, 0, 0x40000000, 1, 2});
  emf.Record(92, {0, 0, 0, 0, 3, 0x00010001, 0x00020002, 0x00030003});  // kinds cut off
  emf.Record(92, {0, 0, 0, 0, 2, 0x00010001, 0x00020002, 0x0404});      // a curve of two points
  emf.Record(67, {5}).Record(62, {0, 0, 0, 0}).Record(66, {}).Record(65, {});
  emf.Record(71, {0, 0, 0, 0, 0x7FFFFFFF, 0x80000000});
  emf.Record(71, {0, 0, 0, 0, 48, 0x80000000, 32, 1, 0x10000000, 0, 0, 0, 0, 0, 0, 0, 10, 10});
  emf.Record(75, {0x40, 1, 32, 1, 0x7FFFFFFF, 0});
  emf.Record(49, {5, int64_t(0xFFFF0300)}).Record(49, {6, 0x00020300, 0xFF}).Record(48, {6});
  emf.Record(50, {6, 0x7FFFFFFF, 0x7FFFFFFF}).Record(50, {6, 0, 0x7FFFFFFF, 0});
  emf.Record(51, {6, 0x7FFFFFFF});
  // Pictures of palette indices: a header too short to hold the colour count, a table cut short.
  emf.Record(81, {0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 80, 16, 96, 0, 1, 0xCC0020, 2, 2},
             std::string("\x10\0\0\0\2\0\2\0\1\0\x08\0\0\0\0\0", 16));
  emf.Record(81, {0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 80, 42, 122, 0, 1, 0xCC0020, 2, 2},
             std::string("\x28\0\0\0\2\0\0\0\2\0\0\0\1\0\x08\0", 16) + std::string(26, '\0'));
  const struct {
    const char* name;
    std::string bytes;
    bool loads;
  } rows[] = {
      {"empty", "", false},
      {"placeable header only", good.substr(0, 22), false},
      {"cut in the header", good.substr(0, 30), false},
      {"cut in the records", good.substr(0, good.size() / 2), true},
      {"claims beyond its records", claims, true},
      {"EMF counts beyond the records", emf.File(100, 100), true},
      {"EMF header cut", emf.File(100, 100).substr(0, 60), false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    MetaPtr meta = Load(row.bytes);
    EXPECT_EQ(meta->GetType() != 0, row.loads);
    TextRecorder recorder;
    EXPECT_EQ(meta->DrawOnRenderer(&recorder, 0, 0, 100, 100), row.loads);
  }
}

namespace {

// EMF pictures of 200 x 100 pixels built of paths and curves, with the ImageMagick drawing
// of the same shapes for those emf2svg does not draw (poly-draw records, clip paths,
// regions and palette pictures: it skips them or draws their colour tables as colours).
struct EmfCase {
  const char* name;
  std::string bytes;
  std::string reference;  // ImageMagick's drawing options; empty: emf2svg judges
};

// A wide pen (an extended pen: emf2svg takes the widths of those).
void WidePen(EmfWriter& e, int index, uint32_t colour, int width) {
  e.Record(95, {index, 0, 0, 0, 0, 0x10000, width, 0, colour, 0, 0}).Select(index);
}

// 32-bit points after a poly record's bounds and count.
void Points32(EmfWriter& e, uint32_t type, std::initializer_list<int64_t> xy) {
  std::vector<int64_t> values{0, 0, 0, 0, int64_t(xy.size() / 2)};
  values.insert(values.end(), xy.begin(), xy.end());
  std::string raw;
  for (int64_t v : values) kel_test::PutLe(raw, uint64_t(v), 4);
  e.Record(type, {}, raw);
}

std::string Dib8(std::initializer_list<int> table, const std::string& bits) {
  std::string dib;
  for (int64_t v : {int64_t(40), int64_t(2), int64_t(2)}) kel_test::PutLe(dib, uint64_t(v), 4);
  kel_test::PutLe(dib, 1, 2);
  kel_test::PutLe(dib, 8, 2);
  for (int64_t v : {int64_t(0), int64_t(bits.size()), int64_t(0), int64_t(0), int64_t(table.size()), int64_t(0)})
    kel_test::PutLe(dib, uint64_t(v), 4);
  for (int index : table) kel_test::PutLe(dib, uint64_t(index), 2);
  return dib + bits;
}

std::vector<EmfCase> PathCurveRegionPaletteCases() {
  constexpr uint32_t kYellow = 0x00FFFF;
  std::vector<EmfCase> cases;
  {
    // A filled path of one figure of 16-bit Bezier curves beside a rectangle.
    EmfWriter e;
    e.Pen(1, kBlack, 0, 5).Select(1).Brush(2, kBlue).Select(2).Rectangle(120, 10, 190, 90);
    e.Brush(3, kRed).Select(3);
    e.Record(59, {}).Record(27, {20, 50});
    e.Poly16(88, {20, 10, 100, 10, 100, 50, 100, 90, 20, 90, 20, 50});
    e.Record(61, {}).Record(60, {}).Record(62, {0, 0, 0, 0});
    cases.push_back({"filled curve path", e.File(200, 100), ""});
  }
  {
    // A stroked path: a line, a 16-bit Bezier figure of its own, a polyline from a move.
    EmfWriter e;
    WidePen(e, 1, kBlue, 6);
    e.Brush(2, kRed).Select(2);
    e.Record(59, {}).Record(27, {10, 10}).Record(54, {60, 10});
    e.Poly16(85, {80, 20, 100, 90, 140, 0, 190, 80});
    e.Record(27, {190, 94}).Poly16(89, {100, 94, 10, 60}).Record(61, {});
    e.Record(60, {}).Record(64, {0, 0, 0, 0});
    cases.push_back({"stroked path", e.File(200, 100), ""});
  }
  {
    // Stroked and filled, winding: 32-bit curves from the position with a line after them,
    // and curves from their first point, flattened.
    EmfWriter e;
    WidePen(e, 1, kBlue, 4);
    e.Brush(2, kGreen).Select(2).Record(19, {2});
    e.Record(59, {}).Record(27, {20, 50});
    Points32(e, 5, {20, 0, 100, 0, 100, 50});
    Points32(e, 6, {60, 90});
    e.Record(61, {});
    Points32(e, 2, {120, 80, 120, 40, 120, 20, 150, 20, 180, 20, 190, 40, 190, 80});
    e.Record(61, {}).Record(65, {}).Record(60, {}).Record(63, {0, 0, 0, 0});
    cases.push_back({"stroked and filled curves", e.File(200, 100), ""});
  }
  {
    // One poly-draw: a closed triangle and a closed curve figure, filled and stroked.
    EmfWriter e;
    WidePen(e, 1, kBlue, 4);
    e.Brush(2, kGreen).Select(2);
    e.Record(59, {});
    e.PolyDraw16({20, 20, 90, 20, 90, 80, 110, 20, 150, 0, 190, 40, 190, 80}, {6, 2, 3, 6, 4, 4, 5});
    e.Record(60, {}).Record(63, {0, 0, 0, 0});
    cases.push_back({"poly-draw", e.File(200, 100),
                     "-fill lime -stroke blue -strokewidth 4 -draw 'path \"M 20,20 L 90,20 L 90,80 Z "
                     "M 110,20 C 150,0 190,40 190,80 Z\"'"});
  }
  {
    // A clip path (a circle) cuts a rectangle; an empty region copied drops it again.
    EmfWriter e;
    e.Pen(1, kBlack, 0, 5).Select(1).Brush(2, kRed).Select(2);
    e.Record(59, {}).Ellipse(20, 10, 100, 90).Record(60, {}).Record(67, {5});
    e.Rectangle(0, 0, 200, 100);
    e.Record(75, {0, 5});
    e.Brush(3, kBlue).Select(3).Rectangle(130, 20, 190, 80);
    cases.push_back({"clip path", e.File(200, 100),
                     "-stroke none -fill red -draw 'ellipse 60,50 40,40 0,360' "
                     "-fill blue -draw 'rectangle 130,20 190,80'"});
  }
  {
    // A clip region of two rectangles, with a path excluded from it.
    EmfWriter e;
    e.Pen(1, kBlack, 0, 5).Select(1).Brush(2, kRed).Select(2);
    const std::string two = EmfWriter::Region({{{10, 10, 90, 90}}, {{110, 10, 190, 90}}});
    e.Record(75, {int64_t(two.size()), 5}, two);
    e.Record(59, {}).Rectangle(40, 40, 160, 60).Record(60, {}).Record(67, {4});
    e.Rectangle(0, 0, 200, 100);
    cases.push_back({"clip region less a path", e.File(200, 100),
                     "-stroke none -fill red -draw 'rectangle 10,10 90,40' -draw 'rectangle 10,60 90,90' "
                     "-draw 'rectangle 110,10 190,40' -draw 'rectangle 110,60 190,90' "
                     "-draw 'rectangle 10,40 40,60' -draw 'rectangle 160,40 190,60'"});
  }
  {
    // A region of two rectangles filled, one framed, one painted with the selected brush.
    EmfWriter e;
    e.Brush(2, kBlue).Brush(3, kGreen).Brush(4, kRed).Select(4);
    const std::string two = EmfWriter::Region({{{10, 10, 60, 50}}, {{30, 50, 90, 90}}});
    e.Record(71, {0, 0, 0, 0, int64_t(two.size()), 2}, two);
    const std::string frame = EmfWriter::Region({{{110, 10, 190, 90}}});
    e.Record(72, {0, 0, 0, 0, int64_t(frame.size()), 3, 6, 6}, frame);
    const std::string inner = EmfWriter::Region({{{130, 30, 170, 70}}});
    e.Record(74, {0, 0, 0, 0, int64_t(inner.size())}, inner);
    cases.push_back({"regions", e.File(200, 100),
                     "-stroke none -fill blue -draw 'rectangle 10,10 60,50' -draw 'rectangle 30,50 90,90' "
                     "-fill lime -draw 'rectangle 110,10 190,16' -draw 'rectangle 110,84 190,90' "
                     "-draw 'rectangle 110,10 116,90' -draw 'rectangle 184,10 190,90' "
                     "-fill red -draw 'rectangle 130,30 170,70'"});
  }
  {
    // An inverted region over a red square and the page beside it, which the raster
    // renderer keeps apart from what is drawn (a blend sees no bare page): it stays white.
    EmfWriter e;
    e.Pen(1, kBlack, 0, 5).Select(1).Brush(2, kRed).Select(2).Rectangle(0, 0, 100, 100);
    const std::string band = EmfWriter::Region({{{50, 20, 150, 80}}});
    e.Record(73, {0, 0, 0, 0, int64_t(band.size())}, band);
    cases.push_back({"inverted region", e.File(200, 100),
                     "-stroke none -fill red -draw 'rectangle 0,0 100,100' -fill cyan -draw 'rectangle 50,20 100,80' "
                     "-fill white -draw 'rectangle 100,20 150,80'"});
  }
  {
    // A 2 x 2 picture whose colour table holds indices into the selected palette; the
    // palette's last entry changed after it was selected.
    EmfWriter e;
    e.Palette(5, {kYellow, kRed, kGreen, kBlack}).Record(48, {5}).Record(50, {5, 3, 1, kBlue});
    const std::string dib = Dib8({3, 2, 1, 0}, std::string("\x00\x01\x00\x00\x02\x03\x00\x00", 8));
    e.Record(81, {0, 0, 0, 0, 20, 20, 0, 0, 2, 2, 80, 48, 128, 8, 1, 0xCC0020, 160, 60}, dib);
    // Brushes of palette indices: the default palette's red (13) with none selected.
    e.Record(48, {0x8000000F}).Brush(6, 0x0100000D).Select(6).Pen(7, kBlack, 0, 5).Select(7);
    e.Rectangle(0, 85, 200, 100);
    cases.push_back({"palette picture", e.File(200, 100),
                     "-stroke none -fill red -draw 'rectangle 20,20 100,50' -fill yellow -draw 'rectangle 100,20 180,50' "
                     "-fill blue -draw 'rectangle 20,50 100,80' -fill lime -draw 'rectangle 100,50 180,80' "
                     "-fill red -draw 'rectangle 0,85 200,100'"});
  }
  return cases;
}

// 200 x 100 CSS pixels: a blue background, a red circle and a half-transparent green bar.
const char kShapesSvg[] =
    "<?xml version=\"1.0\"?>\n"
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\" viewBox=\"0 0 400 200\">"
    "<rect x=\"0\" y=\"0\" width=\"400\" height=\"120\" fill=\"#0000ff\"/>"
    "<circle cx=\"100\" cy=\"60\" r=\"50\" fill=\"#ff0000\"/>"
    "<rect x=\"250\" y=\"140\" width=\"140\" height=\"40\" fill=\"#00ff00\" fill-opacity=\"0.5\"/>"
    "</svg>";

// Records the pictures a renderer is handed, with the first one's size and middle pixel.
struct ImageRecorder : CNullRenderer {
  int images = 0;
  double x = 0, y = 0, w = 0, h = 0;
  uint32_t width = 0, height = 0;
  long DrawImage(IGrObject* image, const double& ix, const double& iy, const double& iw,
                 const double& ih) override {
    auto* picture = dynamic_cast<Aggplus::CImage*>(image);
    if (picture && images++ == 0) {
      x = ix, y = iy, w = iw, h = ih;
      width = picture->GetWidth();
      height = picture->GetHeight();
    }
    return 0;
  }
};

}  // namespace

// SVG pictures: rastered as rsvg-convert draws them, handed to a renderer as one picture at
// the raster resolution, and onto transparency where the picture has none.
TEST(MetaFile, SvgDrawsAsRsvgConvertDrawsIt) {
  kel_test::TempFolder folder("pictor-svg");
  const auto svg = folder / "shapes.svg", ours = folder / "ours.png", theirs = folder / "theirs.png";
  Write(svg, kShapesSvg);
  MetaPtr meta(MetaFile::Create(nullptr));
  ASSERT_TRUE(meta->LoadFromFile(svg.wstring().c_str()));
  EXPECT_EQ(meta->GetType(), MetaFile::c_lMetaSvg);
  double x, y, w, h;
  meta->GetBounds(&x, &y, &w, &h);
  EXPECT_EQ(std::vector<double>({x, y, w, h}), std::vector<double>({0, 0, 200, 100}));
  meta->ConvertToRaster(ours.wstring().c_str(), 4, 400);
  ASSERT_EQ(RunCommand("identify -format %wx%h '" + ours.string() + "'").output, "400x200");
  ASSERT_EQ(RunCommand("rsvg-convert -w 400 -h 200 -b white -o '" + theirs.string() + "' '" +
                       svg.string() + "'").exitCode,
            0);
  EXPECT_EQ(Differing(ours, theirs), 0);
  EXPECT_EQ(PixelAt(ours, 100, 60), "255,0,0");
  EXPECT_EQ(PixelAt(ours, 300, 60), "0,0,255");
  EXPECT_EQ(PixelAt(ours, 320, 160), "127,255,127");

  // 50.8 mm (two inches) at 150 dpi: a picture of 300 x 150 pixels over the rectangle.
  ImageRecorder recorder;
  meta->SetRasterResolution(150);
  ASSERT_TRUE(meta->DrawOnRenderer(&recorder, 10, 20, 50.8, 25.4));
  EXPECT_EQ(recorder.images, 1);
  EXPECT_EQ(std::vector<double>({recorder.x, recorder.y, recorder.w, recorder.h}),
            std::vector<double>({10, 20, 50.8, 25.4}));
  EXPECT_EQ(recorder.width, 300u);
  EXPECT_EQ(recorder.height, 150u);
  // A drawn size beyond the raster bounds is made smaller, never refused.
  ImageRecorder huge;
  meta->SetRasterResolution(10000);
  ASSERT_TRUE(meta->DrawOnRenderer(&huge, 0, 0, 5000, 2500));
  EXPECT_LE(uint64_t(huge.width) * huge.height, uint64_t(1) << 24);
  EXPECT_GT(huge.width, 5000u);

  // On transparency: the green bar keeps half its alpha, the corner below the blue is clear.
  NSPictor::GrObjectPtr<Aggplus::CImage> image(meta->ConvertToImage(400));
  ASSERT_TRUE(image.get());
  ASSERT_EQ(image->GetHeight(), 200u);
  const uint8_t* bar = image->GetData() + (160 * 400 + 320) * 4;
  const uint8_t* corner = image->GetData() + (190 * 400 + 10) * 4;
  EXPECT_EQ(std::vector<int>({bar[0], bar[1], bar[2]}), std::vector<int>({0, 255, 0}));
  EXPECT_NEAR(bar[3], 128, 1);
  EXPECT_EQ(corner[3], 0);
  EXPECT_EQ(meta->ConvertToImage(1 << 17), nullptr);
}

// A raster as tall as a cairo surface may be: cairo paints its gradient not at all, so the
// raster is refused; one row less draws whole, red above to blue below.
TEST(MetaFile, RastersTallerThanCairoPaintsAreRefused) {
  MetaPtr meta = Load(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"32767\">"
      "<linearGradient id=\"g\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"
      "<stop offset=\"0\" stop-color=\"#f00\"/><stop offset=\"1\" stop-color=\"#00f\"/>"
      "</linearGradient><rect width=\"10\" height=\"32767\" fill=\"url(#g)\"/></svg>");
  ASSERT_EQ(meta->GetType(), MetaFile::c_lMetaSvg);
  EXPECT_EQ(meta->ConvertToImage(10, 32767), nullptr);
  NSPictor::GrObjectPtr<Aggplus::CImage> image(meta->ConvertToImage(10, 32766));
  ASSERT_TRUE(image.get());
  const uint8_t* top = image->GetData() + 5 * 4;
  const uint8_t* bottom = image->GetData() + (size_t(32765) * 10 + 5) * 4;
  EXPECT_EQ(std::vector<int>({top[2], top[1], top[0], top[3]}), std::vector<int>({255, 0, 0, 255}));
  EXPECT_EQ(std::vector<int>({bottom[2], bottom[1], bottom[0], bottom[3]}),
            std::vector<int>({0, 0, 255, 255}));
}

TEST(MetaFile, SvgWithoutSizeOrDamagedAndSvmAreHandled) {
  // Neither width nor height: the view box is the size.
  MetaPtr boxed = Load("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 30 60\">"
                       "<rect width=\"30\" height=\"60\"/></svg>");
  ASSERT_EQ(boxed->GetType(), MetaFile::c_lMetaSvg);
  double x, y, w, h;
  boxed->GetBounds(&x, &y, &w, &h);
  EXPECT_EQ(std::vector<double>({w, h}), std::vector<double>({30, 60}));
  const struct {
    const char* name;
    std::string bytes;
  } refused[] = {
      {"cut SVG", std::string(kShapesSvg).substr(0, 120)},
      {"not XML", "<svg <<< >"},
      {"SVM", "VCLMTF\x01\x00\x31\x00\x00\x00"},
  };
  for (const auto& row : refused) {
    SCOPED_TRACE(row.name);
    MetaPtr meta = Load(row.bytes);
    EXPECT_EQ(meta->GetType(), 0);
    ImageRecorder recorder;
    EXPECT_FALSE(meta->DrawOnRenderer(&recorder, 0, 0, 10, 10));
    EXPECT_EQ(recorder.images, 0);
  }
}

// Paths and Bezier curves drawn as emf2svg draws them (rendered by rsvg-convert at the
// picture's own size), and the records emf2svg skips as ImageMagick draws their shapes.
TEST(MetaFile, EmfPathsCurvesRegionsAndPalettesDrawAsOthersDrawThem) {
  if (RunCommand("command -v emf2svg-conv").exitCode != 0) GTEST_SKIP() << "emf2svg-conv is not installed";
  kel_test::TempFolder folder("pictor-emf-paths");
  int row = 0;
  for (const EmfCase& c : PathCurveRegionPaletteCases()) {
    SCOPED_TRACE(c.name);
    const std::string stem = (folder / ("case" + std::to_string(row++))).string();
    Write(stem + ".emf", c.bytes);
    MetaPtr meta = Load(c.bytes);
    ASSERT_EQ(meta->GetType(), MetaFile::c_lMetaEmf);
    meta->ConvertToRaster(std::filesystem::path(stem + ".ours.png").wstring().c_str(), 4, 200);
    const std::string theirs = stem + ".theirs.png";
    if (c.reference.empty()) {
      // emf2svg takes the header's inclusive bounds, 199 x 99, for the picture's size.
      ASSERT_EQ(RunCommand("emf2svg-conv -i '" + stem + ".emf' -o '" + stem + ".svg' 2>&1").exitCode, 0);
      ASSERT_EQ(RunCommand("rsvg-convert -b white -o '" + stem + ".svg.png' '" + stem + ".svg' 2>&1").exitCode, 0);
      ASSERT_EQ(RunCommand("convert '" + stem + ".svg.png' -background white -extent 200x100 '" + theirs + "'")
                    .exitCode,
                0);
    } else {
      ASSERT_EQ(RunCommand("convert -size 200x100 xc:white " + c.reference + " '" + theirs + "'").exitCode, 0);
    }
    // Shapes' edges half a pixel apart and round against square ends of wide pens: a few
    // reduced pixels of 1250 may differ.
    const int differing = Differing(stem + ".ours.png", theirs);
    EXPECT_GE(differing, 0);
    EXPECT_LE(differing, 8) << stem;
  }
}

namespace {

// Records path commands, paints (with the pen's width and colour and the brush's colour).
struct PaintRecorder : CRecordingRenderer {
  long DrawPath(const long& flags) override { return Record("draw", {double(flags)}); }
  long put_PenSize(const double& v) override { return Record("pen", {v}); }
  long put_PenColor(const long& v) override { return Colour("pencolour", v); }
  long put_BrushColor1(const long& v) override { return Colour("brush", v); }
  long Colour(const char* what, long v) {
    m_arrCalls.push_back(std::string(what) + " " + std::to_string(v));
    return 0;
  }
  std::string Calls() const {
    std::string out;
    for (const std::string& call : m_arrCalls) out += call + "\n";
    return out;
  }
};

}  // namespace

// What reaches a renderer: curves as curves, an open figure stroked open, a path painted
// once and then gone, a line in a path continuing its figure, 100,000 curve points in one
// record, and a widened path filled as a stroke of its pen's width in the brush's colour.
TEST(MetaFile, EmfPathsReachTheRendererAsCurvesAndFigures) {
  EmfWriter e;
  WidePen(e, 1, kBlue, 4);
  e.Brush(2, kGreen).Select(2);
  e.Record(59, {}).Record(27, {10, 10}).Poly16(88, {20, 0, 30, 0, 40, 10}).Record(54, {50, 50});
  e.Record(60, {}).Record(64, {0, 0, 0, 0}).Record(64, {0, 0, 0, 0});
  e.Record(59, {}).Record(27, {10, 90}).Record(54, {190, 90}).Record(66, {}).Record(60, {}).Record(62, {0, 0, 0, 0});
  std::string many;
  for (int i = 0; i < 99999; ++i) kel_test::PutLe(many, uint32_t(i % 100 | (i % 50) << 16), 4);
  e.Record(59, {}).Record(88, {0, 0, 0, 0, 99999}, many).Record(60, {}).Record(62, {0, 0, 0, 0});
  MetaPtr meta = Load(e.File(200, 100));
  PaintRecorder recorder;
  ASSERT_TRUE(meta->DrawOnRenderer(&recorder, 0, 0, 200, 100));
  const std::string calls = recorder.Calls();
  const std::string stroked = "m 10 10\nc 20 0 30 0 40 10\nl 50 50\npencolour 16711680\npen 4\n";
  const size_t at = calls.find(stroked);
  ASSERT_NE(at, std::string::npos) << calls.substr(0, 2000);
  const std::string rest = calls.substr(at + stroked.size());
  EXPECT_EQ(rest.find("draw 1\n"), rest.find("draw"));
  // The second stroke found no path; the widened line is stroked green, 4 wide, unfilled.
  const std::string widened = "m 10 90\nl 190 90\npencolour 65280\npen 4\n";
  const size_t wide = rest.find(widened);
  ASSERT_NE(wide, std::string::npos) << rest.substr(0, 2000);
  EXPECT_EQ(rest.substr(0, wide).find("draw", rest.find("draw") + 1), std::string::npos);
  EXPECT_EQ(rest.find("draw", wide), rest.find("draw 1\n", wide));
  // The many points: 33,333 curves, filled.
  size_t curves = 0;
  for (size_t p = rest.find("\nc ", wide); p != std::string::npos; p = rest.find("\nc ", p + 1)) ++curves;
  EXPECT_EQ(curves, 33333u);
  EXPECT_NE(rest.find("draw 512\n", wide), std::string::npos);
}

namespace {

// Counts the lines and clip brackets a renderer receives.
struct LineCounter : CNullRenderer {
  uint64_t lines = 0, clips = 0;
  long PathCommandLineTo(const double&, const double&) override { return ++lines, 0; }
  long BeginCommand(const unsigned long& type) override { return clips += type == c_nClipType, 0; }
};

// A clip path of `points` points (one polyline figure from the position).
void BigClip(EmfWriter& e, int points, int mode) {
  std::string raw;
  for (int i = 0; i < points; ++i) kel_test::PutLe(raw, uint32_t(i % 200 | (i % 100) << 16), 4);
  e.Record(59, {}).Record(89, {0, 0, 0, 0, points}, raw).Record(60, {}).Record(67, {mode});
}

}  // namespace

// Clips too large for the bound on the clips in force leave the clip as it was; a clip
// sent again after each of thousands of restores (each undoing a narrower clip) stops at
// the bound on the steps one playback sends, and saving states does not copy it.
TEST(MetaFile, EmfClipsAndTheirRepeatsAreBounded) {
  {
    // Each clip that only narrows the one in force is sent once, not with all before it.
    EmfWriter e;
    for (int i = 0; i < 100; ++i) e.Record(30, {0, 0, 200 - i, 100}).Rectangle(0, 0, 10, 10);
    LineCounter counter;
    ASSERT_TRUE(Load(e.File(200, 100))->DrawOnRenderer(&counter, 0, 0, 200, 100));
    EXPECT_EQ(counter.clips, 100u);
  }
  {
    EmfWriter e;
    BigClip(e, 70000, 5);
    e.Rectangle(0, 0, 10, 10);
    LineCounter counter;
    ASSERT_TRUE(Load(e.File(200, 100))->DrawOnRenderer(&counter, 0, 0, 200, 100));
    EXPECT_EQ(counter.clips, 0u);
    EXPECT_EQ(counter.lines, 3u);
  }
  EmfWriter e;
  BigClip(e, 60000, 5);
  for (int i = 0; i < 2500; ++i) {
    e.Record(33, {}).Record(30, {0, 0, 150, 90}).Rectangle(0, 0, 10, 10);
    e.Record(34, {-1}).Rectangle(0, 0, 10, 10);
  }
  for (int i = 0; i < 4000; ++i) e.Record(33, {});
  e.Rectangle(0, 0, 10, 10);
  LineCounter counter;
  ASSERT_TRUE(Load(e.File(200, 100))->DrawOnRenderer(&counter, 0, 0, 200, 100));
  EXPECT_GT(counter.clips, 2000u);
  EXPECT_LE(counter.lines, uint64_t(1) << 27);
  EXPECT_GT(counter.lines, uint64_t(1) << 26);
}

namespace {

// The picture rastered `width` pixels wide into `path` by a reader over `fonts`.
void RasterWith(NSFonts::IApplicationFonts* fonts, const std::string& wmf,
                const std::filesystem::path& path, int width) {
  MetaPtr meta(MetaFile::Create(fonts));
  ASSERT_TRUE(meta->LoadFromBuffer(reinterpret_cast<const uint8_t*>(wmf.data()), wmf.size()));
  meta->ConvertToRaster(path.wstring().c_str(), 4, width);
}

}  // namespace

// Text in a family only the reader's fonts hold draws in that face: as the same text named
// by the family the copied face has among the installed fonts, and not as the fallback face
// a reader without those fonts draws. On any renderer the face arrives as its file.
TEST(MetaFile, TextInAFaceOnlyItsFontsHoldDrawsInThatFace) {
  kel_test::TempFolder folder;
  const std::filesystem::path font = folder.Path() / "fonts/face.ttf";
  ASSERT_TRUE(kel_test::WriteRenamedFont(kel_test::kCopiedFontFile, font, kel_test::kFolderOnlyFamily));
  const NSPictor::GrObjectPtr<NSFonts::IApplicationFonts> fonts(NSFonts::NSApplicationFontsWorker::Create(
      {(folder.Path() / "fonts").wstring()}));
  const std::filesystem::path withFonts = folder.Path() / "with.png", without = folder.Path() / "without.png",
                              installed = folder.Path() / "installed.png";
  RasterWith(fonts.get(), kel_test::TextWmf(kel_test::kFolderOnlyFamily), withFonts, 400);
  RasterWith(nullptr, kel_test::TextWmf(kel_test::kFolderOnlyFamily), without, 400);
  RasterWith(nullptr, kel_test::TextWmf(kel_test::kCopiedFontFamily), installed, 400);
  EXPECT_EQ(kel_test::DifferingPixels(withFonts, installed), 0);
  EXPECT_GT(kel_test::DifferingPixels(without, installed), 100);

  struct PathRecorder : TextRecorder {
    std::wstring path;
    long put_FontPath(const std::wstring& v) override { path = v; return 0; }
  } recorder;
  MetaPtr meta(MetaFile::Create(fonts.get()));
  const std::string wmf = kel_test::TextWmf(kel_test::kFolderOnlyFamily);
  ASSERT_TRUE(meta->LoadFromBuffer(reinterpret_cast<const uint8_t*>(wmf.data()), wmf.size()));
  ASSERT_TRUE(meta->DrawOnRenderer(&recorder, 0, 0, 400, 100));
  EXPECT_EQ(recorder.path, font.wstring());
  EXPECT_EQ(recorder.fontName, L"Kel Folder Only Serif");
}

// One metafile object driven out of order: used before a load, after a close, a load over
// another of a different kind, a failed load over a good one, closed twice. Each answer is
// that of the picture loaded last, or of none.
TEST(MetaFile, CallsOutOfOrderAnswerForThePictureLoadedLast) {
  const std::string wmf = ShapesWmf(), svg = kShapesSvg, bad = "no picture at all";
  const struct {
    std::vector<std::string> steps;
    const char* answers;  // loads 1/0; type; draw: "no" or the pictures handed; image 1/0
  } rows[] = {
      {{"draw", "image", "type"}, "no 0 0"},
      {{"wmf", "close", "draw", "image", "type"}, "1 - no 0 0"},
      {{"svg", "bad", "draw", "image", "type"}, "1 0 no 0 0"},
      {{"svg", "wmf", "type", "draw", "image"}, "1 1 1 0 1"},
      {{"wmf", "svg", "type", "draw", "image"}, "1 1 3 1 1"},
      {{"close", "close", "svg", "draw", "close", "draw"}, "- - 1 1 - no"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(kel_test::StepsName(row.steps));
    MetaPtr meta(MetaFile::Create(nullptr));
    const auto load = [&meta](const std::string& bytes) {
      return meta->LoadFromBuffer(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())
                 ? "1"
                 : "0";
    };
    const auto run = [&](const std::string& step) -> std::string {
      if (step == "wmf") return load(wmf);
      if (step == "svg") return load(svg);
      if (step == "bad") return load(bad);
      if (step == "close") return meta->Close(), "-";
      if (step == "type") return std::to_string(meta->GetType());
      if (step == "image") {
        const NSPictor::GrObjectPtr<Aggplus::CImage> image(meta->ConvertToImage(40));
        return image ? "1" : "0";
      }
      ImageRecorder recorder;
      return meta->DrawOnRenderer(&recorder, 0, 0, 40, 20) ? std::to_string(recorder.images) : "no";
    };
    EXPECT_EQ(kel_test::RunSteps(row.steps, run), row.answers);
  }
}
