// The README's run scripts, with a stand-in cmake first on PATH that records its arguments
// and builds nothing: run-demo builds only what it runs with the asked number of jobs, and
// run-lumaview and run-clipdeck (on the programs of this build, under Xvfb) fail with the
// program's own reason when it cannot show its input.
#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using kel_test::RunCommand;

// A folder with the stand-in cmake; it appends its arguments, one call a line, to cmake.log.
fs::path MakeFakeCmake(const kel_test::TempFolder& folder) {
  const fs::path bin = folder / "bin";
  fs::create_directories(bin);
  std::ofstream(bin / "cmake") << "#!/bin/sh\necho \"$*\" >> '" << (folder / "cmake.log").string()
                               << "'\n";
  fs::permissions(bin / "cmake", fs::perms::owner_all);
  return bin;
}

std::string Read(const fs::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs a script of the repository without a display; HOME and the XDG folders in `folder`.
kel_test::CommandResult RunScript(const kel_test::TempFolder& folder, const std::string& script,
                                  const std::string& environment, const std::string& arguments) {
  const std::string home = folder.Path().string();
  return RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY PATH='" + MakeFakeCmake(folder).string() +
                    "':\"$PATH\" HOME='" + home + "' XDG_CONFIG_HOME='" + home +
                    "/config' XDG_DATA_HOME='" + home +
                    "/data' ASAN_OPTIONS=detect_leaks=0:strict_string_checks=0 " + environment +
                    " " KEL_SOURCE_DIR "/scripts/" + script + " " + arguments + " 2>&1");
}

// The script, given the file of `folder`, ends with 1 and passes on the program's `line`.
void ExpectFailureWithReason(const kel_test::TempFolder& folder, const std::string& script,
                             const std::string& environment, const std::string& file,
                             const std::string& line) {
  SCOPED_TRACE(script + " " + file);
  const kel_test::CommandResult result =
      RunScript(folder, script, environment, "'" + (folder / file).string() + "'");
  EXPECT_EQ(result.exitCode, 1) << result.output;
  EXPECT_NE(result.output.find(script + ": " + line), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("its screen is saved"), std::string::npos) << result.output;
}

TEST(ReadmeScriptsTest, RunDemoBuildsOnlyWhatItRunsWithTheAskedJobs) {
  kel_test::TempFolder folder("run-demo");
  const fs::path build = folder / "build";
  fs::create_directories(build / "subhost");
  std::ofstream(build / "subhost" / "deskhub_application_tests") << "#!/bin/sh\necho \"ran $*\"\n";
  fs::permissions(build / "subhost" / "deskhub_application_tests", fs::perms::owner_all);
  const kel_test::CommandResult result =
      RunScript(folder, "run-demo", "KEL_BUILD_DIR='" + build.string() + "' KEL_BUILD_JOBS=3", "");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("ran --gtest_filter=StartupTest.*"), std::string::npos)
      << result.output;
  const std::string calls = Read(folder / "cmake.log");
  EXPECT_NE(calls.find("--build " + build.string() + " -j 3 --target deskhub_application_tests\n"),
            std::string::npos)
      << calls;
  EXPECT_EQ(calls.find("--build " + build.string() + " -j"), calls.rfind("--build")) << calls;
}

TEST(ReadmeScriptsTest, RunLumaviewFailsWithLumaviewsReason) {
  kel_test::TempFolder folder("run-lumaview");
  std::ofstream(folder / "text.png") << "not a picture at all";
  // ImageMagick's small JPEG, its frame header then saying 20000 x 20000.
  const std::string huge = (folder / "huge.jpg").string();
  ASSERT_EQ(RunCommand("convert -size 64x48 xc:red '" + huge + "' && /usr/bin/python3 -c \"import "
                       "sys; b = bytearray(open(sys.argv[1], 'rb').read()); i = b.index(b'\\xff\\xc0'); "
                       "b[i + 5:i + 9] = b'\\x4e\\x20\\x4e\\x20'; open(sys.argv[1], 'wb').write(b)\" '" +
                       huge + "'").exitCode,
            0);
  for (const auto& [file, reason] : {std::pair{"text.png", "it is not a picture, or it is damaged"},
                                     std::pair{"huge.jpg", "it is larger than the 256 MiB limit"}})
    ExpectFailureWithReason(folder, "run-lumaview", "KEL_BUILD_DIR='" KEL_BINARY_DIR "'", file,
                            std::string("lumaview: Cannot show \"") + file + "\": " + reason + ".");
}

TEST(ReadmeScriptsTest, RunClipdeckFailsWithClipdecksReason) {
  kel_test::TempFolder folder("run-clipdeck");
  std::ofstream(folder / "text.mp4") << "not a media file";
  for (const auto& [file, reason] : {std::pair{"missing.mp4", "there is no such file"},
                                     std::pair{"text.mp4", "it is not a media file, or it is damaged"}})
    ExpectFailureWithReason(
        folder, "run-clipdeck",
        "KEL_BUILD_DIR='" KEL_BINARY_DIR "' KEL_VLC_ARGS='--aout=adummy --vout=vdummy'", file,
        std::string("clipdeck: Cannot play \"") + file + "\": " + reason + ".");
}

}  // namespace
