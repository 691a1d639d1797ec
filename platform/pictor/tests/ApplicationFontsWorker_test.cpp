/*
 * Runs the font worker on small font folders and checks what it leaves on disk. Each test copies
 * installed Liberation faces into a temporary folder, gives it to the worker as its only source of
 * fonts, and calls Check(). The first test compares the cache files with exact texts and has
 * pngcheck judge the thumbnails; the second stops the worker through a breaker and expects neither
 * a result nor a script.
 */
#include "pictor/ApplicationFontsWorker.h"
#include "pictor/GrObjectPtr.h"

#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

const char kSans[] = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
const char kSansBold[] = "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf";

// A file that cannot be opened reads as an empty string, so two missing files would compare equal.
std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Answers yes the given number of times, then no: with 1, the first call tests 1 > 0 and the
// second 0 > 0.
class StopAfter : public NSFonts::IApplicationFontsWorkerBreaker {
 public:
  explicit StopAfter(int answers) : left_(answers) {}
  bool IsFontsWorkerRunned() override { return left_-- > 0; }

 private:
  int left_;
};

TEST(ApplicationFontsWorker, WritesTheCacheOfTheExtraFolderAndItsThumbnails) {
  kel_test::TempFolder folder("fonts-worker");
  std::filesystem::create_directories(folder / "extra");
  std::filesystem::create_directories(folder / "cache");
  // The quotes must come out escaped in AllFonts.js but unchanged in fonts.log. This file is
  // copied first yet expected second.
  std::filesystem::copy_file(kSansBold, folder / "extra/b \"quoted\".ttf");
  std::filesystem::copy_file(kSans, folder / "extra/a.ttf");
  std::ofstream(folder / "extra/notes.txt") << "not a font";
  CApplicationFontsWorker worker;
  worker.m_sDirectory = (folder / "cache").wstring();
  worker.m_bIsUseSystemFonts = false;
  worker.m_arAdditionalFolders = {(folder / "extra").wstring()};
  ASSERT_NE(NSPictor::GrObjectPtr<NSFonts::IApplicationFonts>(worker.Check()), nullptr);
  const std::string a = (folder / "extra/a.ttf").string();
  const std::string b = (folder / "extra/b \\\"quoted\\\".ttf").string();
  // The second value of an info entry matches the font's place in the file list: 0 for a.ttf, 1
  // for the bold file.
  EXPECT_EQ(ReadText(folder / "cache/AllFonts.js"),
            "window[\"__fonts_files\"] = [\n\"" + a + "\",\n\"" + b +
                "\"\n];\n"
                "window[\"__fonts_infos\"] = [\n"
                "[\"Liberation Sans\",0,0,0,0],\n[\"Liberation Sans\",1,0,1,0]\n];\n");
  EXPECT_EQ(ReadText(folder / "cache/AllFonts.js.1"), ReadText(folder / "cache/AllFonts.js"));
  EXPECT_EQ(ReadText(folder / "cache/fonts.log"),
            "VANTOR_FONTS_VERSION_1\n" + a + "\n" + (folder / "extra/b \"quoted\".ttf").string() + "\n");
  ASSERT_TRUE(worker.CheckThumbnails());
  const std::string pictures = "'" + (folder / "cache/fonts_thumbnail.png").string() + "' '" +
                               (folder / "cache/fonts_thumbnail@2x.png").string() + "'";
  const kel_test::CommandResult check = kel_test::RunCommand("pngcheck " + pictures + " 2>&1");
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_NE(check.output.find("(16x56,"), std::string::npos) << check.output;
  EXPECT_NE(check.output.find("(16x112,"), std::string::npos) << check.output;
}

TEST(ApplicationFontsWorker, ABreakerThatSaysStopEndsTheCheckWithoutFiles) {
  kel_test::TempFolder folder("fonts-worker");
  std::filesystem::create_directories(folder / "extra");
  std::filesystem::copy_file(kSans, folder / "extra/a.ttf");
  std::filesystem::copy_file(kSansBold, folder / "extra/b.ttf");
  // Declared before the worker, which is given its address, so that it is destroyed after it.
  StopAfter breaker(1);
  CApplicationFontsWorker worker;
  worker.m_sDirectory = folder.Path().wstring();
  worker.m_bIsUseSystemFonts = false;
  worker.m_arAdditionalFolders = {(folder / "extra").wstring()};
  worker.SetBreaker(&breaker);
  EXPECT_EQ(worker.Check(), nullptr);
  EXPECT_FALSE(std::filesystem::exists(folder / "AllFonts.js"));
}

}  // namespace
