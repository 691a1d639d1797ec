// A one-page PDF that paints a shading with `sh`, rendered by mutool or by
// ghostscript: the outside judges of the mesh decoding.
#ifndef LECTIO_CONTENT_TESTS_RENDER_JUDGES_H
#define LECTIO_CONTENT_TESTS_RENDER_JUDGES_H

#include <gtest/gtest.h>

#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "content/tests/minimal_pdf.h"

namespace contenttest {

struct Raster {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;
  // The pixel that covers the point (x, y) of the page, y upwards.
  std::array<int, 3> at(double x, double y) const {
    const int column = static_cast<int>(x);
    const int row = height - 1 - static_cast<int>(y);
    const size_t i = 3 * (static_cast<size_t>(row) * width + column);
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

enum class Renderer { mutool, ghostscript };

// shadingDict: the shading's dictionary entries without Length; data: its
// stream bytes. The page is size x size points, drawn at 72 dpi.
inline Raster renderShading(const std::string& shadingDict, const std::string& data, int size,
                            Renderer renderer = Renderer::mutool) {
  kel_test::TempFolder folder("lectio-shading");
  const std::string content = "/Sh0 sh\n";
  const std::string pdf = minimalPdf({
      "<</Type /Catalog /Pages 2 0 R>>",
      "<</Type /Pages /Kids [3 0 R] /Count 1>>",
      "<</Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(size) + " " +
          std::to_string(size) + "] /Resources <</Shading <</Sh0 5 0 R>>>> /Contents 4 0 R>>",
      streamObject("", content),
      streamObject(shadingDict, data),
  });
  const std::string pdfPath = (folder / "shading.pdf").string();
  const std::string ppmPath = (folder / "shading.ppm").string();
  std::ofstream(pdfPath, std::ios::binary) << pdf;
  const std::string command =
      renderer == Renderer::mutool
          ? "mutool draw -q -r 72 -A 0 -o '" + ppmPath + "' '" + pdfPath + "' 1 2>&1"
          : "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw -r72 -dGraphicsAlphaBits=1 "
            "-sOutputFile='" + ppmPath + "' '" + pdfPath + "' 2>&1";
  const kel_test::CommandResult run = kel_test::RunCommand(command);
  EXPECT_EQ(run.exitCode, 0) << run.output;

  Raster raster;
  std::ifstream in(ppmPath, std::ios::binary);
  // Header fields, with comment lines between them.
  const auto field = [&in]() {
    std::string word;
    while (in >> word && word[0] == '#') std::getline(in, word);
    return word;
  };
  const std::string magic = field();
  raster.width = std::atoi(field().c_str());
  raster.height = std::atoi(field().c_str());
  field();  // maximum value
  in.get();
  EXPECT_EQ(magic, "P6");
  raster.rgb.assign(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(raster.rgb.size(), 3u * raster.width * raster.height);
  return raster;
}

}  // namespace contenttest

#endif  // LECTIO_CONTENT_TESTS_RENDER_JUDGES_H
