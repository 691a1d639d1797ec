// The reader's outputs under a host's process locale (German decimal comma, Turkish dotless
// i) are byte-equal to its outputs in C, and the numbers it reads are the same: one row per
// output, each run under every locale.
#include <lectio/Lectio.h>

#include <gtest/gtest.h>

#include <kel_test/HostLocale.h>

#include <tessel/File.h>
#include <tessel/LocaleFreeText.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/GString.h"
#include "document/FieldTextLayout.h"
#include "document/tests/DocumentTestSupport.h"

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

const kel_test::OutputRow kRows[] = {
    {"object XML dump", DumpRow},
    {"document info", InfoRow},
    {"image extraction names", ImagesRow},
    {"field DA sizes", FieldDaRow},
};

class LectioHostLocale : public ::testing::TestWithParam<kel_test::OutputRow> {};

TEST_P(LectioHostLocale, WritesAndReadsAsInC) {
  kel_test::ExpectSameUnderHostLocalesIn(GetParam().produce);
}

INSTANTIATE_TEST_SUITE_P(Outputs, LectioHostLocale, ::testing::ValuesIn(kRows),
                         kel_test::RowName());

}  // namespace
