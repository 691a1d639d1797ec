// The real lumaview program under Xvfb: it opens the sample picture, the screen is grabbed
// with ImageMagick's import, and the picture's pixels are found on it at their actual size.
#include <kel_test/TempFolder.h>
#include <kel_test/XvfbProgram.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LumaviewUnderXvfbTest, ShowsThePictureOnScreen) {
  kel_test::TempFolder home("lumaview-xvfb");
  const kel_test::CommandResult result = kel_test::RunUntilScreenShows(
      home.Path(), LUMAVIEW_PROGRAM, KEL_SOURCE_DIR "/testdata/lumaview/sample.png",
      "/usr/bin/python3 " KEL_SOURCE_DIR "/lumaview/tests/find_picture.py \"$1\"");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("found at "), std::string::npos) << result.output;
}

}  // namespace
