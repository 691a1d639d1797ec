// CPdfRenderer's password and document identifier, judged by qpdf.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <kel_test/RunCommand.h>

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

}  // namespace
