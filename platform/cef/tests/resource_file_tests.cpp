/*
 * Tests the helpers behind local file loading: reading a file under a size cap, turning a file
 * address into a path, and choosing a type by extension. The reader answers 0 or an error code and
 * hands the bytes back through a parameter, which is left empty in the failures checked for it.
 * The address helper answers an empty path for anything it does not accept.
 */
#include "resource_file_p.h"

#include "resource_source_p.h"

#include <gtest/gtest.h>
#include <kel_test/TempFolder.h>


#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>

namespace cefimpl {
namespace {

namespace fs = std::filesystem;

class ResourceFile : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = folder_.Path(); }

  // Answers the full path, so a call can stand directly as the argument of a read; the temporary
  // stream has closed the file by then.
  std::string Write(const std::string& name, const std::string& bytes) {
    fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  kel_test::TempFolder folder_{"kel-resource-file"};
  fs::path dir_;
};

TEST_F(ResourceFile, ReadsAWholeRegularFile) {
  // The length, 4 + 1 + 8 + 1 = 14, keeps the text after the nul, so the comparison shows that
  // reading does not stop there.
  std::string content("line\0with nul\n", 14);
  std::string bytes;
  EXPECT_EQ(0, ReadLocalFile(Write("a.bin", content), 1 << 20, bytes, nullptr));
  EXPECT_EQ(content, bytes);
}

TEST_F(ResourceFile, RefusesWhatIsNoReadableRegularFile) {
  // Opening a pipe for reading normally blocks until a writer comes, and none does here, so a
  // reader that did not rule out pipes would hang this test.
  std::string fifo = (dir_ / "pipe").string();
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  std::string unreadable = Write("secret.txt", "x");
  ::chmod(unreadable.c_str(), 0);
  bool root = ::geteuid() == 0;  // root reads files of mode 0
  struct Case {
    std::string path;
    int expected;
  } cases[] = {
      {(dir_ / "missing.html").string(), kNetFileNotFound},
      {dir_.string(), kNetFileNotFound},
      {fifo, kNetFileNotFound},
      {unreadable, root ? 0 : kNetFileNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Starts with old content, so an empty result proves that a failed read clears what the caller
    // passed in.
    std::string bytes = "stale";
    EXPECT_EQ(c.expected, ReadLocalFile(c.path, 1 << 20, bytes, nullptr));
    if (c.expected != 0) {
      EXPECT_TRUE(bytes.empty());
    }
  }
}

// The cap is inclusive: 4097 bytes fail against 4096 and leave nothing, not a truncated file,
// while exactly 4096 bytes are read.
TEST_F(ResourceFile, FailsCleanlyOverTheSizeCap) {
  std::string bytes;
  EXPECT_EQ(kNetFailed,
            ReadLocalFile(Write("big.bin", std::string(4097, 'x')), 4096, bytes, nullptr));
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(0, ReadLocalFile(Write("fits.bin", std::string(4096, 'x')), 4096, bytes, nullptr));
}

TEST_F(ResourceFile, StopsWhenCancelled) {
  // Set before the read begins, so even a three-byte file must notice it and answer with the abort
  // code.
  std::atomic<bool> cancel{true};
  std::string bytes;
  EXPECT_EQ(kNetAborted, ReadLocalFile(Write("a.txt", "abc"), 1 << 20, bytes, &cancel));
}

// Query and fragment are cut off before decoding: in the third row %23 becomes a '#' in the name
// while the real '#frag' is dropped. An encoded nul is refused, since it would end the path early
// for system calls.
TEST(ResourceFileUrl, TakesOnlyAbsoluteLocalPaths) {
  struct Case {
    const char* url;
    const char* path;
  } cases[] = {
      {"file:///tmp/a.html", "/tmp/a.html"},
      {"file://localhost/tmp/a.html", "/tmp/a.html"},
      {"file:///tmp/with%20space%23.js?query#frag", "/tmp/with space#.js"},
      {"file:///tmp/%E2%82%AC.css", "/tmp/\xE2\x82\xAC.css"},
      {"file://server/share/a.html", ""},
      {"file:relative.html", ""},
      {"file:///tmp/a%00.html", ""},
      {"http://127.0.0.1/a", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(c.path, LocalPathOfFileUrl(c.url));
  }
}

// Capitals in the extension make no difference, and an unknown one falls back to plain bytes. In
// the last row the only dot belongs to the folder, so the file counts as having no extension.
TEST(ResourceFileMime, FollowsTheExtensionWithoutCase) {
  struct Case {
    const char* path;
    const char* mime;
  } cases[] = {
      {"/a/index.html", "text/html"},
      {"/a/APP.JS", "text/javascript"},
      {"/a/s.css", "text/css"},
      {"/a/d.json", "application/json"},
      {"/a/p.png", "image/png"},
      {"/a/p.jpg", "image/jpeg"},
      {"/a/i.svg", "image/svg+xml"},
      {"/a/f.woff", "font/woff"},
      {"/a/x.bin", "application/octet-stream"},
      {"/a.d/noext", "application/octet-stream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(c.mime, MimeTypeForPath(c.path));
  }
}

}  // namespace
}  // namespace cefimpl
