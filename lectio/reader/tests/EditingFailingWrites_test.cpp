// Editing a file in place through the reader's editing bridge and Scribo's renderer, with and
// without the signing pass, while writes fail and the file changes under the edit: the disk
// full at several sizes (a file-size limit in a child process), a read-only folder, the file
// renamed over, removed or rewritten between EditPdf and EditClose, and destinations that are
// folders, FIFOs or links. EditClose either answers true with a file qpdf, mutool and openssl
// read whole (the original bytes first), or answers false and leaves every name as it was.
#include <gtest/gtest.h>

#include <kel_test/TempFolder.h>
#include <kel_test/WriteFaults.h>
#include <lectio/Lectio.h>
#include <pictor/GrObjectPtr.h>
#include <sealkit/Certificate.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "RendererFixture.h"
#include "reader/tests/ReaderFixtures.h"
#include "scribo/PdfRenderer.h"

namespace fs = std::filesystem;

namespace {

// A 200 x 100 point page with a red square.
const char kPage[] =
    "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
    "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
    "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 100]/Contents 4 0 R>>endobj\n"
    "4 0 obj<</Length 26>>stream\n1 0 0 rg 10 10 50 50 re f\nendstream endobj\n"
    "trailer<</Root 1 0 R/Size 5>>\n%%EOF\n";

// A child whose files may grow to `limit` bytes at most (writes past it fail with EFBIG as on
// a full disk; -1: no limit), obeying folder permissions.
kel_test::SChildLimits ChildLimits(long long limit) {
  kel_test::SChildLimits limits;
  limits.fileSizeLimit = limit;
  limits.obeyFolderPermissions = true;
  return limits;
}

// A self-signed certificate and its key, made by openssl in `folder`.
std::unique_ptr<ICertificate> MakeCertificate(const fs::path& folder) {
  readertest::run(
      "openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 30 -subj /CN=Editor "
      "-keyout " +
      (folder / "key.pem").string() + " -out " + (folder / "cert.pem").string() + " 2>&1");
  return std::unique_ptr<ICertificate>(NSCertificate::FromFiles(
      (folder / "key.pem").wstring(), "", (folder / "cert.pem").wstring(), ""));
}

// What happens to the file between EditPdf and EditClose.
using Meddle = std::function<void(const fs::path& file)>;

// Loads `loaded`, edits it into `edited` (a second page with a green square, and a signature
// when a certificate is given), meddling in between: 0 when EditClose answered true, 1 when it
// answered false, 2 when an earlier step failed.
int EditAndClose(const fs::path& loaded, const fs::path& edited, ICertificate* certificate,
                 const Meddle& meddle) {
  const NSPictor::GrObjectPtr<CPdfRenderer> renderer(new CPdfRenderer(nullptr));
  Lectio::CLectio reader(nullptr);
  if (!reader.LoadFromFile(loaded.wstring()) || !reader.EditPdf(renderer.get(), edited.wstring()) ||
      !reader.EditPage(0) || !reader.AddPage(1))
    return 2;
  renderer->put_BrushColor1(0x00FF00);
  ScriboTest::FillRect(*renderer, 5, 5, 20, 20);
  if (certificate) renderer->Sign(5, 5, 40, 15, L"", certificate);
  if (meddle) meddle(edited);
  return reader.EditClose() ? 0 : 1;
}

// The edited file is whole: its original bytes first, two pages, no error for qpdf, and a
// signature mutool finds intact when one was asked for.
void ExpectEdited(const fs::path& file, const std::string& original, bool signedFile) {
  const std::string bytes = readertest::readFile(file);
  EXPECT_EQ(bytes.compare(0, original.size(), original), 0);
  const std::string check = readertest::run("qpdf --check " + file.string() + " 2>&1");
  EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
  const std::string info = readertest::run("mutool info " + file.string() + " 2>&1");
  EXPECT_NE(info.find("Pages: 2"), std::string::npos) << info;
  if (!signedFile) return;
  const std::string verified = readertest::run("mutool sign -v " + file.string() + " 2>&1");
  EXPECT_NE(verified.find("The document is unchanged since signing."), std::string::npos)
      << verified;
  EXPECT_NE(verified.find("Verifying signature"), std::string::npos) << verified;
}

struct TEditFolder {
  kel_test::TempFolder dir{"lectio-edit-faults"};
  fs::path folder, file, cert;
  std::string original;
  TEditFolder() {
    folder = dir / "docs";
    fs::create_directories(folder);
    file = folder / "in.pdf";
    readertest::writeFile(dir / "raw.pdf", kPage);
    readertest::run("qpdf --static-id " + (dir / "raw.pdf").string() + " " + file.string());
    original = readertest::readFile(file);
  }
};

}  // namespace

// The disk fills at several points of an edit in place, with and without the signing pass.
TEST(EditingUnderFailingWrites, AnEditInPlaceIsWrittenWholeOrNotAtAll) {
  kel_test::TempFolder keys("lectio-edit-keys");
  std::unique_ptr<ICertificate> certificate = MakeCertificate(keys.Path());
  ASSERT_NE(certificate, nullptr);
  for (const bool signing : {false, true}) {
    SCOPED_TRACE(signing ? "signed" : "not signed");
    int refused = 0, written = 0;
    for (const long long limit : {0, 600, 2000, 4000, 9000, 20000, 40000, -1}) {
      SCOPED_TRACE("file-size limit " + std::to_string(limit));
      TEditFolder f;
      const auto before = kel_test::FolderSnapshot(f.folder);
      const int answer = kel_test::RunCallInChild(
          [&] {
            return EditAndClose(f.file, f.file, signing ? certificate.get() : nullptr, nullptr);
          },
          ChildLimits(limit));
      ASSERT_TRUE(answer == 0 || answer == 1) << answer;
      if (answer == 1) {
        ++refused;
        EXPECT_EQ(kel_test::FolderSnapshot(f.folder), before);
        continue;
      }
      ++written;
      ExpectEdited(f.file, f.original, signing);
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(written, 0);
  }
}

// The file changes under the edit (another program renames a file over it, removes it, or
// writes it) or cannot be replaced (a read-only folder): the close fails and the path keeps
// what the other program left there. The file only renamed keeps being the one edited.
TEST(EditingUnderFailingWrites, AFileChangedUnderTheEditIsLeftAsItIs) {
  struct Row {
    const char* name;
    Meddle meddle;
    bool readOnly;
    bool closes;
  };
  const Row rows[] = {
      {"renamed over by another file",
       [](const fs::path& file) {
         readertest::writeFile(file.parent_path() / "other.pdf", kPage);
         fs::rename(file.parent_path() / "other.pdf", file);
       },
       false, false},
      {"removed", [](const fs::path& file) { fs::remove(file); }, false, false},
      {"written in place",
       [](const fs::path& file) {
         std::string bytes = readertest::readFile(file);
         bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x20);
         std::ofstream(file, std::ios::binary | std::ios::in | std::ios::out) << bytes;
       },
       false, false},
      {"written in place, its modification time put back",
       [](const fs::path& file) {
         struct stat before {};
         ::stat(file.c_str(), &before);
         std::string bytes = readertest::readFile(file);
         bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x20);
         std::ofstream(file, std::ios::binary | std::ios::in | std::ios::out) << bytes;
         const struct timespec times[2] = {before.st_atim, before.st_mtim};
         ::utimensat(AT_FDCWD, file.c_str(), times, 0);
       },
       false, false},
      {"cut short", [](const fs::path& file) { fs::resize_file(file, fs::file_size(file) / 2); },
       false, false},
      {"in a read-only folder", nullptr, true, false},
      {"unchanged", nullptr, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TEditFolder f;
    if (row.readOnly) fs::permissions(f.folder, fs::perms::owner_read | fs::perms::owner_exec);
    std::map<std::string, std::string> expected;
    const int answer = kel_test::RunCallInChild(
        [&] {
          return EditAndClose(f.file, f.file, nullptr, [&](const fs::path& file) {
            if (row.meddle) row.meddle(file);
          });
        },
        ChildLimits(-1));
    fs::permissions(f.folder, fs::perms::owner_all);
    if (row.closes) {
      EXPECT_EQ(answer, 0);
      ExpectEdited(f.file, f.original, false);
      continue;
    }
    EXPECT_EQ(answer, 1);
    // What the other program left: the same meddling done again on a fresh copy.
    TEditFolder g;
    if (row.meddle) row.meddle(g.file);
    EXPECT_EQ(kel_test::FolderSnapshot(f.folder), kel_test::FolderSnapshot(g.folder));
  }
}

// An edit into another file whose name holds a folder, a FIFO (which must not hang the edit) or
// a link: the first two are refused and stay; a link is followed and stays a link.
TEST(EditingUnderFailingWrites, AnEditIntoAnotherFileWritesOnlyAFile) {
  enum class Kind { Folder, Fifo, Link };
  for (const auto& [name, kind] : {std::pair<const char*, Kind>{"folder", Kind::Folder},
                                   {"FIFO", Kind::Fifo},
                                   {"link", Kind::Link}}) {
    SCOPED_TRACE(name);
    TEditFolder f;
    const fs::path edited = f.folder / "out.pdf";
    switch (kind) {
      case Kind::Folder:
        fs::create_directory(edited);
        break;
      case Kind::Fifo:
        ASSERT_EQ(mkfifo(edited.c_str(), 0600), 0);
        break;
      case Kind::Link:
        fs::create_directory(f.folder / "real");
        readertest::writeFile(f.folder / "real/out.pdf", "the old file");
        fs::create_symlink("real/out.pdf", edited);
        break;
    }
    const auto before = kel_test::FolderSnapshot(f.folder);
    const int answer = kel_test::RunCallInChild(
        [&] { return EditAndClose(f.file, edited, nullptr, nullptr); }, ChildLimits(-1));
    if (kind == Kind::Link) {
      EXPECT_EQ(answer, 0);
      EXPECT_TRUE(fs::is_symlink(fs::symlink_status(edited)));
      ExpectEdited(f.folder / "real/out.pdf", f.original, false);
      continue;
    }
    EXPECT_EQ(answer, 2);  // refused at EditPdf, before anything was written
    EXPECT_EQ(kel_test::FolderSnapshot(f.folder), before);
  }
}
