// lumaview on the offscreen platform: the command-line rule, captions, layout at scale 1 and
// 2, browsing in the folder's order, zoom steps, turned pictures written back (judged by
// Pillow and ImageMagick), drops, the trash and damaged pictures.
#include "FooterPanel.h"
#include "ImageView.h"
#include "MainWindow.h"
#include "JpegTurn.h"
#include "PictureFiles.h"
#include "ClaimedPictures.h"

#include <QIconPushButton.h>
#include <QKelMainPanel.h>
#include <Scale.h>
#include <kel_test/CostGrowth.h>
#include <kel_test/FinishesWithin.h>
#include <kel_test/ReaderFaults.h>
#include <kel_test/RunCommand.h>
#include <kel_test/SaverChecks.h>
#include <kel_test/TempFolder.h>
#include <kel_test/WriteFaults.h>
#include <win/display.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTransform>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using kel_test::RunCommand;

QString Q(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// A picture with a distinct colour in each corner, so any turn or flip shows.
QImage Corners(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(200, 200, 200));
  QPainter painter(&image);
  const int w = std::max(1, width / 4), h = std::max(1, height / 4);
  painter.fillRect(0, 0, w, h, QColor(220, 30, 30));
  painter.fillRect(width - w, 0, w, h, QColor(30, 200, 30));
  painter.fillRect(0, height - h, w, h, QColor(30, 30, 220));
  return image;
}

void MakePicture(const std::filesystem::path& path, int width = 40, int height = 20,
                 const char* format = nullptr) {
  ASSERT_TRUE(Corners(width, height).save(Q(path), format)) << path;
}

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Pillow's mean difference per sample between `turned` and `original` turned a quarter
// clockwise; "size mismatch" when the sizes differ.
std::string PillowDifference(const std::filesystem::path& original,
                             const std::filesystem::path& turned) {
  return RunCommand("/usr/bin/python3 -c \"import sys; from PIL import Image, ImageChops, "
                    "ImageStat; a = Image.open(sys.argv[1]).convert('RGB').transpose("
                    "Image.Transpose.ROTATE_270); b = Image.open(sys.argv[2]).convert('RGB'); "
                    "print('size mismatch' if a.size != b.size else "
                    "'%.1f' % max(ImageStat.Stat(ImageChops.difference(a, b)).mean))\" '" +
                    original.string() + "' '" + turned.string() + "'")
      .output;
}

// Pillow's mean difference per sample between `turned` and `original` turned a quarter
// clockwise, both as shown (their EXIF orientation applied).
std::string ShownDifference(const std::filesystem::path& original,
                            const std::filesystem::path& turned) {
  return RunCommand("/usr/bin/python3 -c \"import sys; from PIL import Image, ImageChops, "
                    "ImageOps, ImageStat; shown = lambda p: ImageOps.exif_transpose("
                    "Image.open(p)).convert('RGB'); a = shown(sys.argv[1]).transpose("
                    "Image.Transpose.ROTATE_270); b = shown(sys.argv[2]); "
                    "print('size mismatch' if a.size != b.size else "
                    "'%.1f' % max(ImageStat.Stat(ImageChops.difference(a, b)).mean))\" '" +
                    original.string() + "' '" + turned.string() + "'")
      .output;
}

// A JPEG of the corner picture at quality 95 with a comment and an EXIF block that names an
// artist and holds `orientation`, stored so that it shows as Corners(width, height) does.
void MakeJpegWithExif(const std::filesystem::path& path, int width, int height,
                      int orientation) {
  // The stored samples, which the orientation turns back into the shown picture.
  const QImage shown = Corners(width, height);
  QTransform toStored;
  bool mirror = false;
  switch (orientation) {
    case 2: mirror = true; break;
    case 6: toStored.rotate(-90); break;
    case 5: toStored.rotate(90); mirror = true; break;
    default: break;
  }
  QImage stored = shown.transformed(toStored);
  if (mirror) stored = stored.mirrored(true, false);
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(95);
  writer.setText(QStringLiteral("Description"), QStringLiteral("kept comment"));
  ASSERT_TRUE(writer.write(stored));
  // TIFF little-endian: IFD0 with Orientation (SHORT) and Artist (ASCII, after the IFD).
  const QByteArray artist("Kel Tester\0", 11);
  QByteArray tiff("II*\0\x08\0\0\0", 8);
  const auto u16 = [&tiff](int v) { tiff.append(char(v & 0xFF)).append(char(v >> 8)); };
  const auto u32 = [&](int v) { u16(v & 0xFFFF); u16(v >> 16); };
  u16(2);
  u16(0x0112), u16(3), u32(1), u16(orientation), u16(0);
  u16(0x013B), u16(2), u32(artist.size()), u32(8 + 2 + 2 * 12 + 4);
  u32(0);
  tiff += artist;
  const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
  QByteArray app1("\xFF\xE1", 2);
  app1.append(char((payload.size() + 2) >> 8)).append(char((payload.size() + 2) & 0xFF));
  app1 += payload;
  ASSERT_EQ(jpeg.mid(2, 2), QByteArray("\xFF\xE0", 2));  // JFIF's APP0 first, then EXIF
  const int app0End = 4 + ((uchar(jpeg[4]) << 8) | uchar(jpeg[5]));
  jpeg.insert(app0End, app1);
  std::ofstream(path, std::ios::binary).write(jpeg.constData(), jpeg.size());
}

// A view that checks the path it is given: it must still be readable once opening is done.
class WatchingView : public QKelImageView {
 public:
  using QKelImageView::QKelImageView;
  bool OpenFile(const QString& path, bool scan) override {
    const bool opened = QKelImageView::OpenFile(path, scan);
    received.push_back(QFileInfo(QString(path)).fileName());  // read after the scan
    return opened;
  }
  QStringList received;
};

// Opens the picture in a view, turns it a quarter clockwise and leaves it for the next picture
// of its folder (z-next.png is made for that), which writes the turn. Answers the index of
// the picture shown then; -1 when the picture could not be opened.
int TurnRightAndLeave(const std::filesystem::path& path) {
  MakePicture(path.parent_path() / "z-next.png");
  QFooterPanel footer(nullptr);
  QKelImageView view(nullptr, &footer);
  view.resize(400, 300);
  if (!view.OpenFile(Q(path), true)) return -1;
  view.slotRotateRight();
  view.slotNext();
  return view.GetCurrentIndex();
}

class ViewerTest : public testing::Test {
 protected:
  void TearDown() override { KelSetDisplayTable({}); }
  static CMainWindowParams Params() {
    CMainWindowParams params = NSLumaview::ProgramParams();
    params.m_sSettingsOrganisation = QStringLiteral("kel-tests");
    return params;
  }
  static QString Caption(MainWindow& window) {
    return window.GetCaptionPanel()->GetTitleLabel()->text();
  }
  static void Key(QObject* target, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
  }
};

TEST_F(ViewerTest, LastExistingFileOfTheCommandLineIsOpened) {
  kel_test::TempFolder folder("lumaview");
  MakePicture(folder / "a.png");
  MakePicture(folder / "b.png");
  const QString a = Q(folder / "a.png"), b = Q(folder / "b.png"),
                missing = Q(folder / "missing.png");
  const struct {
    QStringList arguments;
    QString expected;
  } cases[] = {{{"lumaview", a, missing}, a},
               {{"lumaview", a, b}, b},
               {{"lumaview", "--option", a, "-x"}, a},
               {{a}, QString()},  // the program's own name is not an argument
               {{"lumaview", Q(folder.Path())}, QString()}};
  for (const auto& c : cases) EXPECT_EQ(NSLumaview::PictureFromArguments(c.arguments), c.expected);
}

TEST_F(ViewerTest, CaptionNamesTheOpenedPictureAndKeepsItOnFailure) {
  kel_test::TempFolder folder("lumaview");
  MakePicture(folder / "first.png");
  std::ofstream(folder / "broken.png") << "not a picture";
  const CMainWindowParams params = Params();
  MainWindow window(&params);
  window.Show();
  EXPECT_EQ(Caption(window), QString::fromUtf8("К4 Галерея"));
  window.OpenFile(Q(folder / "first.png"));
  EXPECT_EQ(Caption(window), QString::fromUtf8("К4 Галерея - first.png"));
  window.OpenFile(Q(folder / "broken.png"));
  EXPECT_EQ(Caption(window), QString::fromUtf8("К4 Галерея - first.png"));
  EXPECT_TRUE(window.GetView()->GetImage().isNull());
  EXPECT_EQ(window.GetView()->GetFiles().size(), 2);  // the scan stays, for browsing on
}

TEST_F(ViewerTest, DamagedPicturesShowNothing) {
  kel_test::TempFolder folder("lumaview");
  MakePicture(folder / "good.png", 64, 32);
  const std::string good = ReadBytes(folder / "good.png");
  // A PNG whose header declares 100000 x 100000 pixels.
  std::string huge = good;
  const char size[8] = {0, 1, char(0x86), char(0xA0), 0, 1, char(0x86), char(0xA0)};
  huge.replace(16, 8, size, 8);
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {{"empty.png", ""},
               {"truncated.png", good.substr(0, good.size() / 2)},
               {"huge.png", huge},
               {"garbage.jpg", std::string(300, '\xFF')},
               {"text.gif", "GIF89a and then nothing"}};
  QFooterPanel footer(nullptr);
  QKelImageView view(nullptr, &footer);
  view.resize(400, 300);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(folder / c.name, std::ios::binary) << c.bytes;
    EXPECT_FALSE(view.OpenFile(Q(folder / c.name), true));
    EXPECT_TRUE(view.GetImage().isNull());
    EXPECT_EQ(view.GetPictureRect(), QRect(0, 0, 400, 300));
  }
}

TEST_F(ViewerTest, FooterLayoutAtScaleOneAndOneAndAHalf) {
  QFooterPanel footer(nullptr);
  footer.show();
  using B = QFooterPanel;
  const struct {
    double scale;
    int width;
    bool sidesShown;
    std::vector<std::pair<B::Button, int>> xs;
    int side;
  } cases[] = {
      {1.0, 800, true,
       {{B::ZoomIn, 10}, {B::ZoomOut, 50}, {B::ZoomToggle, 90}, {B::RotateLeft, 130},
        {B::RotateRight, 170}, {B::Print, 720}, {B::Delete, 760}, {B::Previous, 345},
        {B::Next, 425}},
       30},
      {1.0, 530, false, {{B::Previous, 210}, {B::Next, 290}}, 30},
      {1.0, 531, true, {{B::ZoomIn, 10}}, 30},
      {1.5, 795, false, {{B::Previous, 397 - 37 - 45}, {B::Next, 397 + 37}}, 45},
      {1.5, 796, true, {{B::ZoomIn, 15}, {B::Delete, 796 - 15 - 45}}, 45},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.scale << " x " << c.width);
    footer.setProperty("native_dpi", c.scale);
    footer.resize(c.width - 1, 40);
    footer.resize(c.width, 40);
    EXPECT_EQ(footer.GetButton(B::ZoomIn)->isVisibleTo(&footer), c.sidesShown);
    EXPECT_EQ(footer.GetButton(B::Delete)->isVisibleTo(&footer), c.sidesShown);
    EXPECT_TRUE(footer.GetButton(B::Next)->isVisibleTo(&footer));
    for (const auto& [button, x] : c.xs)
      EXPECT_EQ(footer.GetButton(button)->geometry(),
                QRect(x, NSKelScale::Scaled(5, c.scale), c.side, c.side))
          << button;
  }
}

TEST_F(ViewerTest, WindowLayoutAtScaleOneAndTwo) {
  for (unsigned dpi : {96u, 192u}) {
    SCOPED_TRACE(dpi);
    KelSetDisplayTable({KelMonitor{dpi, dpi, 1920, 1080}});
    const CMainWindowParams params = Params();
    MainWindow window(&params);
    window.Show();
    QApplication::processEvents();
    const QSize area = window.GetContentArea()->size();
    const int footer = 40 * int(dpi) / 96;
    EXPECT_EQ(window.GetFooter()->geometry(),
              QRect(0, area.height() - footer, area.width(), footer));
    EXPECT_EQ(window.GetView()->geometry(), QRect(0, 0, area.width(), area.height() - footer));
    EXPECT_EQ(window.GetFooter()->GetButton(QFooterPanel::Next)->width(), 30 * int(dpi) / 96);
  }
}

// A picture whose name is not UTF-8 is left out of the folder's list (Qt's listing skips
// it), never listed as the name with U+FFFD, another file's or none, for the keys to show,
// turn or delete; names with other hostile characters are listed as themselves.
TEST_F(ViewerTest, PicturesNamedByBytesThatAreNotUtf8AreLeftOutOfTheFolder) {
  const struct {
    std::vector<std::string> names;
    std::vector<std::string> listed;
  } cases[] = {{{"a\xff.png", "b.png"}, {"b.png"}},
               {{"a\xff.png", "a\xef\xbf\xbd.png", "b.png"}, {"a\xef\xbf\xbd.png", "b.png"}},
               {{"a\\b.png", "a\nb.png", "a:b.png", "\xf0\x9f\x98\x80.png"},
                {"\xf0\x9f\x98\x80.png", "a\nb.png", "a:b.png", "a\\b.png"}}};
  for (const auto& c : cases) {
    kel_test::TempFolder folder("lumaview");
    for (const std::string& name : c.names) {  // Qt cannot write to a name that is not UTF-8
      MakePicture(folder / "made.png");
      std::filesystem::rename(folder / "made.png", folder / name);
    }
    const QString dir = QFileInfo(Q(folder.Path())).absoluteFilePath();
    testing::internal::CaptureStderr();
    QStringList listed = NSLumaview::ListFolderPictures(dir);
    testing::internal::GetCapturedStderr();
    listed.sort();
    QStringList expected;
    for (const std::string& name : c.listed) expected << dir + "/" + QFile::decodeName(name.c_str());
    expected.sort();
    EXPECT_EQ(listed, expected) << c.names[0];
  }
}

TEST_F(ViewerTest, ArrowKeysBrowseTheFolderInNaturalOrder) {
  kel_test::TempFolder folder("lumaview");
  for (const char* name : {"img10.png", "img2.png", "Img1.PNG"}) MakePicture(folder / name);
  std::ofstream(folder / "b.txt") << "text";
  MakePicture(folder / "start.ppm", 40, 20, "PPM");  // a picture outside the folder list
  const QString dir = QFileInfo(Q(folder.Path())).absoluteFilePath();
  const QStringList order = {dir + "/Img1.PNG", dir + "/img2.png", dir + "/img10.png"};

  const CMainWindowParams params = Params();
  MainWindow window(&params);
  window.Show();
  QKelImageView* view = window.GetView();
  window.OpenFile(Q(folder / "img2.png"));
  EXPECT_EQ(view->GetFiles(), order);
  EXPECT_EQ(view->GetCurrentIndex(), 1);

  QIconPushButton* zoom = window.GetFooter()->GetButton(QFooterPanel::ZoomIn);
  const struct {
    QObject* target;
    int key;
    int index;
  } steps[] = {{view, Qt::Key_Right, 2}, {view, Qt::Key_Right, 0}, {zoom, Qt::Key_Left, 2},
               {zoom, Qt::Key_Up, 2},    {window.GetFooter(), Qt::Key_Left, 1}};
  for (const auto& s : steps) {
    Key(s.target, s.key);
    EXPECT_EQ(view->GetCurrentIndex(), s.index);
    EXPECT_EQ(view->GetImage().isNull(), false);
  }
  window.OnNativeKeyDown(0x27, false, false, false);  // the right arrow at the native window
  EXPECT_EQ(view->GetCurrentIndex(), 2);

  for (const auto& [key, index] : {std::pair{Qt::Key_Right, 0}, std::pair{Qt::Key_Left, 2}}) {
    window.OpenFile(Q(folder / "start.ppm"));
    EXPECT_EQ(view->GetCurrentIndex(), -1);
    Key(view, key);
    EXPECT_EQ(view->GetCurrentIndex(), index);
  }
}

TEST_F(ViewerTest, FitAndZoomSteps) {
  kel_test::TempFolder folder("lumaview");
  QFooterPanel footer(nullptr);
  QKelImageView view(nullptr, &footer);
  view.resize(800, 600);
  const struct {
    int width, height;
    QRect fitted;
  } fits[] = {{200, 100, QRect(300, 250, 200, 100)},
              {1600, 400, QRect(0, 200, 800, 200)},
              {300, 1200, QRect(325, 0, 150, 600)}};
  for (const auto& f : fits) {
    MakePicture(folder / "p.png", f.width, f.height);
    ASSERT_TRUE(view.OpenFile(Q(folder / "p.png"), true));
    EXPECT_EQ(view.GetPictureRect(), f.fitted);
  }

  MakePicture(folder / "p.png", 100, 50);
  ASSERT_TRUE(view.OpenFile(Q(folder / "p.png"), true));
  view.PlacePicture(0, 0, 800, 400);
  view.slotZoomIn();
  EXPECT_EQ(view.GetPictureRect().size(), QSize(960, 480));
  EXPECT_EQ(view.GetZoomMode(), QKelImageView::ZoomFree);
  EXPECT_FALSE(footer.IsActualSizeIcon());
  view.PlacePicture(0, 0, 850, 425);
  view.slotZoomIn();
  EXPECT_EQ(view.GetPictureRect().size(), QSize(850, 425));  // beyond eight times: refused
  view.PlacePicture(0, 0, 19, 9);
  view.slotZoomOut();
  EXPECT_EQ(view.GetPictureRect().size(), QSize(19, 9));  // below a fifth and inside the view
  view.PlacePicture(0, 0, 50, 25);
  view.slotZoomOut();
  EXPECT_EQ(view.GetPictureRect(), QRect(380, 290, 40, 20));

  // The toggle: a picture that fits stays fitted; a larger one shows its actual pixels.
  view.slotZoom100();
  EXPECT_EQ(view.GetZoomMode(), QKelImageView::ZoomFit);
  EXPECT_EQ(view.GetPictureRect(), QRect(350, 275, 100, 50));
  view.slotZoom100();
  EXPECT_EQ(view.GetZoomMode(), QKelImageView::ZoomFit);
  EXPECT_TRUE(footer.IsActualSizeIcon());
  MakePicture(folder / "p.png", 1600, 1200);
  ASSERT_TRUE(view.OpenFile(Q(folder / "p.png"), true));
  view.slotZoom100();
  EXPECT_EQ(view.GetZoomMode(), QKelImageView::ZoomFree);
  EXPECT_EQ(view.GetPictureRect(), QRect(-400, -300, 1600, 1200));
  EXPECT_EQ(footer.GetButton(QFooterPanel::ZoomToggle)->GetName(),
            QStringLiteral("zoom-to-window-size"));
  view.slotZoom100();
  EXPECT_EQ(view.GetPictureRect(), QRect(0, 0, 800, 600));
}

TEST_F(ViewerTest, TurnsCountInQuarters) {
  kel_test::TempFolder folder("lumaview");
  MakePicture(folder / "p.png");
  QFooterPanel footer(nullptr);
  QKelImageView view(nullptr, &footer);
  view.resize(400, 300);
  ASSERT_TRUE(view.OpenFile(Q(folder / "p.png"), true));
  for (int expected : {-90, -180, 90, 0}) {
    view.slotRotateLeft();
    EXPECT_EQ(view.GetRotation(), expected);
  }
  for (int expected : {90, 180, -90, 0}) {
    view.slotRotateRight();
    EXPECT_EQ(view.GetRotation(), expected);
  }
  const std::string before = ReadBytes(folder / "p.png");
  view.SaveRotation();
  EXPECT_EQ(ReadBytes(folder / "p.png"), before);  // four turns leave nothing to write
}

TEST_F(ViewerTest, TurnThenNextWritesTheTurnedPicture) {
  struct Case {
    const char* name;
    const char* qtFormat;  // how the fixture is made
    const char* maxDifference;
  };
  // PNG and BMP through Qt's writer, GIF through the raster frame (Qt has no GIF writer).
  const Case cases[] = {{"a.png", "PNG", "0.0"}, {"a.bmp", "BMP", "0.0"},
                        {"a.gif", nullptr, "0.0"}, {"a.jpg", "JPEG", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kel_test::TempFolder folder("lumaview");
    const std::filesystem::path path = folder / c.name;
    const std::filesystem::path original = folder / "original.png";
    MakePicture(original, 64, 32);
    if (c.qtFormat) {
      MakePicture(path, 64, 32, c.qtFormat);
    } else {
      ASSERT_EQ(RunCommand("convert '" + original.string() + "' '" + path.string() + "'").exitCode, 0);
    }
    std::filesystem::copy_file(path, folder / "reference", std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(TurnRightAndLeave(path), 1);

    const std::string info = RunCommand("identify -format '%m %wx%h' '" + path.string() + "'").output;
    EXPECT_NE(info.find("32x64"), std::string::npos) << info;
    const std::string difference = PillowDifference(folder / "reference", path);
    if (c.maxDifference) {
      EXPECT_EQ(difference, std::string(c.maxDifference) + "\n");
    } else {
      ASSERT_NE(difference, "size mismatch\n");
      EXPECT_LT(std::stod(difference), 4.0) << difference;  // JPEG written again, lossy
    }
    const QStringList left = QDir(Q(folder.Path())).entryList(QDir::Files);
    EXPECT_EQ(left.size(), 4) << left.join(' ').toStdString();  // no temporary file stays
  }
}

// Files holding more than the one picture shown: an animated GIF and PNG, a TIFF of pages and
// an icon of sizes (made by Pillow). Turning one and leaving it would write back the shown
// picture alone: the file is left byte for byte as it was, which Pillow confirms by its
// frame count too.
TEST_F(ViewerTest, PicturesOfSeveralFramesPagesOrSizesAreNotCutToTheOneShown) {
  const struct {
    const char* name;
    const char* save;  // Pillow's save call for the frames f (three colours) of one size
  } cases[] = {
      {"anim.gif", "f[0].save(p, save_all=True, append_images=f[1:], duration=100, loop=0)"},
      {"anim.png", "f[0].save(p, save_all=True, append_images=f[1:], duration=100)"},
      {"pages.tif", "f[0].save(p, save_all=True, append_images=f[1:])"},
      {"icon.ico", "Image.new('RGBA', (64, 64), 'red').save(p, sizes=[(16, 16), (32, 32), (64, 64)])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kel_test::TempFolder folder("lumaview");
    const std::filesystem::path path = folder / c.name;
    const std::string made = "/usr/bin/python3 -c \"import sys; from PIL import Image; p = sys.argv[1]; "
                             "f = [Image.new('RGB', (64, 32), c) for c in ('red', 'green', 'blue')]; " +
                             std::string(c.save) + "\" '" + path.string() + "'";
    ASSERT_EQ(RunCommand(made).exitCode, 0) << made;
    const std::string count = "/usr/bin/python3 -c \"import sys; from PIL import Image; "
                              "i = Image.open(sys.argv[1]); print(getattr(i, 'n_frames', 1), "
                              "len(i.info.get('sizes', [])))\" '" + path.string() + "'";
    const std::string counted = RunCommand(count).output;
    const std::string before = ReadBytes(path);
    EXPECT_EQ(TurnRightAndLeave(path), 1);
    EXPECT_TRUE(ReadBytes(path) == before) << "the file was written";
    EXPECT_EQ(RunCommand(count).output, counted);
    EXPECT_FALSE(NSLumaview::WhatATurnWouldLose(Q(path)).isEmpty());
  }
}

// A phone keeps a motion clip after the JPEG's end: the turn keeps it after the turned
// picture, whether the blocks turn whole (64 x 48) or the picture is encoded again (70 x 50).
TEST_F(ViewerTest, TurnedJpegsKeepTheBytesAfterTheirEnd) {
  for (const QSize size : {QSize(64, 48), QSize(70, 50)}) {
    SCOPED_TRACE(size.width());
    kel_test::TempFolder folder("lumaview");
    const std::filesystem::path path = folder / "motion.jpg";
    MakeJpegWithExif(path, size.width(), size.height(), 1);
    std::string clip(20008, '\0');
    for (size_t i = 0; i < clip.size(); ++i) clip[i] = char((i * 7919) >> 3);
    clip.replace(0, 12, std::string("\0\0\0\x18" "ftypmp42", 12));
    clip.replace(100, 2, "\xFF\xD9");  // an end marker inside the clip changes nothing
    std::ofstream(path, std::ios::binary | std::ios::app) << clip;
    std::filesystem::copy_file(path, folder / "original");
    ASSERT_EQ(TurnRightAndLeave(path), 1);
    const std::string turned = ReadBytes(path);
    ASSERT_GT(turned.size(), clip.size());
    EXPECT_TRUE(turned.substr(turned.size() - clip.size()) == clip) << "the clip is gone";
    EXPECT_EQ(NSLumaview::JpegEnd(QByteArray::fromStdString(turned)),
              qsizetype(turned.size() - clip.size()));
    const std::string difference = ShownDifference(folder / "original", path);
    ASSERT_NE(difference, "size mismatch\n");
    EXPECT_LT(std::stod(difference), 2.0) << difference;
  }
}

// JPEGs whose segments cannot be walked to their end marker, which djpeg still decodes with a
// warning: two stray zero bytes before a marker, or no end marker at all, each followed by a
// clip. Where the picture ends cannot be told, so the turn must keep every byte after it or
// leave the file as it is; it must never write a picture without the clip.
TEST_F(ViewerTest, ATurnKeepsTheClipAfterAJpegWhoseEndCannotBeFound) {
  enum class Damage { ZerosBeforeAMarker, NoEndMarker };
  for (const Damage damage : {Damage::ZerosBeforeAMarker, Damage::NoEndMarker}) {
    SCOPED_TRACE(damage == Damage::NoEndMarker ? "no end marker" : "zeros before a marker");
    kel_test::TempFolder folder("lumaview");
    const std::filesystem::path path = folder / "motion.jpg";
    MakeJpegWithExif(path, 64, 48, 1);
    std::string bytes = ReadBytes(path);
    ASSERT_EQ(bytes.substr(bytes.size() - 2), "\xFF\xD9");
    if (damage == Damage::NoEndMarker)
      bytes.resize(bytes.size() - 2);
    else
      bytes.insert(bytes.find("\xFF\xDB"), std::string(2, '\0'));
    // No 0xFF in the clip: nothing in it looks like a marker, so a walk from a picture
    // without an end marker runs to the end of the file.
    std::string clip(2079, '\0');
    for (size_t i = 0; i < clip.size(); ++i)
      clip[i] = char(std::min<size_t>((i * 7919) >> 3 & 0xFF, 0xFE));
    clip.replace(0, 12, std::string("\0\0\0\x18", 4) + "ftypmp42");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes << clip;
    const auto decoded = RunCommand("djpeg -pnm '" + path.string() + "' 2>/dev/null | head -c 9");
    ASSERT_EQ(decoded.output, "P6\n64 48\n") << "djpeg does not decode the fixture";
    const std::string before = ReadBytes(path);
    ASSERT_EQ(TurnRightAndLeave(path), 1);
    const std::string after = ReadBytes(path);
    ASSERT_GE(after.size(), clip.size()) << "the file holds " << after.size() << " bytes";
    EXPECT_TRUE(after.substr(after.size() - clip.size()) == clip) << "the clip is gone";
  }
}

TEST_F(ViewerTest, TurnedJpegsKeepTheirQualityAndMetadata) {
  // jpegtran (libjpeg-turbo's own tool) judges whether the blocks can turn whole and, when
  // they can, that they were turned, not encoded again; ImageMagick reads quality, size and
  // EXIF; Pillow compares what is shown.
  const struct {
    int width, height, orientation;
    const char* shownSize;  // after the turn
  } cases[] = {{800, 608, 1, "608x800"},
               {800, 600, 1, "600x800"},  // 16-row blocks: the partial last row cannot turn
               {800, 608, 6, "608x800"},  // stored turned: the file still says so
               {800, 600, 6, "600x800"},
               {64, 48, 2, "48x64"},      // stored mirrored: the blocks turn the other way
               {64, 48, 5, "48x64"},
               {70, 50, 1, "50x70"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " orientation "
                                    << c.orientation);
    kel_test::TempFolder folder("lumaview");
    const std::filesystem::path path = folder / "photo.jpg";
    MakeJpegWithExif(path, c.width, c.height, c.orientation);
    std::filesystem::copy_file(path, folder / "original");
    const int rotate = c.orientation == 2 || c.orientation == 5 ? 270 : 90;
    const bool lossless =
        RunCommand("jpegtran -rotate " + std::to_string(rotate) + " -perfect -copy all -outfile '" +
                   (folder / "jpegtran").string() + "' '" + path.string() + "' 2>&1")
            .exitCode == 0;
    ASSERT_EQ(TurnRightAndLeave(path), 1);  // photo.jpg, then z-next.png
    if (lossless) {
      EXPECT_TRUE(ReadBytes(path) == ReadBytes(folder / "jpegtran")) << "not jpegtran's turn";
    }
    const std::string info = RunCommand("identify -format '%m %Q %[EXIF:Artist] "
                                        "%[EXIF:Orientation] %c' '" + path.string() + "'")
                                 .output;
    const std::string orientation = std::to_string(c.orientation);
    EXPECT_EQ(info, "JPEG 95 Kel Tester " + orientation + " Description: kept comment") << info;
    const std::string shown =
        RunCommand("convert '" + path.string() + "' -auto-orient -format '%wx%h' info:").output;
    EXPECT_EQ(shown, c.shownSize);
    const std::string difference = ShownDifference(folder / "original", path);
    ASSERT_NE(difference, "size mismatch\n");
    EXPECT_LT(std::stod(difference), lossless ? 1.0 : 2.0) << difference;
  }
}

// ImageMagick's normalised mean absolute error between two pictures of one size; -1 when it
// cannot tell.
double MagickDifference(const std::filesystem::path& a, const std::filesystem::path& b) {
  const std::string out =
      RunCommand("compare -metric MAE '" + a.string() + "' '" + b.string() + "' null: 2>&1").output;
  const size_t open = out.find('(');
  return open == std::string::npos ? -1 : std::atof(out.c_str() + open + 1);
}

// A large JPEG is decoded at the size it is shown fitted (also when its EXIF turns it), and
// whole once it is zoomed past that size: then its pixels are the ones ImageMagick decodes.
TEST_F(ViewerTest, LargeJpegIsDecodedAsShownAndWholeWhenZoomed) {
  for (const int orientation : {1, 6}) {
    SCOPED_TRACE(orientation);
    kel_test::TempFolder folder("lumaview");
    const std::filesystem::path path = folder / "photo.jpg";
    MakeJpegWithExif(path, 1200, 800, orientation);
    QFooterPanel footer(nullptr);
    QKelImageView view(nullptr, &footer);
    view.resize(400, 300);
    ASSERT_TRUE(view.OpenFile(Q(path), true));
    EXPECT_EQ(view.GetFullSize(), QSize(1200, 800));
    EXPECT_EQ(view.GetPictureRect(), QRect(0, 17, 400, 266));
    const QSize fitted = view.GetImage().size();
    EXPECT_TRUE(fitted.width() >= 400 && fitted.width() <= 401 && fitted.height() >= 266 &&
                fitted.height() <= 268)
        << fitted.width() << "x" << fitted.height();
    ASSERT_TRUE(view.GetImage().save(Q(folder / "fitted.png")));
    ASSERT_EQ(RunCommand("convert '" + path.string() + "' -auto-orient -resize " +
                         std::to_string(fitted.width()) + "x" + std::to_string(fitted.height()) +
                         "! '" + (folder / "magick-fitted.png").string() + "'")
                  .exitCode,
              0);
    const double fittedDifference =
        MagickDifference(folder / "fitted.png", folder / "magick-fitted.png");
    EXPECT_TRUE(fittedDifference >= 0 && fittedDifference < 0.03) << fittedDifference;

    view.slotZoomIn();  // past the decoded size: the whole picture is decoded
    EXPECT_EQ(view.GetImage().size(), QSize(1200, 800));
    view.slotZoom100();
    view.slotZoom100();  // actual pixels, both ways
    EXPECT_EQ(view.GetPictureRect().size(), QSize(1200, 800));
    EXPECT_EQ(view.GetImage().size(), QSize(1200, 800));
    ASSERT_TRUE(view.GetImage().save(Q(folder / "whole.png")));
    ASSERT_EQ(RunCommand("convert '" + path.string() + "' -auto-orient '" +
                         (folder / "magick-whole.png").string() + "'")
                  .exitCode,
              0);
    const double wholeDifference = MagickDifference(folder / "whole.png", folder / "magick-whole.png");
    EXPECT_TRUE(wholeDifference >= 0 && wholeDifference < 0.005) << wholeDifference;
  }
}

TEST_F(ViewerTest, TurnedPngsKeepTheirTexts) {
  kel_test::TempFolder folder("lumaview");
  QImage picture = Corners(40, 20);
  picture.setText(QStringLiteral("Author"), QStringLiteral("Kel Tester"));
  picture.setDotsPerMeterX(3780);
  picture.setDotsPerMeterY(3780);
  ASSERT_TRUE(picture.save(Q(folder / "a.png")));
  MakePicture(folder / "b.png");
  QFooterPanel footer(nullptr);
  QKelImageView view(nullptr, &footer);
  ASSERT_TRUE(view.OpenFile(Q(folder / "a.png"), true));
  view.slotRotateLeft();
  view.slotNext();
  const std::string read =
      RunCommand("/usr/bin/python3 -c \"import sys; from PIL import Image; i = Image.open("
                 "sys.argv[1]); print(i.size, i.text.get('Author'), round(i.info['dpi'][0]))\" '" +
                 (folder / "a.png").string() + "'")
          .output;
  EXPECT_EQ(read, "(20, 40) Kel Tester 96\n");
}

TEST_F(ViewerTest, PicturesThatCannotBeShownSayWhy) {
  kel_test::TempFolder folder("lumaview");
  MakePicture(folder / "good.png", 64, 32);
  MakePicture(folder / "good.jpg", 64, 32, "JPEG");
  // A PNG whose header (with its checksum) declares 100000 x 100000 pixels.
  ASSERT_EQ(RunCommand("/usr/bin/python3 -c \"import struct, sys, zlib; chunk = lambda t, d: "
                       "struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d)); "
                       "open(sys.argv[1], 'wb').write(b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', "
                       "struct.pack('>IIBBBBB', 100000, 100000, 8, 2, 0, 0, 0)) + chunk(b'IDAT', "
                       "zlib.compress(b'\\0' * 64)) + chunk(b'IEND', b''))\" '" +
                       (folder / "huge.png").string() + "'").exitCode, 0);
  std::string hugeJpeg = ReadBytes(folder / "good.jpg");
  const size_t frame = hugeJpeg.find("\xFF\xC0");
  ASSERT_NE(frame, std::string::npos);
  hugeJpeg.replace(frame + 5, 4, std::string("\x4E\x20\x4E\x20", 4));  // 20000 x 20000
  std::ofstream(folder / "huge.jpg", std::ios::binary) << hugeJpeg;
  std::ofstream(folder / "text.png") << "not a picture at all";
  std::filesystem::create_directories(folder / "folder.png");
  const struct {
    const char* name;
    const char* problem;
  } cases[] = {{"text.png", "it is not a picture, or it is damaged"},
               {"huge.png", "it is larger than the 256 MiB limit"},
               {"huge.jpg", "it is larger than the 256 MiB limit"},
               {"missing.png", "there is no such file"},
               {"folder.png", "it is a folder"}};
  const CMainWindowParams params = Params();
  MainWindow window(&params);
  window.Show();
  window.OpenFile(Q(folder / "good.png"));
  QKelImageView* view = window.GetView();
  EXPECT_TRUE(view->GetMessage().isEmpty());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString expected = QStringLiteral("Cannot show \"%1\": %2.").arg(c.name, c.problem);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(view->OpenFile(Q(folder / c.name), true));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(view->GetMessage(), expected);
    EXPECT_NE(said.find("lumaview: " + expected.toStdString()), std::string::npos) << said;
    EXPECT_EQ(Caption(window), QString::fromUtf8("К4 Галерея - good.png"));
  }
  // The text stands out from the dark background of the window.
  QApplication::processEvents();
  const QImage shown = view->grab().toImage();
  int light = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) light += qGray(shown.pixel(x, y)) > 150;
  EXPECT_GT(light, 50);
  ASSERT_TRUE(view->OpenFile(Q(folder / "good.png"), true));
  EXPECT_TRUE(view->GetMessage().isEmpty());  // a picture replaces the message

  // The command line: nothing existing to open names what was asked for.
  const QString missing = Q(folder / "missing.png"), dir = Q(folder / "folder.png");
  const struct {
    QStringList arguments;
    QString unopened;
  } lines[] = {{{"lumaview", missing}, missing},
               {{"lumaview", dir, "--option"}, dir},
               {{"lumaview", Q(folder / "good.png"), missing}, QString()},
               {{"lumaview", "-x"}, QString()},
               {{"lumaview"}, QString()}};
  for (const auto& l : lines)
    EXPECT_EQ(NSLumaview::UnopenedArgument(l.arguments), l.unopened) << l.arguments.join(' ').toStdString();
  testing::internal::CaptureStderr();
  window.ReportUnopened(dir);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(view->GetMessage(), QStringLiteral("Cannot show \"folder.png\": it is a folder."));
}

// A JPEG whose file ends early: Qt alone showed it with grey rows, without a word. A
// progressive one cannot tell its rows; one that only lacks its end marker is whole.
TEST_F(ViewerTest, CutOffJpegsSayWhatIsMissing) {
  kel_test::TempFolder folder("lumaview");
  MakePicture(folder / "whole.jpg", 64, 64, "JPEG");
  const std::string whole = ReadBytes(folder / "whole.jpg");
  ASSERT_EQ(whole.substr(whole.size() - 2), "\xFF\xD9");
  // Cut halfway through the data of the first scan: after its header, before the next marker.
  const auto halfwayIntoData = [](const std::string& bytes) {
    const size_t scan = bytes.find("\xFF\xDA");
    if (scan == std::string::npos || scan + 4 > bytes.size()) return bytes.size() / 2;
    const size_t data = scan + 2 + (size_t(uint8_t(bytes[scan + 2])) << 8 | uint8_t(bytes[scan + 3]));
    size_t next = data;
    while (next + 1 < bytes.size() &&
           !(uint8_t(bytes[next]) == 0xFF && bytes[next + 1] != 0 &&
             (uint8_t(bytes[next + 1]) < 0xD0 || uint8_t(bytes[next + 1]) > 0xD7)))
      ++next;
    return data + (next - data) / 2;
  };
  std::ofstream(folder / "cut.jpg", std::ios::binary) << whole.substr(0, halfwayIntoData(whole));
  std::ofstream(folder / "no-end.jpg", std::ios::binary) << whole.substr(0, whole.size() - 2);
  ASSERT_EQ(RunCommand("jpegtran -progressive -outfile '" + (folder / "progressive.jpg").string() +
                       "' '" + (folder / "whole.jpg").string() + "' 2>&1").exitCode, 0);
  const std::string progressive = ReadBytes(folder / "progressive.jpg");
  std::ofstream(folder / "cut-progressive.jpg", std::ios::binary)
      << progressive.substr(0, halfwayIntoData(progressive));

  const NSLumaview::Picture cut = NSLumaview::ReadPicture(Q(folder / "cut.jpg"));
  EXPECT_TRUE(cut.image.isNull());
  const QRegularExpression rows("^the file is cut off after row ([0-9]+) of 64$");
  const QRegularExpressionMatch match = rows.match(cut.problem);
  ASSERT_TRUE(match.hasMatch()) << cut.problem.toStdString();
  EXPECT_GT(match.captured(1).toInt(), 0);
  EXPECT_LT(match.captured(1).toInt(), 64);
  EXPECT_EQ(NSLumaview::ReadPicture(Q(folder / "cut-progressive.jpg")).problem,
            "the file is cut off before the end of its picture data");
  for (const char* name : {"whole.jpg", "no-end.jpg", "progressive.jpg"}) {
    const NSLumaview::Picture picture = NSLumaview::ReadPicture(Q(folder / name));
    EXPECT_TRUE(picture.problem.isEmpty()) << name << ": " << picture.problem.toStdString();
    EXPECT_EQ(picture.image.size(), QSize(64, 64)) << name;
  }

  // The viewer says it, on standard error too, where run-lumaview finds it.
  QFooterPanel footer(nullptr);
  QKelImageView view(nullptr, &footer);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(view.OpenFile(Q(folder / "cut.jpg"), true));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("lumaview: Cannot show \"cut.jpg\": the file is cut off after row "),
            std::string::npos) << said;
}

// JPEG 2000 files, made lossless by opj_compress, show their very pixels through OpenJPEG;
// damaged ones say so.
TEST_F(ViewerTest, Jpeg2000PicturesShow) {
  kel_test::TempFolder folder("lumaview");
  const QImage source = Corners(48, 24);
  ASSERT_TRUE(source.save(Q(folder / "source.ppm"), "PPM"));
  for (const char* name : {"picture.jp2", "picture.j2k"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(RunCommand("opj_compress -i '" + (folder / "source.ppm").string() + "' -o '" +
                         (folder / name).string() + "' -n 3 >/dev/null 2>&1").exitCode, 0);
    const NSLumaview::Picture picture = NSLumaview::ReadPicture(Q(folder / name));
    ASSERT_TRUE(picture.problem.isEmpty()) << picture.problem.toStdString();
    EXPECT_EQ(picture.image.convertToFormat(QImage::Format_RGB32), source);
    EXPECT_EQ(picture.fullSize, QSize(48, 24));
    QFooterPanel footer(nullptr);
    QKelImageView view(nullptr, &footer);
    EXPECT_TRUE(view.OpenFile(Q(folder / name), true));
    EXPECT_FALSE(view.GetImage().isNull());
  }
  const std::string jp2 = ReadBytes(folder / "picture.jp2");
  EXPECT_FALSE(NSLumaview::WriteTurnedPicture(source.transformed(QTransform().rotate(90)),
                                              Q(folder / "picture.jp2"), "jp2"));
  EXPECT_EQ(ReadBytes(folder / "picture.jp2"), jp2);  // the lossy encoder is not used
  std::ofstream(folder / "cut.jp2", std::ios::binary) << jp2.substr(0, 120);
  const NSLumaview::Picture cut = NSLumaview::ReadPicture(Q(folder / "cut.jp2"));
  EXPECT_TRUE(cut.image.isNull());
  EXPECT_TRUE(cut.problem.startsWith("it is a damaged JPEG 2000 picture")) << cut.problem.toStdString();
}

// A JPEG 2000 picture whose components are sampled every second point of the reference
// grid (121 x 73 points) and whose origin is odd shows each pixel with the samples whose
// areas hold it, as opj_decompress -upsample widens them, but for the first row and column
// and the last column, which it takes from other samples (the first lie before every
// sample's area).
TEST_F(ViewerTest, SubSampledJpeg2000PicturesWithAnOddOriginShowTheirSamplesInPlace) {
  kel_test::TempFolder folder("lumaview");
  QImage source(61, 37, QImage::Format_RGB32);
  for (int y = 0; y < 37; ++y)
    for (int x = 0; x < 61; ++x)
      source.setPixel(x, y, qRgb(x * 40 % 256, y * 50 % 256, (x / 3 + y / 2) * 60 % 256));
  ASSERT_TRUE(source.save(Q(folder / "source.ppm"), "PPM"));
  const std::string jp2 = (folder / "sampled.jp2").string();
  const std::string judge = (folder / "judge.ppm").string(), ours = (folder / "ours.png").string();
  ASSERT_EQ(RunCommand("opj_compress -i '" + (folder / "source.ppm").string() + "' -o '" + jp2 +
                       "' -s 2,2 -d 1,1 -n 3 >/dev/null 2>&1")
                .exitCode,
            0);
  ASSERT_EQ(RunCommand("opj_decompress -quiet -upsample -i '" + jp2 + "' -o '" + judge +
                       "' >/dev/null 2>&1")
                .exitCode,
            0);
  const NSLumaview::Picture picture = NSLumaview::ReadPicture(Q(folder / "sampled.jp2"));
  ASSERT_TRUE(picture.problem.isEmpty()) << picture.problem.toStdString();
  EXPECT_EQ(picture.image.size(), QSize(121, 73));
  ASSERT_TRUE(picture.image.save(QString::fromStdString(ours), "PNG"));
  for (const std::string& picture : {ours, judge})
    ASSERT_EQ(RunCommand("convert '" + picture + "' -crop 119x72+1+1 +repage '" + picture +
                         ".inside.png'")
                  .exitCode,
              0);
  EXPECT_EQ(RunCommand("compare -metric AE -fuzz 1% '" + ours + ".inside.png' '" + judge +
                       ".inside.png' null: 2>&1")
                .output,
            "0");
}

TEST_F(ViewerTest, PicturesThatCannotBeWrittenStayUnchanged) {
  kel_test::TempFolder folder("lumaview");
  std::ofstream(folder / "a.svg") << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" "
                                     "height=\"20\"><rect width=\"10\" height=\"20\" "
                                     "fill=\"red\"/></svg>";
  MakePicture(folder / "b.png");
  std::filesystem::permissions(folder / "b.png", std::filesystem::perms::owner_read);
  std::vector<const char*> names = {"a.svg"};
  if (geteuid() != 0) names.push_back("b.png");  // root may write any file
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const std::string before = ReadBytes(folder / name);
    QFooterPanel footer(nullptr);
    QKelImageView view(nullptr, &footer);
    ASSERT_TRUE(view.OpenFile(Q(folder / name), true));
    view.slotRotateLeft();
    view.slotNext();
    EXPECT_EQ(ReadBytes(folder / name), before);
  }
}

TEST_F(ViewerTest, DropOpensTheOneDroppedPicture) {
  kel_test::TempFolder folder("lumaview");
  MakePicture(folder / "PHOTO.JPG", 40, 20, "JPEG");
  MakePicture(folder / "other.png");
  std::ofstream(folder / "notes.txt") << "text";
  QFooterPanel footer(nullptr);
  QKelImageView view(nullptr, &footer);
  view.resize(400, 300);
  const QUrl photo = QUrl::fromLocalFile(Q(folder / "PHOTO.JPG"));
  const struct {
    QList<QUrl> urls;
    bool accepted;
  } drags[] = {{{photo}, true},
               {{photo, QUrl::fromLocalFile(Q(folder / "other.png"))}, false},
               {{QUrl::fromLocalFile(Q(folder / "notes.txt"))}, false}};
  for (const auto& d : drags) {
    QMimeData data;
    data.setUrls(d.urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    enter.setAccepted(false);
    QApplication::sendEvent(&view, &enter);
    EXPECT_EQ(enter.isAccepted(), d.accepted);
  }
  QMimeData data;
  data.setUrls({photo});
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&view, &drop);
  EXPECT_FALSE(view.GetImage().isNull());
  EXPECT_EQ(view.GetFiles().size(), 2);
  EXPECT_EQ(view.GetFiles().value(view.GetCurrentIndex()),
            QFileInfo(Q(folder / "PHOTO.JPG")).absoluteFilePath());
}

// A dropped file whose name is not UTF-8 (the address keeps its bytes percent-encoded): Qt's
// text for it, with U+FFFD for the bytes, names another file, which is never opened; the
// view says why instead.
TEST_F(ViewerTest, ADroppedNameNotInUtf8OpensNoOtherFile) {
  kel_test::TempFolder folder("lumaview");
  // Qt text cannot name the first: it is made by copying the second.
  MakePicture(folder / "a\xEF\xBF\xBD.png");
  std::filesystem::copy_file(folder / "a\xEF\xBF\xBD.png", folder / "a\xff.png");
  QFooterPanel footer(nullptr);
  QKelImageView view(nullptr, &footer);
  view.resize(400, 300);
  QMimeData data;
  const QByteArray bytes = QByteArray::fromStdString((folder / "a\xff.png").string());
  data.setUrls({QUrl(QString::fromLatin1("file://" + bytes.toPercentEncoding("/")))});
  // The drop reaches the widget the drag entered.
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&view, &enter);
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&view, &drop);
  EXPECT_TRUE(view.GetImage().isNull());
  EXPECT_TRUE(view.GetMessage().contains(QStringLiteral("not UTF-8"))) << view.GetMessage().toStdString();
  // A dropped name in UTF-8 still opens its own file.
  data.setUrls({QUrl::fromLocalFile(Q(folder / "a\xEF\xBF\xBD.png"))});
  QDragEnterEvent enterAgain(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&view, &enterAgain);
  QDropEvent again(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&view, &again);
  EXPECT_FALSE(view.GetImage().isNull());
}

TEST_F(ViewerTest, DeleteMovesThePictureToTheTrash) {
  kel_test::TempFolder folder("lumaview");
  for (const char* name : {"a.png", "b.png", "c.png"}) MakePicture(folder / name);
  QFooterPanel footer(nullptr);
  WatchingView view(nullptr, &footer);
  view.resize(400, 300);
  ASSERT_TRUE(view.OpenFile(Q(folder / "c.png"), true));
  view.slotRemove();  // the last: the first opens next
  EXPECT_FALSE(std::filesystem::exists(folder / "c.png"));
  const QString trash =
      QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash";
  EXPECT_TRUE(QFileInfo::exists(trash + "/files/c.png"));
  EXPECT_TRUE(QFileInfo::exists(trash + "/info/c.png.trashinfo"));
  EXPECT_EQ(view.GetFiles().size(), 2);
  EXPECT_EQ(view.GetCurrentIndex(), 0);
  view.slotRemove();
  view.slotRemove();
  EXPECT_TRUE(view.GetImage().isNull());  // the only picture gone: the view is empty
  EXPECT_TRUE(view.GetFiles().isEmpty());
  EXPECT_EQ(view.GetCurrentIndex(), -1);
  EXPECT_FALSE(MoveToRecycleBin(Q(folder / "a.png")));  // already gone
  // Each opening after a deletion was given a path that outlived the new scan.
  EXPECT_EQ(view.received, QStringList({"c.png", "a.png", "b.png", "b.png"}));
}

TEST_F(ViewerTest, TurnedPicturesFollowALinkAndAReadOnlyFolderRefusesThem) {
  const QImage turned = Corners(20, 40);
  // Qt's own writer (png), then the fallback writer of the frame (a format Qt is not given).
  for (const QString& format : {QStringLiteral("png"), QString()}) {
    SCOPED_TRACE(format.toStdString());
    const auto save = [&](const std::string& target) {
      return NSLumaview::WriteTurnedPicture(turned, QString::fromStdString(target), format);
    };
    kel_test::ExpectSaveFollowsLink("turned.png", save, [](const std::string& saved) {
      QImage image;
      ASSERT_TRUE(image.loadFromData(reinterpret_cast<const uchar*>(saved.data()),
                                     int(saved.size())));
      EXPECT_EQ(image.size(), QSize(20, 40));
    });
    kel_test::ExpectSaveRefusedInReadOnlyFolder("turned.png", save);
  }
}

// A turn written back under a full disk at several points: the file holds the whole turned
// picture (Pillow compares it with the original turned), or the call answers failure and the
// file is as it was. Qt's writer (PNG), the raster frame (GIF) and the JPEG turn; each also
// refuses a folder and a FIFO in the picture's place without hanging.
TEST_F(ViewerTest, ATurnWrittenBackIsWholeOrTheFileIsKept) {
  const struct {
    const char* name;
    std::function<bool(const std::string&)> turn;
  } cases[] = {
      {"a.png", [](const std::string& path) {
         return NSLumaview::WriteTurnedPicture(Corners(64, 32).transformed(QTransform().rotate(90)),
                                               QString::fromStdString(path), "png");
       }},
      {"a.gif", [](const std::string& path) {
         return NSLumaview::WriteTurnedPicture(Corners(64, 32).transformed(QTransform().rotate(90)),
                                               QString::fromStdString(path), "");
       }},
      {"a.jpg", [](const std::string& path) {
         return NSLumaview::TurnJpegFile(QString::fromStdString(path), 90, false);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kel_test::TempFolder folder("lumaview");
    const std::filesystem::path path = folder / c.name;
    MakePicture(folder / "original.png", 64, 32);
    ASSERT_EQ(RunCommand("convert '" + (folder / "original.png").string() + "' -quality 95 '" +
                         path.string() + "'").exitCode, 0);
    std::filesystem::rename(folder / "original.png", folder / "original");
    const long long size = std::filesystem::file_size(path);
    kel_test::SWriteCase write;
    write.name = c.name;
    write.original = ReadBytes(path);
    write.write = c.turn;
    // Judged as a picture, not as bytes: under a full disk Qt's writer may fail and the frame's
    // take over, with other bytes.
    write.isNew = [](const std::string&) { return true; };
    write.judgeFile = [&](const std::string& written) {
      const std::string difference = PillowDifference(folder / "original", written);
      ASSERT_NE(difference, "size mismatch\n");
      EXPECT_LT(std::stod(difference), 4.0) << difference;
    };
    write.moreDiskFullLimits = {0, 1, 100, size / 2, size - 1, 2 * size + 4096};
    write.refusesFifo = true;
    kel_test::ExpectWholeOrNothing(write, kel_test::FullDiskAndOddTargetFaults());
  }
}

// The trash takes only a file: a folder, a FIFO or a file in a read-only folder stays where
// it is and the answer is false; a link goes to the trash itself, its file stays.
TEST_F(ViewerTest, TheTrashTakesOnlyAFileItCanMove) {
  kel_test::TempFolder folder("lumaview");
  std::filesystem::create_directory(folder / "dir.png");
  ASSERT_EQ(::mkfifo((folder / "fifo.png").c_str(), 0600), 0);
  MakePicture(folder / "real.png");
  std::filesystem::create_symlink("real.png", folder / "link.png");
  kel_test::FinishesWithin(60, [&] {
    EXPECT_FALSE(MoveToRecycleBin(Q(folder / "dir.png")));
    EXPECT_FALSE(MoveToRecycleBin(Q(folder / "fifo.png")));
  }, "trashing a folder and a FIFO");
  EXPECT_TRUE(std::filesystem::is_directory(folder / "dir.png"));
  EXPECT_TRUE(std::filesystem::is_fifo(folder / "fifo.png"));
  EXPECT_TRUE(MoveToRecycleBin(Q(folder / "link.png")));
  EXPECT_FALSE(std::filesystem::is_symlink(std::filesystem::symlink_status(folder / "link.png")));
  EXPECT_TRUE(std::filesystem::is_regular_file(folder / "real.png"));
  const std::filesystem::path locked = folder / "locked";
  std::filesystem::create_directory(locked);
  MakePicture(locked / "kept.png");
  const std::string kept = ReadBytes(locked / "kept.png");
  std::filesystem::permissions(locked, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_exec);
  bool moved = true;
  {
    kel_test::FolderPermissionsBind bind;
    moved = MoveToRecycleBin(Q(locked / "kept.png"));
  }
  std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
  EXPECT_FALSE(moved);
  EXPECT_EQ(ReadBytes(locked / "kept.png"), kept);
}

TEST_F(ViewerTest, APictureChangedOrGoneWhileShownIsNotOverwrittenByTheTurn) {
  // Another program saves a new version while the old one is shown turned: leaving it must
  // not write the old picture over the new. ImageMagick judges the file left behind.
  struct Case {
    const char* name;
    const char* qtFormat;
  };
  const Case cases[] = {{"a.png", "PNG"}, {"a.bmp", "BMP"}, {"a.jpg", "JPEG"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kel_test::TempFolder folder("lumaview");
    const std::filesystem::path path = folder / c.name;
    MakePicture(path, 64, 32, c.qtFormat);
    MakePicture(folder / "z-next.png");
    QFooterPanel footer(nullptr);
    QKelImageView view(nullptr, &footer);
    view.resize(400, 300);
    ASSERT_TRUE(view.OpenFile(Q(path), true));
    view.slotRotateRight();
    std::filesystem::remove(path);  // a new file under the old name, as editors save
    MakePicture(path, 50, 50, c.qtFormat);
    const std::string replaced = ReadBytes(path);
    view.slotNext();
    EXPECT_EQ(ReadBytes(path), replaced);
    EXPECT_EQ(RunCommand("identify -format '%wx%h' '" + path.string() + "'").output, "50x50");
  }
  // Gone while shown: nothing comes back under its name.
  kel_test::TempFolder folder("lumaview");
  MakePicture(folder / "a.png");
  MakePicture(folder / "z-next.png");
  QFooterPanel footer(nullptr);
  QKelImageView view(nullptr, &footer);
  ASSERT_TRUE(view.OpenFile(Q(folder / "a.png"), true));
  view.slotRotateLeft();
  std::filesystem::remove(folder / "a.png");
  view.slotNext();
  EXPECT_FALSE(std::filesystem::exists(folder / "a.png"));
}

// Sizes a picture file only claims (65,500 x 65,500, 2^31 x 1 cut to the field, 0 x 0), in
// every format the viewer reads: each is refused with a word or read within the limit, the
// heap never holding more than 64 MiB while it is read, whole or fitted: a few bytes of
// file cost little, whatever they claim.
std::string PnmClaiming(const kel_test::ClaimedSize& c) {
  return "P6\n" + std::to_string(kel_test::Cut(c.width, 31)) + " " +
         std::to_string(kel_test::Cut(c.height, 31)) + "\n255\n" + std::string(3, '\x7F');
}

std::string SvgClaiming(const kel_test::ClaimedSize& c) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(c.width) +
         "\" height=\"" + std::to_string(c.height) + "\"><rect width=\"1\" height=\"1\"/></svg>";
}

// One 32-bit picture whose own header claims the size, after a directory entry of 256 x 256.
std::string IcoClaiming(const kel_test::ClaimedSize& c) {
  using kel_test::ClaimLe;
  const std::string dib = ClaimLe(40, 4) + ClaimLe(kel_test::Cut(c.width, 31), 4) +
                          ClaimLe(kel_test::Cut(2 * c.height, 31), 4) + ClaimLe(1, 2) +
                          ClaimLe(32, 2) + std::string(24, '\0') + std::string(8, '\x7F');
  return ClaimLe(0, 2) + ClaimLe(1, 2) + ClaimLe(1, 2) + std::string(4, '\0') + ClaimLe(1, 2) +
         ClaimLe(32, 2) + ClaimLe(dib.size(), 4) + ClaimLe(22, 4) + dib;
}

TEST_F(ViewerTest, SizesAPictureOnlyClaimsAreRefusedOrReadWithinTheLimit) {
  const struct {
    const char* suffix;
    std::string (*make)(const kel_test::ClaimedSize&);
  } formats[] = {{"jpg", kel_test::JpegClaiming}, {"png", kel_test::PngClaiming},
                 {"bmp", kel_test::BmpClaiming},  {"gif", kel_test::GifClaiming},
                 {"tif", kel_test::TiffClaiming}, {"j2k", kel_test::JpxClaiming},
                 {"pnm", PnmClaiming},            {"svg", SvgClaiming},
                 {"ico", IcoClaiming}};
  kel_test::TempFolder folder("lumaview");
  const double bound = double(64 << 20);
  for (const auto& format : formats) {
    for (const kel_test::ClaimedSize& claim : kel_test::kClaimedSizes) {
      SCOPED_TRACE(std::string(format.suffix) + ", " + claim.name);
      const std::filesystem::path path = folder / (std::string("claim.") + format.suffix);
      std::ofstream(path, std::ios::binary | std::ios::trunc) << format.make(claim);
      for (const QSize fit : {QSize(), QSize(400, 300)}) {
        NSLumaview::Picture picture;
        const double peak =
            kel_test::PeakBytesOf([&] { picture = NSLumaview::ReadPicture(Q(path), fit); });
        EXPECT_LE(peak, bound);
        EXPECT_NE(picture.image.isNull(), picture.problem.isEmpty());
        EXPECT_LE(qint64(picture.image.width()) * picture.image.height() * 4,
                  NSLumaview::kMaxPictureBytes);
      }
    }
  }
}

TEST_F(ViewerTest, FormatNumbersOfTheFallbackWriter) {
  const std::pair<const char*, uint32_t> numbers[] = {
      {"bmp", 1}, {"gif", 2}, {"jpeg", 3}, {"jpg", 3}, {"png", 4},  {"ico", 5},
      {"tiff", 6}, {"tif", 6}, {"tga", 7}, {"pcx", 8}, {"jp2", 11}, {"jpc", 12},
      {"pgx", 13}, {"pnm", 14}, {"mng", 17}, {"psd", 20}, {"svg", 0}, {"", 0}};
  for (const auto& [extension, number] : numbers)
    EXPECT_EQ(GetFormatByExtension(extension), number) << extension;
}

}  // namespace

// A FIFO with no writer or /dev/zero named like a picture is refused soon with a problem that
// says so, whether the whole picture or one fitted to the view is read.
TEST_F(ViewerTest, APipeOrADeviceNamedLikeAPictureIsRefused) {
  using kel_test::SReaderCase;
  const auto refusedClearly = [](const NSLumaview::Picture& picture) {
    return picture.image.isNull() &&
           picture.problem == QStringLiteral("it is not a file but a pipe or a device");
  };
  const std::vector<SReaderCase> cases = {
      {"ReadPicture", "picture.png",
       [&](const std::string& path) {
         return !refusedClearly(NSLumaview::ReadPicture(QString::fromStdString(path)));
       }},
      {"ReadPicture fitted", "picture.jpg",
       [&](const std::string& path) {
         return !refusedClearly(
             NSLumaview::ReadPicture(QString::fromStdString(path), QSize(200, 100)));
       }},
  };
  kel_test::ExpectNoDocumentsRefused(cases);
}
