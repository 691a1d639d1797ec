/*
 * Checks how a file gets its format code: an empty file by its extension alone, a file with
 * content by a detected code that the extension can then confirm, change or refuse. Code 0 stands
 * for no format throughout. The fixture writes real temporary files for the tests that need them
 * and removes them after each test, while the full-disk test makes its copy in a child process
 * under a file-size limit.
 */
#include "views/FileFormat_p.h"

#include <deskhub/CefView.h>

#include <kel_test/TempFolder.h>
#include <kel_test/WriteFaults.h>
#include <tessel/File.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using namespace NSViewFileFormat;

class FileFormatTest : public ::testing::Test {
 protected:
  // The path is noted for removal only once the file has opened. Closing it before returning
  // flushes the buffered bytes, so the code under test reads the full content; empty content
  // leaves a file of zero bytes.
  std::wstring MakeFile(const std::wstring& extension, const std::string& content) {
    std::wstring path;
    FILE* file = nullptr;
    EXPECT_TRUE(NSFile::CFileBinary::OpenTempFile(&path, &file, L"wb", extension.c_str(), nullptr));
    if (!file) return path;
    if (!content.empty()) std::fwrite(content.data(), 1, content.size(), file);
    std::fclose(file);
    m_files.push_back(path);
    return path;
  }
  void TearDown() override {
    for (const std::wstring& path : m_files) NSFile::CFileBinary::Remove(path);
  }
  std::vector<std::wstring> m_files;
};

TEST_F(FileFormatTest, EmptyFilesTakeTheFormatOfTheirExtension) {
  const struct {
    const wchar_t* extension;
    int format;
  } cases[] = {{L".docx", 65}, {L".DOCX", 65}, {L".xlsx", 257}, {L".oform", 0}, {L".docxf", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.extension);
    EXPECT_EQ(c.format, CCefViewEditor::GetFileFormat(MakeFile(c.extension, "")));
  }
}

// Code 2050 takes its result from the extension: 65 with .docx, 257 with .xlsx. Code 69 stays 69
// for .txt but is refused for .mp4 and for no extension.
TEST_F(FileFormatTest, DetectedCodesAreAdjustedForTheExtension) {
  const struct {
    int detected;
    const wchar_t* extension;
    bool accepted;
    int format;
  } cases[] = {
      {65, L".docx", true, 65}, {65, L".oform", false, 0},  {65, L".docxf", false, 0},
      {85, L".docx", false, 0}, {2050, L".docx", true, 65}, {2050, L".xlsx", true, 257},
      {69, L".txt", true, 69},  {69, L".md", true, 69},     {69, L".mp4", false, 0},
      {69, L"", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.detected << " " << c.extension);
    // Starts at -1, so the 0 expected in refused rows shows that the call writes the result even
    // when it refuses.
    int format = -1;
    EXPECT_EQ(c.accepted, AdjustDetectedFormat(c.detected, c.extension, &format));
    EXPECT_EQ(c.format, format);
  }
}

TEST_F(FileFormatTest, UnreadableFilesHaveNoFormat) {
  EXPECT_EQ(0, CCefViewEditor::GetFileFormat(L"/nonexistent/dir/a.docx"));
  EXPECT_NE(0, CCefViewEditor::GetFileFormat(MakeFile(L".txt", "plain words\n")));
}

// The copy made to read a document's format while the disk fills or the temporary folder is
// read-only: no copy is answered and none is left in the temporary folder.
TEST_F(FileFormatTest, ATemporaryCopyCutByAFullDiskIsNotUsed) {
  kel_test::TempFolder documents("kel-format");
  const std::string content = "PK" + std::string(100000, 'z');
  std::FILE* out = std::fopen((documents / "a.docx").c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fwrite(content.data(), 1, content.size(), out);
  std::fclose(out);
  const std::wstring source = (documents / "a.docx").wstring();
  // The content is 100002 bytes, so the limits stop the copy at its first byte, partway, and at
  // 100001, one byte short of whole.
  for (const long long limit : {0LL, 4096LL, static_cast<long long>(content.size()) - 1}) {
    SCOPED_TRACE("file-size limit " + std::to_string(limit));
    kel_test::TempFolder temporary("kel-format-temp");
    NSFile::CFileBinary::SetTempPath(temporary.Path().wstring());
    kel_test::SChildLimits limits;
    limits.fileSizeLimit = limit;
    const int answer = kel_test::RunCallInChild(
        [&] {
          // The copy is destroyed before the child ends, so the folder check below also covers
          // what its destructor leaves.
          const TemporaryCopy copy(source);
          return copy.Path().empty() ? 1 : 0;
        },
        limits);
    NSFile::CFileBinary::SetTempPath(std::wstring());
    EXPECT_EQ(answer, 1);
    EXPECT_TRUE(kel_test::FolderSnapshot(temporary.Path()).empty()) << "a copy was left";
  }
}

TEST_F(FileFormatTest, OnlyFilesNamedAsTextAreTakenForPlainText) {
  // The explicit length keeps the zero bytes; without it the string would end at the first one and
  // be empty. The literal is split before "ftyp" and "free" because f would be read as another hex
  // digit of the escape.
  const std::string video("\0\0\0\x18" "ftypmp42\0\0\0\0mp42isom\0\0\0\x08" "free", 28);
  const std::string program("MZ\x90\0\x03\0\0\0\x04\0\0\0\xff\xff\0\0", 16);
  const struct {
    const wchar_t* extension;
    std::string content;
    int format;
  } cases[] = {
      {L".mp4", video, 0},      {L".exe", program, 0},         {L".dat", "plain words\n", 0},
      {L".txt", "plain words\n", 69}, {L".MD", "# Title\n\nwords\n", 69},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.extension);
    EXPECT_EQ(c.format, CCefViewEditor::GetFileFormat(MakeFile(c.extension, c.content)));
  }
}

// Only what follows the last dot of the file name counts: a dot in a folder name is ignored, and
// archive.txt.gz is judged by .gz.
TEST(TextFileExtension, IsTxtXmlOrMdWhateverTheCase) {
  const struct {
    const wchar_t* path;
    bool text;
  } cases[] = {
      {L"/d/notes.txt", true},  {L"/d/notes.Txt", true},  {L"/d/README.MD", true},
      {L"/d/data.xml", true},   {L"/d/notes.text", false}, {L"/d/notes", false},
      {L"/d.txt/notes", false}, {L"/d/clip.mp4", false},   {L"/d/archive.txt.gz", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.path);
    EXPECT_EQ(c.text, IsTextFileExtension(c.path));
  }
}

}  // namespace
