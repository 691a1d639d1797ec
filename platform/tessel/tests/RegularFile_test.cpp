// Readers of a file a user names take only a regular file: a FIFO with no writer and /dev/zero
// under a document's name are refused soon, through every entry point of the files and archives
// layer, and a regular file (also through a link) is still read and updated.
#include <tessel/DovoviUtils.h>
#include <tessel/File.h>
#include <tessel/RegularFile.h>
#include <tessel/StringExt.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <kel_test/FileBytes.h>
#include <kel_test/ReaderFaults.h>
#include <kel_test/TempFolder.h>

namespace {

namespace fs = std::filesystem;

std::wstring Wide(const std::string& path) {
  return NSStringExt::Utf8ToWide(path);
}

// Each call answers true when its reader took the path, so the differing results (a pointer, a
// bool, a zero status) are all turned into that one sense before the table is run.
TEST(RegularFile, EveryReaderRefusesAFifoAndADevice) {
  using kel_test::SReaderCase;
  const std::vector<SReaderCase> cases = {
      {"OpenRegularFile", "report.pdf",
       [](const std::string& path) {
         // An opened file is closed here, so a reader that wrongly accepts a path still leaks no
         // descriptor into the next case.
         FILE* file = NSFile::OpenRegularFile(path, "rb");
         if (file) std::fclose(file);
         return file != nullptr;
       }},
      {"CRegularFileStream", "report.docx",
       [](const std::string& path) { return NSFile::CRegularFileStream(path).is_open(); }},
      {"CFileBinary::OpenFile", "report.docx",
       [](const std::string& path) {
         NSFile::CFileBinary file;
         return file.OpenFile(Wide(path));
       }},
      {"CFileBinary::ReadAllBytes", "report.docx",
       [](const std::string& path) {
         std::vector<uint8_t> bytes;
         return NSFile::CFileBinary::ReadAllBytes(Wide(path), bytes);
       }},
      {"CFileBinary::ReadAllBytes with a bound", "picture.png",
       [](const std::string& path) {
         // /dev/zero reports a size of 0, so comparing the reported size with this bound of
         // 1048576 bytes would not be enough to refuse it.
         std::vector<uint8_t> bytes;
         return NSFile::CFileBinary::ReadAllBytes(Wide(path), bytes, 1 << 20);
       }},
      {"CFileBinary::ReadAllTextUtf8A", "notes.txt",
       [](const std::string& path) {
         std::string text;
         return NSFile::CFileBinary::ReadAllTextUtf8A(Wide(path), text);
       }},
      {"CDovoviUtils::IsArchive", "report.docx",
       [](const std::string& path) { return CDovoviUtils().IsArchive(Wide(path)) == 0; }},
      {"CDovoviUtils::LoadFileFromArchive", "report.docx",
       [](const std::string& path) {
         // The caller frees the returned array; starting from null keeps the delete[] valid when a
         // refused call leaves the pointer untouched.
         unsigned char* data = nullptr;
         unsigned long length = 0;
         const bool read =
             CDovoviUtils().LoadFileFromArchive(Wide(path), L"[Content_Types].xml", &data,
                                                length) == 0;
         delete[] data;
         return read;
       }},
      {"CDovoviUtils::ExtractToDirectory", "report.odt",
       [](const std::string& path) {
         // Extraction needs a real destination, so that a failure comes from the archive path and
         // not from the output folder.
         kel_test::TempFolder out("kel-extract");
         return CDovoviUtils().ExtractToDirectory(Wide(path), Wide(out.Path().string())) == 0;
       }},
  };
  kel_test::ExpectNoDocumentsRefused(cases);
}

// The same readers still take a regular file, also through a link, and an update writes it.
TEST(RegularFile, ARegularFileIsReadAndUpdated) {
  kel_test::TempFolder scratch("kel-regular");
  const fs::path file = scratch / "notes.txt";
  const fs::path link = scratch / "link.txt";
  // The temporary stream closes at the end of this statement, so the text is on disk before any
  // reader opens it.
  std::ofstream(file, std::ios::binary) << "some notes";
  // The relative target is resolved from the link's own folder, so the link works whatever the
  // current directory is.
  fs::create_symlink("notes.txt", link);
  for (const fs::path& path : {file, link}) {
    SCOPED_TRACE(path.string());
    NSFile::CRegularFileStream in(path.string());
    ASSERT_TRUE(in.is_open());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "some notes");
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(NSFile::CFileBinary::ReadAllBytes(Wide(path.string()), bytes, 100));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "some notes");
    // The file holds 10 bytes: the bound of 100 above admits it, and 5 must refuse it rather than
    // return a shortened text.
    EXPECT_FALSE(NSFile::CFileBinary::ReadAllBytes(Wide(path.string()), bytes, 5));
  }
  {
    // Opening for both in and out keeps the existing content, where out alone would truncate it.
    // Seeking to 5 skips "some ", and the five bytes written replace "notes" in place.
    NSFile::CRegularFileStream update(file.string(), std::ios::in | std::ios::out);
    ASSERT_TRUE(update.is_open());
    update.seekp(5);
    update.write("NOTES", 5);
    // Flushing first lets a failed write show in the stream state checked next; leaving the block
    // then closes the file before it is read back.
    update.flush();
    EXPECT_TRUE(update.good());
  }
  EXPECT_EQ(kel_test::ReadBytes(file), "some NOTES");
  NSFile::CRegularFileStream missing((scratch / "missing").string());
  EXPECT_FALSE(missing.is_open());
  // A failed open must also set the fail state, as a standard file stream does, for callers that
  // test the stream and not is_open.
  EXPECT_TRUE(missing.fail());
  NSFile::CRegularFileStream folder(scratch.Path().string());
  EXPECT_FALSE(folder.is_open());
  // Linux lets a folder be opened with O_RDONLY, so a plain open would succeed here; the refusal
  // has to come from looking at the file's type.
  EXPECT_EQ(NSFile::OpenRegularFileDescriptor(scratch.Path().string(), O_RDONLY), -1);
  // Later library calls may overwrite errno, so keep this check directly after the call it belongs
  // to.
  EXPECT_EQ(errno, EISDIR);
}

}  // namespace
