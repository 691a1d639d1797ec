// The core's outputs under a host's process locale (German decimal comma, Turkish dotless i)
// are byte-equal to its outputs in C, and numbers and case-folded names read the same: one
// row per output, each run under every locale.
#include <deskhub/ApplicationManager.h>

#include "docservices/FileFormatDetector.h"
#include "docservices/svg/SvgWriter.h"
#include "manager/ApplicationManager_p.h"
#include "manager/UserSettings_p.h"
#include "views/dispatch/PageRules_p.h"

#include <pictor/Fonts.h>
#include <pictor/GrObjectPtr.h>
#include <pictor/MetaFile.h>
#include <tessel/LocaleFreeText.h>
#include <tessel/StringExt.h>

#include <gtest/gtest.h>
#include <kel_test/HostLocale.h>

#include "MetafileWriter.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Reads the bytes as they are on disk, with no newline translation, so a row compares exactly what
// was written. A file that can't be opened gives an empty string, not an error.
std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The trailing space keeps neighbouring numbers apart once they are joined into one row.
std::string Number(double value) {
  return NSLocaleFree::FormatShortest(value) + " ";
}

// A new manager over `root`, as at a start of the program.
struct Start {
  // The data path is set before p() can be reached, because the load and save calls work on files
  // below root.
  explicit Start(const fs::path& root) { manager.m_oSettings.SetUserDataPath(root.wstring()); }
  CKelApplicationManager_Private& p() { return *manager.m_pInternal; }
  CKelApplicationManager manager;
};

// Stores settings through one manager and reads them back through a second, adding to the row the
// numbers from memory, the numbers read back and the raw file.
std::string SettingsRow(const fs::path& root) {
  fs::create_directories(root / "data");
  std::string out;
  {
    Start start(root);
    // One value has a point and one a comma. A parser that follows the locale would read "1.25" as
    // 1 under a German locale, and "0,4" as 0.4 there but as 0 in C.
    std::map<std::string, std::string> values{{"force-scale", "1.25"}, {"system-scale", "0,4"}};
    start.p().SaveUserSettings(&values);
    out += Number(start.p().m_dForceDisplayScale);
    // The caller owns the settings object. Being declared after start, it is destroyed before the
    // manager it came from.
    std::unique_ptr<CUserSettings> settings(start.manager.GetUserSettings());
    settings->Set(L"force-scale", L"1.5");
    settings->Set(L"Title", L"\u0130stanbul 0,5");
  }
  // The first manager is gone by here, so the values loaded now come from what it stored under
  // root, not from its memory.
  Start next(root);
  next.p().LoadUserSettings();
  out += Number(next.manager.GetForceScale()) + Read(root / "data" / "settings.xml");
  // With a parser that follows the locale, "2.75" would stop at the point and give 2 under a
  // German locale, while "3,5" would give 3.5 instead of 3.
  for (const char* text : {"2.75", "3,5", "1e1", " 4"})
    out += Number(NSUserSettingsFile::ParseDecimal(text));
  return out;
}

std::string RecentsRow(const fs::path& root) {
  fs::create_directories(root / "data");
  // The stream is a temporary, closed at the end of this statement, so the whole file is on disk
  // before LoadRecents opens it.
  std::ofstream(root / "data" / "recents.xml")
      << "<?xml version=\"1.0\"?><recents><file path=\"/x/INFO.PDF\" type=\"513\" "
         "date=\"01.02.2026 10:00\"/><file path=\"/x/y.xlsx\" type=\"257\" url=\"https://p/\" "
         "crypted=\"1\"/></recents>";
  Start start(root);
  start.p().LoadRecents();
  // The file's text is part of the row too, so a change that loading makes to it is compared as
  // well as the list.
  return NSStringExt::WideToUtf8(start.p().GetRecentsJson()) + Read(root / "data" / "recents.xml");
}

// Sets fractional sizes, widths and coordinates, since each is a place where a decimal comma could
// get into the SVG text.
std::string SvgRow() {
  auto* writer = new NSMarkpaint::CKELSVGWriter(false);
  writer->put_Width(210.5);
  writer->put_Height(297.25);
  writer->put_BrushType(c_BrushTypeSolid);
  writer->put_BrushColor1(0x336699);
  writer->put_BrushAlpha1(128);
  writer->put_PenColor(0x102030);
  writer->put_PenSize(0.35);
  writer->put_PenAlpha(200);
  writer->BeginCommand(c_nPathType);
  writer->PathCommandMoveTo(1.25, 2.5);
  writer->PathCommandLineTo(3.75, 4.006);
  writer->PathCommandCurveTo(5.5, 6.25, 7.125, 8.5, 9.75, 10.5);
  writer->PathCommandClose();
  // Stroke and fill are asked for together, so that both the pen and the brush values set above
  // have a use.
  writer->DrawPath(c_nStroke | c_nWindingFillMode);
  writer->EndCommand(c_nPathType);
  // The text is copied out before Release, after which the writer must not be used.
  const std::string out = NSStringExt::WideToUtf8(writer->GetDocument());
  writer->Release();
  return out;
}

std::string PagesRow() {
  std::string out = NSPageRules::WindowInfoLine(144, 120, 1.25) + "\n";
  for (const wchar_t* name : {L".TIFF", L".PDF", L".BIN", L".MOBI", L".DJVU"})
    out += std::to_string(CFileFormatDetector::FormatByExtension(name)) + " ";
  for (const wchar_t* name : {L"PICTURE.TIFF", L"LIST.XLSX", L"INFO.DOCX"})
    out += std::to_string(NSPageRules::CloudRecentFormat(name, 0)) + " ";
  return out;
}

// A WMF of text in a face named in capitals (a Turkish I) and shapes whose logical units make
// fractional coordinates, and an EMF with a world transform of fractions.
std::vector<std::string> Metafiles() {
  using kel_test::EmfWriter;
  using kel_test::WmfWriter;
  WmfWriter wmf;
  wmf.Record(0x020B, {0, 0}).Record(0x020C, {300, 700});
  std::string face = "LIBERATION SERIF";
  // The face name field of a font record has a fixed length of 32 bytes, so the name is padded
  // with zeros.
  face.resize(32, '\0');
  wmf.Record(0x02FB, {-70, 0, 0, 0, 700, 1, 0, 0, 0}, face);
  wmf.Select(0).Record(0x012E, {24});
  // The lengths are given because a zero byte would end a plain literal. The first zero pads the
  // three letters to an even length; two 16-bit values follow, low byte first, 80 and 10.
  wmf.Record(0x0521, {3}, std::string("Kel", 3) + std::string("\0\x50\x00\x0A\x00", 5));
  // Objects are selected by the order in which they were made: the font was 0, the brush is 1 and
  // the pen 2.
  wmf.Brush(0x00336699).Select(1).Pen(0x00102030, 3).Select(2);
  wmf.Rectangle(7, 11, 101, 67).Ellipse(13, 17, 211, 133);
  EmfWriter emf;
  // Scales x by 0.75 and y by 1.25, then shifts by 10.5 and 3.25. The rectangle corner 7, 11 below
  // lands on 15.75, 17.
  emf.Record(35, {EmfWriter::Float(0.75f), 0, 0, EmfWriter::Float(1.25f), EmfWriter::Float(10.5f),
                  EmfWriter::Float(3.25f)});
  emf.Brush(1, 0x00996633).Select(1).Pen(2, 0x00203040, 3).Select(2);
  emf.Rectangle(7, 11, 101, 67).Poly16(86, {1, 1, 50, 3, 25, 40});
  return {wmf.File(0, 0, 300, 700, 3), emf.File(210, 99)};
}

// Pictures imported into a document are drawn onto the SVG writer in a frame of their
// proportions, as the page's picture import does.
std::string MetafileRow(const fs::path& folder) {
  NSPictor::GrObjectPtr<NSFonts::IApplicationFonts> fonts(
      NSFonts::NSApplicationFontsWorker::Create());
  std::string out;
  int index = 0;
  for (const std::string& bytes : Metafiles()) {
    const fs::path file = folder / ("picture" + std::to_string(index++));
    std::ofstream(file, std::ios::binary) << bytes;
    NSPictor::GrObjectPtr<MetaFile::IMetaFile> metafile(MetaFile::Create(fonts.get()));
    // A failed load ends the row early with a marker. The writer is created further down, so
    // nothing needs releasing here.
    if (!metafile->LoadFromFile(file.wstring().c_str())) return out + "not loaded";
    double x = 0, y = 0, w = 0, h = 0;
    metafile->GetBounds(&x, &y, &w, &h);
    auto* writer = new NSMarkpaint::CKELSVGWriter(false);
    NSPictor::GrObjectPtr<NSFonts::IFontManager> manager(fonts->GenerateFontManager());
    writer->SetFontManager(manager.get());
    // One factor for both sides keeps the proportions and tends to give fractions: a side of 99
    // becomes 69.3.
    writer->put_Width(w * 0.7);
    writer->put_Height(h * 0.7);
    metafile->DrawOnRenderer(writer, 0, 0, w * 0.7, h * 0.7);
    out += Number(w) + Number(h) + NSStringExt::WideToUtf8(writer->GetDocument()) + "\n";
    writer->Release();
  }
  return out;
}

// Functions that need no folder are wrapped in lambdas to fit the signature the table expects.
const kel_test::OutputRow kRows[] = {
    {"settings file and its numbers", SettingsRow},
    {"recents file and list", RecentsRow},
    {"SVG writer", [](const fs::path&) { return SvgRow(); }},
    {"metafile to SVG", MetafileRow},
    {"page messages and file types", [](const fs::path&) { return PagesRow(); }},
};

class DeskhubHostLocale : public ::testing::TestWithParam<kel_test::OutputRow> {};

TEST_P(DeskhubHostLocale, WritesAndReadsAsInC) {
  kel_test::ExpectSameUnderHostLocalesIn(GetParam().produce);
}

// A new entry in kRows becomes a test of its own here, with no other change.
INSTANTIATE_TEST_SUITE_P(Outputs, DeskhubHostLocale, ::testing::ValuesIn(kRows),
                         kel_test::RowName());

}  // namespace
