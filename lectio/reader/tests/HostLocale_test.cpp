// The reader's outputs under a host's process locale (German decimal comma, Turkish dotless
// i) are byte-equal to its outputs in C, and the numbers it reads are the same: one row per
// output, each run under every locale.
#include <lectio/Lectio.h>

#include <gtest/gtest.h>

#include <kel_test/HostLocale.h>

#include <pictor/Fonts.h>
#include <pictor/GrObjectPtr.h>
#include <scribo/PdfRenderer.h>
#include <tessel/File.h>
#include <tessel/LocaleFreeText.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/GString.h"
#include "document/FieldTextLayout.h"
#include "document/tests/DocumentTestSupport.h"
#include "reader/EditingBridge.h"
#include "reader/tests/RecordingWriter.h"
#include "RendererFixture.h"

namespace {

namespace fs = std::filesystem;
using Lectio::CLectio;

std::string Utf8(const std::wstring& text) {
  return NSFile::CUtf8Converter::GetUtf8StringFromUnicode(text);
}

// One page with reals, a named font and a grey picture; Info with a title.
std::string Document() {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.5 842.25] /UserUnit 1.5 "
      "/Contents 4 0 R /Resources << /XObject << /Im1 5 0 R >> /Font << /FI << /Type /Font "
      "/Subtype /Type1 /BaseFont /ARIAL,BoldItalic >> >> >> >>",
      "<< /Length 39 >>\nstream\nq 10.5 0 0 10.25 0.75 0 cm /Im1 Do Q\nendstream",
      std::string("<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                  "/BitsPerComponent 8 /Decode [0.25 0.75] /Length 4 >>\nstream\n") +
          std::string("\x00\x40\x80\xff", 4) + "\nendstream",
      "<< /Title (INFO 0.5) /CreationDate (D:20240305070809+01'30') >>",
  };
  return doctest::buildPdf(objects, "/Info 6 0 R");
}

bool Load(CLectio& reader, std::string& pdf) {
  return reader.LoadFromMemory(reinterpret_cast<unsigned char*>(pdf.data()),
                               static_cast<unsigned>(pdf.size()));
}

std::string DumpRow(const fs::path&) {
  std::string pdf = Document();
  CLectio reader(nullptr);
  if (!Load(reader, pdf)) return "not loaded";
  return Utf8(reader.ToXml(L"", true));
}

std::string InfoRow(const fs::path&) {
  std::string pdf = Document();
  CLectio reader(nullptr);
  if (!Load(reader, pdf)) return "not loaded";
  double width = 0, height = 0, dpiX = 0, dpiY = 0;
  reader.GetPageInfo(0, &width, &height, &dpiX, &dpiY);
  return Utf8(reader.GetInfo()) + "\n" + NSLocaleFree::FormatShortest(reader.GetVersion()) + " " +
         NSLocaleFree::FormatShortest(width) + " " + NSLocaleFree::FormatShortest(height);
}

std::string ImagesRow(const fs::path& folder) {
  std::string pdf = Document();
  CLectio reader(nullptr);
  if (!Load(reader, pdf)) return "not loaded";
  if (!reader.ExtractAllImages(folder.wstring().c_str(), L"PIC")) return "not extracted";
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string() + " " + std::to_string(entry.file_size()));
  std::sort(names.begin(), names.end());
  std::string out;
  for (const std::string& name : names) out += name + "\n";
  return out;
}

// The font size a field's DA gives, and the DA written back with a new size and origin.
std::string FieldDaRow(const fs::path&) {
  std::string out;
  for (const char* da : {"0.25 g /Helv 10.5 Tf", "/ZaDb 0 Tf 1 0 0 1 2.5 3.75 Tm", "/F1 1e1 Tf"}) {
    GString text(da);
    AppearanceTokens tokens;
    tokens.read(&text, nullptr, false);
    out += NSLocaleFree::FormatShortest(tokens.fontSize) + ": ";
    tokens.setFontSize(tokens.fontSize * 1.5, "{0:.2f}");
    GString written;
    tokens.write(&written, 1.25, 2.5);
    out += std::string(written.cstr(), size_t(written.length())) + "\n";
  }
  return out;
}

// A page to edit: fractional boxes, a turn, a field with colours and a font size in its DA.
std::string EditedDocument() {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /DA (/Helv 9.5 Tf 0.25 g) "
      "/DR << /Font << /Helv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.5 842.25] /CropBox [10.5 20.25 500.75 "
      "800.125] /Rotate 90 /UserUnit 1.5 /Annots [4 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (NAME) /Rect [10.5 20.25 100.75 40.5] "
      "/DA (0.2 0.4 0.6 rg /Helv 10.5 Tf) /MK << /BC [0.5 0.25 1] /BG [0.75] >> /C [0 0.5 1] "
      "/Border [0 0 1.5] /P 3 0 R >>",
      "<< /Title (EDIT 0.5) >>",
  };
  return doctest::buildPdf(objects, "/Info 5 0 R");
}

// What the reader hands the writer when a page is edited: the catalog, the page tree, the page
// and the trailer as XML.
std::string EditBridgeRow(const fs::path&) {
  auto opened = doctest::openBytes(EditedDocument());
  if (!opened->doc->isOk()) return "not loaded";
  readertest::RecordingWriter writer;
  writer.pageRef = {3, 0};
  const bool done = Lectio::StartEditing(opened->doc.get(), writer, L"/x/out.pdf", L"") &&
                    Lectio::EditPageThrough(opened->doc.get(), writer, 0) &&
                    Lectio::CloseEditing(opened->doc.get(), writer);
  std::wstring out = writer.started.catalog + L"\n";
  for (const std::wstring& text : writer.trees) out += text + L"\n";
  out += writer.editedPage + L"\n" + writer.trailer + L"\n" + writer.info;
  const std::string text = Utf8(out);
  EXPECT_NE(text.find("842.25"), std::string::npos) << text;
  EXPECT_NE(text.find("9.5 Tf"), std::string::npos) << text;
  return (done ? "" : "not edited\n") + text;
}

// The text with the digits of each date ("(D:...") as X: an edit stamps the time it closed.
std::string WithoutDates(std::string text) {
  for (size_t at = text.find("(D:"); at != std::string::npos; at = text.find("(D:", at + 1))
    for (size_t i = at + 3; i < text.size() && text[i] != ')'; ++i)
      if (text[i] >= '0' && text[i] <= '9') text[i] = 'X';
  return text;
}

// The file an edit through Scribo's renderer writes: the reader's XML read back by the
// writer, with a square and a line of fractional sizes added.
std::string EditedFileRow(const fs::path& folder) {
  const fs::path file = folder / "edit.pdf";
  std::ofstream(file, std::ios::binary) << EditedDocument();
  const NSPictor::GrObjectPtr<NSFonts::IApplicationFonts> fonts(
      NSFonts::NSApplicationFontsWorker::Create());
  const NSPictor::GrObjectPtr<CPdfRenderer> renderer(new CPdfRenderer(fonts.get()));
  {
    CLectio reader(nullptr);
    if (!reader.LoadFromFile(file.wstring(), L"", L"", L"")) return "not loaded";
    if (!reader.EditPdf(renderer.get(), file.wstring(), L"") || !reader.EditPage(0))
      return "not edited";
    renderer->put_BrushColor1(0x336699);
    renderer->put_BrushAlpha1(128);
    ScriboTest::FillRect(*renderer, 10.25, 20.5, 30.125, 15.75);
    renderer->put_PenSize(0.35);
    renderer->put_PenColor(0x102030);
    renderer->PathCommandStart();
    renderer->PathCommandMoveTo(1.25, 2.5);
    renderer->PathCommandCurveTo(5.5, 6.25, 7.125, 8.5, 9.75, 10.5);
    renderer->DrawPath(c_nStroke);
    renderer->PathCommandEnd();
    // A face named in capitals (a Turkish I) at a fractional size.
    renderer->put_FontName(L"LIBERATION SERIF");
    renderer->put_FontSize(10.5);
    renderer->CommandDrawText(L"Kel 0,5", 20.25, 30.5, 0, 0);
    if (!reader.EditClose(L"")) return "not closed";
  }
  std::ifstream in(file, std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  // The update holds the page again, as the writer read it from the reader's XML.
  const size_t update = EditedDocument().size();
  EXPECT_NE(bytes.find("842.25", update), std::string::npos);
  EXPECT_NE(bytes.find("Liberation", update), std::string::npos);
  return WithoutDates(bytes);
}

const kel_test::OutputRow kRows[] = {
    {"object XML dump", DumpRow},
    {"document info", InfoRow},
    {"image extraction names", ImagesRow},
    {"field DA sizes", FieldDaRow},
    {"edit bridge XML", EditBridgeRow},
    {"edited file", EditedFileRow},
};

class LectioHostLocale : public ::testing::TestWithParam<kel_test::OutputRow> {};

TEST_P(LectioHostLocale, WritesAndReadsAsInC) {
  kel_test::ExpectSameUnderHostLocalesIn(GetParam().produce);
}

INSTANTIATE_TEST_SUITE_P(Outputs, LectioHostLocale, ::testing::ValuesIn(kRows),
                         kel_test::RowName());

}  // namespace
