// The real lumaview program under Xvfb: it opens the sample picture, the screen is grabbed
// with ImageMagick's import, and the picture's pixels are found on it at their actual size.
#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LumaviewUnderXvfbTest, ShowsThePictureOnScreen) {
  kel_test::TempFolder home("lumaview-xvfb");
  const std::string shot = (home / "screen.png").string();
  // Polls the screen until the picture is there, lumaview has ended or 30 s have passed,
  // then stops lumaview. libxkbcommon-x11 reads past a string's end in a way that the strict
  // string checks of the test environment report; the program runs without them.
  const std::string script =
      "ASAN_OPTIONS=detect_leaks=0:strict_string_checks=0 \"$0\" \"$1\" & pid=$!; "
      "for i in $(seq 1 150); do "
      "  if import -window root \"$2\" 2>/dev/null && /usr/bin/python3 \"$3\" \"$2\"; then "
      "    found=1; break; fi; "
      "  kill -0 $pid 2>/dev/null || break; "
      "  sleep 0.2; "
      "done; "
      "kill $pid; wait $pid; [ -n \"$found\" ]";
  const std::string command =
      "HOME='" + home.Path().string() + "' XDG_CONFIG_HOME='" + home.Path().string() +
      "' xvfb-run -a -s '-screen 0 1280x1024x24' sh -c '" + script + "' '" LUMAVIEW_PROGRAM
      "' '" KEL_SOURCE_DIR "/testdata/lumaview/sample.png' '" + shot + "' '" KEL_SOURCE_DIR
      "/lumaview/tests/find_picture.py' 2>&1";
  const kel_test::CommandResult result = kel_test::RunCommand(command);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("found at "), std::string::npos) << result.output;
}

}  // namespace
