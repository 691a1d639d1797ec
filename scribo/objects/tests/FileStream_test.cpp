/*
 * Checks the file-backed streams against real files in a scratch directory: creating, appending,
 * seeking and the ways a write or read can fail. Write errors are not thrown at the caller in
 * these tests but kept in the stream, so they are read with Failed, after Close where data may
 * still be buffered.
 */
#include "objects/FileStream.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"

using namespace Scribo;

TEST(FileStream, CreatesThenAppendsAtTheEnd) {
  ScriboTest::ScratchDir dir;
  const auto path = dir / "out.bin";
  {
    CFileStream file;
    ASSERT_TRUE(file.OpenFile(path.wstring(), true));
    file.WriteStr("first");
    EXPECT_EQ(file.Tell(), 5);
    file.Close();
    EXPECT_FALSE(file.Failed());
  }
  {
    CFileStream file;
    ASSERT_TRUE(file.OpenFile(path.wstring(), false));
    // An appending stream starts at the end of the existing five bytes, so positions taken from it
    // are offsets in the whole file.
    EXPECT_EQ(file.Tell(), 5);
    // There is no Close here: the destructor at the end of the block has to bring the text to disk
    // before the file is read back.
    file.WriteStr("+second");
  }
  EXPECT_EQ(ScriboTest::ReadFile(path), "first+second");
}

TEST(FileStream, OpeningAMissingFileForAppendFails) {
  ScriboTest::ScratchDir dir;
  CFileStream file;
  EXPECT_FALSE(file.OpenFile((dir / "missing.pdf").wstring(), false));
  // Creating a file does not create the directories above it.
  EXPECT_FALSE(file.OpenFile((dir / "no" / "such" / "dir.pdf").wstring(), true));
}

TEST(FileStream, AFullDiskMarksTheStreamFailed) {
  CFileStream file;
  // On Linux this device opens normally but refuses each write for lack of space.
  ASSERT_TRUE(file.OpenFile(L"/dev/full", true));
  const std::string block(64 * 1024, 'x');
  file.WriteStr(block);
  file.Close();
  EXPECT_TRUE(file.Failed());
}

TEST(FileStream, WritingAfterCloseIsAFailure) {
  ScriboTest::ScratchDir dir;
  CFileStream file;
  ASSERT_TRUE(file.OpenFile((dir / "closed.bin").wstring(), true));
  file.Close();
  EXPECT_FALSE(file.Failed());
  file.WriteStr("late");
  EXPECT_TRUE(file.Failed());
}

TEST(ImageFileStream, ReadsLazilyFromItsSavedPosition) {
  ScriboTest::ScratchDir dir;
  const auto path = dir / "picture.jpg";
  ScriboTest::WriteFile(path, "0123456789");
  CImageFileStream image;
  ASSERT_TRUE(image.OpenFile(path.wstring(), false));
  EXPECT_EQ(image.Size(), 10);
  uint8_t buffer[4];
  // The length is both the room in the buffer and, after the call, the number of bytes read.
  size_t length = 4;
  image.Read(buffer, &length);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), length), "0123");
  // The offset counts back from the end: 10 - 2 = 8, so only "89" is left and the length drops
  // from 4 to 2.
  image.Seek(2, SeekEnd);
  length = 4;
  image.Read(buffer, &length);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), length), "89");
  EXPECT_TRUE(image.IsEof());

  // The file opened is the file read: removing its name changes nothing, changing its bytes in
  // place fails the stream instead of handing over other bytes.
  image.Seek(0, SeekSet);
  std::filesystem::remove(path);
  length = 4;
  image.Read(buffer, &length);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), length), "0123");
  EXPECT_FALSE(image.Failed());
  EXPECT_FALSE(image.OpenFile((dir / "gone.jpg").wstring(), false));

  ScriboTest::WriteFile(path, "0123456789");
  CImageFileStream cut;
  ASSERT_TRUE(cut.OpenFile(path.wstring(), false));
  // Four bytes would still fit in the five that remain, yet the read must give none: the changed
  // size alone fails the stream.
  std::filesystem::resize_file(path, 5);
  length = 4;
  cut.Read(buffer, &length);
  EXPECT_EQ(length, 0u);
  EXPECT_TRUE(cut.Failed());
  // A stream body copied from it fails the stream it goes into.
  CMemoryStream out;
  out.WriteStream(&cut, STREAM_FILTER_DCT_DECODE, nullptr);
  EXPECT_TRUE(out.Failed());
}
