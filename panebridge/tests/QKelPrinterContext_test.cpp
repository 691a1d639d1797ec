// The printer context: rasters drawn in bands of 100 rows, quarter turns, the device's
// measures, and the operations that do nothing outside painting or without their arguments.
#include <panebridge/QKelPrinterContext.h>
#include <panebridge/QRenderer.h>

#include <gtest/gtest.h>
#include <kel_test/RunCommand.h>
#include <kel_test/Steps.h>
#include <kel_test/TempFolder.h>

#include "RecordingPaintDevice.h"

#include <QImage>
#include <QPdfWriter>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

TEST(QKelPrinterContext, RastersAreDrawnInBandsOfAHundredRows) {
  RecordingPaintDevice device(2000, 1000);
  QKelPrinterContext context(static_cast<QPaintDevice*>(&device));
  ASSERT_TRUE(context.BeginPaint());
  std::vector<unsigned char> pixels(1000 * 250 * 4, 0x80);
  context.BitBlt(pixels.data(), 0, 0, 1000, 250, 0, 0, 1000, 250, 0);
  context.EndPaint();
  ASSERT_EQ(device.images().size(), 3u);
  const int rows[3][2] = {{0, 100}, {100, 100}, {200, 50}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(device.images()[i].target, QRectF(0, rows[i][0], 1000, rows[i][1]));
    EXPECT_EQ(device.images()[i].source, QRectF(0, rows[i][0], 1000, rows[i][1]));
  }
}

TEST(QKelPrinterContext, AQuarterTurnEitherWayTurnsThePageAboutItsCentre) {
  struct Case {
    double angle;
    bool turned;
  } cases[] = {{0, false}, {M_PI / 2, true}, {3 * M_PI / 2, true}, {0.9, false},
               {M_PI / 2 + 0.015, true}, {M_PI / 2 + 0.02, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    RecordingPaintDevice device(1000, 1000);
    QKelPrinterContext context(static_cast<QPaintDevice*>(&device));
    ASSERT_TRUE(context.BeginPaint());
    std::vector<unsigned char> pixels(200 * 100 * 4, 0);
    context.BitBlt(pixels.data(), 0, 0, 200, 100, 300, 400, 200, 100, c.angle);
    context.EndPaint();
    ASSERT_EQ(device.images().size(), 1u);
    const QTransform& t = device.images()[0].transform;
    if (c.turned) {
      // A quarter turn about (400, 450): the centre stays, the top left corner goes right.
      EXPECT_EQ(t.map(QPointF(400, 450)), QPointF(400, 450));
      EXPECT_EQ(t.map(QPointF(300, 400)), QPointF(450, 350));
    } else {
      EXPECT_TRUE(t.isIdentity());
    }
  }
}

TEST(QKelPrinterContext, ARasterSmallerThanItsPlaceIsStretchedOverIt) {
  RecordingPaintDevice device(4000, 4000);
  QKelPrinterContext context(static_cast<QPaintDevice*>(&device));
  ASSERT_TRUE(context.BeginPaint());
  std::vector<unsigned char> pixels(100 * 50 * 4, 0);
  context.BitBlt(pixels.data(), 0, 0, 100, 50, 10, 20, 400, 200, 0);
  context.EndPaint();
  ASSERT_EQ(device.images().size(), 1u);
  const DrawnImage& drawn = device.images()[0];
  EXPECT_EQ(drawn.transform.mapRect(drawn.target), QRectF(10, 20, 400, 200));
}

TEST(QKelPrinterContext, HostileRastersDrawNothing) {
  RecordingPaintDevice device(100, 100);
  QKelPrinterContext context(static_cast<QPaintDevice*>(&device));
  ASSERT_TRUE(context.BeginPaint());
  unsigned char pixel[4] = {0, 0, 0, 0};
  context.BitBlt(nullptr, 0, 0, 10, 10, 0, 0, 10, 10, 0);
  context.BitBlt(pixel, 0, 0, 0, 1, 0, 0, 10, 10, 0);
  context.BitBlt(pixel, 0, 0, 1, -5, 0, 0, 10, 10, 0);
  context.BitBlt(pixel, 0, 0, 1 << 30, 1, 0, 0, 10, 10, 0);
  context.BitBlt(pixel, 0, 0, 1, 1, NAN, 0, 10, 10, 0);
  context.BitBlt(pixel, 0, 0, 1, 1, 1e300, 0, 10, 10, 0);
  context.BitBlt(pixel, 0, 0, 1, 1, 0, 0, 10, 1e300, 0);
  context.EndPaint();
  EXPECT_TRUE(device.images().empty());
}

// Outside BeginPaint a raster goes through a painter of its own on the printer; printing to a
// file ignores the printer's margins, so the whole raster lands at its place.
TEST(QKelPrinterContext, PrintingToAFileIgnoresThePrintersMargins) {
  kel_test::TempFolder folder;
  const std::string pdf = folder.Path().string() + "/margins.pdf";
  const std::string png = folder.Path().string() + "/margins.png";
  {
    QKelPrinterContext context(QPrinter::HighResolution);
    QPrinter* printer = context.getPrinter();
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(QString::fromStdString(pdf));
    printer->setResolution(72);
    printer->setPageSize(QPageSize(QPageSize::A5));
    printer->setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    std::vector<unsigned char> red(100 * 100 * 4);
    for (size_t i = 0; i < red.size(); i += 4) red[i + 2] = red[i + 3] = 255;
    context.BitBlt(red.data(), 0, 0, 100, 100, 0, 0, 100, 100, 0);
  }
  ASSERT_EQ(kel_test::RunCommand("mutool draw -q -r 72 -o " + png + " " + pdf + " 1").exitCode,
            0);
  // Red pixels: the whole 100 x 100 raster, not the part beyond the 57-point margins.
  const std::string count = kel_test::RunCommand(
      "convert " + png + " -fuzz 10% -fill black +opaque red -fill white -opaque red "
      "-format '%[fx:mean*w*h]' info:").output;
  EXPECT_NEAR(std::atof(count.c_str()), 10000, 400) << count;
}

TEST(QKelPrinterContext, BeginPaintAnswersFalseWhenThePrinterCannotStart) {
  QKelPrinterContext context(QPrinter::HighResolution);
  context.getPrinter()->setOutputFormat(QPrinter::PdfFormat);
  context.getPrinter()->setOutputFileName(QStringLiteral("/no/such/folder/printed.pdf"));
  EXPECT_FALSE(context.BeginPaint());
  EXPECT_FALSE(context.GetPainter()->isActive());
  context.SaveState();  // nothing to save on
  context.EndPaint();
}

TEST(QKelPrinterContext, MeasuresComeFromTheDeviceHandedIn) {
  RecordingPaintDevice device(2480, 3508, 300);
  QKelPrinterContext context(static_cast<QPaintDevice*>(&device));
  int x = -1, y = -1, w = -1, h = -1;
  context.GetLogicalDPI(&x, &y);
  EXPECT_EQ(x, 300);
  EXPECT_EQ(y, 300);
  context.GetPhysicalRect(&x, &y, &w, &h);
  EXPECT_EQ(QRect(x, y, w, h), QRect(0, 0, 2480, 3508));
  context.GetPrintAreaSize(&w, &h);
  EXPECT_EQ(QSize(w, h), QSize(2480, 3508));
}

TEST(QKelPrinterContext, OwnPrinterMeasuresPaperAndPrintableArea) {
  QKelPrinterContext context(QPrinter::HighResolution);
  QPrinter* printer = context.getPrinter();
  printer->setOutputFormat(QPrinter::PdfFormat);
  printer->setResolution(300);
  printer->setPageSize(QPageSize(QPageSize::A4));
  printer->setPageMargins(QMarginsF(10, 20, 10, 20), QPageLayout::Millimeter);
  // Qt keeps margins in whole points: a few pixels off at 300 dpi.
  int x = -1, y = -1, w = -1, h = -1;
  context.GetPhysicalRect(&x, &y, &w, &h);
  EXPECT_NEAR(x, 10 / 25.4 * 300, 5);
  EXPECT_NEAR(y, 20 / 25.4 * 300, 5);
  EXPECT_NEAR(w, 2480, 1);
  EXPECT_NEAR(h, 3508, 1);
  context.GetPrintAreaSize(&w, &h);
  EXPECT_NEAR(w, 190 / 25.4 * 300, 5);
  EXPECT_NEAR(h, 257 / 25.4 * 300, 5);
}

TEST(QKelPrinterContext, OperationsWithoutPaintingOrArgumentsDoNothing) {
  // NewPage adds a page only to a paged device handed in.
  QImage image(100, 100, QImage::Format_ARGB32);
  QKelPrinterContext plain(static_cast<QPaintDevice*>(&image));
  plain.NewPage();
  QKelPrinterContext own(QPrinter::HighResolution);
  own.NewPage();

  // SaveState before BeginPaint leaves the painter inactive and unsaved.
  plain.SaveState();
  plain.RestoreState();
  EXPECT_FALSE(plain.GetPainter()->isActive());

  // InitRenderer needs both a renderer and a font manager.
  plain.InitRenderer(nullptr, nullptr);
  auto* renderer = static_cast<IRenderer*>(plain.GetNativeRenderer());
  ASSERT_NE(renderer, nullptr);
  long type = 0;
  EXPECT_EQ(renderer->get_Type(&type), 0);
  EXPECT_EQ(type, c_nQRenderer);
  plain.InitRenderer(renderer, nullptr);
  renderer->Release();

  // A painter that is still active at the end is ended with the context.
  auto* painted = new QKelPrinterContext(static_cast<QPaintDevice*>(&image));
  ASSERT_TRUE(painted->BeginPaint());
  painted->SaveState();
  painted->RestoreState();
  painted->Release();
}

// The context driven out of its order (begin, draw, end): rasters drawn before painting began
// or after it ended, painting begun or ended twice, ended before it began, states saved and
// restored across an end. Every raster lands on the device handed in, and the painter is
// left active exactly while painting.
TEST(QKelPrinterContext, CallsOutOfOrderDrawOnTheDeviceHandedIn) {
  const struct {
    std::vector<std::string> steps;
    const char* answers;  // begin: true/false; raster: images the device holds; active: 0/1
  } rows[] = {
      {{"raster", "active"}, "1 0"},
      {{"end", "raster", "begin", "raster", "end", "active"}, "- 1 true 2 - 0"},
      {{"begin", "begin", "raster", "end", "end", "raster", "active"}, "true true 1 - - 2 0"},
      {{"begin", "save", "end", "restore", "raster", "begin", "raster", "active"},
       "true - - - 1 true 2 1"},
      {{"begin", "end", "begin", "raster", "active", "end", "active"}, "true - true 1 1 - 0"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(kel_test::StepsName(row.steps));
    RecordingPaintDevice device(200, 100);
    QKelPrinterContext context(static_cast<QPaintDevice*>(&device));
    std::vector<unsigned char> pixels(20 * 10 * 4, 0x80);
    const auto run = [&](const std::string& step) {
      std::string answer = "-";
      if (step == "begin") answer = context.BeginPaint() ? "true" : "false";
      if (step == "end") context.EndPaint();
      if (step == "save") context.SaveState();
      if (step == "restore") context.RestoreState();
      if (step == "raster") {
        context.BitBlt(pixels.data(), 0, 0, 20, 10, 5, 5, 20, 10, 0);
        answer = std::to_string(device.images().size());
      }
      if (step == "active") answer = context.GetPainter()->isActive() ? "1" : "0";
      return answer;
    };
    EXPECT_EQ(kel_test::RunSteps(row.steps, run), row.answers);
  }
}

TEST(QKelPrinterContext, APagedDeviceGetsItsNextPage) {
  kel_test::TempFolder folder;
  const std::string path = folder.Path().string() + "/paged.pdf";
  {
    QPdfWriter writer(QString::fromStdString(path));
    QKelPrinterContext context(static_cast<QPagedPaintDevice*>(&writer));
    ASSERT_TRUE(context.BeginPaint());
    context.NewPage();
    context.NewPage();
    context.EndPaint();
  }
  EXPECT_NE(kel_test::RunCommand("mutool info " + path).output.find("Pages: 3"),
            std::string::npos);
}

}  // namespace
