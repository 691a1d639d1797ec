// An edit in place through Lectio and Scribo keeps what it did not touch: an edited page's
// large, deep and odd entries are what they were, as pikepdf reads them before and after
// (bench/scribo-entries/entries.py compare).
#include <gtest/gtest.h>

#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>

#include <lectio/Lectio.h>
#include <pictor/GrObjectPtr.h>
#include <scribo/PdfRenderer.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "lectio/content/tests/minimal_pdf.h"

namespace {

namespace fs = std::filesystem;

std::string Repeated(const std::string& piece, int count, const std::string& between = " ") {
  std::string out;
  for (int i = 0; i < count; ++i) out += (i ? between : "") + piece;
  return out;
}

// Arrays and dictionaries nested `depth` deep around 1.
std::string Nested(int depth) {
  std::string nested = "1";
  for (int i = 0; i < depth; ++i)
    nested = (i % 2 ? "[" : "<< /D ") + nested + (i % 2 ? "]" : " >>");
  return nested;
}

// Writes a one-page file with the entries on its page (qpdf rewrites it), keeps a copy of it
// as the source, and edits the page in place through the reader and Scribo's renderer;
// answers what EditPage answered. The edit is closed either way.
bool EditPageOf(const std::string& entries, const fs::path& file, const fs::path& source) {
  const fs::path raw = file.parent_path() / "raw.pdf";
  std::ofstream(raw, std::ios::binary) << contenttest::minimalPdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /KelPage 0 /MediaBox [0 0 200 200]" + entries + " >>"});
  EXPECT_EQ(kel_test::RunCommand("qpdf " + raw.string() + " " + file.string()).exitCode, 0);
  fs::copy_file(file, source, fs::copy_options::overwrite_existing);
  const NSPictor::GrObjectPtr<CPdfRenderer> renderer(new CPdfRenderer(nullptr));
  Lectio::CLectio reader(nullptr);
  EXPECT_TRUE(reader.LoadFromFile(file.wstring()));
  EXPECT_TRUE(reader.EditPdf(renderer.get(), file.wstring()));
  const bool edited = reader.EditPage(0);
  EXPECT_TRUE(reader.EditClose());
  return edited;
}

// The lines of entries.py for the source's entries that the edited file no longer holds.
std::string Changed(const fs::path& source, const fs::path& file) {
  const auto changed = kel_test::RunCommand("/usr/bin/python3 " KEL_SOURCE_DIR
                                            "/bench/scribo-entries/entries.py compare " +
                                            source.string() + " " + file.string() + " 2>&1");
  EXPECT_EQ(changed.exitCode, 0);
  return changed.output;
}

}  // namespace

TEST(EditKeeps, AnEditedPageKeepsWhatTheEditDidNotTouch) {
  const struct {
    const char* key;
    std::string value;
  } rows[] = {
      {"/String70000", "(" + std::string(70000, 's') + ")"},
      {"/Array9000", "[" + Repeated("7", 9000) + "]"},
      {"/Dict5000", "<<" +
                        [] {
                          std::string keys;
                          for (int i = 0; i < 5000; ++i)
                            keys += " /K" + std::to_string(i) + " " + std::to_string(i);
                          return keys;
                        }() +
                        " >>"},
      {"/Name200", "/" + std::string(200, 'n')},
      {"/Nested200", Nested(200)},
      {"/Integer2147483648", "2147483648"},
      {"/IntegerMinus2147483649", "-2147483649"},
      {"/Integer2To40", "1099511627776"},
      {"/Real1e29", "123000000000000000000000000000.0"},
      {"/Real1234567125", "1234567.125"},
      {"/Real17Digits", "0.12345678901234567"},
      {"/PdfDocText", "<436166E9>"},
      {"/Binary70000", "<" + Repeated("00FF", 35000, "") + ">"},
  };
  std::string entries = " /" + std::string(150, 'k') + " 2";  // a key past 127 bytes
  for (const auto& row : rows) entries += std::string(" ") + row.key + " " + row.value;
  kel_test::TempFolder folder("kel-edit-keeps");
  EXPECT_TRUE(EditPageOf(entries, folder / "page.pdf", folder / "source.pdf"));
  EXPECT_EQ(Changed(folder / "source.pdf", folder / "page.pdf"), "");
}

// Nesting deeper than the XML that carries the page to the writer can hold (256 levels) is
// refused: the page is not edited, and the file keeps it as it was.
TEST(EditKeeps, APageTooDeepForTheEditIsRefusedAndKept) {
  kel_test::TempFolder folder("kel-edit-keeps");
  EXPECT_FALSE(
      EditPageOf(" /Nested400 " + Nested(400), folder / "page.pdf", folder / "source.pdf"));
  EXPECT_EQ(Changed(folder / "source.pdf", folder / "page.pdf"), "");
}
