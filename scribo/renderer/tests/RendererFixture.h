// A renderer writing into a scratch folder, and the page contents read back by pikepdf.
#pragma once

#include <gtest/gtest.h>

#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>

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
