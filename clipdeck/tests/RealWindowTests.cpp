// The real clipdeck program under Xvfb, started on a clip that ffmpeg makes of one colour:
// once it plays, the grabbed screen shows a large area of that colour.
#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>
#include <kel_test/XvfbProgram.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ClipdeckUnderXvfbTest, PlaysAClipGivenOnTheCommandLine) {
  kel_test::TempFolder home("clipdeck-xvfb");
  const std::string clip = (home / "blue.mp4").string();
  const kel_test::CommandResult made = kel_test::RunCommand(
      "ffmpeg -hide_banner -loglevel error -y -f lavfi -i color=c=0x2B8CBE:size=320x240:"
      "duration=30:rate=10 -c:v mpeg4 -q:v 2 '" + clip + "' 2>&1");
  ASSERT_EQ(made.exitCode, 0) << made.output;
  // Most of the clip's 320 x 240 pixels, within a small distance of its colour.
  const std::string judge =
      "/usr/bin/python3 -c \"from PIL import Image; import sys; "
      "s = Image.open(sys.argv[1]).convert(chr(82) + chr(71) + chr(66)); "
      "n = sum(1 for p in s.getdata() if abs(p[0] - 0x2B) < 16 and abs(p[1] - 0x8C) < 16 "
      "and abs(p[2] - 0xBE) < 16); print(n); sys.exit(0 if n > 50000 else 1)\" \"$1\"";
  const kel_test::CommandResult result = kel_test::RunUntilScreenShows(
      home.Path(), CLIPDECK_PROGRAM, clip, judge, "KEL_VLC_ARGS=--aout=adummy");
  EXPECT_EQ(result.exitCode, 0) << result.output;
}

}  // namespace
