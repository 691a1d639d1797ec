// Saving while writes fail and sources change: pictures drawn from files that are deleted,
// replaced, rewritten or cut short before the save; the disk full at several sizes (a file-size
// limit in a child process); a read-only folder; targets that are folders, links or FIFOs.
// Every save either answers 0 with a file qpdf and mutool read whole, holding what was drawn,
// or answers 1 and leaves the target as it was, with no temporary file beside it.
#include <gtest/gtest.h>

#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>
#include <kel_test/WriteFaults.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "RendererFixture.h"
#include "scribo/PdfRenderer.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Pictures of one colour made by Pillow: JPEG and JPEG 2000, 64 x 48 pixels.
void MakePicture(const fs::path& path, const char* colour) {
  const auto made = kel_test::RunCommand(
      "/usr/bin/python3 -c \"import sys\nfrom PIL import Image\n"
      "Image.new('RGB', (64, 48), sys.argv[1]).save(sys.argv[2])\" " +
      std::string(colour) + " " + path.string() + " 2>&1");
  ASSERT_EQ(made.exitCode, 0) << made.output;
}

// A child whose files may grow to `limit` bytes at most (writes past it fail with EFBIG as on
// a full disk; -1: no limit), obeying folder permissions.
kel_test::SChildLimits ChildLimits(long long limit) {
  kel_test::SChildLimits limits;
  limits.fileSizeLimit = limit;
  limits.obeyFolderPermissions = true;
  return limits;
}

// qpdf finds no error and mutool draws page 1.
void ExpectWholePdf(const fs::path& file) {
  const auto check = kel_test::RunCommand("qpdf --check " + file.string() + " 2>&1");
  EXPECT_EQ(check.exitCode, 0) << check.output;
  const auto drawn =
      kel_test::RunCommand("mutool draw -q -F ppm -o /dev/null " + file.string() + " 2>&1");
  EXPECT_EQ(drawn.exitCode, 0) << drawn.output;
  EXPECT_EQ(drawn.output.find("error"), std::string::npos) << drawn.output;
}

int DescriptorsOpen() {
  int count = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

}  // namespace

// A picture drawn from a file is the picture saved, whatever becomes of the file before the
// save: a file deleted or renamed over still gives what was drawn; a file rewritten or cut
// short in place fails the save (its drawn bytes are gone), never a PDF with another picture,
// an empty one, or one mutool cannot draw.
TEST(SavingWithLateSources, APictureDrawnFromAFileIsThePictureSaved) {
  enum class Change { None, Deleted, RenamedOver, Rewritten, RewrittenTimesKept, CutShort };
  const std::pair<const char*, Change> changes[] = {
      {"unchanged", Change::None},
      {"deleted", Change::Deleted},
      {"renamed over", Change::RenamedOver},
      {"rewritten in place", Change::Rewritten},
      {"rewritten in place, size and modification time put back", Change::RewrittenTimesKept},
      {"cut short", Change::CutShort}};
  for (const char* extension : {".jpg", ".jp2"}) {
    for (const bool texture : {false, true}) {
      for (const auto& [name, change] : changes) {
        SCOPED_TRACE(std::string(extension) + (texture ? " texture, " : " picture, ") + name);
        kel_test::TempFolder dir("scribo-late");
        const fs::path picture = dir / (std::string("picture") + extension);
        const fs::path other = dir / (std::string("other") + extension);
        MakePicture(picture, "red");
        MakePicture(other, "blue");
        const fs::path target = dir / "out.pdf";
        WriteAll(target, "the old file");

        CPdfRenderer renderer(nullptr);
        ASSERT_EQ(renderer.NewPage(), 0);
        renderer.put_Width(100);
        renderer.put_Height(100);
        if (texture) {
          renderer.put_BrushType(c_BrushTypeTexture);
          renderer.put_BrushTexturePath(picture.wstring());
          renderer.put_BrushTextureMode(0);
          ScriboTest::FillRect(renderer, 10, 10, 40, 40);
        } else {
          ASSERT_EQ(renderer.DrawImageFromFile(picture.wstring(), 10, 10, 40, 40), 0);
        }
        switch (change) {
          case Change::None:
            break;
          case Change::Deleted:
            fs::remove(picture);
            break;
          case Change::RenamedOver:
            fs::rename(other, picture);
            break;
          case Change::Rewritten:
          case Change::RewrittenTimesKept: {
            std::string bytes = ReadAll(picture);
            const std::string blue = ReadAll(other);
            struct stat before {};
            ASSERT_EQ(::stat(picture.c_str(), &before), 0);
            // Another picture of the same size or longer in the same file, written in place.
            std::ofstream(picture, std::ios::binary | std::ios::in | std::ios::out)
                << blue.substr(0, std::min(blue.size(), bytes.size()));
            if (change == Change::RewrittenTimesKept) {
              fs::resize_file(picture, bytes.size());
              const struct timespec times[2] = {before.st_atim, before.st_mtim};
              ASSERT_EQ(::utimensat(AT_FDCWD, picture.c_str(), times, 0), 0);
            }
            break;
          }
          case Change::CutShort:
            fs::resize_file(picture, fs::file_size(picture) / 2);
            break;
        }
        const int answer = renderer.SaveToFile(target.wstring());
        const bool drawnBytesLost = change == Change::Rewritten ||
                                    change == Change::RewrittenTimesKept ||
                                    change == Change::CutShort;
        EXPECT_EQ(answer, drawnBytesLost ? 1 : 0);
        if (answer != 0) {
          EXPECT_EQ(ReadAll(target), "the old file");
          EXPECT_EQ(kel_test::FolderSnapshot(dir.Path()).size(), fs::exists(other) ? 3u : 2u);
          continue;
        }
        ExpectWholePdf(target);
        // 25 mm in from the top left, at 72 dpi: the middle of the picture.
        const ScriboTest::TPicture page =
            ScriboTest::DrawPage(target.string(), 1, dir.Path().string());
        const std::string pixel = page.At(85, 85);
        EXPECT_EQ(pixel.substr(0, 2) >= "e0" && pixel.substr(2, 4) < "2020", true)
            << "not red: " << pixel;
      }
    }
  }
}

// One file drawn on many pages is held once; many files are not all held open at once, and
// each of them is still saved.
TEST(SavingWithLateSources, ManyDrawsOfPictureFilesHoldFewDescriptors) {
  kel_test::TempFolder dir("scribo-late");
  const fs::path picture = dir / "picture.jpg";
  MakePicture(picture, "red");
  const int before = DescriptorsOpen();
  CPdfRenderer renderer(nullptr);
  for (int page = 0; page < 300; ++page) {
    ASSERT_EQ(renderer.NewPage(), 0);
    ASSERT_EQ(renderer.DrawImageFromFile(picture.wstring(), 10, 10, 40, 40), 0);
  }
  EXPECT_LE(DescriptorsOpen(), before + 2);
  for (int n = 0; n < 300; ++n) {
    const fs::path copy = dir / ("copy" + std::to_string(n) + ".jpg");
    fs::copy_file(picture, copy);
    ASSERT_EQ(renderer.DrawImageFromFile(copy.wstring(), 10, 10, 40, 40), 0);
  }
  EXPECT_LE(DescriptorsOpen(), before + 2 + 256);
  const fs::path target = dir / "out.pdf";
  ASSERT_EQ(renderer.SaveToFile(target.wstring()), 0);
  ExpectWholePdf(target);
  const auto count = kel_test::RunCommand(
      "/usr/bin/python3 -c \"import pikepdf,sys\npdf = pikepdf.open(sys.argv[1])\n"
      "print(sum(1 for o in pdf.objects if isinstance(o, pikepdf.Stream) and "
      "o.get('/Subtype') == '/Image' and len(o.read_raw_bytes()) > 0))\" " +
      target.string() + " 2>&1");
  EXPECT_EQ(count.output, "600\n");
}

// SaveToFile while the disk fills at several points, and into targets it cannot or must not
// write through.
TEST(SavingUnderFailingWrites, SaveToFileWritesAWholeFileOrNone) {
  kel_test::TempFolder dir("scribo-full");
  const fs::path picture = dir / "picture.jpg";
  MakePicture(picture, "red");
  const auto draw = [&](CPdfRenderer& renderer) {
    for (int page = 0; page < 3; ++page) {
      renderer.NewPage();
      renderer.put_Width(100);
      renderer.put_Height(100);
      renderer.DrawImageFromFile(picture.wstring(), 10, 10, 40, 40);
      renderer.put_BrushColor1(0x0000FF);
      ScriboTest::FillRect(renderer, 60, 60, 20, 20);
    }
  };
  // Draws and saves in a child whose files may grow to `limit` bytes: its answer.
  const auto saveInChild = [&](const fs::path& target, long long limit) {
    return kel_test::RunCallInChild(
        [&] {
          CPdfRenderer renderer(nullptr);
          draw(renderer);
          return renderer.SaveToFile(target.wstring());
        },
        ChildLimits(limit));
  };
  int refused = 0, saved = 0;
  for (const long long limit : {0, 100, 1000, 2000, 4000, 8000, -1}) {
    SCOPED_TRACE("file-size limit " + std::to_string(limit));
    kel_test::TempFolder folder("scribo-full");
    const fs::path target = folder / "out.pdf";
    WriteAll(target, "the old file");
    const auto before = kel_test::FolderSnapshot(folder.Path());
    const int answer = saveInChild(target, limit);
    ASSERT_TRUE(answer == 0 || answer == 1) << answer;
    if (answer == 1) {
      ++refused;
      EXPECT_EQ(kel_test::FolderSnapshot(folder.Path()), before);
      continue;
    }
    ++saved;
    ExpectWholePdf(target);
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(saved, 0);

  enum class Target { Folder, Fifo, Link, ReadOnlyFolder };
  const std::pair<const char*, Target> targets[] = {
      {"a folder", Target::Folder},
      {"a FIFO", Target::Fifo},
      {"a link", Target::Link},
      {"in a read-only folder", Target::ReadOnlyFolder}};
  for (const auto& [name, kind] : targets) {
    SCOPED_TRACE(name);
    kel_test::TempFolder folder("scribo-target");
    const fs::path target = folder / "out.pdf";
    switch (kind) {
      case Target::Folder:
        fs::create_directory(target);
        break;
      case Target::Fifo:
        ASSERT_EQ(mkfifo(target.c_str(), 0600), 0);
        break;
      case Target::Link:
        fs::create_directory(folder / "real");
        WriteAll(folder / "real/out.pdf", "the old file");
        fs::create_symlink("real/out.pdf", target);
        break;
      case Target::ReadOnlyFolder:
        WriteAll(target, "the old file");
        fs::permissions(folder.Path(), fs::perms::owner_read | fs::perms::owner_exec);
        break;
    }
    const auto before = kel_test::FolderSnapshot(folder.Path());
    const int answer = saveInChild(target, -1);
    fs::permissions(folder.Path(), fs::perms::owner_all);
    if (kind == Target::Link) {
      ASSERT_EQ(answer, 0);
      EXPECT_TRUE(fs::is_symlink(fs::symlink_status(target)));
      ExpectWholePdf(folder / "real/out.pdf");
      continue;
    }
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(kel_test::FolderSnapshot(folder.Path()), before);
  }
}
