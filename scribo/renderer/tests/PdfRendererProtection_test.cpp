// CPdfRenderer's password and document identifier, judged by qpdf.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <kel_test/HostileStrings.h>
#include <kel_test/RunCommand.h>
#include <tessel/StringExt.h>

#include <regex>

#include "RendererFixture.h"
#include "TestSupport.h"

namespace {

std::wstring Wide(const std::string& path) {
  return std::wstring(path.begin(), path.end());
}

TEST(PdfRendererProtection, PasswordProtectsTheSavedFileAndTheIdentifierFollowsTheHeader) {
  ScriboTest::RendererFixture fixture;
  CPdfRenderer& renderer = fixture.renderer;
  ASSERT_EQ(renderer.NewPage(), 0);
  renderer.PathCommandStart();
  renderer.PathCommandMoveTo(10, 10);
  renderer.PathCommandLineTo(50, 60);
  renderer.DrawPath(c_nStroke);
  renderer.SetPassword(L"pa\u00A0ss");
  renderer.SetDocumentID(L"{3F2504E0-4F89-11D3}");
  const std::string path = fixture.SavedPath();

  const std::string bytes = ScriboTest::ReadFile(path);
  EXPECT_EQ(bytes.compare(0, 15, "%PDF-1.7\r%\xCD\xCA\xD2\xA9\r"), 0);
  const std::string idLine = "%DocumentID {3F2504E0-4F89-11D3}\r";
  EXPECT_EQ(bytes.compare(15, idLine.size(), idLine), 0);
  // The password, prepared with SASLprep, opens the file as user and as owner.
  const auto shown = kel_test::RunCommand("qpdf --show-encryption '--password=pa ss' " + path + " 2>&1");
  EXPECT_EQ(shown.exitCode, 0) << shown.output;
  EXPECT_NE(shown.output.find("R = 6"), std::string::npos) << shown.output;
  EXPECT_NE(shown.output.find("Supplied password is owner password"), std::string::npos);
  EXPECT_EQ(kel_test::RunCommand("qpdf --check '--password=pa ss' " + path + " 2>&1").exitCode, 0);
  EXPECT_NE(kel_test::RunCommand("qpdf --check --password=other " + path + " 2>&1").exitCode, 0);
}

TEST(PdfRendererProtection, PdfARendererRefusesAPasswordAndDoesNotSave) {
  kel_test::TempFolder folder("scribo-renderer");
  CPdfRenderer renderer(nullptr, true);
  ASSERT_EQ(renderer.NewPage(), 0);
  renderer.SetPassword(L"secret");
  const std::string path = (folder / "pdfa.pdf").string();
  EXPECT_EQ(renderer.SaveToFile(Wide(path)), 1);
  EXPECT_FALSE(std::filesystem::exists(path));
}

// The identifier as the format detector reads it: the UTF-8 text after "%DocumentID " up
// to the next blank, within the file's first 4096 bytes and before any zero byte; "-" when
// there is none.
std::string IdentifierRead(const std::string& bytes) {
  std::string head = bytes.substr(0, 4095);
  head = head.substr(0, head.find('\0'));
  const size_t marker = head.find("%DocumentID ");
  if (marker == std::string::npos) return "-";
  const size_t start = marker + 12, end = head.find_first_of(" \t\r\n", start);
  if (end == std::string::npos) return "-";
  return head.substr(start, end - start);
}

// The objects qpdf finds, without their offsets: what a comment line must leave unchanged.
std::string ObjectList(const std::string& path) {
  const auto shown = kel_test::RunCommand("qpdf --show-xref " + path + " 2>&1");
  EXPECT_EQ(shown.exitCode, 0) << shown.output;
  return std::regex_replace(shown.output, std::regex("offset = [0-9]+"), "offset");
}

std::string SavedWithIdentifiers(const std::vector<std::wstring>& ids, std::vector<bool>* answers,
                                 kel_test::TempFolder& folder, const std::string& name) {
  CPdfRenderer renderer(nullptr);
  EXPECT_EQ(renderer.NewPage(), 0);
  renderer.PathCommandStart();
  renderer.PathCommandMoveTo(10, 10);
  renderer.PathCommandLineTo(50, 60);
  renderer.DrawPath(c_nStroke);
  for (const std::wstring& id : ids) answers->push_back(renderer.SetDocumentID(id));
  const std::string path = (folder / name).string();
  EXPECT_EQ(renderer.SaveToFile(Wide(path)), 0);
  return path;
}

// An identifier lands in its comment line whole, where readers take it, or the call refuses
// it and the one set before stays: no text can end the comment and become PDF syntax.
TEST(PdfRendererProtection, DocumentIdentifiersArriveWholeInTheirCommentLineOrAreRefused) {
  kel_test::TempFolder folder("scribo-renderer");
  std::vector<bool> none;
  const std::string objects = ObjectList(SavedWithIdentifiers({}, &none, folder, "plain.pdf"));
  std::vector<kel_test::HostileString> rows = kel_test::HostileStrings();
  rows.push_back({"beyond the BMP alone", L"\U0001F600\U00010348"});
  rows.push_back({"longest", std::wstring(4000, L'x')});
  rows.push_back({"one byte too long", std::wstring(3999, L'x') + L"\u00e9"});
  for (const kel_test::HostileString& row : rows) {
    SCOPED_TRACE(row.name);
    bool refusable = kel_test::HoldsLoneSurrogate(row.text) ||
                     NSStringExt::WideToUtf8(row.text).size() > 4000;
    for (const wchar_t c : std::wstring(L"\0\r\n\t ", 5))
      refusable = refusable || row.text.find(c) != std::wstring::npos;
    std::vector<bool> answers;
    const std::string path =
        SavedWithIdentifiers({L"before", row.text}, &answers, folder, "id.pdf");
    const auto check = kel_test::RunCommand("qpdf --check " + path + " 2>&1");
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_EQ(ObjectList(path), objects);
    const std::string bytes = ScriboTest::ReadFile(path);
    const std::string expected = refusable ? "before" : NSStringExt::WideToUtf8(row.text);
    EXPECT_EQ(answers[1], !refusable);
    EXPECT_EQ(IdentifierRead(bytes), expected);
    // One comment line, and the first object right after it.
    EXPECT_EQ(bytes.compare(15, expected.size() + 21, "%DocumentID " + expected + "\r1 0 obj\n"),
              0);
  }
}

}  // namespace
