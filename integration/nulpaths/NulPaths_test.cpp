// A path holding a NUL names no file on Linux, and every deliverable's file calls refuse it:
// the kernel would stop at the NUL and read, write or delete the file named before it. Each
// row hands such a path to one entry point, next to a victim file and folder that must stay
// byte for byte as they were.
#include <gtest/gtest.h>

#include <kel_test/FileBytes.h>
#include <kel_test/TempFolder.h>

#include <lectio/Lectio.h>
#include <scribo/PdfRenderer.h>
#include <tessel/Directory.h>
#include <tessel/File.h>
#include <tessel/FileReplace.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;

// A PDF of one empty page, offsets computed.
std::string OnePagePdf() {
  std::string pdf = "%PDF-1.4\n";
  std::string xref = "xref\n0 4\n0000000000 65535 f \n";
  const char* const objects[] = {
      "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n",
      "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n",
      "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>\nendobj\n"};
  for (const char* object : objects) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", pdf.size());
    xref += line;
    pdf += object;
  }
  const size_t start = pdf.size();
  return pdf + xref + "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(start) +
         "\n%%EOF\n";
}

// The victims every row starts from, and what the folder holds.
struct SVictims {
  kel_test::TempFolder folder{"kel-nul-paths"};
  std::wstring victim = (folder / "victim.pdf").wstring();
  std::wstring victimDir = (folder / "victimdir").wstring();
  SVictims() {
    std::ofstream(folder / "victim.pdf", std::ios::binary) << OnePagePdf();
    fs::create_directory(folder / "victimdir");
    std::ofstream(folder / "victimdir" / "inside.txt") << "inside";
  }
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder.Path()))
      files[entry.path().lexically_relative(folder.Path()).string()] =
          entry.is_regular_file() ? kel_test::ReadBytes(entry.path()) : "<folder>";
    return files;
  }
};

std::wstring WithNul(const std::wstring& base, const wchar_t* tail) {
  std::wstring path = base;
  path.push_back(L'\0');
  return path + tail;
}

TEST(NulPaths, EveryEntryPointRefusesAPathHoldingANul) {
  const struct {
    const char* name;
    std::function<bool(const SVictims&)> refused;
  } cases[] = {
      {"tessel Remove",
       [](const SVictims& v) { return !NSFile::CFileBinary::Remove(WithNul(v.victim, L".tmp")); }},
      {"tessel CreateFileW",
       [](const SVictims& v) {
         return !NSFile::CFileBinary().CreateFileW(WithNul(v.victim, L".txt"));
       }},
      {"tessel Exists",
       [](const SVictims& v) { return !NSFile::CFileBinary::Exists(WithNul(v.victim, L".x")); }},
      {"tessel SaveToFile",
       [](const SVictims& v) {
         return !NSFile::CFileBinary::SaveToFile(WithNul(v.victim, L".txt"), L"x");
       }},
      {"tessel Move",
       [](const SVictims& v) {
         return !NSFile::CFileBinary::Move(WithNul(v.victim, L".x"), v.victim + L".moved");
       }},
      {"tessel DeleteDirectory",
       [](const SVictims& v) { return !NSDirectory::DeleteDirectory(WithNul(v.victimDir, L"x")); }},
      {"tessel ReplaceFileContent",
       [](const SVictims& v) {
         return NSFile::ReplaceFileContent(WithNul(v.victim, L".x"), "x", 1) !=
                NSFile::EFileReplace::Done;
       }},
      {"Scribo SaveToFile",
       [](const SVictims& v) {
         CPdfRenderer renderer(nullptr);
         renderer.NewPage();
         renderer.put_Width(100);
         renderer.put_Height(100);
         return renderer.SaveToFile(WithNul(v.victim, L".txt")) != 0;
       }},
      {"Lectio LoadFromFile",
       [](const SVictims& v) {
         Lectio::CLectio reader(nullptr);
         return !reader.LoadFromFile(WithNul(v.victim, L".x"));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SVictims victims;
    const auto before = victims.Snapshot();
    EXPECT_TRUE(c.refused(victims)) << "a path holding a NUL was taken";
    EXPECT_TRUE(victims.Snapshot() == before) << "the victim or its folder changed";
  }
}

}  // namespace
