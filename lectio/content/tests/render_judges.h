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
  std::vector<std::string> objects = {
      "<</Type /Catalog /Pages 2 0 R>>",
      "<</Type /Pages /Kids [3 0 R] /Count 1>>",
      "<</Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(size) + " " +
          std::to_string(size) + "] /Resources <</Shading <</Sh0 5 0 R>>>> /Contents 4 0 R>>",
      "<</Length " + std::to_string(content.size()) + ">>\nstream\n" + content + "\nendstream",
      "<<" + shadingDict + " /Length " + std::to_string(data.size()) + ">>\nstream\n" + data +
          "\nendstream",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char line[32];
    snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    pdf += line;
  }
  pdf += "trailer\n<</Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R>>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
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
