#include "core/GlobalSettings.h"

#include <gtest/gtest.h>
#include <kel_test/HostLocale.h>
#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <win/shlobj.h>
#include <win/winreg.h>

#include "core/GString.h"
#include "core/tests/SettingsTestSupport.h"

namespace {

struct MapDeleter {
  void operator()(ToUnicodeMap* map) const { map->decRefCount(); }
};
using MapRef = std::unique_ptr<ToUnicodeMap, MapDeleter>;

std::string text(GString* owned) {
  std::unique_ptr<GString> holder(owned);
  return holder ? holder->cstr() : "(null)";
}

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The Windows layer's registry and folders are process-wide: every test leaves
// them as it found them (empty).
class SettingsWithWindowsFonts : public testing::Test {
 protected:
  void SetUp() override {
    KelRegistryClear();
    KelResetShellFolders();
  }
  void TearDown() override {
    KelRegistryClear();
    KelResetShellFolders();
  }
  ScratchHome home_;
};

TEST(GlobalSettings, KnowsGlyphNames) {
  ScratchHome home;
  InstalledSettings settings;
  EXPECT_EQ(settings.messages(), "");
  EXPECT_EQ(settings->getMacRomanCharCode("space"), 32);
  EXPECT_EQ(settings->getMacRomanCharCode("apple"), 0xf0);
  EXPECT_EQ(settings->getMacRomanCharCode("Euro"), 0);
  const struct {
    const char* name;
    unsigned unicode;
  } cases[] = {{"Omega", 0x2126},     {"Delta", 0x2206},      {"Euro", 0x20ac},
               {"afii10017", 0x410},  {"nbspace", 0xa0},      {"wavedash", 0x301c},
               {"zukatakana", 0x30ba}, {"A", 0x41},           {"~", 0x7e},
               {"[", 0},              {"f_f_i", 0},           {"no-such-glyph", 0},
               // TeX's math names where the glyph list has none; the list's own win.
               {"prime", 0x2032},     {"circlecopyrt", 0x20dd}, {"floorleft", 0x230a},
               {"diamond", 0x2666},   {"triangle", 0x25b3}};
  for (const auto& c : cases) EXPECT_EQ(settings->mapNameToUnicode(c.name), c.unicode) << c.name;
  EXPECT_EQ(settings->getDrawAnnotations(), 1);
  EXPECT_EQ(settings->getMapNumericCharNames(), 1);
  EXPECT_EQ(settings->getMapUnknownCharNames(), 0);
  EXPECT_EQ(settings->getErrQuiet(), 0);
}

TEST(GlobalSettings, ScoresSystemFontNames) {
  const struct {
    const char* requested;
    const char* registered;
    int score;
  } cases[] = {
      {"Arial,Bold", "Arial Bold", 8},
      {"Arial-BoldMT", "Arial Bold", 7},
      {"TimesNewRomanPS-BoldItalicMT", "Times New Roman Bold Italic", 7},
      {"MSMincho-Identity-H", "MS Mincho", 7},
      {"Verdana", "Arial", 0},
      {"Arial,Italic", "Arial Bold Italic", 4},
      {"ArialBold", "Arial", 4},
      {"Arial-Bold", "Arial Regular", 4},
      {"Arial,Italic", "Arial Bold", 2},
      {"Arial", "Arial Regular", 6},
      {"A", "A", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(systemFontScore(c.requested, c.registered), c.score)
        << c.requested << " / " << c.registered;
}

// Names differing only in case score as in C under a host's locale, also a Turkish one that
// folds I to dotless i.
TEST(SystemFontScore, NamesScoreAsInCUnderEveryHostLocale) {
  kel_test::ExpectSameUnderHostLocales([] {
    std::string out;
    for (const char* requested : {"ARIAL,BOLD", "TIMESNEWROMANPS-BOLDITALICMT", "tImes", "Arial"})
      for (const char* registered : {"Arial Bold", "Times New Roman Bold Italic", "arial"})
        out += std::to_string(systemFontScore(requested, registered)) + " ";
    return out;
  });
}

// The installed-fonts key comes from a registry export; the best-scoring entry
// answers, with its face number and kind.
TEST_F(SettingsWithWindowsFonts, FindsRegisteredSystemFonts) {
  ASSERT_TRUE(KelRegistryLoadFile(KEL_SOURCE_DIR "/lectio/core/tests/data/installed-fonts.reg"));
  const std::string fonts = home_.path("Fonts");
  KelSetSpecialFolder(CSIDL_FONTS, fonts);
  InstalledSettings settings;
  settings->setErrQuiet(1);
  settings->setupBaseFonts();
  const struct {
    const char* name;
    std::string path;
    SystemFontKind kind;
    int number;
  } cases[] = {
      {"MSMincho-Identity-H", fonts + "/msmincho.ttc", systemFontTrueTypeCollection, 0},
      {"MS PMincho", fonts + "/msmincho.ttc", systemFontTrueTypeCollection, 1},
      {"Arial,Bold", fonts + "/arialbd.ttf", systemFontTrueType, 0},
      {"Arial", fonts + "/arial.ttf", systemFontTrueType, 0},
      {"TimesNewRomanPS-BoldItalicMT", fonts + "/timesbi.ttf", systemFontTrueType, 0},
      {"Segoe UI Emoji", "C:/Fonts/seguiemj.otf", systemFontOpenType, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GString name(c.name);
    SystemFontKind kind = systemFontTrueType;
    int number = -1;
    EXPECT_EQ(text(settings->findSystemFontFile(&name, &kind, &number)), c.path);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(number, c.number);
  }
  // Neither registered (bitmap fonts are skipped) nor installed here.
  for (const char* missing : {"Modern", "Zzyzx"}) {
    GString name(missing);
    SystemFontKind kind = systemFontOpenType;
    int number = 5;
    EXPECT_EQ(settings->findSystemFontFile(&name, &kind, &number), nullptr) << missing;
    EXPECT_EQ(number, 5);
  }
}

// Standard fonts come from the Windows fonts folder first, an upright file
// standing in for a missing oblique one; installed fonts answer the rest.
TEST_F(SettingsWithWindowsFonts, ChoosesStandardFontFiles) {
  home_.write("Windows/Fonts/courbd.ttf", "not really a font");
  // A fonts folder inside a user profile is passed over for the Windows folder.
  KelSetSpecialFolder(CSIDL_FONTS, "C:\\Users\\someone\\AppData\\Fonts");
  KelSetWindowsFolder(home_.path("Windows"));
  InstalledSettings settings;
  std::string messages = reportedBy([&] { settings->setupBaseFonts(); });
  EXPECT_EQ(messages, "");
  const std::string courierBold = home_.path("Windows") + "/Fonts/courbd.ttf";
  const struct {
    const char* name;
    std::string path;  // the whole path, or its file name for installed fonts
    double oblique;
  } cases[] = {
      {"Courier-Bold", courierBold, 0},
      {"Courier-BoldOblique", courierBold, 0.212557},
      {"Courier", "/NimbusMonoPS-Regular.otf", 0},
      {"Courier-Oblique", "/NimbusMonoPS-Italic.otf", 0},
      {"Helvetica", "/NimbusSans-Regular.otf", 0},
      {"Times-BoldItalic", "/NimbusRoman-BoldItalic.otf", 0},
      {"Symbol", "/StandardSymbolsPS.otf", 0},
      {"ZapfDingbats", "/D050000L.otf", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GString name(c.name);
    int number = -1;
    double oblique = -1;
    const std::string path = text(settings->findBase14FontFile(&name, &number, &oblique));
    EXPECT_TRUE(endsWith(path, c.path)) << path;
    EXPECT_EQ(number, 0);
    EXPECT_DOUBLE_EQ(oblique, c.oblique);
  }
  GString unknown("Zzyzx-Bold");
  int number = -1;
  double oblique = -1;
  EXPECT_EQ(settings->findBase14FontFile(&unknown, &number, &oblique), nullptr);
  EXPECT_EQ(number, 0);
  EXPECT_EQ(oblique, 0);
}

TEST_F(SettingsWithWindowsFonts, FindsFontFilesInConfiguredFolders) {
  home_.write("fonts/Body.pfb", "font");
  home_.write("secret.ttf", "not a font");
  const std::string rc = home_.write(
      "rc", "fontDir " + home_.path("fonts") + "\nfontFile Named /fonts/named.ttf\n" +
                "fontFileCC Adobe-Japan1 /fonts/mincho.otf\n");
  InstalledSettings settings(rc.c_str());
  const struct {
    const char* name;
    std::string path;
  } cases[] = {
      {"Body", home_.path("fonts/Body.pfb")},
      {"Named", "/fonts/named.ttf"},
      {"../secret", "(null)"},  // a document's font name never leaves the folders
      {"", "(null)"},
  };
  for (const auto& c : cases) {
    GString name(c.name);
    EXPECT_EQ(text(settings->findFontFile(&name)), c.path) << c.name;
  }
  GString japan("Adobe-Japan1"), unknown("Adobe-Unknown");
  EXPECT_EQ(text(settings->findCCFontFile(&japan)), "/fonts/mincho.otf");
  EXPECT_EQ(settings->findCCFontFile(&unknown), nullptr);
}

// The reader front's CMap folder: collection CMaps, ToUnicode CMaps and glyph
// names that override the built-in ones.
TEST(GlobalSettings, RegistersACMapFolder) {
  ScratchHome home;
  home.write("data/Greek.nameToUnicode", "03A9 Omega\n");
  home.write("data/CMap/Test-H", "1 begincidchar <41> 99 endcidchar");
  InstalledSettings settings;
  const std::string folder = home.path("data");
  settings->setCMapFolder(std::wstring(folder.begin(), folder.end()));
  EXPECT_EQ(settings->mapNameToUnicode("Omega"), 0x3a9u);
  GString korea("Adobe-KR"), cmapName("Test-H");
  CMap* cmap = settings->getCMap(&korea, &cmapName);
  ASSERT_NE(cmap, nullptr);
  unsigned code = 0;
  int used = 0;
  EXPECT_EQ(cmap->getCID("A", 1, &code, &used), 99u);
  cmap->decRefCount();
  FILE* file = settings->findToUnicodeFile(&cmapName);
  ASSERT_NE(file, nullptr);
  std::fclose(file);
}

TEST(GlobalSettings, ServesCollectionAndRemapMaps) {
  ScratchHome home;
  const std::string remap = home.write("remap.txt", "0041 0061\n");
  const std::string rc = home.write("rc", "cidToUnicode Adobe-CNS1 /x/Adobe-CNS1.cidToUnicode\n"
                                          "unicodeToUnicode Foo " + remap + "\n" +
                                          "unicodeToUnicode Gone " + home.path("gone") + "\n");
  InstalledSettings settings(rc.c_str());
  GString japan("Adobe-Japan1"), kr("Adobe-KR"), cns("Adobe-CNS1");
  EXPECT_EQ(settings->getCidToUnicode(&japan), nullptr);  // not registered yet
  settings->setCMapMemory();
  MapRef first(settings->getCidToUnicode(&japan));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->getLength(), 23060u);
  MapRef second(settings->getCidToUnicode(&japan));
  EXPECT_EQ(second.get(), first.get());
  MapRef korean(settings->getCidToUnicode(&kr));  // the fourth table in memory
  ASSERT_NE(korean, nullptr);
  EXPECT_EQ(korean->getLength(), 22897u);
  EXPECT_EQ(settings->getCidToUnicode(&cns), nullptr);  // registered, but no table
  GString font("ABCDEF+FooBold"), other("Bar");
  MapRef remapped(settings->getUnicodeToUnicode(&font));
  ASSERT_NE(remapped, nullptr);
  unsigned out[8];
  ASSERT_EQ(remapped->mapToUnicode(0x41, out, 8), 1);
  EXPECT_EQ(out[0], 0x61u);
  MapRef again(settings->getUnicodeToUnicode(&font));
  EXPECT_EQ(again.get(), remapped.get());
  EXPECT_EQ(settings->getUnicodeToUnicode(&other), nullptr);
  GString gone("GoneFont");
  EXPECT_EQ(reportedBy([&] { EXPECT_EQ(settings->getUnicodeToUnicode(&gone), nullptr); }),
            "Syntax Error: Couldn't open unicodeToUnicode file '" + home.path("gone") + "'\n");
}

// The settings beside the program are found however deep the program's folder lies: its
// path is asked for whole, never cut. The test program runs again from a folder some 700
// bytes deep (a hard link to it, else a copy), where a "lectiorc" names a font file under
// the program's own data folder.
TEST(GlobalSettings, ReadsTheSettingsBesideAProgramInADeepFolder) {
  if (std::getenv("LECTIO_DEEP_PROGRAM_CHILD")) {
    ScratchHome home;  // no lectiorc at home
    InstalledSettings settings;
    GString name("Deep");
    std::printf("found %s\n", text(settings->findFontFile(&name)).c_str());
    return;
  }
  namespace fs = std::filesystem;
  kel_test::TempFolder dir;
  fs::path folder = dir.Path();
  for (const char c : {'a', 'b', 'c'}) folder /= std::string(200, c);
  fs::create_directories(folder);
  const fs::path program = folder / "settings-test";
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe");
  fs::create_hard_link(self, program, error);
  if (error) fs::copy_file(self, program, error = {});
  ASSERT_FALSE(error) << error.message();
  std::ofstream(folder / "lectiorc") << "fontFile Deep @\"${DATADIR}/deep.ttf\"\n";
  const kel_test::CommandResult run = kel_test::RunCommand(
      "LECTIO_DEEP_PROGRAM_CHILD=1 '" + program.string() +
      "' --gtest_filter=GlobalSettings.ReadsTheSettingsBesideAProgramInADeepFolder");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("found " + (folder / "data" / "deep.ttf").string() + "\n"),
            std::string::npos)
      << run.output;
}

// The configuration file's reals, paper sizes and names read as in C under a host's locale,
// and its complaints name them in the same words.
TEST(ConfigFile, ReadsValuesAsInCUnderEveryHostLocale) {
  ScratchHome home;
  const std::string file = home.write("locale.rc",
                                      "screenGamma 1.5\n"
                                      "screenBlackThreshold 0.25\n"
                                      "screenWhiteThreshold 0,75\n"
                                      "minLineWidth .125\n"
                                      "psMinLineWidth 0.5\n"
                                      "psRasterResolution 150.5\n"
                                      "psPaperSize 612 792\n"
                                      "psPaperSize LETTER\n"
                                      "textEncoding UTF-8\n"
                                      "drawAnnotations YES\n");
  kel_test::ExpectSameUnderHostLocales([&] {
    std::string out;
    InstalledSettings settings(file.c_str());
    const ConfigValues& v = settings->getConfigValues();
    for (double value : {v.screenGamma, v.screenBlackThreshold, v.screenWhiteThreshold,
                         v.minLineWidth, v.psMinLineWidth, v.psRasterResolution}) {
      char text[32];
      out.append(text, std::to_chars(text, text + sizeof text, value).ptr) += ' ';
    }
    out += std::to_string(v.psPaperWidth) + " " + std::to_string(v.psPaperHeight) + " " +
           v.textEncoding + " " + std::to_string(settings->getDrawAnnotations()) + "\n";
    EXPECT_NE(out.find("1.5 0.25 1 0.125 0.5 150.5 612 792"), std::string::npos) << out;
    return out + settings.messages();
  });
}

}  // namespace
