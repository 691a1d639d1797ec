/*
 * Writes small configuration files into a scratch folder, loads them through InstalledSettings and
 * compares the messages and the stored values. A bad line is reported with file and line number
 * and leaves its setting alone, and reading goes on with the next line. Included files are read in
 * place, which fixes the order of the messages, and both nesting and the total number of lines are
 * bounded.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "core/GString.h"
#include "core/tests/SettingsTestSupport.h"

namespace {

// The search goes on behind the inserted text, so a replacement that contains the searched text
// cannot loop. The searched text must not be empty, as an empty one is found at every position.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
  return text;
}

// Each line alone in a configuration file, and what reading it prints ("F" stands
// for the file's path).
TEST(ConfigFile, ReportsEachBadCommandInItsOwnWords) {
  // An option that is no longer supported gives two messages: the unknown command with its place,
  // then a hint without one. Some commands are reported under a shorter name than the file uses,
  // such as psEmbedType1 for psEmbedType1Fonts. Files that cannot be opened for nameToUnicode or
  // unicodeRemapping, and unknown variables, are reported without a line number. The last case
  // shows that errQuiet does not keep a later message from being collected.
  const struct {
    const char* line;
    const char* printed;
  } cases[] = {
      {"# a comment", ""},
      {"   ", ""},
      {"drawAnnotations maybe", "Config Error: Bad 'drawAnnotations' config file command (F:1)\n"},
      {"drawAnnotations yes no", "Config Error: Bad 'drawAnnotations' config file command (F:1)\n"},
      {"psEmbedType1Fonts 1", "Config Error: Bad 'psEmbedType1' config file command (F:1)\n"},
      {"psEmbedCIDTrueTypeFonts x", "Config Error: Bad 'psEmbedCIDTrueType' config file command (F:1)\n"},
      {"DrawAnnotations yes", "Config Error: Unknown config file command 'DrawAnnotations' (F:1)\n"},
      {"enableT1lib yes",
       "Config Error: Unknown config file command 'enableT1lib' (F:1)\n"
       "Config Error: Lectio no longer uses t1lib\n"},
      {"displayCIDFontX a b",
       "Config Error: Unknown config file command 'displayCIDFontX' (F:1)\n"
       "Config Error: Lectio no longer supports X fonts\n"},
      {"freetypeControl aa",
       "Config Error: Unknown config file command 'freetypeControl' (F:1)\n"
       "Config Error: The t1libControl and freetypeControl options have been replaced by the "
       "enableT1lib, enableFreeType, and antialias options\n"},
      {"fontmap x",
       "Config Error: Unknown config file command 'fontmap' (F:1)\n"
       "Config Error: The config file format has changed since Lectio 0.9x\n"},
      {"enableXFA yes",
       "Config Error: Unknown config file command 'enableXFA' (F:1)\n"
       "Config Error: The enableXFA option is no longer used\n"},
      {"include", "Config Error: Bad 'include' config file command (F:1)\n"},
      {"include /no/such/file", "Config Error: Couldn't find included config file: '/no/such/file' (F:1)\n"},
      {"fontFile onlyName", "Config Error: Bad 'fontFile' config file command (F:1)\n"},
      {"cMapDir a b c", "Config Error: Bad 'cMapDir' config file command (F:1)\n"},
      {"nameToUnicode /no/such/file", "Config Error: Couldn't open 'nameToUnicode' file '/no/such/file'\n"},
      {"unicodeRemapping /no/such/file", "Syntax Error: Couldn't open unicodeRemapping file '/no/such/file'\n"},
      {"psPaperSize B5", "Config Error: Bad 'psPaperSize' config file command (F:1)\n"},
      {"psImageableArea 1 2 3", "Config Error: Bad 'psImageableArea' config file command (F:1)\n"},
      {"psLevel level4", "Config Error: Bad 'psLevel' config file command (F:1)\n"},
      {"textEOL cr", "Config Error: Bad 'textEOL' config file command (F:1)\n"},
      {"strokeAdjust always", "Config Error: Bad 'strokeAdjust' config file command (F:1)\n"},
      {"screenType dots", "Config Error: Bad 'screenType' config file command (F:1)\n"},
      {"psRasterSliceSize 12x", "Config Error: Bad 'psRasterSliceSize' config file command (F:1)\n"},
      {"screenGamma 1e5", "Config Error: Bad 'screenGamma' config file command (F:1)\n"},
      {"psResidentFont16 Font X Res Enc",
       "Config Error: Bad wMode in psResidentFont16 config file command (F:1)\n"},
      {"psResidentFontCC Adobe-GB1 H Res", "Config Error: Bad 'psResidentFontCC' config file command (F:1)\n"},
      {"bind ctrl-zz any run", "Config Error: Bad key/modifier in 'bind' config file command (F:1)\n"},
      {"bind mousePress33 any run", "Config Error: Bad key/modifier in 'bind' config file command (F:1)\n"},
      {"bind ctrl-a window,nowhere run", "Config Error: Bad context in 'bind' config file command (F:1)\n"},
      {"bind f12 any", "Config Error: Bad 'bind' config file command (F:1)\n"},
      {"unbind shift-alt-x", "Config Error: Bad 'unbind' config file command (F:1)\n"},
      {"unbind alt-f36 any", "Config Error: Bad key/modifier in 'unbind' config file command (F:1)\n"},
      {"popupMenuCmd label", "Config Error: Bad 'popupMenuCmd' config file command (F:1)\n"},
      {"fontDir @\"${HOME}/x\"", "Config Error: Unknown config file variable 'HOME'\n"},
      {"bind shift-ctrl-mouseDoubleClick2 fullScreen,outline run", ""},
      {"bind ~ any run", ""},
      {"psResidentFontCC Adobe-GB1 V Res Enc", ""},
      {"errQuiet yes\nbogus", "Config Error: Unknown config file command 'bogus' (F:2)\n"},
  };
  ScratchHome home;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string file = home.write("case.rc", std::string(c.line) + "\n");
    // New settings for each case, so nothing that one line stored can change the outcome of the
    // next.
    InstalledSettings settings(file.c_str());
    // The opening bracket and colon are part of the search, because a bare F also occurs in words
    // such as 'fontFile'.
    EXPECT_EQ(settings.messages(), replaced(c.printed, "(F:", "(" + file + ":"));
  }
}

// Values that only the file fills, and the defaults a bad line leaves alone.
TEST(ConfigFile, StoresCheckedValues) {
  ScratchHome home;
  const std::string file = home.write("values.rc",
                                      "psRasterSliceSize -\n"
                                      "screenGamma 1.2.3\n"
                                      "psPaperSize A4\n"
                                      "psLevel level3Sep\n"
                                      "screenType stochasticClustered\n"
                                      "drawFormFields no\n"
                                      "drawAnnotations maybe\n"
                                      "textEncoding 'UTF-8'\n"
                                      "psResidentFont16 Ryumin V Ryumin-Light-V EUC-V\n"
                                      "psEmbedTrueTypeFonts no\n");
  InstalledSettings settings(file.c_str());
  // A reference into the settings, so it is good for as long as they live.
  const ConfigValues& v = settings->getConfigValues();
  // A lone minus sign passes the check as a number and is stored as 0, while 12x in the table
  // above is refused.
  EXPECT_EQ(v.psRasterSliceSize, 0);
  // The check lets a second dot through, and the conversion then stops at it: 1.2.3 becomes 1.2.
  EXPECT_DOUBLE_EQ(v.screenGamma, 1.2);
  EXPECT_EQ(v.psPaperWidth, 595);
  EXPECT_EQ(v.psPaperHeight, 842);
  // Choosing a paper size also moves the far edges of the imageable area, so the two agree unless
  // a later line says otherwise.
  EXPECT_EQ(v.psImageableArea[2], 595);
  EXPECT_EQ(v.psImageableArea[3], 842);
  EXPECT_EQ(v.psLevel, 7);
  EXPECT_EQ(v.screenType, 3);
  EXPECT_EQ(v.textEncoding, "UTF-8");
  EXPECT_EQ(settings->getDrawFormFields(), 0);
  // The bad value "maybe" was reported and dropped, so the default 1 is still there.
  EXPECT_EQ(settings->getDrawAnnotations(), 1);
  EXPECT_EQ(settings->getPSEmbedTrueType(), 0);
  // The file turned off embedding for TrueType alone; the Type 1 setting is a separate value and
  // keeps its default.
  EXPECT_EQ(settings->getPSEmbedType1(), 1);
  GString ryumin("Ryumin");
  ASSERT_NE(settings->getPSResidentFont16(&ryumin, 1), nullptr);
  EXPECT_EQ(settings->getPSResidentFont16(&ryumin, 1)->psFontName, "Ryumin-Light-V");
  // The writing mode is part of the key: the line said V, which is 1, so a request for mode 0
  // finds nothing.
  EXPECT_EQ(settings->getPSResidentFont16(&ryumin, 0), nullptr);
}

// A quoted folder may hold spaces; expanded strings take %-escapes and DATADIR.
TEST(ConfigFile, QuotedAndExpandedTokens) {
  ScratchHome home;
  home.write("My Fonts/Quoted.pfb", "font");
  // In the expanded string %% gives one percent sign and %" gives a quote that does not end the
  // token, so a%%b%"c is read as a%b"c. The single quotes keep the folder name with its space in
  // one token.
  const std::string file = home.write(
      "tokens.rc", "fontDir '" + home.path("My Fonts") + "'\n" +
                       "fontFile Expanded @\"${DATADIR}/a%%b%\"c\"\n");
  InstalledSettings settings(file.c_str());
  EXPECT_EQ(settings.messages(), "");
  GString quoted("Quoted");
  // The caller owns the string returned. The name asked for has no extension; the search in the
  // folder finds Quoted.pfb for it.
  std::unique_ptr<GString> found(settings->findFontFile(&quoted));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(std::string(found->cstr()), home.path("My Fonts/Quoted.pfb"));
  // DATADIR is the data folder beside the running program, so the expected path is built from the
  // program's own location. The file itself is not created; the path alone is compared.
  const std::string exeFolder = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
  GString expanded("Expanded");
  found.reset(settings->findFontFile(&expanded));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(std::string(found->cstr()), exeFolder + "/data/a%b\"c");
}

// 600 characters are a line of 510 and a line of 90, counted apart.
TEST(ConfigFile, SplitsOverlongLinesAndCountsThePieces) {
  ScratchHome home;
  // "dropFont " has 9 characters, and 9 + 501 = 510 fills the first piece exactly. The second
  // piece then starts at "bogus", whose spaces bring the total to 600.
  const std::string first = "dropFont " + std::string(501, 'a');
  const std::string second = "bogus" + std::string(85, ' ');
  ASSERT_EQ((first + second).size(), 600u);
  const std::string file = home.write("long.rc", first + second + "\ndrawAnnotations maybe\n");
  InstalledSettings settings(file.c_str());
  EXPECT_EQ(settings.messages(),
            "Config Error: Unknown config file command 'bogus' (" + file + ":2)\n" +
                "Config Error: Bad 'drawAnnotations' config file command (" + file + ":3)\n");
  EXPECT_TRUE(settings->isDroppedFont(std::string(501, 'a').c_str()));
}

// An included file is read in place with its own name and line numbers; one that
// includes itself, or a chain that comes back, is read once.
TEST(ConfigFile, IncludesFilesOnceAndStopsLoops) {
  ScratchHome home;
  // Path first, file later: the two files name each other, so at least one name is needed before
  // its file is written.
  const std::string inner = home.path("inner.rc");
  home.write("inner.rc", "dropFont Inner\nbogusInner\ninclude " + home.path("main.rc") +
                             "\ninclude " + inner + "\n");
  const std::string main = home.write("main.rc", "dropFont Main\ninclude " + inner + "\nbogusMain\n");
  InstalledSettings settings(main.c_str());
  const std::string loop = "Config Error: Config file include loop or too deep nesting: '";
  EXPECT_EQ(settings.messages(),
            "Config Error: Unknown config file command 'bogusInner' (" + inner + ":2)\n" + loop +
                main + "' (" + inner + ":3)\n" + loop + inner + "' (" + inner + ":4)\n" +
                "Config Error: Unknown config file command 'bogusMain' (" + main + ":3)\n");
  EXPECT_TRUE(settings->isDroppedFont("Inner"));
  EXPECT_TRUE(settings->isDroppedFont("Main"));
}

// Files that include the next one many times, without a loop, multiply: three levels of
// 20 includes read the last file's 50 lines 8,000 times. Reading stops at a bound on the
// lines read in all, with one report, and the settings read before it stay.
TEST(ConfigFile, ManyIncludesOfOneFileStopAtALineBound) {
  ScratchHome home;
  std::string leaf;
  for (int i = 0; i < 50; ++i) leaf += "dropFont Deep\n";
  std::string next = home.write("level3.rc", leaf);
  // Built from the bottom up, because each file needs the path of the one below it. When the loop
  // ends, next is level0.rc, and main.rc includes it once. Without the bound, 20 * 20 * 20 * 50 =
  // 400,000 lines of the last file would be read.
  for (int level = 2; level >= 0; --level) {
    std::string lines;
    for (int i = 0; i < 20; ++i) lines += "include " + next + "\n";
    next = home.write("level" + std::to_string(level) + ".rc", lines);
  }
  const std::string main = home.write("main.rc", "dropFont Main\ninclude " + next + "\n");
  InstalledSettings settings(main.c_str());
  // The expected text breaks off after "level", so the test does not depend on which of the files
  // the limit is reached in.
  const std::string report = "Config Error: Config files stop after 100000 lines (" + home.path("level");
  EXPECT_EQ(settings.messages().substr(0, report.size()), report);
  // One newline means one report: the includes that were still open when reading stopped add none
  // of their own.
  EXPECT_EQ(std::count(settings.messages().begin(), settings.messages().end(), '\n'), 1);
  EXPECT_TRUE(settings->isDroppedFont("Main"));
  EXPECT_TRUE(settings->isDroppedFont("Deep"));
}

// lectiorc is read from $HOME; without HOME the current folder is never tried.
TEST(ConfigFile, ReadsTheHomeFileButNeverTheCurrentFolder) {
  ScratchHome home;
  home.write("lectiorc", "dropFont FromHome\n");
  {
    // A block of its own, so these settings are gone before the next ones are installed. Without a
    // file name they read lectiorc from $HOME.
    InstalledSettings settings;
    EXPECT_TRUE(settings->isDroppedFont("FromHome"));
  }
  const std::filesystem::path previous = std::filesystem::current_path();
  // The current folder now holds a lectiorc, so a search there would find FromHome and the check
  // below would fail.
  std::filesystem::current_path(home.path(""));
  unsetenv("HOME");
  {
    InstalledSettings settings;
    EXPECT_FALSE(settings->isDroppedFont("FromHome"));
    EXPECT_EQ(settings.messages(), "");
  }
  // The current folder belongs to the whole process, so tests that run later would otherwise
  // inherit this one.
  std::filesystem::current_path(previous);
}

// nameToUnicode files add glyph names (a later name wins); short lines are reported.
TEST(ConfigFile, ReadsNameToUnicodeFiles) {
  ScratchHome home;
  const std::string names = home.write("extra.nameToUnicode", "2126 Omega\n03a9 Omega\nbad\nE000 myglyph x y\n");
  const std::string file = home.write("names.rc", "nameToUnicode " + names + "\n");
  InstalledSettings settings(file.c_str());
  // The number is the line within the names file, not within the configuration file. "bad" has no
  // second word; the extra words after myglyph are ignored without a report.
  EXPECT_EQ(settings.messages(), "Config Error: Bad line in 'nameToUnicode' file (" + names + ":3)\n");
  // Omega stands in the file twice, first as 2126 and then as 03a9, and the second value replaces
  // the first.
  EXPECT_EQ(settings->mapNameToUnicode("Omega"), 0x3a9u);
  EXPECT_EQ(settings->mapNameToUnicode("myglyph"), 0xe000u);
}

}  // namespace
