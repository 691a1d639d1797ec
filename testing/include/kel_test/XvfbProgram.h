// Runs a Qt program of the suite on a virtual X display of its own (scripts/with-xvfb)
// until its screen shows what a judge looks for: the screen is grabbed with ImageMagick's
// import every 0.2 s and handed to the judge (a shell command that gets the screenshot's path
// as "$1" and exits 0 when satisfied) until the judge agrees, the program has ended or about
// 40 s have passed; then the program is stopped. HOME and the XDG config and data folders
// point into `home`.
#pragma once

#include <kel_test/RunCommand.h>

#include <filesystem>
#include <string>

namespace kel_test {

// `environment` is prepended to the program's command line ("NAME=value ..."). libxkbcommon-x11
// reads past a string's end in a way that the strict string checks of the test environment
// report; the program runs without them.
inline CommandResult RunUntilScreenShows(const std::filesystem::path& home,
                                         const std::string& program, const std::string& argument,
                                         const std::string& judge,
                                         const std::string& environment = "") {
  const std::string shot = (home / "screen.png").string();
  const std::string script =
      "ASAN_OPTIONS=detect_leaks=0:strict_string_checks=0 " + environment +
      " \"$0\" \"$1\" & pid=$!; "
      "for i in $(seq 1 200); do "
      "  if import -window root \"$2\" 2>/dev/null && sh -c \"$3\" judge \"$2\"; then "
      "    found=1; break; fi; "
      "  kill -0 $pid 2>/dev/null || break; "
      "  sleep 0.2; "
      "done; "
      "kill $pid; wait $pid; [ -n \"$found\" ]";
  const std::string h = home.string();
  return RunCommand("HOME='" + h + "' XDG_CONFIG_HOME='" + h + "/config' XDG_DATA_HOME='" + h +
                    "/data' '" KEL_SOURCE_DIR "/scripts/with-xvfb' sh -c '" + script + "' '" +
                    program + "' '" + argument + "' '" + shot + "' '" + judge + "' 2>&1");
}

}  // namespace kel_test
