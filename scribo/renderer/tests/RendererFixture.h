// A renderer writing into a scratch folder, and the page contents read back by pikepdf.
#pragma once

#include <gtest/gtest.h>

#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "scribo/PdfRenderer.h"

namespace ScriboTest {

// Fills the rectangle (mm from the top left) with the brush in force, as one path.
inline void FillRect(IRenderer& r, double x, double y, double w, double h) {
  r.PathCommandStart();
  r.PathCommandMoveTo(x, y);
  r.PathCommandLineTo(x + w, y);
  r.PathCommandLineTo(x + w, y + h);
  r.PathCommandLineTo(x, y + h);
  r.PathCommandClose();
  r.DrawPath(c_nWindingFillMode);
  r.PathCommandEnd();
}

// The red, green and blue of the pixels of a page drawn by mutool at 72 dpi.
struct TPicture {
  int width = 0, height = 0;
  std::string pixels;
  // "rrggbb" of the pixel at (x, y), "outside" beyond the page.
  std::string At(int x, int y) const {
    const size_t at = (static_cast<size_t>(y) * width + x) * 3;
    if (x < 0 || y < 0 || x >= width || y >= height || at + 3 > pixels.size()) return "outside";
    char text[16];
    snprintf(text, sizeof text, "%02x%02x%02x", uint8_t(pixels[at]), uint8_t(pixels[at + 1]),
             uint8_t(pixels[at + 2]));
    return text;
  }
};

// Page `page` (from 1) of the file as mutool draws it, through a picture file in `folder`.
inline TPicture DrawPage(const std::string& file, int page, const std::string& folder,
                         const std::string& password = "") {
  const std::string ppm = folder + "/page.ppm";
  const auto drawn = kel_test::RunCommand("mutool draw -q -r 72 -p '" + password + "' -o " + ppm +
                                          " " + file + " " + std::to_string(page) + " 2>&1");
  EXPECT_EQ(drawn.exitCode, 0) << drawn.output;
  std::ifstream in(ppm, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  TPicture picture;
  int maxValue = 0, consumed = 0;
  if (sscanf(bytes.c_str(), "P6 %d %d %d%n", &picture.width, &picture.height, &maxValue,
             &consumed) == 3)
    picture.pixels = bytes.substr(static_cast<size_t>(consumed) + 1);
  return picture;
}

class RendererFixture {
 public:
  // `fonts` (kept by the caller, who releases it after the fixture) resolve text fonts.
  explicit RendererFixture(NSFonts::IApplicationFonts* fonts = nullptr) : renderer(fonts) {}

  // Saves the document and answers the decoded content of every page, pages joined by
  // "--- page\n".
  std::string SavedContents() {
    const std::string path = SavedPath();
    const auto result = kel_test::RunCommand(
        "/usr/bin/python3 -c \"import pikepdf,sys\n"
        "pdf = pikepdf.open(sys.argv[1])\n"
        "for page in pdf.pages:\n"
        "  sys.stdout.write('--- page\\n')\n"
        "  for stream in page.obj.Contents:\n"
        "    sys.stdout.write(stream.read_bytes().decode('latin-1'))\n\" " +
        path + " 2>&1");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return result.output;
  }

  // Saves the document and answers the file's path.
  std::string SavedPath() {
    const std::string path = (folder / "out.pdf").string();
    EXPECT_EQ(renderer.SaveToFile(std::wstring(path.begin(), path.end())), 0);
    return path;
  }

  kel_test::TempFolder folder{"scribo-renderer"};
  CPdfRenderer renderer;
};

}  // namespace ScriboTest
