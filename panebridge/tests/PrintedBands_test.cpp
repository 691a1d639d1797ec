// A raster printed in bands onto every kind of paint device, stretched and turned: the bands
// meet without a lighter seam, judged by the pixels painted.
#include <panebridge/QKelPrinterContext.h>

#include <gtest/gtest.h>
#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>

#include <QPageSize>
#include <QPdfWriter>

#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QPixmap>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kSide = 800;
constexpr int kRasterWidth = 150, kRasterHeight = 330;  // four bands, the last short
constexpr double kX = 221, kY = 34;  // turned about its centre, it stays on the device

// A device that is painted on, and what it shows afterwards.
struct Device {
  const char* name;
  std::function<QPaintDevice*()> make;
  std::function<QImage()> shown;
};

// The grey every pixel well inside the raster's place must show (the raster is grey 128).
int WrongPixelsInside(const QImage& shown, double width, double height, bool turned) {
  const double cx = kX + width / 2, cy = kY + height / 2;
  const double hw = (turned ? height : width) / 2 - 2, hh = (turned ? width : height) / 2 - 2;
  int wrong = 0;
  for (int row = int(std::ceil(cy - hh)); row < int(cy + hh); ++row)
    for (int col = int(std::ceil(cx - hw)); col < int(cx + hw); ++col)
      if (std::abs(qGray(shown.pixel(col, row)) - 128) > 4) ++wrong;
  return wrong;
}

TEST(PrintedBands, StretchedOrTurnedBandsMeetWithoutSeamsOnEveryDevice) {
  QImage image;
  QPixmap pixmap;
  QPicture picture;
  // Qt's PDF output at 72 dpi, a device pixel a point, shown by mutool at the same resolution.
  kel_test::TempFolder folder;
  const std::string pdf = (folder.Path() / "bands.pdf").string();
  const std::string drawn = (folder.Path() / "bands.png").string();
  std::unique_ptr<QPdfWriter> writer;
  auto imageOf = [&](QImage::Format format) {
    return [&image, format]() -> QPaintDevice* {
      image = QImage(kSide, kSide, format);
      image.fill(Qt::white);
      return &image;
    };
  };
  const std::function<QImage()> shownImage = [&] { return image; };
  const Device devices[] = {
      {"ARGB32_Premultiplied", imageOf(QImage::Format_ARGB32_Premultiplied), shownImage},
      {"ARGB32", imageOf(QImage::Format_ARGB32), shownImage},
      {"RGB32", imageOf(QImage::Format_RGB32), shownImage},
      {"RGB888", imageOf(QImage::Format_RGB888), shownImage},
      {"Grayscale8", imageOf(QImage::Format_Grayscale8), shownImage},
      {"QPixmap",
       [&]() -> QPaintDevice* {
         pixmap = QPixmap(kSide, kSide);
         pixmap.fill(Qt::white);
         return &pixmap;
       },
       [&] { return pixmap.toImage(); }},
      {"QPicture, played onto an image",
       [&]() -> QPaintDevice* {
         picture = QPicture();
         return &picture;
       },
       [&] {
         QImage played(kSide, kSide, QImage::Format_RGB32);
         played.fill(Qt::white);
         QPainter(&played).drawPicture(0, 0, picture);
         return played;
       }},
      {"QPdfWriter, drawn by mutool",
       [&]() -> QPaintDevice* {
         writer = std::make_unique<QPdfWriter>(QString::fromStdString(pdf));
         writer->setResolution(72);
         writer->setPageSize(QPageSize(QSizeF(kSide, kSide), QPageSize::Point));
         writer->setPageMargins(QMarginsF(0, 0, 0, 0));
         return writer.get();
       },
       [&] {
         writer.reset();
         const int drew = kel_test::RunCommand("mutool draw -q -r 72 -o '" + drawn + "' '" +
                                               pdf + "' 2>&1").exitCode;
         EXPECT_EQ(drew, 0);
         return QImage(QString::fromStdString(drawn)).convertToFormat(QImage::Format_RGB32);
       }},
  };
  const double stretches[] = {1, 1.062, 1.443, 2.0};
  const double angles[] = {0, M_PI / 2};
  std::vector<unsigned char> pixels(kRasterWidth * kRasterHeight * 4, 0x80);
  for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 0xFF;
  for (const Device& device : devices)
    for (double stretch : stretches)
      for (double angle : angles) {
        SCOPED_TRACE(testing::Message() << device.name << " x " << stretch << " turned "
                                        << angle);
        const double width = kRasterWidth * stretch, height = kRasterHeight * stretch;
        {
          QKelPrinterContext context(device.make());
          ASSERT_TRUE(context.BeginPaint());
          context.BitBlt(pixels.data(), 0, 0, kRasterWidth, kRasterHeight, kX, kY, width,
                         height, angle);
          context.EndPaint();
        }
        EXPECT_EQ(WrongPixelsInside(device.shown(), width, height, angle != 0), 0);
      }
}

}  // namespace
