/*
 * Checks that one fetch call serves local files and data addresses and turns every other outcome
 * into an error code. A test writes files into a temporary folder, fetches an address and looks at
 * status, error, type and bytes together. Success has status 200 and error 0, while a failure has
 * status 0 and a negative error. The last test calls the function without the fixture, to see what
 * happens when no IO thread runs.
 */
#include "resource_fetch_p.h"

#include "resource_test_support.h"

#include <kel_test/TempFolder.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>

namespace cefimpl {
namespace {

namespace fs = std::filesystem;

class ResourceFetch : public ResourceLoadTest {
 protected:
  void SetUp() override {
    ResourceLoadTest::SetUp();
    dir_ = folder_.Path();
  }
  // The stream is a temporary that closes at the end of its statement, so the bytes are on disk
  // before a test fetches the file.
  std::string Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return (dir_ / name).string();
  }
  kel_test::TempFolder folder_{"kel-resource-fetch"};
  fs::path dir_;
};

TEST_F(ResourceFetch, LoadsLocalFilesWithTheirMimeType) {
  Write("page one.html", "<p>hi</p>");
  // The name on disk has a space and the address has %20, so the path must be decoded before the
  // file is opened.
  FetchedResource r = Fetch("file://" + dir_.string() + "/page%20one.html");
  EXPECT_EQ(200, r.status);
  EXPECT_EQ(0, r.errorCode);
  EXPECT_EQ("text/html", r.mimeType);
  EXPECT_EQ("<p>hi</p>", r.bytes);
}

TEST_F(ResourceFetch, FailsForMissingFilesAndFolders) {
  // A folder and a file address naming another host fail with the same code as a missing file.
  for (const std::string& url :
       {"file://" + dir_.string() + "/missing.js", "file://" + dir_.string(),
        std::string("file://otherhost/x.html")}) {
    SCOPED_TRACE(url);
    FetchedResource r = Fetch(url);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(-6, r.errorCode);
    EXPECT_TRUE(r.bytes.empty());
  }
}

TEST_F(ResourceFetch, RefusesSchemesItDoesNotServe) {
  // Text that is no address at all is refused in the same way as an unknown scheme.
  for (const char* url : {"gopher://127.0.0.1/", "ftp://127.0.0.1/a", "unregistered://host/",
                          "no url at all"}) {
    SCOPED_TRACE(url);
    FetchedResource r = Fetch(url);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(-3, r.errorCode);
  }
}

// A data address carries its document: Base64 is decoded, other data taken as written.
TEST_F(ResourceFetch, DataAddressesCarryTheirOwnBytes) {
  struct Case {
    const char* url;
    int status;
    const char* mime;
    // In the failing rows the expected bytes are empty: one has characters that are not Base64,
    // the other lacks the comma that starts the data. An address without a type counts as
    // text/plain.
    const char* bytes;
  } cases[] = {{"data:text/html;base64,PHA+aGk8L3A+", 200, "text/html", "<p>hi</p>"},
               {"data:text/plain,x y", 200, "text/plain", "x y"},
               {"data:,plain", 200, "text/plain", "plain"},
               {"data:text/html;base64,%%%", 0, "", ""},
               {"data:text/html;base64", 0, "", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    FetchedResource r = Fetch(c.url);
    EXPECT_EQ(r.status, c.status);
    if (c.status == 0) {
      EXPECT_EQ(r.errorCode, -300);
    } else {
      EXPECT_EQ(r.mimeType, c.mime);
    }
    EXPECT_EQ(r.bytes, c.bytes);
  }
}

// A plain test without the fixture, so nothing has started the IO thread that a fetch would
// otherwise use.
TEST(ResourceFetchWithoutFramework, AnswersAtOnceWhenTheIoThreadIsNotRunning) {
  int calls = 0;
  FetchedResource got;
  FetchResource(nullptr, nullptr, "file:///etc/hostname", [&](FetchedResource r) {
    ++calls;
    got = std::move(r);
  });
  // Checked straight after the call: the callback has already run, once, before FetchResource
  // returned. A caller must therefore be ready for an answer inside its own call.
  EXPECT_EQ(1, calls);
  EXPECT_EQ(-2, got.errorCode);
}

}  // namespace
}  // namespace cefimpl
